// Blocks at the device's top: the skip maps with top-down blocks, and the
// lanes whose programmed blocks reach them.
#include "bbm/kit/top.h"

#include "bbm/kit/internal.h"

namespace kit {

void SkipAndTopDown(LaneMaps& maps, const BadBlockMgr& s, u32 skipped, u32 top) {
    const u32 devBlocks = Access::DevBlocks(s);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        maps.Clear(i);
        u32* map = maps.Lane(i);
        for (u32 log = 0; log < skipped && log < devBlocks; ++log) {
            const u32 phys = Access::SkipWalk(s, i, log, 0);
            map[log] = phys < devBlocks ? phys : kNoBlock;
        }
        const LaneList bad = Listed(s, i);
        for (u32 k = 1; k <= top && k <= devBlocks; ++k) map[devBlocks - k] = TopDown(bad, devBlocks, k);
    }
}

bool TopReached(LaneRoom& room, const LaneMaps& maps, const BadBlockMgr& s, u32 skipped, u32 top, const char* text) {
    const u32 devBlocks = Access::DevBlocks(s);
    const u32 end = ProgrammedEnd(s, skipped < devBlocks ? skipped : devBlocks);
    if (end == 0 || top == 0 || top > devBlocks) return false;
    const u16 active = ActiveLanes();
    bool noneLeft = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(active & (1u << i))) continue;
        const u32 highest = maps.At(i, end - 1);
        if (highest == kNoBlock || highest < maps.At(i, devBlocks - top)) continue;
        noneLeft = room.Fail(i, text, LaneNumber(LABEL_SOCKET, i)) || noneLeft;
    }
    return noneLeft;
}

}  // namespace kit
