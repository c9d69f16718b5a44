// "Multi-Partition w NFC an BBT" through the engine: each socket's device
// holds its partitions' data on the good blocks the partition rules give
// it, and in page 0 of every block of the last partition's data its own
// two-bit bad-block table with the 9-bit Reed-Solomon parity; a second job
// on the devices the first one wrote leaves them as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/codes/codes.h"
#include "schemes_e2e/table_layout.h"
#include "support/scheme_bench.h"

using namespace testsupport;
using namespace mpftest;
using e2e::bytesOf;
using e2e::slice;

namespace {

constexpr u32 kScheme = 0xA0;

// Three partitions of the 64 blocks: the table in the third (48-63, 8 of data).
const std::vector<Part> kParts = {{0, 19, 12}, {20, 39, 10}, {48, 63, 8}};

Scenario smallScenario(std::array<std::vector<u32>, 4> bad) {
    return e2e::smallJob(kScheme, std::move(bad), [](sim::Host& h) { setPartitions(h, kParts); });
}

// Page 0 of a table block of the lane: the table area of the lane's bad
// blocks, tag and version (each bus word's bytes exchanged on a 16-bit
// bus), the parity (the Part's check value when given, else the code's of
// the page as stored), 0xFF beyond the first 528 bytes.
void expectTablePage(const EngineBench& e, int lane, u32 blk, const std::vector<u8>& parity = {}) {
    SCOPED_TRACE("lane " + std::to_string(lane) + " table block " + std::to_string(blk));
    const std::vector<u8> p = e.pageRead(lane, blk, 0);
    EXPECT_EQ(slice(p, 0, 512), e2e::tableArea(512, e.scenario.bad[lane]));
    EXPECT_EQ(slice(p, 512, 7), e.geo.busWidth == 16 ? bytesOf({0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xFF})
                                                     : bytesOf({0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF}));
    std::vector<u8> want = parity;
    if (want.empty()) {
        want.resize(9);
        RsNfcSector(p.data(), want.data());
    }
    EXPECT_EQ(slice(p, 519, 9), want);
    EXPECT_EQ(std::count(p.begin() + 528, p.end(), 0xFF), static_cast<long>(p.size() - 528));
}

// The lane's factory-bad blocks: pages 0 and 1 filled with zeros, the
// others as the factory left them.
void expectZeroFilled(const EngineBench& e, int lane) {
    for (u32 b : e.scenario.bad[lane])
        for (u32 pg = 0; pg < e.geo.pagesPerBlock; ++pg) {
            const std::vector<u8> p = e.pageRead(lane, b, pg);
            if (pg < 2)
                EXPECT_EQ(std::count(p.begin(), p.end(), 0), static_cast<long>(p.size())) << lane << " " << b;
            else
                EXPECT_EQ(p, e.factoryPage(lane, b, pg)) << lane << " " << b << " " << pg;
        }
}

// The lane's device holds the layout, the image blocks from tableFrom on
// without their page 0 (the table's), its bad blocks zero-filled.
void expectData(const EngineBench& e, int lane, const e2e::Layout& layout, u32 tableFrom,
                const std::vector<u32>& tables) {
    std::vector<u32> unchecked = tables;
    for (u32 b : e.scenario.bad[lane]) unchecked.push_back(b);
    e2e::expectLayout(
        e, lane, layout, [tableFrom](u32 log, u32 page) { return log < tableFrom || page != 0; }, unchecked);
    expectZeroFilled(e, lane);
}

// The lane's device: the partitions' data on its good blocks, page 0 of
// each of the third partition's data blocks its table, the other pages of
// those blocks the image.
void expectLane(const EngineBench& e, int lane) {
    const e2e::Layout layout = e2e::partitionLayout(kParts, e.scenario.bad[lane]);
    const std::vector<u32> tables = e2e::blocksOf(layout, 48, 55);
    expectData(e, lane, layout, 48, tables);
    std::vector<u8> want(e.geo.pageBytes());
    for (u32 k = 0; k < tables.size(); ++k) {
        expectTablePage(e, lane, tables[k]);
        for (u32 pg = 1; pg < e.geo.pagesPerBlock; ++pg) {
            e.imagePage(48 + k, pg, want.data());
            EXPECT_EQ(e.pageRead(lane, tables[k], pg), want)
                << "lane " << lane << " block " << tables[k] << " page " << pg;
        }
    }
}

}  // namespace

// Four sockets with different bad blocks (lane 1: in partitions 1 and 2;
// lane 2: the table partition's first block and one inside its data; lane
// 3: partition 1's last block, the device's last and one outside every
// partition). A second job on the devices the first one left finds the
// same bad blocks and writes the same pages.
TEST(NfcTableEndToEnd, EachSocketGetsItsOwnTableInTheLastPartitionAndASecondJobWritesTheSame) {
    EngineBench e(smallScenario({{{}, {5, 20}, {48, 50}, {19, 40, 63}}}));
    e.run();
    expectJobPassed(e);
    e2e::expectReports(e, {});
    e2e::expectBadBlockSummaries(e);
    for (int lane = 0; lane < 4; ++lane) expectLane(e, lane);

    const e2e::Snapshot first = e2e::snapshot(e);
    e.run();
    expectJobPassed(e);
    e2e::expectSameDevices(first, e2e::snapshot(e));
}

// On an 8-bit device of 2,048 blocks (of two pages): a socket without bad
// blocks gets 42 62 74 30 01 FF FF C8 7C A1 AC F5 D9 62 B7 EB from byte
// 512; bad blocks 5 and 2047 clear the pairs in bytes 1 and 511, 6 and 7
// the upper two pairs of byte 1. A socket whose block 0 is bad fails at
// power-up and holds nothing; its table (bad blocks 0, 5 and 2047) is the
// known one: FC F3 .. 3F with parity 79 16 EB AB F6 09 5A 7B 8E.
namespace {
sim::NandGeometry x8TwoPages() {
    sim::NandGeometry g = sim::NandGeometry::x8LargePage();
    g.pagesPerBlock = 2;
    return g;
}
const std::vector<Part> kX8Parts = {{0, 9, 4}, {2030, 2047, 8}};
}  // namespace

TEST(NfcTableEndToEnd, CheckValuesOnAnEightBitDevice) {
    Scenario s = e2e::smallJob(kScheme, {{{0, 5, 2047}, {}, {6, 7, 2030}, {5, 2047}}},
                               [](sim::Host& h) { setPartitions(h, kX8Parts); });
    e2e::onDevice(s, x8TwoPages(), 40);
    EngineBench e(s, e2e::accelerated());
    e.run();
    expectJobPassed(e, 0x1);
    e2e::expectReports(e, {e2e::laneFailed(0)});
    EXPECT_TRUE(e.logged("Block 0 is bad on Skt4", true));
    e2e::expectLayout(e, 0, {});
    for (int lane = 1; lane < 4; ++lane) {
        const e2e::Layout layout = e2e::partitionLayout(kX8Parts, s.bad[lane]);
        const std::vector<u32> tables = e2e::blocksOf(layout, 2030, 2037);
        expectData(e, lane, layout, 2030, tables);
        ASSERT_EQ(tables.size(), 8u);
        for (u32 b : tables) {
            const std::vector<u8> p = e.pageRead(lane, b, 0);
            if (lane == 1) {
                EXPECT_EQ(slice(p, 512, 16), bytesOf({0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC,
                                                      0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
            } else if (lane == 2) {
                EXPECT_EQ(p[1], 0x0F) << "blocks 6 and 7 in bits 4-5 and 6-7 of byte 1";
            } else {
                EXPECT_EQ(bytesOf({p[1], p[511]}), bytesOf({0xF3, 0x3F}));
            }
            expectTablePage(e, lane, b);
        }
    }
}

TEST(NfcTableScheme, TableOfBadBlocksZeroFiveAndTheLastHasTheKnownParity) {
    SchemeBench b(Geometry{2048, 2048, 2, 2048, 64, 8, 40});
    setPartitions(b.host, kX8Parts);
    b.bad(0, {0, 5, 2047});
    b.build(kScheme);
    b.powerUp();
    const PageData d = b.page(2030, 0);
    ASSERT_EQ(d.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const u8* p = d.lane(0);
    ASSERT_TRUE(p);
    EXPECT_EQ(bytesOf({p[0], p[1], p[2], p[510], p[511]}), bytesOf({0xFC, 0xF3, 0xFF, 0xFF, 0x3F}));
    EXPECT_EQ(std::vector<u8>(p + 512, p + 528), bytesOf({0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0x79, 0x16, 0xEB,
                                                          0xAB, 0xF6, 0x09, 0x5A, 0x7B, 0x8E}));
}

// One bad block on socket 3 (lane 1) at each block the layout depends on,
// the other sockets keeping theirs: the partition data skips it inside its
// partition, and the table (its own, recording it) follows the table
// partition's data blocks.
class NfcTableSweep : public ::testing::TestWithParam<u32> {};

TEST_P(NfcTableSweep, TheSocketSkipsItAndRecordsIt) {
    EngineBench e(smallScenario({{{}, {GetParam()}, {10}, {30, 63}}}));
    e.run();
    // A bad block 0 fails the socket, as in every scheme of the family.
    const bool zero = GetParam() == 0;
    expectJobPassed(e, zero ? 0x2 : 0);
    e2e::expectReports(e, zero ? std::vector<sim::Host::FailReport>{e2e::laneFailed(1)}
                               : std::vector<sim::Host::FailReport>{});
    for (int lane = 0; lane < 4; ++lane) {
        if (zero && lane == 1)
            e2e::expectLayout(e, lane, {});
        else
            expectLane(e, lane);
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, NfcTableSweep, ::testing::Values(0u, 11u, 19u, 20u, 39u, 44u, 48u, 55u, 56u, 63u));

// A single used partition (wherever it lies) carries no table: every page
// of its data holds the image.
TEST(NfcTableEndToEnd, OnePartitionAloneHasNoTable) {
    Scenario s = smallScenario({{{}, {3}, {}, {60}}});
    s.settings = [](sim::Host& h) { setPartitions(h, {{UNUSED, UNUSED, 0}, {0, 63, 40}}); };
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) expectData(e, lane, e2e::partitionLayout({{0, 63, 40}}, s.bad[lane]), 64, {});
}

// Settings the layout cannot serve are refused at Initialize with 553 and
// their text, before any block is touched.
namespace {
struct Refusal {
    const char* name;
    std::function<void(sim::Host&)> settings;
    const char* text;
    u32 blocks = 64;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
class NfcTableRefused : public ::testing::TestWithParam<Refusal> {};

const Refusal kRefusals[] = {
    {"StartBeyondTheDevice", [](sim::Host& h) { h.setValue("QMP Partition 2 Start", 65); },
     "Partition Start Address is invalid value."},
    {"LengthBeyondTheDevice", [](sim::Host& h) { h.setValue("QMP Partition 3 Length", 17); },
     "Partition Length is invalid value."},
    {"EndBeyondTheDevice", [](sim::Host& h) { h.setValue("QMP Partition 3 End", 65); },
     "Partition End Address exceeds device size."},
    {"MissingSetting", [](sim::Host& h) { h.clearSetting("QMP Partition 7 End"); },
     "Missing parameter: QMP Partition 7 End"},
    {"TableShorterThanTheDevice", [](sim::Host&) {}, "The bad block table holds 2048 blocks; this device has 4096.",
     4096},
};
}  // namespace

TEST_P(NfcTableRefused, AtInitializeWithItsText) {
    const Refusal& c = GetParam();
    Scenario s = smallScenario({});
    s.device->blocks = c.blocks;
    s.imageBlocks = 64;
    const auto set = c.settings;
    s.settings = [set](sim::Host& h) { setPartitions(h, kParts), set(h); };
    EngineBench e(s);
    e.run();
    e2e::expectRefused(e, c.text);
}

INSTANTIATE_TEST_SUITE_P(Settings, NfcTableRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Buffers the host cannot give: Initialize fails with 553 and its text, and
// a mark table that could not be had is never offered to the engine.
TEST(NfcTableScheme, BuffersTheHostCannotGiveFailInitialize) {
    struct Case {
        u32 limit;
        const char* text;
    };
    // 16 blocks: the lane maps take 64 bytes, the mark table 128, the table
    // pages 4,224.
    for (const Case c : {Case{100, "Not Enough Available Memory., NULL == m_mark_table"},
                         Case{1000, "No Enough memory allocated\n"}}) {
        SCOPED_TRACE(c.text);
        SchemeBench b(Geometry::thisDevice().resized(16));
        setPartitions(b.host, {{0, 7, 4}, {8, 15, 4}});
        b.host.bufferLimitSet(c.limit);
        const auto err = errorOf([&] { b.construct(kScheme); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text.value_or(""), c.text);
        if (c.limit == 100) {
            EXPECT_FALSE(b.scheme().HasSpecialBBmark());
            EXPECT_EQ(b.scheme().GetSpecialBBmark(), nullptr);
        }
    }
}

TEST(NfcTableScheme, IsRegisteredByNumberWithItsNameAndFile) {
    EXPECT_TRUE(registeredAs(kScheme, "Multi-Partition w NFC an BBT", "..\\BBMgr_NFC_GMPF_LinBBT.cpp"));
}
