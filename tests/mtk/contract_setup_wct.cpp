// The MediaTek WCT schemes need its partition settings: one code partition
// over the blocks the scheme serves, in feature mode 0 (no partition
// tables) and without a file system, so every logical block is skip-mapped
// from block 0 on every socket; a device of 600 blocks of 4 pages keeps the
// job small.
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
const Geometry kSmall{600, 600, 4, 2048, 64, 16, 40};
void wctSettings(SchemeBench& b) {
    b.host.setValue("Feature set", 0u);
    b.host.setValue("FielSystem Start Block", 0xFFFFFFFFu);
    b.host.setValue("Max Partitions", 1u);
    b.host.setValue("MTK Partition 0 Start", 0u);
    b.host.setValue("MTK Partition 0 Size", b.geo.blocks - b.geo.maxBad);
}
const ContractSetup wct(0xB2, kSmall, wctSettings);
const ContractSetup wctV306(0xB9, kSmall, wctSettings);
}  // namespace
