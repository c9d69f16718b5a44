// The GBBM schemes' contract set-ups: an RBA of the top eighth of the
// device, the unlocked area from its first quarter, the UBA from block 0;
// the GBBM 2.2 schemes one partition and an EPIA record.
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
const ContractSetup smd(0x5F, Geometry::thisDevice(), gbbm22);
const ContractSetup amax(0x70, Geometry::thisDevice(), gbbm22);
}  // namespace
