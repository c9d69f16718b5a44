// "TI X-Loader and FFX3.0"'s contract set-up: regions that fit a device of
// 256 blocks with room in each padding for the contract's bad blocks
// (image 1 at 0-29, padding 30-39, image 2 at 40-79, padding 80-99, the
// file system from 100; the contract test knows the paddings).
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
const ContractSetup ti(0x8D, Geometry::thisDevice(), [](SchemeBench& b) {
    b.host.setValue("TI Parition: 1st Image Start Block", 0);
    b.host.setValue("TI Partition: 1st Image Code Size (blocks)", 30);
    b.host.setValue("TI Partition: 2nd Image Start Block", 40);
    b.host.setValue("TI Partition: 2nd Image Code Size (blocks)", 40);
    b.host.setValue("TI Partition: FS Image Start Block", 100);
});
}  // namespace
