// Contract set-ups of the schemes of this folder that cannot be built on
// this device without settings.
#include "skip/dps_image.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
// Two partitions over the whole device: the first holds every contract bad
// block with spare blocks to absorb them, the second (its last 98 blocks)
// none.
const ContractSetup skipMpf(0x42, Geometry::thisDevice(), [](SchemeBench& b) {
    const u32 n = b.geo.blocks;
    b.host.setValue("SMP Partition Number", 2);
    b.host.setValue("SMP Partition 1 Start", 0);
    b.host.setValue("SMP Partition 1 End", (n - 99) * 64);
    b.host.setValue("SMP Partition 1 Length", (n - 108) * 64);
    b.host.setValue("SMP Partition 2 Start", (n - 98) * 64);
    b.host.setValue("SMP Partition 2 End", (n - 1) * 64);
    b.host.setValue("SMP Partition 2 Length", 98 * 64);
});

// 2112-byte pages, the work space for five record copies, an image with a
// record; an allowance of 4 bad blocks leaves no unmapped logical block
// between the user area and the record blocks.
const ContractSetup mx31(0x86, Geometry::x8LargePage().maxBadBlocks(4), [](SchemeBench& b) {
    b.host.workSpaceSizeSet(5 * 0x4200);
    dpstest::Record r = dpstest::emptyRecord(100);
    r.kind[0] = 1;
    r.entry[0] = 10;
    dpstest::recordImage(b, {b.geo.blocks - 4}, r);
});
}

namespace {
// A required-good area clear of the contract's bad blocks (below the
// device's middle).
const ContractSetup rgb(0x5E, Geometry::thisDevice(), [](SchemeBench& b) {
    b.host.setValue("Required good block area: Start block", b.geo.blocks / 2 - 24);
    b.host.setValue("Required good block area: Number of blocks", 10);
});
// The largest private area: all but the bad-block allowance.
const ContractSetup privateArea(0x6B, Geometry::thisDevice(), [](SchemeBench& b) {
    b.host.setValue("Blocks of Private Area", b.geo.blocks - b.geo.maxBad);
});
// The third marked word is word 1.
const ContractSetup bbMark(0x3C, Geometry::thisDevice(),
                           [](SchemeBench& b) { b.host.setValue("Bad Block Marker Offset", 1); });
}
