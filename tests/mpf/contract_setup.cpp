// The QMP-family schemes need their 48 partition settings. Two partitions
// cover the device, the last one free of the contract's bad blocks, so every
// logical block has a physical block on every socket.
#include "mpf/qmp_settings.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
void twoPartitions(SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mpftest::setPartitions(b.host, {{0, n - 9, n - 48}, {n - 8, n - 1, 8}});
}
const ContractSetup qmp(0x1A, Geometry::thisDevice(), twoPartitions);
const ContractSetup generic(0x74, Geometry::thisDevice(), twoPartitions);
const ContractSetup xloader(0x72, Geometry::thisDevice(), twoPartitions);
const ContractSetup nfc(0x81, Geometry::thisDevice(), twoPartitions);
}
