// "Skip with Partition style" (0x95) for a boot ROM that reads its first
// partition as it lies: the SMP partition rules with at most 16 partitions
// and the factory marks. Blocks outside every partition are deselected as
// well, so no image block the host selected is left unplaced.
#include "schemes/mpf/SmpRules.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = smp::kRules16;
    r.origin = KIT_ORIGIN;
    return r;
}();
}

class BBMgr_SkipMPF_No_OMAP : public kit::PartitionScheme<BBMgr_Skip> {
public:
    explicit BBMgr_SkipMPF_No_OMAP(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_SkipMPF_No_OMAP, p); }
    ~BBMgr_SkipMPF_No_OMAP() override { kit::Debug("BBMgr_SkipMPF_No_OMAP: dtor\n"); }
};

BB_SCHEME_REGISTER(0x95, "Skip with Partition style", "..\\BBMgr_Skip_Partition_NO_OMAP_boot.cpp",
                   BBMgr_SkipMPF_No_OMAP::Construct);
