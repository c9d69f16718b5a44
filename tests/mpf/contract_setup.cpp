// The QMP-family schemes need their 48 partition settings. Two partitions
// cover the device, the last one free of the contract's bad blocks, so every
// logical block has a physical block on every socket. The EFS schemes get a
// layout without padding in the image, so that every logical block they
// serve has a block: the FS area follows the boot/code partition in the
// image and lies 10 blocks further up on the device. The schemes that count
// their partitions get the same two from partition 0 on ("NComputing L300
// 0.4", whose partition 0 keeps holes at bad blocks, three: a small first
// one free of every suite's bad blocks).
#include "mpf/qmp_settings.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
void twoPartitions(SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mpftest::setPartitions(b.host, {{0, n - 9, n - 48}, {n - 8, n - 1, 8}});
}
// The boot/code partition ends below the device's middle (900 blocks on
// this device).
void efsWithoutPadding(SchemeBench& b) {
    const u32 boot = b.geo.blocks * 225 / 512;
    b.host.setValue("EFS: Boot/Code Partition Size", boot);
    b.host.setValue("EFS: Image Start block", boot);
    b.host.setValue("EFS: Device Start block", boot + 10);
}
const ContractSetup efs(0x09, Geometry::thisDevice(), efsWithoutPadding);
const ContractSetup efs6280(0x38, Geometry::thisDevice(), efsWithoutPadding);
const ContractSetup skipEfs(0x2B, Geometry::thisDevice(), efsWithoutPadding);
void twoCountedPartitions(SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mpftest::setCountedPartitions(b.host, {{0, n - 9, n - 48}, {n - 8, n - 1, 8}});
}
void threeCountedPartitions(SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mpftest::setCountedPartitions(b.host, {{0, 1, 2}, {2, n - 9, n - 50}, {n - 8, n - 1, 8}});
}
void twoImpPartitions(SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mpftest::setPartitions(b.host, {{0, n - 9, n - 48}, {n - 8, n - 1, 8}}, "IMP");
}
// Partitions 1 to 4 at the device's start, so that partition 5 has a
// valid-page count to read.
void harmanV2Partitions(SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mpftest::setPartitions(b.host,
                           {{0, 9, 1}, {10, 19, 1}, {20, 29, 1}, {30, 39, 1}, {40, n - 9, n - 88}, {n - 8, n - 1, 8}});
    b.host.setValue("QMP Partition 5 validpagecnt", 10u);
    b.host.setValue("QMP Partition 6 validpagecnt", 8u * 64);
}
// In the XOR order the image's first blocks lie on the device's last ones,
// where the registered-scheme job, which looks for them on the device's
// first blocks, would not find them: positions 0 to 15 form a partition
// without data here (the order itself has a job of its own).
void broadcomPartitions(SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mpftest::setPartitions(b.host, {{0, 15, 0}, {16, n - 9, n - 64}, {n - 8, n - 1, 8}});
}
const ContractSetup broadcom(0x56, Geometry::thisDevice(), broadcomPartitions);
const ContractSetup v21(0x73, Geometry::thisDevice(), twoCountedPartitions);
const ContractSetup l300(0xB6, Geometry::thisDevice(), threeCountedPartitions);
const ContractSetup infinion(0x88, Geometry::thisDevice(), twoImpPartitions);
const ContractSetup harmanV2(0xDD, Geometry::thisDevice(), harmanV2Partitions);
const ContractSetup marvell(0x69, Geometry::thisDevice(), twoPartitions);
const ContractSetup harman(0xBE, Geometry::thisDevice(), twoPartitions);
const ContractSetup omap(0xD9, Geometry::thisDevice(), twoPartitions);
const ContractSetup mlc(0x99, Geometry::thisDevice(), twoPartitions);
const ContractSetup specialMark(0xDB, Geometry::thisDevice(), twoPartitions);
const ContractSetup brcmEcc(0xE7, Geometry::thisDevice(), twoPartitions);
const ContractSetup qmp(0x1A, Geometry::thisDevice(), twoPartitions);
const ContractSetup generic(0x74, Geometry::thisDevice(), twoPartitions);
const ContractSetup xloader(0x72, Geometry::thisDevice(), twoPartitions);
const ContractSetup nfc(0x81, Geometry::thisDevice(), twoPartitions);
}
