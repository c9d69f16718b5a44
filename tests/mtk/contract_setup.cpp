// The MediaTek layout schemes need their partition settings: one code
// partition over the whole device and no file-system partition, so every
// logical block is skip-mapped from block 0 on every socket; a device of 600
// blocks of 4 pages keeps the job small.
#include <string>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
void wholeDeviceCode(SchemeBench& b, bool fdm45) {
    for (u32 j = 0; j < 16; ++j) {
        const std::string n = "MTK Partition " + std::to_string(j + 1);
        b.host.setValue(n + " Start", j == 0 ? 0u : 0xFFFFFFFFu);
        b.host.setValue(n + " Size", j == 0 ? b.geo.blocks : 0u);
        b.host.setValue(n + " CodeFlag", j == 0 ? 1u : 0u);
        b.host.setValue(n + (fdm45 ? " MRFlag" : " MFlag"), 0u);
        if (fdm45) b.host.setValue(n + " Max blocks", 0u);
    }
    if (!fdm45) return;
    b.host.setValue("Version", 2u);
    b.host.setValue("Feature set", 0u);
}
const Geometry kSmall{600, 600, 4, 2048, 64, 16, 40};
const ContractSetup mtk(0x63, kSmall, [](SchemeBench& b) { wholeDeviceCode(b, false); });
const ContractSetup fdm45(0x9D, kSmall, [](SchemeBench& b) { wholeDeviceCode(b, true); });
}  // namespace
