// The XSR schemes' contract set-ups: the areas are required settings, so
// the device (blocks of 8 pages of this device's size, as many as the
// contract gives it) gets an RBA of its last 16 blocks, ten of them for
// replacements, and an unlocked area from three eighths of the way up; the
// image covers the device.
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
const Geometry kSmall{64, 64, 8, 2048, 64, 16, 10};
void areas(SchemeBench& b) {
    b.host.setValue("RBA area: Start block", b.geo.blocks - 16);
    b.host.setValue("RBA area: Number of blocks", 16);
    b.host.setValue("Unlocked area: Start block", b.geo.blocks * 3 / 8);
    b.host.setValue("Partition Table Format start size", 0);
}
const ContractSetup pia(0x4D, kSmall, [](SchemeBench& b) {
    areas(b);
    b.host.setValue("UBA area: Start block", 0);
});
const ContractSetup adi(0xAC, kSmall, [](SchemeBench& b) {
    areas(b);
    b.host.setValue("BootCode SizeBlock", 4);
});
}  // namespace
