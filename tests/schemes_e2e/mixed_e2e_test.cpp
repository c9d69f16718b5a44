// "Mixed style Multiple Partition" through the engine: each partition's
// data on each socket as its style places it (one to one, skipped upward,
// skipped downward from its end), the table pages of its BB map partitions
// over the image pages (each socket's own table, the 10-bit Reed-Solomon
// parity per sector), and the tables read back by a second job's power-up
// scan on the devices the first one wrote, or refused where garbage lies.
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

constexpr u32 kScheme = 0x9C;

struct MixedPart {
    u32 start, end, length;
    u32 attribute;  // style in bits 0-6, 0x80 no padding, maximum bad blocks in 16-31
};

void setMixed(sim::Host& h, const std::vector<MixedPart>& parts) {
    std::vector<Part> p;
    for (const MixedPart& m : parts) p.push_back({m.start, m.end, m.length});
    setPartitions(h, p);
    for (u32 j = 0; j < parts.size(); ++j)
        h.setValue("QMP Partition " + std::to_string(j + 1) + " Attribute", parts[j].attribute);
}

bool isBad(const std::vector<u32>& bad, u32 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); }

// Where each image block lies on a socket with these bad blocks (padding in
// the image: image block b of a partition is its block b): styles 0 and 3
// on the same block unless it is bad, style 1 on the good blocks from the
// start up, style 2 (its last `length` blocks) on the good blocks from the
// end down.
e2e::Layout mixedLayout(const std::vector<MixedPart>& parts, const std::vector<u32>& bad) {
    e2e::Layout l;
    for (const MixedPart& p : parts) {
        const u32 style = p.attribute & 0x7F;
        if (style == 1) {
            const e2e::Layout s = e2e::partitionLayout({{p.start, p.end, p.length}}, bad);
            l.insert(l.end(), s.begin(), s.end());
        } else if (style == 2) {
            u32 phys = p.end;
            for (u32 k = 0; k < p.length; ++k, --phys) {
                while (isBad(bad, phys)) --phys;
                l.push_back({p.end - k, phys, 1});
            }
        } else {
            for (u32 b = p.start; b < p.start + p.length; ++b)
                if (!isBad(bad, b)) l.push_back({b, b, 1});
        }
    }
    return l;
}

// A table page of a socket with these bad blocks over the image page, as
// the device holds it: the image page with every whole sector's data the
// table, "Bbt0" or "1tbB" at 514, 01 at 1040, each sector's parity at its
// spare bytes 6-15; on a 16-bit device built in the byte-exchanged order.
std::vector<u8> tablePage(const Geometry& g, std::vector<u8> p, const std::vector<u32>& bad, bool main,
                          u32 firstBlock = 0) {
    const bool x16 = g.busWidth == 16;
    auto exchange = [&] {
        if (x16)
            for (u32 k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
    };
    exchange();
    const u32 sectors = static_cast<u32>(p.size()) / 528;
    const std::vector<u8> area = e2e::tableArea(sectors * 512, bad, firstBlock);
    const std::vector<u8> tag = main ? bytesOf({0x42, 0x62, 0x74, 0x30}) : bytesOf({0x31, 0x74, 0x62, 0x42});
    std::copy(tag.begin(), tag.end(), p.begin() + 514);
    for (u32 s = 0; s < sectors; ++s) {
        std::copy_n(area.begin() + 512 * s, 512, p.begin() + 528 * s);
        if (s == 1) p[1040] = 0x01;
        RsMixedSector(p.data() + 528 * s, p.data() + 528 * s + 518);
    }
    exchange();
    return p;
}

// The lane's device: the layout, and page 0 of every block of a BB map
// partition's data its table over the image page (the image blocks from
// tablesFrom on), the tag "Bbt0" on the block standing for the device's
// last.
void expectLane(const EngineBench& e, int lane, const std::vector<MixedPart>& parts,
                const std::vector<u32>* listed = nullptr) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    const std::vector<u32>& bad = listed ? *listed : e.scenario.bad[lane];
    const e2e::Layout layout = mixedLayout(parts, bad);
    std::vector<u32> tables;
    std::vector<u32> tableLogs;
    for (const MixedPart& p : parts) {
        const u32 style = p.attribute & 0x7F;
        if (style != 2 && style != 3) continue;
        const u32 lo = style == 2 ? p.end - p.length + 1 : p.start;
        for (const e2e::Run& r : layout)
            if (r.log >= lo && r.log < lo + p.length) tables.push_back(r.phys), tableLogs.push_back(r.log);
    }
    e2e::expectLayout(
        e, lane, layout,
        [&tableLogs](u32 log, u32 page) {
            return page != 0 || std::find(tableLogs.begin(), tableLogs.end(), log) == tableLogs.end();
        },
        tables);
    std::vector<u8> image(e.geo.pageBytes());
    for (std::size_t k = 0; k < tables.size(); ++k) {
        e.imagePage(tableLogs[k], 0, image.data());
        EXPECT_EQ(e.pageRead(lane, tables[k], 0), tablePage(e.geo, image, bad, tableLogs[k] == e.geo.blocks - 1))
            << "table on block " << tables[k] << " (image block " << tableLogs[k] << ")";
        for (u32 pg = 1; pg < e.geo.pagesPerBlock; ++pg) {
            e.imagePage(tableLogs[k], pg, image.data());
            EXPECT_EQ(e.pageRead(lane, tables[k], pg), image) << "block " << tables[k] << " page " << pg;
        }
    }
}

// Every style on 64 blocks: 0-9 None (6 of data), 10-29 skip (14), 30-39 BB
// map none (8), 56-63 BB map skip (its last 4); 40-55 in no partition. Each
// Attribute gives the partition's maximum of bad blocks (bits 16-31).
const std::vector<MixedPart> kParts = {{0, 9, 6, 0x00040000},
                                       {10, 29, 14, 0x00060001},
                                       {30, 39, 8, 0x00020003},
                                       {56, 63, 4, 0x00040002}};

Scenario smallScenario(std::array<std::vector<u32>, 4> bad, std::vector<MixedPart> parts = kParts) {
    return e2e::smallJob(kScheme, std::move(bad), [parts](sim::Host& h) { setMixed(h, parts); });
}

// A second job on the devices the first one left, whose power-up reads the
// tables back: every socket's table is found (without one on every socket
// the job would fail) and the same pages are written.
void expectFoundAgain(EngineBench& e) {
    const e2e::Snapshot first = e2e::snapshot(e);
    e.host().setValue("bad block detection", 1);
    e.run();
    expectJobPassed(e);
    EXPECT_TRUE(e.logged("BBM Use BBMARK_TABLE BB mark style")) << "the tables were asked for";
    EXPECT_FALSE(e.logged("BB map: no valid table")) << "a table the first job wrote was not found";
    e2e::expectBadBlockSummaries(e);
    e2e::expectSameDevices(first, e2e::snapshot(e));
}

}  // namespace

// Four sockets, every style; then a second job on the devices the first one
// left whose power-up reads the tables back ("bad block detection"): it
// finds each socket's bad blocks there and writes the same pages.
TEST(MixedEndToEnd, EachStylePlacesItsDataAndASecondJobReadsTheTablesBack) {
    EngineBench e(smallScenario({{{}, {3, 12, 33}, {60, 63}, {25, 58}}}));
    e.run();
    expectJobPassed(e);
    e2e::expectReports(e, {});
    e2e::expectBadBlockSummaries(e);
    for (int lane = 0; lane < 4; ++lane) expectLane(e, lane, kParts);
    EXPECT_TRUE(e.logged("Partition#3: start = 0x38, end = 0x3F, length = 0x4, (datafile start = #56) style = 0x2, "
                         "maxBB = #4 [IN BLOCK]\n",
                         true));

    expectFoundAgain(e);
}

// What the power-up scan finds where the tables live: a sound table on
// every socket is taken (socket 4's lists a block no factory marked, which
// the data then avoids); garbage, a table whose parity fails or an erased
// page on one socket leave that socket without a table, and the factory
// marks decide for every socket (socket 2's extra block is then not bad).
namespace {
struct Found {
    const char* name;
    std::function<void(std::vector<u8>&)> spoil;  // lane 0's table page; null: sound
    const char* why;                              // why lane 0 has no table
};
void PrintTo(const Found& c, std::ostream* os) { *os << c.name; }
class MixedTableRead : public ::testing::TestWithParam<Found> {};
}  // namespace

TEST_P(MixedTableRead, TakesSoundTablesOnlyAndFallsBackToTheFactoryMarks) {
    const Found& c = GetParam();
    const std::array<std::vector<u32>, 4> factory = {{{}, {3}, {60}, {25}}};
    std::array<std::vector<u32>, 4> listed = factory;
    listed[0].push_back(12);
    listed[2].push_back(14);
    Scenario s = smallScenario(factory);
    const Geometry g = Geometry{64, 64, 4, 2048, 64, 16, 8};
    s.factory = [&c, listed, g](int lane, sim::NandDevice& dev) {
        // The first BB map partition's blocks (30-37) carry a table each.
        for (u32 b = 30; b < 38; ++b) {
            if (isBad(listed[lane], b)) continue;
            std::vector<u8> image(g.pageBytes());
            defaultImagePage(g, b, 0, image.data());
            std::vector<u8> p = tablePage(g, image, listed[lane], false);
            if (lane == 0 && c.spoil) c.spoil(p);
            dev.pageWriteRaw(b, 0, p);
        }
    };
    const auto parts = s.settings;
    // 2: without a table on every socket, the factory marks decide.
    s.settings = [parts](sim::Host& h) { parts(h), h.setValue("bad block detection", 2); };
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    const bool sound = !c.spoil;
    for (int lane = 0; lane < 4; ++lane) expectLane(e, lane, kParts, sound ? &listed[lane] : &factory[lane]);
    if (sound) {
        EXPECT_FALSE(e.written(0, 12, 0)) << "socket 4's block 12, bad in its table";
        EXPECT_EQ(e.blockAt(0, 13), 12u);
        EXPECT_FALSE(e.written(2, 14, 0)) << "socket 2's block 14, bad in its table";
    } else {
        EXPECT_TRUE(e.logged(std::string("BB map: no valid table on Skt4 (") + c.why)) << c.why;
        EXPECT_TRUE(e.logged("Use BBMARK_DEFAULT BB mark style As error met"));
        EXPECT_EQ(e.blockAt(0, 12), 12u);
        EXPECT_EQ(e.blockAt(2, 14), 14u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, MixedTableRead,
    ::testing::Values(Found{"Sound", nullptr, ""},
                      // Garbage over the main area (the factory's mark word stays erased).
                      Found{"Garbage", [](std::vector<u8>& p) { std::fill_n(p.begin(), 4096, 0x5A); }, "no tag"},
                      Found{"ParityFails", [](std::vector<u8>& p) { p[7] ^= 0x10; }, "ECC check error"},
                      Found{"Erased", [](std::vector<u8>& p) { std::fill(p.begin(), p.end(), 0xFF); }, "erased"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Block 0 and the BB map block exchange places only while both are to be
// programmed: an operator who leaves the BB map partition out still gets
// image block 0 on block 0, and the BB map blocks stay erased.
TEST(MixedEndToEnd, BlockZeroIsProgrammedWhenTheOperatorLeavesTheTableBlocksOut) {
    EngineBench e(smallScenario({{{}, {3, 12, 33}, {60, 63}, {25, 58}}}));
    e.run(userSteps(), [](sim::Host& h) {
        for (u32 b = 56; b < 64; ++b) h.BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    });
    expectJobPassed(e);
    const std::vector<MixedPart> programmed(kParts.begin(), kParts.begin() + 3);
    for (int lane = 0; lane < 4; ++lane) expectLane(e, lane, programmed);
    EXPECT_EQ(e.blockAt(0, 0), 0u);
}

// One bad block on socket 3 (lane 1) at each block the layout depends on,
// the other sockets keeping theirs.
class MixedSweep : public ::testing::TestWithParam<u32> {};

TEST_P(MixedSweep, EachStyleServesIt) {
    const u32 b = GetParam();
    EngineBench e(smallScenario({{{}, {b}, {20}, {36, 61}}}));
    e.run();
    const bool zero = b == 0;
    expectJobPassed(e, zero ? 0x2 : 0);
    for (int lane = 0; lane < 4; ++lane) {
        if (zero && lane == 1)
            e2e::expectLayout(e, lane, {});
        else
            expectLane(e, lane, kParts);
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, MixedSweep,
                         ::testing::Values(0u, 5u, 9u, 10u, 29u, 30u, 37u, 39u, 45u, 56u, 59u, 60u, 63u));

// A partition whose bad blocks exceed its maximum (Attribute bits 16-31)
// fails that socket alone, naming the lane as DUT<lane>; the skipping
// styles never hold more than leave their data room, whatever the maximum.
TEST(MixedEndToEnd, TooManyBadBlocksInAPartitionFailOnlyThatSocket) {
    const std::vector<MixedPart> parts = {{0, 9, 6, 0x00020000}, {10, 19, 8, 0x00090001}, {56, 63, 4, 0x02}};
    EngineBench e(smallScenario({{{}, {3, 5, 7}, {12, 14, 16}, {2, 11}}}, parts));
    e.run();
    expectJobPassed(e, 0x6);
    EXPECT_TRUE(e.logged("There are too many bad blocks(3) in partition#0 on DUT1, only #2 BB allowed\n", true));
    EXPECT_TRUE(e.logged("There are too many bad blocks(3) in partition#1 on DUT2, only #2 BB allowed\n", true));
    sim::Host::FailReport r{};
    r.op = AlgorithmTypes::BADBLOCK_CHECK;
    r.data = 1;
    r.lanes = 0x2;
    sim::Host::FailReport r2 = r;
    r2.lanes = 0x4;
    e2e::expectReports(e, {r, r2});
    for (int lane : {1, 2}) e2e::expectLayout(e, lane, {});
    for (int lane : {0, 3}) expectLane(e, lane, parts);
}

// Without padding, the image leaves out the lower partition's blocks beyond
// its data: the upper partition's data follows it in the image (its data
// file start 4 lower than its start) and every image block lands.
TEST(MixedEndToEnd, WithoutPaddingEveryImageBlockIsPlaced) {
    const std::vector<MixedPart> parts = {{0, 9, 6, 0x00040080}, {10, 19, 5, 0x00050001}};
    Scenario s = smallScenario({{{}, {11}, {2}, {}}}, parts);
    s.imageBlocks = 11;
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    EXPECT_TRUE(e.logged("Partition#1: start = 0xA, end = 0x13, length = 0x5, (datafile start = #6) style = 0x1, "
                         "maxBB = #5 [IN BLOCK]\n",
                         true));
    e2e::expectLayout(e, 0, {{0, 0, 6}, {6, 10, 5}});
    e2e::expectLayout(e, 1, {{0, 0, 6}, {6, 10, 1}, {7, 12, 4}});
    e2e::expectLayout(e, 2, {{0, 0, 2}, {3, 3, 3}, {6, 10, 5}});
    e2e::expectLayout(e, 3, {{0, 0, 6}, {6, 10, 5}});
    for (u32 b = 0; b < 11; ++b) EXPECT_TRUE(e.host().blockSelected(BLOCK_OP_PROGRAM, b)) << "image block " << b;
}

// The check values on an 8-bit device of 2,048 blocks (two pages each): a
// BB map skip partition ending at block 2047 with 2 blocks of data; a
// socket without bad blocks gets parity 3F 27 56 F5 29 D8 61 D9 9D 14 in
// sector 0 and 01 in byte 1040. On a socket whose block 2047 is bad,
// image block 2047 goes to block 2046 and still carries "Bbt0", 2046 to
// 2045 with "1tbB". A second job's power-up finds every table it wrote.
TEST(MixedEndToEnd, CheckValuesOnAnEightBitDeviceAndTheTablesAreFoundAgain) {
    const std::vector<MixedPart> parts = {{0, 9, 6, 0x00040001}, {2040, 2047, 2, 0x00030002}};
    Scenario s = smallScenario({{{}, {2047}, {5, 2046}, {2045}}}, parts);
    sim::NandGeometry g = sim::NandGeometry::x8LargePage();
    g.pagesPerBlock = 2;
    e2e::onDevice(s, g, 40);
    EngineBench e(s, e2e::accelerated());
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) expectLane(e, lane, parts);
    const std::vector<u8> p = e.pageRead(0, 2047, 0);
    EXPECT_EQ(slice(p, 514, 14),
              bytesOf({0x42, 0x62, 0x74, 0x30, 0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}));
    EXPECT_EQ(p[1040], 0x01);
    EXPECT_EQ(slice(e.pageRead(1, 2046, 0), 514, 4), bytesOf({0x42, 0x62, 0x74, 0x30}));
    EXPECT_EQ(slice(e.pageRead(1, 2045, 0), 514, 4), bytesOf({0x31, 0x74, 0x62, 0x42}));

    expectFoundAgain(e);
}

// A device of more blocks than one page holds (4,096 blocks of 512-byte
// small pages): each table block carries the table in its pages 0 and 1,
// page 1 the blocks from 2048 on; a second job reads both pages back.
TEST(MixedEndToEnd, ATableOverTwoPagesIsWrittenAndReadBack) {
    const std::vector<MixedPart> parts = {{0, 9, 6, 0x00040001}, {4090, 4095, 2, 0x00040003}};
    Scenario s = smallScenario({{{}, {3000}, {100, 4093}, {2047, 2048}}}, parts);
    sim::NandGeometry g = sim::NandGeometry::x8SmallPage();
    g.blocks = 4096;
    g.pagesPerBlock = 4;
    e2e::onDevice(s, g, 80);
    EngineBench e(s, e2e::accelerated());
    e.run();
    expectJobPassed(e);
    std::vector<u8> image(e.geo.pageBytes());
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const std::vector<u32>& bad = s.bad[lane];
        const e2e::Layout layout = mixedLayout(parts, bad);
        e2e::expectLayout(e, lane, layout, [](u32 log, u32 page) { return log < 4090 || page > 1; }, {4090, 4091});
        for (u32 b : {4090u, 4091u})
            for (u32 pg : {0u, 1u}) {
                e.imagePage(b, pg, image.data());
                EXPECT_EQ(e.pageRead(lane, b, pg), tablePage(e.geo, image, bad, false, 2048 * pg))
                    << "block " << b << " page " << pg;
            }
    }
    EXPECT_EQ(e.pageRead(1, 4090, 1)[(3000 - 2048) / 4], 0xFC);

    expectFoundAgain(e);
}

// Bad blocks 0, 5 and 2047 on a 2,048-block 8-bit device: sector 0 data
// bytes 0, 1 and 511 FC F3 3F, "Bbt0" and parity 03 D7 B6 AD D1 96 34 1F 79
// 9F (that socket fails at power-up for its block 0, so its page is asked
// of the scheme).
TEST(MixedScheme, TableOfBadBlocksZeroFiveAndTheLastHasTheKnownParity) {
    SchemeBench b(Geometry{2048, 2048, 2, 2048, 64, 8, 40});
    setMixed(b.host, {{0, 9, 6, 0x01}, {2040, 2047, 2, 0x00030002}});
    b.bad(0, {0, 5, 2047});
    b.build(kScheme);
    b.powerUp();
    const PageData d = b.page(2047, 0);
    ASSERT_EQ(d.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const u8* p = d.lane(0);
    ASSERT_TRUE(p);
    EXPECT_EQ(bytesOf({p[0], p[1], p[511]}), bytesOf({0xFC, 0xF3, 0x3F}));
    EXPECT_EQ(std::vector<u8>(p + 514, p + 528),
              bytesOf({0x42, 0x62, 0x74, 0x30, 0x03, 0xD7, 0xB6, 0xAD, 0xD1, 0x96, 0x34, 0x1F, 0x79, 0x9F}));
    EXPECT_EQ(p[1040], 0x01);
}

// Settings the layout cannot serve are refused at Initialize with 553 and
// their text, before any block is touched.
namespace {
struct Refusal {
    const char* name;
    std::vector<MixedPart> parts;
    std::function<void(sim::Host&)> more;
    const char* text;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
class MixedRefused : public ::testing::TestWithParam<Refusal> {};

const Refusal kRefusals[] = {
    {"EndBeyondTheDevice", {{0, 64, 6, 1}}, {}, "Partition End Address exceeds device size."},
    {"EndMissing", {{0, UNUSED, 6, 1}}, {}, "Partition End Address exceeds device size."},
    {"StartAboveEnd", {{20, 10, 6, 1}}, {}, "QMP Partition 1 Start lies above its End."},
    {"LengthBeyondThePartition", {{0, 9, 11, 1}}, {}, "QMP Partition 1 Length exceeds its 10 blocks."},
    {"StyleUnknown", {{0, 9, 6, 1}, {10, 19, 6, 4}}, {}, "QMP Partition 2 style 0x4 is not supported."},
    {"StyleSettingAllOnes",
     {{0, 9, 6, 1}},
     [](sim::Host& h) { h.setValue("QMP Partition 1 Style", 0xFFFFFFFF); },
     "QMP Partition 1 style 0xFFFFFFFF is not supported."},
    {"Overlap", {{0, 9, 6, 1}, {9, 19, 6, 1}}, {}, "QMP Partition 2 overlaps QMP Partition 1."},
};
}  // namespace

TEST_P(MixedRefused, AtInitializeWithItsText) {
    const Refusal& c = GetParam();
    Scenario s = smallScenario({}, c.parts);
    if (c.more) {
        const auto set = s.settings;
        const auto more = c.more;
        s.settings = [set, more](sim::Host& h) { set(h), more(h); };
    }
    EngineBench e(s);
    e.run();
    e2e::expectRefused(e, c.text);
}

INSTANTIATE_TEST_SUITE_P(Settings, MixedRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(MixedScheme, IsRegisteredByNumberWithItsNameAndFile) {
    EXPECT_TRUE(registeredAs(kScheme, "Mixed style Multiple Partition", "..\\BBMgr_MixedStyleMPF.cpp"));
}
