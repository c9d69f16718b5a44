// Contract set-ups of the TD HIFFS map-sector and the Pantech schemes.
//   - TD HIFFS: the image leaves the reserve's blocks above its two map
//     blocks empty (the top R blocks), as the target's data file does.
//   - Pantech: the target's device, 2048 blocks of 2048 + 64-byte pages (8
//     of them a block, the system block's), 8 image blocks in each drive.
#include <cstring>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
const ContractSetup hiffs(0xD6, Geometry::thisDevice(), [](SchemeBench& b) {
    b.image([g = b.geo](u32 blk, u32 page, u8* bytes) {
        if (blk >= g.blocks - g.maxBad)
            std::memset(bytes, 0xFF, g.pageBytes());
        else
            defaultImagePage(g, blk, page, bytes);
    });
});
const ContractSetup pantech(0x76, Geometry{2048, 2048, 8, 2048, 64, 8, 40}, [](SchemeBench& b) {
    b.host.setValue("Pantech_Skip: Boot and DMSS Size (in blocks)", 8);
    b.host.setValue("Pantech_Skip: Data 1 Size (in blocks)", 8);
    b.host.setValue("Pantech_Skip: Data 2 Size (in blocks)", 8);
});
}  // namespace
