// Contract set-ups of the skip-in-partition variants, the MTD, pair-skip
// and three-partition schemes: layouts that give every logical block the
// contract translates a block on every socket, clear of the contract's bad
// blocks where a layout needs it.
#include "mpf/qmp_settings.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
// Partitions in blocks: the first one's data may be short of its end.
void smp(SchemeBench& b, const std::vector<mpftest::Part>& parts) {
    b.host.setValue("SMP Partition Number", static_cast<u32>(parts.size()));
    const u32 ppb = b.geo.pagesPerBlock;
    for (u32 j = 0; j < parts.size(); ++j) {
        const std::string n = "SMP Partition " + std::to_string(j + 1);
        b.host.setValue(n + " Start", parts[j].start * ppb);
        b.host.setValue(n + " End", parts[j].end * ppb + ppb - 1);
        b.host.setValue(n + " Length", parts[j].length * ppb);
    }
}
// As "Skip with Partition style"'s: the first partition absorbs every
// contract bad block, the second (its last 98 blocks) holds none.
void twoSmp(SchemeBench& b) {
    const u32 n = b.geo.blocks;
    smp(b, {{0, n - 99, n - 108}, {n - 98, n - 1, 98}});
}
const ContractSetup noOmap(0x95, Geometry::thisDevice(), twoSmp);
const ContractSetup v21(0xD7, Geometry::thisDevice(), twoSmp);
// The boot partition of two blocks, free of bad blocks (its one copy of
// image block 0 is that block itself), with the work space for the copy.
const ContractSetup omap(0x78, Geometry::thisDevice(), [](SchemeBench& b) {
    const u32 n = b.geo.blocks;
    smp(b, {{0, 1, 1}, {2, n - 99, n - 110}, {n - 98, n - 1, 98}});
    b.host.workSpaceSizeSet(b.geo.pagesPerBlock * b.geo.pageBytes());
});
// Two partitions, the second far enough up for four bad blocks below it.
const ContractSetup mtd(0xD5, Geometry::thisDevice(), [](SchemeBench& b) {
    const u32 n = b.geo.blocks;
    const u32 blockBytes = b.geo.mainWords * b.geo.wordBytes() * b.geo.pagesPerBlock;
    b.host.setValue("Partition 0 Physical Start", 0);
    b.host.setValue("Partition 0 Data Size", (n - 56) * blockBytes);
    b.host.setValue("Partition 1 Physical Start", (n - 46) * blockBytes);
    b.host.setValue("Partition 1 Data Size", 40 * blockBytes);
});
// Boot 0-19 (2 reserve), tokens 20-59 (3 reserve), the OS image from 60.
const ContractSetup palm(0x5D, Geometry::thisDevice(), [](SchemeBench& b) {
    b.host.setValue("PMP: BootCode Parition MaxBB", 2);
    b.host.setValue("PMP: Tokens Parition MaxBB", 3);
    b.host.setValue("PMP: Tokens Parition Physical Block starts", 20);
    b.host.setValue("PMP: OS Image Parition Physical Block starts", 60);
});
// Blocks of 4 pages: the table's pages then name blocks up to data start
// + 126 only, which the contract's small device holds.
const ContractSetup table(0xB7, Geometry{2048, 2048, 4, 2048, 64, 16, 40}, [](SchemeBench& b) {
    const u32 n = b.geo.blocks;
    b.host.setValue("SPWT:Table Partition Start Block", 64);
    b.host.setValue("SPWT:Table Partition Block Number", n - 96);
    b.host.setValue("SPWT:Data Partition Start Block", 112);
    b.host.setValue("SPWT:Free Block Numer", 16);
});
}  // namespace
