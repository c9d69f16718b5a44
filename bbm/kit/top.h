// Blocks at the device's top: schemes that skip bad blocks from block 0 and
// keep a few blocks of their own (records, tables) top-down at the end of
// each socket's device.
#pragma once
#include "bbm/kit/maps.h"
#include "bbm/kit/room.h"

namespace kit {

// The lane maps of such a scheme: on each lane, logical blocks [0, skipped)
// on its good blocks counted from block 0, and the last `top` logical
// blocks (D - k, k = 1 .. top) on the k-th good block counted down from the
// device's last; every other entry kNoBlock, as is a skipped block that
// would lie past the device (on a lane with more bad blocks than the
// allowance, which the framework's checks have failed).
void SkipAndTopDown(LaneMaps& maps, const BadBlockMgr& s, u32 skipped, u32 top);

// The skipped blocks the host will program must lie below the lane's top
// blocks: with as many bad blocks as the allowance (or nearly), the last
// skipped blocks reach them, and two logical blocks would share one. Every
// active lane on which the highest skipped block the host will program (of
// [0, skipped)) lies at or above the lowest of its top blocks fails with
// text (one %d: the socket). True when the host has no socket left.
bool TopReached(LaneRoom& room, const LaneMaps& maps, const BadBlockMgr& s, u32 skipped, u32 top, const char* text);

}  // namespace kit
