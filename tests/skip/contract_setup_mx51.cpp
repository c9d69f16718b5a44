// Contract set-ups of the i.MX51 skip schemes, each on pages of its own.
#include "skip/dps_image.h"
#include "skip/mx51_geometry.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
// Pages of 4096 + 224 bytes, the work space for five copies of the four
// record pages, an image with a record (entry 0 names block 10, entry 1 the
// BADT block 12). An allowance of 4 bad blocks leaves no unmapped logical
// block between the user area and the record blocks; the operator leaves
// the last block of the user area out, so that a socket with as many bad
// blocks as allowed keeps its user area below the record blocks.
const ContractSetup mx51(0xB1, mx51test::dpsPages(1024, 4), [](SchemeBench& b) {
    b.host.workSpaceSizeSet(mx51test::kWorkSpace);
    dpstest::Record r = dpstest::emptyRecord(100);
    r.kind[0] = 1, r.entry[0] = 10;
    r.kind[1] = 2, r.entry[1] = 12;
    r.kind[2] = 3, r.entry[2] = 0;
    dpstest::recordImage(b, {b.geo.blocks - 4}, r, dps::kChunks538);
    mx51test::badtTag(b, 12);
    b.host.BlockEnableSet(BLOCK_OP_PROGRAM, b.geo.blocks - b.geo.maxBad - 4, false);
});

// Pages of 2048 main-area bytes; one partition from block 0 to the last
// skip-mapped block, its data ending 4 blocks before it (room for the
// contract's bad blocks below the table blocks).
const ContractSetup imx51(0xC5, mx51test::tablePages(1024, 4), [](SchemeBench& b) {
    const u32 room = b.geo.blocks - b.geo.maxBad;
    mx51test::partitions(b.host, b.geo, {{0, room - 1, room - 4}});
});
}
