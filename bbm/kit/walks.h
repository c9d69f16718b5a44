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

// While the host programs, an image page that holds data (not every byte
// 0xFF) for a block that a lane's map puts on one of its listed bad blocks,
// or nowhere, cannot be written there: each such active lane fails with
// "Image block %u lies on bad block %u on Skt%d" or "Image block %u has no
// block on Skt%d" and gets no data for the page. A page of 0xFF is left to
// the caller. data as BadBlockMgr::PageDataGet left it (shared). True when
// the host has no socket left.
bool DataPlaced(BadBlockMgr& s, const LaneMaps& maps, u32 blk, BadBlockMgr::DATA_MODE_E& mode, u8* data[4]);

}  // namespace kit
