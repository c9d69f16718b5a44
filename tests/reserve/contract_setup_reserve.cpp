// The reserved-area schemes' contract set-ups.
//   - PAN boot area: its blocks come from the page geometry, so the device
//     has pages of 4096 words, whose boot area is 256 blocks (16 of them
//     its reserve); the operator programs the first 8 blocks only.
//   - File System style: the host reports an image that fits the user area
//     (the device less its reserve).
//   - BBM_ReadBack: chip blocks 10 to 36 moved to image blocks 0 to 26, none
//     of them bad on any socket in either suite (a bad block of the window
//     has no place on its socket).
//   - HYUNDAI: its reserved area needs 1,024 blocks or more: pages of 2048 +
//     64 bytes on an 8-bit bus, 4 pages a block.
//   - WSP NAND Training: a list of 16 bytes (its reserve 18 blocks, the list
//     holding 8 replacements), and a mask of 256 bytes: a bit for each user
//     block on 256 blocks and on this device's 2048.
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
const Geometry kPan{256, 256, 64, 4096, 128, 16, 40};
void firstBlocksOnly(SchemeBench& b) {
    for (u32 blk = 8; blk < b.geo.imageBlocks; ++blk) b.host.BlockEnableSet(BLOCK_OP_PROGRAM, blk, false);
}
const ContractSetup pan(0x7F, kPan, firstBlocksOnly);
const ContractSetup panConfig(0xA9, kPan, firstBlocksOnly);
const ContractSetup fs(0x0B, Geometry::thisDevice(), [](SchemeBench& b) {
    b.userDataSizeSet(static_cast<u64>(b.geo.blocks - b.geo.maxBad) * b.geo.pagesPerBlock * b.geo.pageBytes());
});
const ContractSetup readBack(0x8C, Geometry::thisDevice(), [](SchemeBench& b) {
    b.host.setValue("BBM RB: Move Read Blocks", 1);
    b.host.setValue("BBM RB: Read Chip Blocks From", 10);
    b.host.setValue("BBM RB: Total Read Blocks", 27);
});
const ContractSetup hyundai(0xDA, Geometry{1024, 1024, 4, 2048, 64, 8, 20}, {});
const ContractSetup wsp(0x94, Geometry::thisDevice(), [](SchemeBench& b) {
    b.host.setValue("Bad Block Table Size", 16);
    b.host.setValue("Bit Mask Table Size", 256);
});
}  // namespace
