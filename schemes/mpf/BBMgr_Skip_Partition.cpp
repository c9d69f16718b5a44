// "Skip with Partition style" (0x42): the SMP family's partition rules as
// they stand (schemes/mpf/SmpRules.h): up to 28 partitions given in pages,
// the spares and every block outside the partitions deselected, a socket
// short of spare blocks in a partition failed, the mark table from the mark
// settings.
#include "schemes/mpf/SmpRules.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = smp::kRules;
    r.origin = KIT_ORIGIN;
    return r;
}();
}

class BBMgr_SkipMPF : public kit::PartitionScheme<BBMgr_Skip> {
public:
    explicit BBMgr_SkipMPF(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_SkipMPF, p); }
    ~BBMgr_SkipMPF() override { kit::Debug("BBMgr_SkipMPF: dtor\n"); }
};

BB_SCHEME_REGISTER(0x42, "Skip with Partition style", "..\\BBMgr_Skip_Partition.cpp", BBMgr_SkipMPF::Construct);
