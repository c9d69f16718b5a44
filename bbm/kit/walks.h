// Lane maps a scheme builds itself, piece by piece: the range walk over a
// lane's good blocks (or good pairs of blocks), and the check of a finished
// map against the lane's bad blocks.
#pragma once
#include "bbm/kit/maps.h"
#include "bbm/kit/room.h"

namespace kit {

// Logical blocks [first, last] of the lane's map onto its usable blocks
// from `from` upward, in order: single good blocks, or with pairs two at a
// time onto the pairs from, from + 1; from + 2, from + 3; ... whose blocks
// are both good. An entry that would lie at or beyond the device stays
// kNoBlock. Answers the map entry of `last` (kNoBlock: the walk ran past
// the device, or there was nothing to walk).
u32 MapRange(LaneMaps& maps, const BadBlockMgr& s, int lane, u32 first, u32 last, u32 from, bool pairs);

// A finished map must give every logical block below `blocks` that the
// host will program a block of its own: every active lane (not yet out)
// whose map puts two of them on one block fails with "Image blocks %u and
// %u share block %u on Skt%d", for the first such pair. True when the host
// has no socket left.
bool MapsCheck(LaneRoom& room, const LaneMaps& maps, const BadBlockMgr& s, u32 blocks);

// At power-up: a logical block below `blocks` that the host will program,
// whose image holds data (a byte other than 0xFF) and that a lane's map
// puts nowhere (kNoBlock), cannot be written on that lane: each such active
// lane (not yet out) fails with "Image block %u has no block on Skt%d".
// A blank one is fine, when the scheme leaves blank pages unprogrammed.
// True when the host has no socket left.
bool DataPlaced(LaneRoom& room, const LaneMaps& maps, BadBlockMgr& s, u32 blocks);

// Whether image block `log` holds data: a byte other than 0xFF in any of
// its pages, main or spare area (the image as the host lends it).
bool ImageBlockHoldsData(const BadBlockMgr& s, u32 log);

}  // namespace kit
