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
                noneLeft = room.Fail(i, "Image blocks %u and %u share block %u on Skt%d",
                                     static_cast<unsigned>(holder[phys]), static_cast<unsigned>(log),
                                     static_cast<unsigned>(phys), LaneNumber(LABEL_SOCKET, i)) ||
                           noneLeft;
                break;
            }
            holder[phys] = log;
        }
    }
    return noneLeft;
}

bool DataPlaced(BadBlockMgr& s, const LaneMaps& maps, u32 blk, BadBlockMgr::DATA_MODE_E& mode, u8* data[4]) {
    const HOST_CURRENT_OP* op = Access::Api(s)->CurrentOpGet();
    if (!op || op->op != HOST_OP_PROGRAM || !data[0]) return false;
    const u32 bytes = Access::WordBytes(s) * (Access::MainWords(s) + Access::SpareWords(s));
    if (std::all_of(data[0], data[0] + bytes, [](u8 b) { return b == 0xFF; })) return false;
    const u16 active = ActiveLanes();
    bool noneLeft = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const u32 phys = maps.At(i, blk);
        const bool nowhere = phys == kNoBlock;
        if (!(active & (1u << i)) || (!nowhere && !Listed(s, i).Has(phys))) continue;
        if (mode == BadBlockMgr::DATA_MODE_SHARED) {
            for (int k = 1; k < MAX_SOCKET_NUM; ++k) data[k] = data[0];
            mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        }
        data[i] = nullptr;
        const int socket = LaneNumber(LABEL_SOCKET, i);
        noneLeft = (nowhere ? LaneFailf(s, i, "Image block %u has no block on Skt%d", static_cast<unsigned>(blk), socket)
                            : LaneFailf(s, i, "Image block %u lies on bad block %u on Skt%d", static_cast<unsigned>(blk),
                                        static_cast<unsigned>(phys), socket)) ||
                   noneLeft;
    }
    return noneLeft;
}

}  // namespace kit
