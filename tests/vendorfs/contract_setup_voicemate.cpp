// The Voicemate2 layouts' contract set-ups: the layout needs a device of
// 2037 (0x41 with four groups: 2041) blocks or more, so the devices have
// 2048 blocks of two pages of 256 + 8 words, small enough for the work
// space; 0x41 gets its language count. The image erases the last two
// blocks of each region, so that a bad block in a region leaves out an
// erased block (the end-to-end tests' image).
#include "schemes_e2e/voicemate_reference.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
const Geometry kSmallPages{2048, 2048, 2, 256, 8, 16, 40};
void imageOf(SchemeBench& b, const vm2ref::Release& r) {
    const vm2ref::Image im = vm2ref::imageOf(r, b.geo);
    b.image([im](u32 blk, u32 page, u8* bytes) { im.page(blk, page, bytes); });
}
const ContractSetup v1(0x33, kSmallPages, [](SchemeBench& b) { imageOf(b, vm2ref::kV1); });
const ContractSetup v2(0x41, kSmallPages, [](SchemeBench& b) {
    b.host.setValue("Voicemate2 - language cnt", 4);
    imageOf(b, vm2ref::kV2);
});
}  // namespace
