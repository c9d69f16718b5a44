// Lane maps a scheme builds itself: the range walk and the check of a
// finished map.
#include "bbm/kit/walks.h"

#include <algorithm>
#include <vector>

#include "bbm/kit/internal.h"

namespace kit {

u32 MapRange(LaneMaps& maps, const BadBlockMgr& s, int lane, u32 first, u32 last, u32 from, bool pairs) {
    const u32 devBlocks = Access::DevBlocks(s);
    if (last < first || first >= devBlocks) return kNoBlock;
    if (last >= devBlocks) last = devBlocks - 1;
    u32* map = maps.Lane(lane);
    RangeMap(Listed(s, lane), devBlocks, {first, last, from, pairs}, map);
    return map[last];
}

bool MapsCheck(LaneRoom& room, const LaneMaps& maps, const BadBlockMgr& s, u32 blocks) {
    const u32 devBlocks = Access::DevBlocks(s);
    FlashProgAPI* api = Access::Api(s);
    if (blocks > devBlocks) blocks = devBlocks;
    std::vector<bool> programmed(blocks);
    for (u32 log = 0; log < blocks; ++log) programmed[log] = api->BlockEnableGet(BLOCK_OP_PROGRAM, log);
    const u16 active = ActiveLanes();
    bool noneLeft = false;
    std::vector<u32> holder(devBlocks);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(active & (1u << i)) || room.Out(i)) continue;
        std::fill(holder.begin(), holder.end(), kNoBlock);
        for (u32 log = 0; log < blocks; ++log) {
            const u32 phys = maps.At(i, log);
            if (!programmed[log] || phys >= devBlocks) continue;
            if (holder[phys] != kNoBlock) {
                noneLeft =
                    room.Fail(i, "Image blocks %u and %u share block %u on Skt%d", static_cast<unsigned>(holder[phys]),
                              static_cast<unsigned>(log), static_cast<unsigned>(phys), LaneNumber(LABEL_SOCKET, i)) ||
                    noneLeft;
                break;
            }
            holder[phys] = log;
        }
    }
    return noneLeft;
}

bool ImageBlockHoldsData(const BadBlockMgr& s, u32 log) {
    FlashProgAPI* api = Access::Api(s);
    const u32 pageBytes = Access::WordBytes(s) * (Access::MainWords(s) + Access::SpareWords(s));
    const u32 pages = Access::PagesPerBlock(s);
    std::vector<u8> page(pageBytes);
    for (u32 pg = 0; pg < pages; ++pg) {
        void* dst = page.data();
        const u64 offset = (static_cast<u64>(log) * pages + pg) * pageBytes;
        std::fill(page.begin(), page.end(), 0xFF);
        if (offset <= 0xFFFFFFFFu) api->ImageBufGet(static_cast<u32>(offset), &dst, pageBytes);
        if (std::any_of(page.begin(), page.end(), [](u8 b) { return b != 0xFF; })) return true;
    }
    return false;
}

bool DataPlaced(LaneRoom& room, const LaneMaps& maps, BadBlockMgr& s, u32 blocks) {
    FlashProgAPI* api = Access::Api(s);
    const u32 devBlocks = Access::DevBlocks(s);
    if (blocks > devBlocks) blocks = devBlocks;
    const u16 active = ActiveLanes();
    bool noneLeft = false;
    for (u32 log = 0; log < blocks; ++log) {
        u16 nowhere = 0;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            if ((active & (1u << i)) && !room.Out(i) && maps.At(i, log) == kNoBlock)
                nowhere = static_cast<u16>(nowhere | (1u << i));
        if (!nowhere || !api->BlockEnableGet(BLOCK_OP_PROGRAM, log)) continue;
        if (!ImageBlockHoldsData(s, log)) continue;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            if (nowhere & (1u << i))
                noneLeft = room.Fail(i, "Image block %u has no block on Skt%d", static_cast<unsigned>(log),
                                     LaneNumber(LABEL_SOCKET, i)) ||
                           noneLeft;
    }
    return noneLeft;
}

}  // namespace kit
