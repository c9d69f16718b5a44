// "Harman Multiple Partition style": the QMP partition rules with a mark
// table of 64 entries from the mark settings.
#include "schemes/mpf/QmpRules.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kHarman;
    r.origin = KIT_ORIGIN;
    return r;
}();
}

class BBMgr_HarmanMPF : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_HarmanMPF(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_HarmanMPF, p); }
    ~BBMgr_HarmanMPF() override { kit::Debug("BBMgr_HarmanMPF: dtor\n"); }
};

BB_SCHEME_REGISTER(0xBE, "Harman Multiple Partition style", "..\\BBMgr_HarmanMPF.cpp", BBMgr_HarmanMPF::Construct);
