// The QMP-family schemes need their 48 partition settings. Two partitions
// cover the device, the last one free of the contract's bad blocks, so every
// logical block has a physical block on every socket. The EFS schemes get a
// layout without padding in the image, so that every logical block they
// serve has a block: the FS area follows the boot/code partition in the
// image and lies 10 blocks further up on the device.
#include "mpf/qmp_settings.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
void twoPartitions(SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mpftest::setPartitions(b.host, {{0, n - 9, n - 48}, {n - 8, n - 1, 8}});
}
void efsWithoutPadding(SchemeBench& b) {
    b.host.setValue("EFS: Boot/Code Partition Size", 900u);
    b.host.setValue("EFS: Image Start block", 900u);
    b.host.setValue("EFS: Device Start block", 910u);
}
const ContractSetup efs(0x09, Geometry::thisDevice(), efsWithoutPadding);
const ContractSetup efs6280(0x38, Geometry::thisDevice(), efsWithoutPadding);
const ContractSetup skipEfs(0x2B, Geometry::thisDevice(), efsWithoutPadding);
const ContractSetup qmp(0x1A, Geometry::thisDevice(), twoPartitions);
const ContractSetup generic(0x74, Geometry::thisDevice(), twoPartitions);
const ContractSetup xloader(0x72, Geometry::thisDevice(), twoPartitions);
const ContractSetup nfc(0x81, Geometry::thisDevice(), twoPartitions);
}
