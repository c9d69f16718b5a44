// The partition schemes with two-bit tables need their partition settings:
// two partitions, the last one free of the contract's bad blocks.
#include "mpf/qmp_settings.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
void twoPartitions(SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mpftest::setPartitions(b.host, {{0, n - 9, n - 48}, {n - 8, n - 1, 8}});
}
const ContractSetup nfcTable(0xA0, Geometry::thisDevice(), twoPartitions);
// "Multiple Partition Uboot" keeps its tables in the two highest blocks and
// needs the four highest good: the partitions end below them.
void belowTheTables(SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mpftest::setPartitions(b.host, {{0, n - 13, n - 52}, {n - 12, n - 3, 8}});
}
const ContractSetup uboot(0xB8, Geometry::thisDevice(), belowTheTables);
// "Mixed style Multiple Partition": a skipping partition at the device's
// start (the registry's bad blocks inside it, room for them) and a BB map
// partition at its end; the blocks between, in no partition, are read one
// to one.
void mixedStyles(SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mpftest::setPartitions(b.host, {{0, 15, 8}, {n - 8, n - 1, 8}});
    b.host.setValue("QMP Partition 1 Attribute", 0x00080001);
    b.host.setValue("QMP Partition 2 Attribute", 0x00040003);
}
const ContractSetup mixed(0x9C, Geometry::thisDevice(), mixedStyles);
}  // namespace
