// The EFS family's rules: a boot/code partition from block 0, padding, and
// a file-system area from a fixed device block, each socket skipping its
// own bad blocks in both.
#include "bbm/kit/internal.h"
#include "bbm/kit/kit.h"

namespace kit {

EfsAreas::EfsAreas(BadBlockMgr& owner, const EfsRules& r) : rules(r), maps(owner), m_owner(owner) {}

void EfsAreas::Read() {
    FlashProgAPI* api = Access::Api(m_owner);
    api->SFValueGet("EFS: Device Start block", &deviceStart);
    api->SFValueGet("EFS: Image Start block", &imageStart);
    api->SFValueGet("EFS: Boot/Code Partition Size", &bootSize);
    if (imageStart > deviceStart)
        Raise(m_owner, ERR_SETUP, rules.origin, "Device FS start is less than the Image FS start.");
    // A boot/code partition reaching past the FS start would share blocks
    // with the FS area.
    if (bootSize > deviceStart)
        Raise(m_owner, ERR_SETUP, rules.origin, "EFS: Boot/Code Partition Size exceeds EFS: Device Start block.");
    padding = deviceStart - bootSize;
}

void EfsAreas::Select() {
    FlashProgAPI* api = Access::Api(m_owner);
    for (u32 b = bootSize; b < imageStart; ++b) api->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
}

bool EfsAreas::Map(u32 progBlocks) {
    bool noneLeft = false;
    u8 failed = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const LaneList list = Listed(m_owner, i);
        const int socket = LaneNumber(LABEL_SOCKET, i);
        if (rules.startMustBeGood && list.Has(deviceStart)) {
            failed |= static_cast<u8>(1u << i);
            if (LaneFailf(m_owner, i, "Device FS Start block is bad on DUT %d.", socket)) noneLeft = true;
            continue;
        }
        const u32 bad = rules.shortage == EFS_BAD_TO_START ? list.BadIn(0, deviceStart) : list.count;
        if (bad <= padding) continue;
        failed |= static_cast<u8>(1u << i);
        if (LaneFailf(m_owner, i, rules.shortageText,
                      static_cast<int>(rules.shortage == EFS_BAD_TO_START ? padding : bad), socket))
            noneLeft = true;
    }
    if (noneLeft) return true;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (MapLane(i, progBlocks, !(failed & (1u << i)))) return true;
    return false;
}

// The boot/code partition from block 0, the padding (where the rules map
// it) on from there but never onto the FS start or beyond, the FS area
// from the device's FS start. A lane still in the job on which an FS-area
// block the host programs finds no block before the device's end fails:
// the host would otherwise be told of a block beyond the device.
bool EfsAreas::MapLane(int i, u32 progBlocks, bool check) {
    const u32 devBlocks = Access::DevBlocks(m_owner);
    const LaneList list = Listed(m_owner, i);
    maps.Clear(i);
    u32* map = maps.Lane(i);
    const u32 last = progBlocks < devBlocks ? progBlocks : devBlocks;  // logical blocks mapped: below it
    const u32 boot = bootSize < last ? bootSize : last;
    u32 next = 0;  // the first block after the boot/code partition's
    if (boot) {
        RangeMap(list, devBlocks, {0, boot - 1, 0}, map);
        next = map[boot - 1] == kNoBlock ? devBlocks : map[boot - 1] + 1;
    }
    const u32 padEnd = imageStart < last ? imageStart : last;
    if (rules.paddingMapped && padEnd > boot) {
        RangeMap(list, devBlocks, {boot, padEnd - 1, next}, map);
        for (u32 log = boot; log < padEnd; ++log)
            if (map[log] >= deviceStart) map[log] = kNoBlock;
    }
    const u32 first = bootSize > imageStart ? bootSize : imageStart;
    if (first >= last) return false;
    RangeMap(list, devBlocks, {first, last - 1, deviceStart}, map);
    if (!check || !(ActiveLanes() & (1u << i))) return false;
    FlashProgAPI* api = Access::Api(m_owner);
    for (u32 log = first; log < last; ++log)
        if (map[log] == kNoBlock && api->BlockEnableGet(BLOCK_OP_PROGRAM, log))
            return LaneFailf(m_owner, i, "The FS area runs past the device end on DUT%d \n",
                             LaneNumber(LABEL_SOCKET, i));
    return false;
}

}  // namespace kit
