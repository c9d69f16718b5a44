// "Multiple Partition Uboot" through the engine: each socket's device holds
// its partitions' data on the good blocks the partition rules give it, and
// in page 0 of the device's two highest blocks its own two-bit table
// ("Bbt0" in the last, "1tbB" below) in 528-byte sectors, each with its
// 9-bit Reed-Solomon parity; their other pages erased. A bad block among
// the four highest fails its socket alone.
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

constexpr u32 kScheme = 0xB8;

// Blocks 40-43 and 60-61 in no partition, 62 and 63 the tables.
const std::vector<Part> kParts = {{0, 19, 12}, {20, 39, 10}, {44, 59, 8}};

Scenario smallScenario(std::array<std::vector<u32>, 4> bad) {
    return e2e::smallJob(kScheme, std::move(bad), [](sim::Host& h) { setPartitions(h, kParts); });
}

// The table page of a socket with these bad blocks, as its device holds it:
// each sector's data its share of the table, sector 0's spare the tag, 01 FF
// FF, each sector's parity; on a 16-bit device each bus word's bytes the
// other way round.
std::vector<u8> tablePage(const Geometry& g, const std::vector<u32>& bad, bool main) {
    const u32 sectors = g.mainWords * g.wordBytes() / 512;
    const std::vector<u8> area = e2e::tableArea(sectors * 512, bad);
    std::vector<u8> p(g.pageBytes(), 0xFF);
    for (u32 s = 0; s < sectors; ++s) {
        u8* sector = p.data() + 528 * s;
        std::copy_n(area.begin() + 512 * s, 512, sector);
        if (s == 0) {
            const std::vector<u8> tag = main ? bytesOf({0x42, 0x62, 0x74, 0x30}) : bytesOf({0x31, 0x74, 0x62, 0x42});
            std::copy(tag.begin(), tag.end(), sector + 512);
            sector[516] = 0x01;
        }
        RsNfcSector(sector, sector + 519);
    }
    if (g.busWidth == 16)
        for (u32 k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
    return p;
}

// The lane's device: its partitions' data, the tables in 62 and 63, their
// other pages erased.
void expectLane(const EngineBench& e, int lane) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    e2e::expectLayout(e, lane, e2e::partitionLayout(kParts, e.scenario.bad[lane]), {}, {62, 63});
    const u32 n = e.geo.blocks;
    EXPECT_EQ(e.pageRead(lane, n - 1, 0), tablePage(e.geo, e.scenario.bad[lane], true));
    EXPECT_EQ(e.pageRead(lane, n - 2, 0), tablePage(e.geo, e.scenario.bad[lane], false));
    for (u32 b : {n - 2, n - 1})
        for (u32 pg = 1; pg < e.geo.pagesPerBlock; ++pg)
            EXPECT_EQ(e.pageRead(lane, b, pg), std::vector<u8>(e.geo.pageBytes(), 0xFF)) << b << " " << pg;
}

// Page 0 of a block with the bus units 512, 517 and the first spare unit
// cleared where `at` says (bit 0, 1, 2).
void clearChecked(sim::NandDevice& dev, u32 blk, unsigned at) {
    const sim::NandGeometry& g = dev.geometry();
    std::vector<u8> page = dev.pageRead(blk, 0);
    const u32 units[3] = {512, 517, g.mainUnits};
    for (int k = 0; k < 3; ++k)
        if (at & (1u << k))
            for (u32 i = 0; i < g.unitBytes(); ++i) page[units[k] * g.unitBytes() + i] = 0;
    dev.pageWriteRaw(blk, 0, page);
}

}  // namespace

// Four sockets with different bad blocks; a second job on the devices the
// first one left, with the page check a re-programming operator asks for
// ("bad block detection"), finds the same bad blocks (the factory's, whose
// page 0 reads zeros) and leaves the same pages.
TEST(UbootEndToEnd, EachSocketGetsItsTablesInTheTopBlocksAndASecondJobWithThePageCheckWritesTheSame) {
    Scenario s = smallScenario({{{}, {5, 20}, {44, 50}, {19, 42}}});
    s.factory = [bad = s.bad](int lane, sim::NandDevice& dev) {
        for (u32 b : bad[lane]) clearChecked(dev, b, 7);
    };
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    e2e::expectReports(e, {});
    e2e::expectBadBlockSummaries(e);
    for (int lane = 0; lane < 4; ++lane) expectLane(e, lane);

    const e2e::Snapshot first = e2e::snapshot(e);
    e.host().setValue("bad block detection", 1);
    e.run();
    expectJobPassed(e);
    EXPECT_TRUE(e.logged("BBM Use BBMARK_PAGECHECK BB mark style", false)) << "the page check ran";
    e2e::expectSameDevices(first, e2e::snapshot(e));
}

// The page check counts a block bad only where all three units read other
// than erased: socket 4's block 5 (all three cleared) is skipped; socket
// 3's (its factory mark alone) and socket 2's (units 512 and 517) count as
// good and take their data.
TEST(UbootEndToEnd, ThePageCheckTakesABlockForBadOnlyWhenAllThreeUnitsAreWritten) {
    Scenario s = smallScenario({});
    s.bad[0] = {5};
    s.factory = [](int lane, sim::NandDevice& dev) {
        const unsigned at[4] = {7, 4, 3, 0};
        clearChecked(dev, 5, at[lane]);
    };
    const auto parts = s.settings;
    s.settings = [parts](sim::Host& h) { parts(h), h.setValue("bad block detection", 1); };
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) expectLane(e, lane);
    for (int lane = 1; lane < 4; ++lane) EXPECT_EQ(e.blockAt(lane, 5), 5u) << "lane " << lane;
    EXPECT_EQ(e.blockAt(0, 6), 5u);
}

// One bad block on socket 3 (lane 1) at each block the layout depends on,
// the other sockets keeping theirs. Among the four highest blocks it fails
// the socket alone ("bad block in table area", operation 7, data 0), as
// block 0 does with the framework's text.
class UbootSweep : public ::testing::TestWithParam<u32> {};

TEST_P(UbootSweep, TheSocketSkipsItOrFailsAlone) {
    const u32 b = GetParam();
    EngineBench e(smallScenario({{{}, {b}, {10}, {30}}}));
    e.run();
    const bool top = b >= 60, zero = b == 0;
    expectJobPassed(e, top || zero ? 0x2 : 0);
    if (top) {
        sim::Host::FailReport r{};
        r.op = AlgorithmTypes::BADBLOCK_CHECK;
        r.lanes = 0x2;
        e2e::expectReports(e, {r});
        EXPECT_TRUE(e.logged("Device failed due to bad block in table area: skt:3 blkNum:" + std::to_string(b), true));
    } else {
        e2e::expectReports(e, zero ? std::vector<sim::Host::FailReport>{e2e::laneFailed(1)}
                                   : std::vector<sim::Host::FailReport>{});
    }
    for (int lane = 0; lane < 4; ++lane) {
        if ((top || zero) && lane == 1)
            e2e::expectLayout(e, lane, {});
        else
            expectLane(e, lane);
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, UbootSweep,
                         ::testing::Values(0u, 11u, 19u, 20u, 39u, 42u, 44u, 59u, 60u, 61u, 62u, 63u));

// The known values on an 8-bit device of 2,048 blocks: a socket without bad
// blocks gets 42 62 74 30 01 FF FF C8 7C A1 AC F5 D9 62 B7 EB from byte 512
// of its last block's page 0, "1tbB" in the block below; bad blocks 0, 5
// and 2047 give sector bytes FC F3 .. 3F and parity 79 16 EB AB F6 09 5A 7B
// 8E (that socket fails at power-up, so its table is asked of the scheme).
TEST(UbootScheme, KnownValuesOnAnEightBitDevice) {
    const Geometry g{2048, 2048, 2, 2048, 64, 8, 40};
    SchemeBench b(g);
    setPartitions(b.host, {{0, 9, 4}, {100, 199, 50}});
    b.bad(0, {0, 5, 2047});
    b.build(kScheme);
    b.powerUp();
    // Each page's buffers hold it until the next is asked for.
    const PageData below = b.page(2046, 0);
    EXPECT_EQ(std::vector<u8>(below.lane(1) + 512, below.lane(1) + 516), bytesOf({0x31, 0x74, 0x62, 0x42}));
    const PageData top = b.page(2047, 0);
    ASSERT_EQ(top.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const u8* p = top.lane(1);
    EXPECT_EQ(std::vector<u8>(p + 512, p + 528), bytesOf({0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1,
                                                          0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    const u8* q = top.lane(0);
    EXPECT_EQ(bytesOf({q[0], q[1], q[2], q[511]}), bytesOf({0xFC, 0xF3, 0xFF, 0x3F}));
    EXPECT_EQ(std::vector<u8>(q + 519, q + 528), bytesOf({0x79, 0x16, 0xEB, 0xAB, 0xF6, 0x09, 0x5A, 0x7B, 0x8E}));
    EXPECT_EQ(std::vector<u8>(q, q + g.pageBytes()), tablePage(g, {0, 5, 2047}, true));
    const PageData other = b.page(2047, 1);
    ASSERT_EQ(other.mode, BadBlockMgr::DATA_MODE_SHARED);
    EXPECT_EQ(std::vector<u8>(other.lane(0), other.lane(0) + g.pageBytes()), std::vector<u8>(g.pageBytes(), 0xFF));
}

// Layouts the tables cannot serve are refused at Initialize with 553 and
// their text, before any block is touched.
namespace {
struct Refusal {
    const char* name;
    std::function<void(Scenario&)> set;
    const char* text;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
class UbootRefused : public ::testing::TestWithParam<Refusal> {};

const Refusal kRefusals[] = {
    {"TableLargerThanAPage",
     [](Scenario& s) {
         sim::NandGeometry g = sim::NandGeometry::x8SmallPage();
         g.blocks = 4096;
         g.pagesPerBlock = 2;
         g.rowCycles = 2;
         s.device = g;
     },
     "Bad block manager does not support creating tables larger than 1 page."},
    {"PartitionOverTheTables",
     [](Scenario& s) { s.settings = [](sim::Host& h) {
                           setPartitions(h, {{0, 19, 12}, {20, 62, 10}});
                       }; },
     "QMP Partition 2 reaches block 62; blocks 62 and 63 hold the bad block tables."},
    {"MissingSetting",
     [](Scenario& s) {
         s.settings = [](sim::Host& h) { setPartitions(h, kParts), h.clearSetting("QMP Partition 16 Length"); };
     },
     "Missing parameter: QMP Partition 16 Length"},
};
}  // namespace

TEST_P(UbootRefused, AtInitializeWithItsText) {
    Scenario s = smallScenario({});
    GetParam().set(s);
    EngineBench e(s);
    e.run();
    e2e::expectRefused(e, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Settings, UbootRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(UbootScheme, IsRegisteredByNumberWithItsNameAndFile) {
    EXPECT_TRUE(registeredAs(kScheme, "Multiple Partition Uboot", "..\\BBMgr_MPF_Uboot.cpp"));
}
