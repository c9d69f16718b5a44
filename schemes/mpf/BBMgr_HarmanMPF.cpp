// "Harman Multiple Partition style": the QMP partition rules with a mark
// table of 64 entries from the mark settings.
#include "bbm/kit/kit.h"

namespace {
constexpr kit::PartitionRules kRules = {
    .origin = KIT_ORIGIN,
    .prefix = "QMP",
    .shortage = "Not enough blocks in partition %d on DUT%d \n",
    .selection = kit::SELECT_GAPS,
    .commit = kit::COMMIT_EACH,
    .deselectLastTail = true,
    .marks = {.source = kit::MARKS_FROM_SETTINGS, .entries = 64},
};
}

class BBMgr_HarmanMPF : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_HarmanMPF(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_HarmanMPF, p); }
    ~BBMgr_HarmanMPF() override { kit::Debug("BBMgr_HarmanMPF: dtor\n"); }
};

BB_SCHEME_REGISTER(0xBE, "Harman Multiple Partition style", "..\\BBMgr_HarmanMPF.cpp", BBMgr_HarmanMPF::Construct);
