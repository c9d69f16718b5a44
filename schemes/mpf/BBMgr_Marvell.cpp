// "Marvell File System": the QMP partition rules with nothing committed and
// partition 16's blocks after its data left selected (they are programmed
// from the image where the partition has a block for them); the mark table
// tests spare words (8-bit bus: bytes) 0 and 5 whole, and a block marked in
// either is bad, so a factory mark in word 0 alone is never programmed over.
#include "schemes/mpf/QmpRules.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kRules;
    r.origin = KIT_ORIGIN;
    r.shortage = qmp::kShortageDut;
    r.commit = kit::COMMIT_NONE;
    r.deselectLastTail = false;
    r.marks = {
        .source = kit::MARKS_FIXED, .entries = 9, .x8 = {2, {0, 5}, 6}, .x16 = {2, {0, 5}, 6}, .rule = kit::MARK_ANY};
    return r;
}();
}

class BBMgr_Marvell : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_Marvell(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Marvell, p); }
    ~BBMgr_Marvell() override { kit::Debug("BBMgr_Marvell: dtor\n"); }
};

BB_SCHEME_REGISTER(0x69, "Marvell File System", "..\\BBMgr_Marvell.cpp", BBMgr_Marvell::Construct);
