// Contract set-up of "Samsung PocketMory Filesystem": the seven partitions
// over this device's pages (the layout of the scheme's end-to-end tests,
// sized to the device), one bank.
#include "schemes_e2e/pocketmory_layout.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
const ContractSetup pocketMory(0x6F, Geometry::thisDevice(),
                               [](SchemeBench& b) { pmtest::settings(b.host, pmtest::layoutOf(b.geo.blocks)); });
}
