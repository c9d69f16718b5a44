// Contract set-ups of the multi-bad-block-scheme partitions and the schemes
// that keep per-socket pages in the work space. The partitions cover the
// device (the table blocks apart), the runs laid out in place free of the
// contract's bad blocks, so every logical block the schemes serve has a
// block on every socket.
#include "mpf/qmp_settings.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
void mbbsPartition(sim::Host& h, u32 j, u32 start, u32 length, u32 size) {
    const std::string n = "ALG_MBBS: Partition " + std::to_string(j);
    h.setValue(n + " Start", start);
    h.setValue(n + " Length", length);
    h.setValue(n + " Size", size);
}
// One to one 0-2 (free of every suite's bad blocks), no pair run, skip 3
// to n - 9 and the last 8 blocks.
const ContractSetup mbbs(0xF3, Geometry::thisDevice(), [](SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mbbsPartition(b.host, 0, 0, 3, 3);
    mbbsPartition(b.host, 1, 3, n - 51, n - 11);
    mbbsPartition(b.host, 2, n - 8, 8, 8);
    b.host.setValue("ALG_MBBS: BBS 1 partition", 0);
});
// On 2048-byte main areas: one to one in groups of 3 over 0-2, skip 3 to
// n - 11 and n - 10 to n - 3; the table's candidates the top four blocks.
const ContractSetup mbbsBch4(0xF9, Geometry::x8LargePage(), [](SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mbbsPartition(b.host, 0, 0, 3, 3);
    mbbsPartition(b.host, 1, 3, n - 53, n - 13);
    mbbsPartition(b.host, 2, n - 10, 8, 8);
});
void attributes(sim::Host& h) {
    for (u32 j = 1; j <= 16; ++j) h.setValue("QMP Partition " + std::to_string(j) + " Attribute", 0);
}
// The table's two blocks at the device's end hold no partition's data.
const ContractSetup sgBbt(0xE3, Geometry::thisDevice(),
                          [](SchemeBench& b) { b.host.workSpaceSizeSet(16 * b.geo.pageBytes()); });
const ContractSetup sgBbtMpf(0xF4, Geometry::thisDevice(), [](SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mpftest::setPartitions(b.host, {{0, n - 11, n - 60}, {n - 10, n - 3, 8}});
    attributes(b.host);
    b.host.workSpaceSizeSet(16 * b.geo.pageBytes());
});
const ContractSetup btss(0xED, Geometry::thisDevice(), [](SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mpftest::setPartitions(b.host, {{0, n - 9, n - 48}, {n - 8, n - 1, 8}});
    attributes(b.host);
    b.host.workSpaceSizeSet(8 * b.geo.pageBytes());
});
}  // namespace
