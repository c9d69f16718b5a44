// Contract set-up of "Samsung PocketMory Filesystem": the seven partitions
// over this device's pages (the layout of the scheme's end-to-end tests,
// sized to the device), one bank, the reserve blank in the image as a
// PocketMory image holds it.
#include <algorithm>

#include "schemes_e2e/pocketmory_layout.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
const ContractSetup pocketMory(0x6F, Geometry::thisDevice(), [](SchemeBench& b) {
    const pmtest::Parts parts = pmtest::layoutOf(b.geo.blocks);
    pmtest::settings(b.host, parts);
    const Geometry g = b.geo;
    b.image([g, parts](u32 blk, u32 page, u8* bytes) {
        defaultImagePage(g, blk, page, bytes);
        if (blk >= parts[5].start && blk < parts[6].start) std::fill(bytes, bytes + g.pageBytes(), 0xFF);
    });
});
}
