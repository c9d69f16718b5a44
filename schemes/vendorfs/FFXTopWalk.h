// The FlashFX Pro 3.0 map built by a walk from the top of the device, for
// the schemes whose map pair sits right below the bad blocks that run down
// from the device's last block (entry k for block D - 1 - k):
//   - the listed blocks from the highest down, while one is the top
//     candidate t (entry 0x7FFFFFFE, t - 1 next) or the block below it (two
//     entries 0x7FFFFFFE, the good block t given up, t - 2 next);
//   - the map pair: t - 1 (copy 0) and t, two entries 0x7FFFFFFF;
//   - the listed blocks from rules.first up to the reserve's lowest block,
//     in ascending order, take the blocks directly below the pair, one
//     each; a bad candidate is passed over and entered as 0x7FFFFFFE, and a
//     replaced block b's entry is b | 0x80000000, or (relative) b - first
//     with odd parity in bit 31.
// A bad reserved block the walk never meets stays free in the map. Blocks
// below the reserve are never handed out: a lane whose walk would take one
// is refused, with the blocks it would need from the top.
#pragma once
#include "bbm/kit/kit.h"

namespace ffx {

struct TopWalkRules {
    u32 first = 0;          // the lowest block replaced (below it: not the map's)
    bool relative = false;  // entries relative to `first`, with their parity
};

struct TopWalkResult {
    u32 copy0 = kit::kNoBlock;  // the block of map copy 0; kNoBlock: refused
    u32 need = 0;               // refused: the blocks the lane would take from the top
};

// Fills map (capacity entries) for a lane's listed blocks (ascending),
// setting each replaced block's repl_blk in list (kNoBlock for the
// others). D blocks, R of them the reserve at the top; s raises.
TopWalkResult TopWalk(const BadBlockMgr& s, const kit::LaneList& bad, BadBlockMgr::BadBlkTable* list, u32 D, u32 R,
                      const TopWalkRules& rules, u32* map, u32 capacity);

}  // namespace ffx
