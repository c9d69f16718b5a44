// "MTK_MTD_MP" (0xD5), "Palm MultiPartition" (0x5D) and "Skip in Partitions
// with Table" (0xB7) through the engine, each job on four simulated sockets
// of a small device record: every socket's flash against a reference of the
// scheme's layout written here, one bad block swept over the blocks the
// layout depends on (partition starts and ends, reserves, table blocks, the
// data the table names), the sockets a layout cannot serve failed alone
// with their lines, the settings refused at Initialize; and the block
// table's bytes on every socket.
#include <gtest/gtest.h>

#include <set>

#include "bbm/codes/bch.h"
#include "schemes_e2e/layout_check.h"
#include "schemes_e2e/partition_reference.h"
#include "support/engine_bench.h"

using namespace testsupport;
using e2e::Layout;

namespace {

using partref::blockZeroBad;
using partref::expectLanes;
using partref::initializeError;
using partref::kNone;
using partref::LaneWant;
using partref::range;
using partref::x16Device;

// The k-th good block (from 0) counted from `from`, blocks below it
// counting as good; kNone past the device.
u32 goodBlock(const std::vector<u32>& bad, u32 from, u32 k, u32 devBlocks) {
    return partref::walk(k + 1, from, bad, devBlocks)[k];
}

}  // namespace

struct Registration {
    u32 id;
    const char* name;
    const char* file;
};
class PartitionSchemesRegistered : public ::testing::TestWithParam<Registration> {};

TEST_P(PartitionSchemesRegistered, UnderTheirNumbersNamesAndFiles) {
    const Registration& r = GetParam();
    EXPECT_TRUE(registeredAs(r.id, r.name, r.file));
}

INSTANTIATE_TEST_SUITE_P(
    Mpf, PartitionSchemesRegistered,
    ::testing::Values(Registration{0x78, "Skip with Partition style", "..\\BBMgr_Skip_Partition_OMAP_boot.cpp"},
                      Registration{0x95, "Skip with Partition style", "..\\BBMgr_Skip_Partition_NO_OMAP_boot.cpp"},
                      Registration{0xD7, "Skip with Partition V21 style", "..\\BBMgr_Skip_Partition_V21.cpp"},
                      Registration{0xCB, "Mixed style Multiple Partition", "..\\BBMgr_PhoenixSkipType.cpp"},
                      Registration{0xD5, "MTK_MTD_MP", "..\\BBMgr_MTK_MTD_MP.cpp"},
                      Registration{0xB7, "Skip in Partitions with Table", "..\\BBMgr_Skip_Partition_Table.cpp"},
                      Registration{0x5D, "Palm MultiPartition", "..\\BBMgr_Palm_MultiPartition.cpp"}),
    [](const auto& tc) {
        char name[16];
        std::snprintf(name, sizeof name, "id%02X", tc.param.id);
        return std::string(name);
    });

// ----- MTK_MTD_MP -------------------------------------------------------------------

namespace {
// 64 blocks of 4 pages of 4096 main-area bytes. Partitions (physical
// start, data blocks): 0 (0, 10), 1 (20, 5), 2 unused, 3 (p3Start, 4); in
// the image back to back: 0-9, 10-14, 15-18.
constexpr u32 kMtdBlockBytes = 4 * 4096;
struct MtdPart {
    u32 phys, blocks;
};

Scenario mtdScenario(const std::array<std::vector<u32>, 4>& bad, u32 p3Start = 40,
                     const std::function<void(sim::Host&)>& more = {}) {
    Scenario s;
    s.scheme = 0xD5;
    s.device = x16Device(64, 4);
    s.deviceBadMax = 8;
    s.imageBlocks = 19;
    s.bad = bad;
    s.settings = [p3Start, more](sim::Host& h) {
        const u32 parts[4][2] = {{0, 10}, {20, 5}, {kNone, 0}, {p3Start, 4}};
        for (u32 j = 0; j < 4; ++j) {
            if (parts[j][0] == kNone) continue;
            h.setValue("Partition " + std::to_string(j) + " Physical Start", parts[j][0] * kMtdBlockBytes);
            // A partial block at the end of the size counts for nothing.
            h.setValue("Partition " + std::to_string(j) + " Data Size", parts[j][1] * kMtdBlockBytes + 4095);
        }
        if (more) more(h);
    };
    return s;
}

// Each partition's data from its physical start, counting good blocks from
// block 0; a socket on which a partition's last block runs off the device
// fails with its line.
LaneWant mtdWant(const std::vector<u32>& bad, u32 p3Start, int lane) {
    LaneWant w;
    if (blockZeroBad(bad)) return {{}, true, ""};
    const MtdPart parts[3] = {{0, 10}, {20, 5}, {p3Start, 4}};
    const u32 partNo[3] = {0, 1, 3};
    u32 log = 0;
    for (u32 k = 0; k < 3; ++k) {
        for (u32 i = 0; i < parts[k].blocks; ++i, ++log) {
            // The skip walk counts good blocks from block 0: the x-th good block.
            const u32 phys = goodBlock(bad, 0, parts[k].phys + i, 64);
            if (phys == kNone) {
                return {{},
                        true,
                        "Not enough good blocks for partition " + std::to_string(partNo[k]) + " on Skt" +
                            std::to_string(4 - lane) + " \n"};
            }
            w.layout.push_back({log, phys, 1});
        }
    }
    return w;
}

class MtdSweep : public ::testing::TestWithParam<u32> {};
}  // namespace

TEST_P(MtdSweep, EveryBadBlockBelowABlockMovesItWhicheverPartitionItLiesIn) {
    const std::array<std::vector<u32>, 4> bad = {{{3}, {GetParam()}, {15, 16}, {50}}};
    EngineBench e(mtdScenario(bad));
    e.run();
    std::array<LaneWant, 4> want;
    for (int lane = 0; lane < 4; ++lane) want[lane] = mtdWant(bad[lane], 40, lane);
    expectLanes(e, want);
    EXPECT_EQ(e2e::logCount(e, "Partition #1: PhyStartBlock#20, DataStartBlock#10, DataBlocks#5\n"), 1);
    EXPECT_EQ(e2e::logCount(e, "Partition #3: PhyStartBlock#40, DataStartBlock#15, DataBlocks#4\n"), 1);
    EXPECT_EQ(e2e::logCount(e, "Please note data blocks should be continuously allocated, NO padding data!!!!\n"), 1);
    for (u32 b = 0; b < 64; ++b) EXPECT_EQ(e.host().blockSelected(BLOCK_OP_PROGRAM, b), b < 19) << "block " << b;
}

// Partition starts and ends, the gap between partitions, the device's end.
INSTANTIATE_TEST_SUITE_P(Edges, MtdSweep, ::testing::Values(0u, 1u, 9u, 10u, 19u, 20u, 24u, 39u, 40u, 43u, 63u),
                         [](const auto& tc) { return "block" + std::to_string(tc.param); });

TEST(MtdEndToEnd, ASocketWhoseBadBlocksPushThePartitionOffTheDeviceFailsAlone) {
    // Partition 3 on blocks 58-61: three bad blocks below take socket 3's
    // last block past block 63; two leave socket 4 on 62 and 63.
    const std::array<std::vector<u32>, 4> bad = {{{5, 6}, {5, 6, 7}, {}, {61}}};
    EngineBench e(mtdScenario(bad, 58));
    e.run();
    std::array<LaneWant, 4> want;
    for (int lane = 0; lane < 4; ++lane) want[lane] = mtdWant(bad[lane], 58, lane);
    ASSERT_TRUE(want[1].failed);
    ASSERT_FALSE(want[0].failed);
    expectLanes(e, want);
}

namespace {
struct MtdRefused {
    const char* name;
    std::function<void(sim::Host&)> set;
    const char* text;
};
void PrintTo(const MtdRefused& c, std::ostream* os) { *os << c.name; }
class MtdSettings : public ::testing::TestWithParam<MtdRefused> {};
}  // namespace

TEST_P(MtdSettings, ThatPutTwoBlocksOnOneOrPastTheDeviceAreRefused) {
    const auto err = initializeError(mtdScenario({}, 40, GetParam().set));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>(GetParam().text));
    EXPECT_EQ(err->file, "schemes/mpf/BBMgr_MTK_MTD_MP.cpp");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MtdSettings,
    ::testing::Values(MtdRefused{"Overlap",
                                 [](sim::Host& h) { h.setValue("Partition 1 Physical Start", 9 * kMtdBlockBytes); },
                                 "Partition 1 shares blocks with Partition 0."},
                      MtdRefused{"PastTheDevice",
                                 [](sim::Host& h) { h.setValue("Partition 3 Physical Start", 62 * kMtdBlockBytes); },
                                 "Partition 3 (blocks 62 to 65) does not fit on the device's 64 blocks."}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ----- Palm MultiPartition ------------------------------------------------------------

namespace {
// 128 blocks of 4 pages, 12 bad blocks allowed. Boot 0-19 (reserve 18-19),
// tokens 20-49 (reserve 47-49), OS image 50-127; 128 - 12 + 3 + 2 = 121
// image blocks programmed.
constexpr u32 kPalmBlocks = 128, kPalmImage = 121;

Scenario palmScenario(const std::array<std::vector<u32>, 4>& bad, const std::function<void(sim::Host&)>& more = {}) {
    Scenario s;
    s.scheme = 0x5D;
    s.device = x16Device(kPalmBlocks, 4);
    s.deviceBadMax = 12;
    s.imageBlocks = kPalmImage;
    s.bad = bad;
    s.settings = [more](sim::Host& h) {
        h.setValue("PMP: BootCode Parition MaxBB", 2);
        h.setValue("PMP: Tokens Parition MaxBB", 3);
        h.setValue("PMP: Tokens Parition Physical Block starts", 20);
        h.setValue("PMP: OS Image Parition Physical Block starts", 50);
        if (more) more(h);
    };
    return s;
}

// Each partition's data skips its own bad blocks from its first block; a
// partition whose data does not fit below the next partition (or the
// device end) fails the socket with that partition's line.
LaneWant palmWant(const std::vector<u32>& bad, int lane) {
    if (blockZeroBad(bad)) return {{}, true, ""};
    struct P {
        u32 start, data, next;
        const char* name;
    };
    const P parts[3] = {{0, 18, 20, "bootcode"},
                        {20, 27, 50, "tokens"},
                        {50, kPalmImage - 50, kPalmBlocks, "OS image"}};
    LaneWant w;
    for (const P& p : parts) {
        u32 inside = 0;
        for (u32 b : bad) inside += b >= p.start && b < p.next;
        for (u32 k = 0; k < p.data; ++k) {
            const u32 phys = goodBlock(bad, p.start, k, kPalmBlocks);
            if (phys == kNone || phys >= p.next)
                return {{},
                        true,
                        "There are too many bad blocks#" + std::to_string(inside) + " in " + p.name +
                            " partition on DUT" + std::to_string(4 - lane) + " \n"};
            w.layout.push_back({p.start + k, phys, 1});
        }
    }
    return w;
}

void palmCheck(const std::array<std::vector<u32>, 4>& bad) {
    EngineBench e(palmScenario(bad));
    e.run();
    std::array<LaneWant, 4> want;
    for (int lane = 0; lane < 4; ++lane) want[lane] = palmWant(bad[lane], lane);
    expectLanes(e, want);
    for (u32 b = 0; b < kPalmImage; ++b)
        EXPECT_EQ(e.host().blockSelected(BLOCK_OP_PROGRAM, b), !(b >= 18 && b < 20) && !(b >= 47 && b < 50))
            << "block " << b;
}

class PalmSweep : public ::testing::TestWithParam<u32> {};
}  // namespace

TEST_P(PalmSweep, OneBadBlockOnSocket3MovesOnlyItsOwnPartitionsData) { palmCheck({{{10}, {GetParam()}, {20}, {127}}}); }

// Each partition's first and last data block, its reserve's edges, the
// programmed range's end and the device's last block.
INSTANTIATE_TEST_SUITE_P(Edges, PalmSweep,
                         ::testing::Values(0u, 1u, 17u, 18u, 19u, 20u, 21u, 46u, 47u, 49u, 50u, 51u, 120u, 121u, 127u),
                         [](const auto& tc) { return "block" + std::to_string(tc.param); });

namespace {
struct PalmCase {
    const char* name;
    std::vector<u32> bad;  // socket 3's
};
void PrintTo(const PalmCase& c, std::ostream* os) { *os << c.name; }
class PalmShortage : public ::testing::TestWithParam<PalmCase> {};
}  // namespace

TEST_P(PalmShortage, FailsOnlyTheShortSocketWithItsPartitionsLine) {
    const std::array<std::vector<u32>, 4> bad = {{{10}, GetParam().bad, {20}, {127}}};
    ASSERT_TRUE(palmWant(bad[1], 1).failed);
    palmCheck(bad);
}

// A bad block on the tokens start moves the tokens data: with three more in
// the tokens partition its last block would land on the OS image's first.
// The OS image partition holds its data up to the programmed end with 7
// blocks to spare.
INSTANTIATE_TEST_SUITE_P(Cases, PalmShortage,
                         ::testing::Values(PalmCase{"ThreeInBootCode", {1, 2, 3}},
                                           PalmCase{"FourInTokens", {25, 30, 35, 40}},
                                           PalmCase{"TokensStartAndThreeMore", {20, 21, 22, 23}},
                                           PalmCase{"EightInTheOsImage", range(60, 8)}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(PalmEndToEnd, SevenBadBlocksInTheOsImageStillFit) {
    const std::array<std::vector<u32>, 4> bad = {{{10}, range(60, 7), {20}, {127}}};
    ASSERT_FALSE(palmWant(bad[1], 1).failed);
    palmCheck(bad);
}

namespace {
struct PalmRefused {
    const char* name;
    std::function<void(sim::Host&)> set;
    const char* text;
};
void PrintTo(const PalmRefused& c, std::ostream* os) { *os << c.name; }
class PalmSettings : public ::testing::TestWithParam<PalmRefused> {};
}  // namespace

TEST_P(PalmSettings, AreRefusedAtInitialize) {
    const auto err = initializeError(palmScenario({}, GetParam().set));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>(GetParam().text));
    EXPECT_EQ(err->file, "schemes/mpf/BBMgr_Palm_MultiPartition.cpp");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PalmSettings,
    ::testing::Values(PalmRefused{"MissingTokensStart",
                                  [](sim::Host& h) { h.clearSetting("PMP: Tokens Parition Physical Block starts"); },
                                  "Missed PMP: Tokens Parition Physical Block starts'"},
                      PalmRefused{"BootReserveAboveTokensStart",
                                  [](sim::Host& h) { h.setValue("PMP: BootCode Parition MaxBB", 21); },
                                  "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
                      PalmRefused{"TokensReserveFillsThePartition",
                                  [](sim::Host& h) { h.setValue("PMP: Tokens Parition MaxBB", 30); },
                                  "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
                      PalmRefused{"OsImageBeforeTokens",
                                  [](sim::Host& h) { h.setValue("PMP: OS Image Parition Physical Block starts", 10); },
                                  "PMP: OS Image Parition Physical Block starts 10 must lie after 20 and below 128"},
                      PalmRefused{"ReservesAboveTheAllowance",
                                  [](sim::Host& h) {
                                      h.setValue("PMP: BootCode Parition MaxBB", 6);
                                      h.setValue("PMP: Tokens Parition MaxBB", 7);
                                  },
                                  "PMP: the boot and tokens MaxBB (6 + 7) exceed the 12 bad blocks allowed"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ----- Skip in Partitions with Table ----------------------------------------------

namespace {
// 512 blocks of 8 pages of 4096 + 128 bytes. Table blocks 64-71 (T = 64),
// partition 1 from 64 with `length` blocks of data, the free area the last
// 16 blocks, the table's data pairs from block 112; the image's blocks 64
// to 79 are programmed (blocks below T are deselected).
constexpr u32 kTblBlocks = 512, kTblPages = 8, kT = 64, kFree = 16, kDataStart = 112, kTblImage = 80;
constexpr u32 kMain = 4096;

struct TableJob {
    std::array<std::vector<u32>, 4> bad;
    u32 length = 400;
    u32 badMax = 8;
};

Scenario tableScenario(const TableJob& j, const std::function<void(sim::Host&)>& more = {}) {
    Scenario s;
    s.scheme = 0xB7;
    s.device = x16Device(kTblBlocks, kTblPages);
    s.deviceBadMax = j.badMax;
    s.imageBlocks = kTblImage;
    s.bad = j.bad;
    const u32 length = j.length;
    s.settings = [length, more](sim::Host& h) {
        h.setValue("SPWT:Table Partition Start Block", kT);
        h.setValue("SPWT:Table Partition Block Number", length);
        h.setValue("SPWT:Data Partition Start Block", kDataStart);
        h.setValue("SPWT:Free Block Numer", kFree);
        if (more) more(h);
    };
    return s;
}

// A lane's pairs: partition 0 from block 0, partition 1 from T, the free
// area on from where partition 1 ended.
std::vector<u32> tableMap(const std::vector<u32>& bad) {
    const auto even = [](u32 k) { return k % 2 == 0; };
    std::vector<u32> map = partref::walk(kT, 0, bad, kTblBlocks, even);
    const std::vector<u32> p1 = partref::walk(kTblBlocks - kFree - kT, kT, bad, kTblBlocks, even);
    map.insert(map.end(), p1.begin(), p1.end());
    const u32 next = p1.back() == kNone ? kTblBlocks : p1.back() + 1;
    const std::vector<u32> fr = partref::walk(kFree, next, bad, kTblBlocks, even);
    map.insert(map.end(), fr.begin(), fr.end());
    return map;
}

// The table page of image block blk, page `page` as socket `lane` must
// hold it: the image page with the entries written (structure byte i at
// page byte i ^ 1 on this 16-bit bus, each entry low byte, second byte, 0,
// 0) and the parity of the sectors they touch written anew.
std::vector<u8> tablePage(const EngineBench& e, const std::vector<u32>& map, const std::vector<u32>& bad, u32 blk,
                          u32 page) {
    std::vector<u8> buf(e.geo.pageBytes());
    e.imagePage(blk, page, buf.data());
    const auto at = [](u32 i) { return i ^ 1u; };
    const auto entry = [&](u32 off, u32 v) {
        buf[at(off)] = static_cast<u8>(v);
        buf[at(off + 1)] = static_cast<u8>(v >> 8);
        buf[at(off + 2)] = buf[at(off + 3)] = 0;
    };
    std::set<u32> lostPairs;
    for (u32 b : bad)
        if (b >= kT) lostPairs.insert(b / 2);
    const u32 lost = 2 * static_cast<u32>(lostPairs.size());
    const u32 P = ((blk - kT) / 2) * (kTblPages / 2) + page / 2;
    std::vector<u32> sectors;
    if (page % 2) {
        for (u32 k = 0; k < 8; ++k) entry(16 + 4 * k, map[kDataStart + 16 * P + 2 * k]);
        sectors = {0};
    } else {
        for (u32 k = 0; k < 24; ++k) entry(12 + 4 * k, map[64 + 2 * k]);
        for (u32 k = 0; k < 8; ++k) entry(1208 + 4 * k, map[kDataStart + 16 * P + 2 * k]);
        entry(1804, map[blk & ~1u]);
        entry(3284, kTblBlocks - kT - lost);
        entry(3288, lost);
        sectors = {0, 2, 3, 6};
    }
    for (u32 s : sectors) {
        u8 sector[512], spare[3], parity[13];
        for (u32 i = 0; i < 512; ++i) sector[i] = buf[at(512 * s + i)];
        for (u32 i = 0; i < 3; ++i) spare[i] = buf[at(kMain + 16 * s + i)];
        BchPairSkipSector(sector, spare, parity);
        for (u32 i = 0; i < 13; ++i) buf[at(kMain + 16 * s + 3 + i)] = parity[i];
    }
    return buf;
}

void tableRun(const TableJob& j) {
    EngineBench e(tableScenario(j));
    e.run();
    std::array<LaneWant, 4> want;
    std::array<std::vector<u32>, 4> maps;
    for (int lane = 0; lane < 4; ++lane) {
        maps[lane] = tableMap(j.bad[lane]);
        if (blockZeroBad(j.bad[lane])) {
            want[lane] = {{}, true, ""};
        } else if (maps[lane][kT + j.length - 1] == kNone) {
            want[lane] = {{}, true, "Not enough blocks in partition 1 on DUT" + std::to_string(4 - lane) + " \n"};
        } else {
            for (u32 b = kT + 8; b < kTblImage; ++b) want[lane].layout.push_back({b, maps[lane][b], 1});
        }
    }
    // The table blocks are checked page by page below; the rest here.
    u8 failed = 0;
    std::vector<sim::Host::FailReport> reports;
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        if (want[lane].failed) {
            failed = static_cast<u8>(failed | (1u << lane));
            reports.push_back(e2e::laneFailed(lane));
            if (!want[lane].line.empty()) {
                EXPECT_EQ(e2e::logCount(e, want[lane].line), 1) << want[lane].line;
            }
            e2e::expectLayout(e, lane, {});
            continue;
        }
        std::vector<u32> tableBlocks;
        for (u32 b = kT; b < kT + 8; ++b) tableBlocks.push_back(maps[lane][b]);
        e2e::expectLayout(e, lane, want[lane].layout, {}, tableBlocks);
        for (u32 b = kT; b < kT + 8; ++b)
            for (u32 pg = 0; pg < kTblPages; ++pg)
                ASSERT_TRUE(e.pageRead(lane, maps[lane][b], pg) == tablePage(e, maps[lane], j.bad[lane], b, pg))
                    << "table block " << b << " (device block " << maps[lane][b] << ") page " << pg;
    }
    expectJobPassed(e, failed);
    e2e::expectReports(e, reports);
    e2e::expectBadBlockSummaries(e);
    EXPECT_EQ(e2e::logCount(
                  e, "Partition 1 nStart Block = 0x40, Length = 0x" +
                         [&] {
                             char h[16];
                             std::snprintf(h, sizeof h, "%x", j.length);
                             return std::string(h);
                         }() +
                         ", Free Block Num = 0x10, Data Start block = 0x70\n"),
              1);
}

class TableSweep : public ::testing::TestWithParam<u32> {};
}  // namespace

TEST_P(TableSweep, EachSocketsTableNamesItsOwnPairsAndItsDataLandsOnThem) {
    TableJob j;
    j.bad = {{{70}, {GetParam()}, {101}, {300}}};
    tableRun(j);
}

// Block 0, partition 0's last block, the table blocks' first and last
// pairs, the data after them, the system pairs the table names (64-110),
// its data pairs (112-366), partition 1's and the free area's edges.
INSTANTIATE_TEST_SUITE_P(Edges, TableSweep,
                         ::testing::Values(0u, 63u, 64u, 65u, 70u, 71u, 72u, 79u, 110u, 111u, 112u, 366u, 367u, 463u,
                                           495u, 496u, 511u),
                         [](const auto& tc) { return "block" + std::to_string(tc.param); });

TEST(TableEndToEnd, ASocketShortOfPairsForTheDataFailsAlone) {
    // Partition 1's 432 data blocks need 216 of the 224 pairs from block 64:
    // nine lost pairs are one too many, eight just fit.
    std::vector<u32> nine, eight;
    for (u32 k = 0; k < 9; ++k) nine.push_back(100 + 2 * k + (k % 2));
    eight.assign(nine.begin(), nine.begin() + 8);
    tableRun({{eight, {}, {64, 65}, nine}, 432, 12});
}

namespace {
struct TableRefused {
    const char* name;
    std::function<void(sim::Host&)> set;
    const char* text;
};
void PrintTo(const TableRefused& c, std::ostream* os) { *os << c.name; }
class TableSettings : public ::testing::TestWithParam<TableRefused> {};
}  // namespace

// On this device's own record (2048 blocks of 64 pages): the defaults, and
// settings that would have the table name blocks the device lacks.
TEST_P(TableSettings, TheDeviceCannotHoldAreRefusedAtInitialize) {
    Scenario s;
    s.scheme = 0xB7;
    s.imageBlocks = 80;
    s.settings = GetParam().set;
    const auto err = initializeError(s);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>(GetParam().text));
    EXPECT_EQ(err->file, "schemes/mpf/BBMgr_Skip_Partition_Table.cpp");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableSettings,
    ::testing::Values(
        TableRefused{
            "Defaults", [](sim::Host&) {},
            "SPWT:Table Partition Start Block 64 and Block Number 3776 do not fit below the free area at block "
            "1840."},
        TableRefused{
            "DataPairsBeyondTheDevice", [](sim::Host& h) { h.setValue("SPWT:Table Partition Block Number", 1000); },
            "SPWT:Data Partition Start Block 112: the table names blocks up to 2158, beyond the device's 2048."},
        TableRefused{"FreeAreaBeyondThePage",
                     [](sim::Host& h) {
                         h.setValue("SPWT:Table Partition Block Number", 100);
                         h.setValue("SPWT:Free Block Numer", 514);
                     },
                     "SPWT:Free Block Numer 514: the table holds at most 256 free-area pairs."},
        TableRefused{"OddTableStart",
                     [](sim::Host& h) {
                         h.setValue("SPWT:Table Partition Block Number", 100);
                         h.setValue("SPWT:Table Partition Start Block", 65);
                     },
                     "SPWT:Table Partition Start Block 65 and SPWT:Free Block Numer 208 must be even."}),
    [](const auto& tc) { return std::string(tc.param.name); });
