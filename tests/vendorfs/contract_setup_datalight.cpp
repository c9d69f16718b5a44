// Contract set-ups of the FlashFX Pro 3.3 schemes that cannot run on this
// device's 4096-byte pages: the BCM5892 header codes and the i.MX51 skip
// member serve 2048-byte main areas only, so both run on 8-bit devices of
// 2048 + 64-byte pages. The composite's i.MX51 area is blocks 0 to 7 (one
// partition, 4 blocks of data, its area 4 blocks long), the Tera range
// block 8 on.
#include "skip/mx51_geometry.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
const ContractSetup bcm(0xD0, mx51test::tablePages(1024, 4), [](SchemeBench&) {});
const ContractSetup tera(0x102, mx51test::tablePages(1024, 4), [](SchemeBench& b) {
    mx51test::partitions(b.host, b.geo, {{0, 7, 4}});
    b.host.setValue("Tera: Start block", 8);
    b.host.setValue("Tera: iMX51 Length in block", 4);
});
}  // namespace
