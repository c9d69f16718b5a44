// "Skip with Partition style" (0x42): the partition rules with up to 28
// partitions given in pages ("SMP Partition Number", "SMP Partition n
// Start/End/Length"). Each partition's blocks after its data (its spare)
// and every block outside the partitions are deselected, committed once; a
// socket with more bad blocks in a partition than its spare fails with a
// "DUT" text. The mark table from the mark settings, 64 entries.
#include "bbm/kit/kit.h"

namespace {
constexpr kit::PartitionRules kRules = {
    .origin = KIT_ORIGIN,
    .prefix = "SMP",
    .partitions = 28,
    .countSetting = "SMP Partition Number",
    .unit = kit::UNIT_PAGES,
    .shortage = "Not enough blocks in partition %d on DUT%d \n",
    .selection = kit::SELECT_SPARES,
    .commit = kit::COMMIT_ONCE,
    .noMapBuffer = "Allocation of block map Failed.",
    .marks = {.source = kit::MARKS_FROM_SETTINGS, .entries = 64, .noBuffer = "Allocation of BB mark table Failed."},
};
}

class BBMgr_SkipMPF : public kit::PartitionScheme<BBMgr_Skip> {
public:
    explicit BBMgr_SkipMPF(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_SkipMPF, p); }
    ~BBMgr_SkipMPF() override { kit::Debug("BBMgr_SkipMPF: dtor\n"); }
};

BB_SCHEME_REGISTER(0x42, "Skip with Partition style", "..\\BBMgr_Skip_Partition.cpp", BBMgr_SkipMPF::Construct);
