// The kit's internals: what only the kit's own files (and the kit's tests)
// use. Scheme files include "bbm/kit/kit.h" and nothing of this.
#pragma once
#include "bbm/kit/access.h"
#include "bbm/kit/lanes.h"

namespace kit {

// The range-skip walk: logical blocks first..last (inclusive) go in order
// to the good blocks from `from` upward, a run of bad blocks stepped over at
// once; with pairs, blocks are taken two at a time (an even block and the
// next), a pair used only when both are good (first and from even). Entries
// that would lie at or beyond the device stay kNoBlock. The list need not
// be sorted. A pair must lie on the device whole. In place, logical block
// first + k stays on block from + k, each unit (a block, or with pairs an
// even block and the next) used only when all its blocks are good and it
// lies whole inside the range and the device, else left kNoBlock: nothing
// moves and nothing runs past the range. Answers the number of listed
// blocks in [first, last].
struct RangeWalk {
    u32 first, last, from;
    bool pairs = false;
    bool inPlace = false;
};
u32 RangeMap(const LaneList& bad, u32 devBlocks, const RangeWalk& w, u32* map);
}  // namespace kit
