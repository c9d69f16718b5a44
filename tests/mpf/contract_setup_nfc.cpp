// The partition schemes with two-bit tables need their partition settings:
// two partitions cover the device, the last one free of the contract's bad
// blocks, and the table goes to the last.
#include "mpf/qmp_settings.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
void twoPartitions(SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mpftest::setPartitions(b.host, {{0, n - 9, n - 48}, {n - 8, n - 1, 8}});
}
const ContractSetup nfcTable(0xA0, Geometry::thisDevice(), twoPartitions);
}  // namespace
