// The partitions of the multi-bad-block-scheme family: up to sixteen
// partitions at fixed device blocks, "ALG_MBBS: Partition N Start", "...
// Length" (blocks of image data) and "... Size" (blocks kept for the
// partition), N from 0; a partition is in use only when all three are set.
// The image keeps its block offsets: image block b is device block b
// unless a partition's skip rule moves it. Consecutive runs of partitions
// handle bad blocks each their own way, a mode of the kit's range walk:
//   one to one   a bad block is left out on that socket, nothing moves;
//                the socket fails when a group of blocks has no good one
//   pairs        two blocks from the partition's start at a time, used
//                only when both are good; the socket fails when no pair is
//   skip         over the partition's good blocks from its start upward;
//                the socket fails when its bad blocks exceed the spare ones
// A failure in a one-to-one or pair run ends that run on the socket.
#pragma once
#include "bbm/kit/kit.h"

namespace mbbs {

inline constexpr const char* kShortage = "Not enough blocks in partition %d on SKT %d \n";

// Gaps between partitions and the blocks after the last one's data are
// deselected from partition 15 down, each partition committed.
inline constexpr kit::PartitionRules kRules = {
    .origin = {nullptr, 0},  // each scheme's own
    .prefix = "ALG_MBBS:",
    .firstNumber = 0,
    .shortage = kShortage,
    .selection = kit::SELECT_GAPS,
    .commit = kit::COMMIT_EACH,
    .deselectLastTail = true,
};

// How a run of partitions is laid out.
enum RunMode : u8 {
    RUN_ONE_TO_ONE,
    RUN_PAIRS,
    RUN_SKIP,
};

class Scheme : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    Scheme(BB_CTOR_ARGS, const kit::PartitionRules& rules) : PartitionScheme(BB_CTOR_PASS, rules) {}

    // Blank check asks for page 0 of each block: a socket without a block
    // for it takes no part.
    bool BBMDisturbBlankCheck() override { return true; }

protected:
    // The three settings of each partition, checked as they are read:
    // "Partition size too small for data.", "Partition overlap." (each from
    // the third partition on against the one before it), and a partition
    // reaching past the device refused.
    void PartitionsRead() override;
    // Partitions first..last on one lane in the run's mode (unused ones
    // passed over), one-to-one groups of `group` blocks (0: the whole
    // partition). True when a failure left the host no socket.
    bool MapRun(int lane, u32 first, u32 last, RunMode mode, u32 group = 0);
};

}  // namespace mbbs
