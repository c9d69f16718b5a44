// The GBBM schemes' contract set-ups: an RBA of the top eighth of the
// device, the unlocked area from its first quarter, the UBA from block 0;
// the GBBM 2.2 schemes one partition and an EPIA record, the GBBM2 schemes
// their OS settings. "Samsung GBBM2" builds no control page of 2048 words,
// so its devices have pages of 1024 words.
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
void areas(SchemeBench& b) {
    const u32 n = b.geo.blocks;
    b.host.setValue("RBA area: Start block", n - n / 8);
    b.host.setValue("RBA area: Number of blocks", n / 8);
    b.host.setValue("UBA area: Start block", 0);
    b.host.setValue("Unlocked area: Start block", n / 4);
}
void gbbm22(SchemeBench& b) {
    areas(b);
    b.host.setValue("NumOfPartEntry", 1);
    b.host.setValue("Partition 1 ID", 1);
    b.host.setValue("Partition 1 Attribute", 0);
    b.host.setValue("Partition 1 Start", 0);
    b.host.setValue("Partition 1 Length", b.geo.blocks / 4);
    b.host.setValue("EPIAID", 0x1234);
    b.host.setValue("EPIASize", 0x100);
    b.host.setString("EPIAInf1", "contract");
}
void gbbm2(SchemeBench& b) {
    areas(b);
    b.host.setValue("OS: Start block", 0);
    b.host.setValue("OS: Number of blocks", 16);
    b.host.setValue("LPCB location in image file", 0);
}
const ContractSetup smd(0x5F, Geometry::thisDevice(), gbbm22);
const ContractSetup amax(0x70, Geometry::thisDevice(), gbbm22);
const ContractSetup samsung2(0x21, Geometry{1024, 1024, 16, 1024, 32, 16, 40}, gbbm2);
const ContractSetup upcb(0x1C, Geometry::thisDevice(), gbbm2);
}  // namespace
