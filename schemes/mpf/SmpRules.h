// The "SMP" partition family's base rules record: "Skip with Partition
// style" (0x42), from which its variants derive their own records in a
// constexpr lambda that sets the scheme's origin and what it changes:
//
//   constexpr kit::PartitionRules kRules = [] {
//       kit::PartitionRules r = smp::kRules16;
//       r.origin = KIT_ORIGIN;
//       return r;
//   }();
#pragma once
#include "bbm/kit/kit.h"

namespace smp {

// Up to 28 partitions given in pages ("SMP Partition Number", "SMP
// Partition n Start/End/Length"); each partition's blocks after its data
// and every block outside the partitions deselected, committed once; a
// socket with more bad blocks in a partition than its spare fails with a
// "DUT" text; the mark table from the mark settings, 64 entries.
inline constexpr kit::PartitionRules kRules = {
    .origin = {nullptr, 0},  // each scheme's own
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

// The boot-ROM targets' variants: at most 16 partitions and the factory
// marks (no table of the scheme's own).
inline constexpr kit::PartitionRules kRules16 = [] {
    kit::PartitionRules r = kRules;
    r.partitions = 16;
    r.marks = {};
    return r;
}();

constexpr bool Possible(kit::PartitionRules r) {
    r.origin = {"", 0};
    return kit::RulesFault(r) == nullptr;
}
static_assert(Possible(kRules) && Possible(kRules16));

}  // namespace smp
