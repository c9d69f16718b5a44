// The Monahans and FlashFX 4.1 composite serves pages of 2048 main bytes
// only, and its Monahans member needs the size of its reserve: 600 blocks
// of 4 pages on a 16-bit bus, 8 Monahans blocks (the suites' bad blocks at
// 3 to 6 lie in the Monahans area, none on the FlashFX area's block 0) and
// 8 reserved blocks at the top.
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
const ContractSetup mix(0xEC, Geometry{600, 600, 4, 1024, 32, 16, 40}, [](SchemeBench& b) {
    b.host.setValue("MONFX41_MIX: Monahans blocks", 8u);
    b.host.setValue("MON: Number of Reserved blocks", 8u);
});
}  // namespace
