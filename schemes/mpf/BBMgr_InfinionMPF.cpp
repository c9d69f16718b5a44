// "Infinion Multiple Partitions style": the QMP partition rules under the
// settings "IMP Partition N ..."; a fixed mark table (8-bit bus: spare
// bytes 0, 52 and 53; 16-bit bus: spare words 0, 26 and 27) that the engine
// gets on large pages only; a block marked in any of them is bad.
#include "schemes/mpf/QmpRules.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kRules;
    r.origin = KIT_ORIGIN;
    r.prefix = "IMP";
    r.shortage = qmp::kShortageDut;
    r.marks = {.source = kit::MARKS_FIXED,
               .entries = 55,
               .x8 = {3, {0, 52, 53}, 54},
               .x16 = {3, {0, 26, 27}, 28},
               .use = kit::MARKS_LARGE_PAGES,
               .rule = kit::MARK_ANY};
    return r;
}();
}

class BBMgr_InfinionMPF : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_InfinionMPF(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_InfinionMPF, p); }
    ~BBMgr_InfinionMPF() override { kit::Debug("BBMgr_InfinionMPF: dtor\n"); }
};

BB_SCHEME_REGISTER(0x88, "Infinion Multiple Partitions style", "..\\BBMgr_InfinionMPF.cpp",
                   BBMgr_InfinionMPF::Construct);
