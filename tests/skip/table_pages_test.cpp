// The skip schemes that write a table page of their own without a code,
// through the engine on four sockets with different factory bad blocks:
// each socket's table page, read back from its device, against the target's
// layout written out here byte for byte (table_layout.h); the image blocks
// around it; what the host was told; the sockets and settings refused.
#include "skip/table_layout.h"

using namespace tablepages;

// --- Mode-page tables ----------------------------------------------------------

namespace {
// Every page of the table block: signature, 0x00, FF FF, the count (listed
// + 1), two zero bytes, the listed bad blocks as 16-bit words low byte first.
std::vector<u8> modeTable(bool mode5, const std::vector<u32>& bad, u32 pageBytes = kPageBytes) {
    Layout l(pageBytes);
    const std::vector<u32> list = sorted(bad);
    l.text(0, mode5 ? "NAND002GMODE5" : "NAND128MMODE4").at(13, {0x00, 0xFF, 0xFF});
    u32 at;
    if (mode5) {
        l.le16(16, static_cast<u32>(list.size()) + 1).at(18, {0, 0});
        at = 20;
    } else {
        l.at(16, {static_cast<u8>(list.size() + 1), 0, 0});
        at = 19;
    }
    for (u32 b : list) l.le16(at, b), at += 2;
    return l.b;
}
}  // namespace

struct ModeCase {
    const char* name;
    u32 scheme;
    bool mode5;
    const char* display;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ModeTables : public ::testing::TestWithParam<ModeCase> {};

// 2048 blocks, 40 bad allowed: logical blocks 0 to 2007 are the image in
// good blocks 1 to 2008, logical block 2008 the table in good block 0.
TEST_P(ModeTables, EachSocketsTableFillsBlockZero) {
    const ModeCase& c = GetParam();
    EngineBench e(tableScenario(c.scheme, {{0, 3}, {2007, 2008}}));
    e.run();
    expectImageAndSummary(e, c.display, {{0, 1}, {3, 4}, {2007, 2008}});
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const std::vector<u8> want = modeTable(c.mode5, kBad[lane]);
        for (u32 pg = 0; pg < kPages; ++pg) ASSERT_EQ(targetView(e.pageRead(lane, 0, pg)), want) << "page " << pg;
    }
}

// Mode 5 switches its table block on for programming; mode 4 leaves it to
// the operator's selection.
TEST_P(ModeTables, TableBlockSelection) {
    const ModeCase& c = GetParam();
    EngineBench e(tableScenario(c.scheme, {{0, 3}}));
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(e.written(lane, 0, 0), c.mode5) << lane;
        if (c.mode5) {
            EXPECT_EQ(targetView(e.pageRead(lane, 0, 63)), modeTable(true, kBad[lane])) << lane;
        }
    }
}

// An image smaller than the usable area (a device record of 10 image
// blocks, on the scheme bench): mode 4 adds the table as
// logical block 10, mode 5 puts it in place of the image's last block, which
// is then written nowhere.
TEST_P(ModeTables, ASmallImage) {
    const ModeCase& c = GetParam();
    SchemeBench b(Geometry::thisDevice().image(10));
    for (int lane = 0; lane < 4; ++lane) b.bad(lane, kBad[lane]);
    b.build(c.scheme);
    b.powerUp();
    const u32 n = c.mode5 ? 10 : 11;
    ASSERT_EQ(b.blocksProg(), n);
    EXPECT_EQ(b.blocksRead(), 10u);
    EXPECT_EQ(b.host.blockSelected(BLOCK_OP_PROGRAM, n - 1), c.mode5);
    for (u32 log = 0; log < n; ++log) b.host.BlockEnableSet(BLOCK_OP_PROGRAM, log, true);
    b.program();
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const std::vector<u32> good = goodBlocks(kBad[lane]);
        for (u32 log = 0; log + 1 < n; ++log) EXPECT_EQ(b.flash(lane).blockAt(good[log + 1]), log) << log;
        EXPECT_EQ(b.flash(lane).pagesWritten(), n * kPages);
        for (u32 pg = 0; pg < kPages; ++pg)
            ASSERT_EQ(targetView(b.flash(lane).read(0, pg)), modeTable(c.mode5, kBad[lane])) << pg;
    }
    b.destroy();
}

// A socket whose bad blocks leave no room for the image and the table fails
// alone, saying so; the others are programmed.
TEST_P(ModeTables, ASocketWithoutRoomForTheTableFailsAlone) {
    const ModeCase& c = GetParam();
    Scenario s = tableScenario(c.scheme, {{0, 3}, {2007, 2008}});
    s.bad[2].clear();
    for (u32 b = 0; b < 40; ++b) s.bad[2].push_back(100 + b);
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x4);
    EXPECT_TRUE(e.logged("Not enough good blocks on Skt2 for the image and its table", true));
    EXPECT_EQ(e.dataPages(2), 0u);
    for (int lane : {0, 1, 3}) {
        EXPECT_EQ(targetView(e.pageRead(lane, 0, 5)), modeTable(c.mode5, kBad[lane])) << lane;
        EXPECT_EQ(e.blockAt(lane, goodBlocks(kBad[lane])[2008]), 2007u) << lane;
    }
}

// A socket with more bad blocks than allowed is the framework's to fail; the
// walk past the device its capped list gives is no error for the job.
TEST_P(ModeTables, ASocketWithTooManyBadBlocksFailsAlone) {
    const ModeCase& c = GetParam();
    Scenario s = tableScenario(c.scheme, {{0, 3}, {2007, 2008}});
    s.bad[1].clear();
    for (u32 b = 0; b < 45; ++b) s.bad[1].push_back(500 + b);
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x2);
    EXPECT_TRUE(e.logged("To many bad blocks on Skt3, need:42 blocks", true));
    EXPECT_EQ(e.dataPages(1), 0u);
    for (int lane : {0, 2, 3}) {
        EXPECT_EQ(targetView(e.pageRead(lane, 0, 5)), modeTable(c.mode5, kBad[lane])) << lane;
        EXPECT_EQ(e.blockAt(lane, goodBlocks(kBad[lane])[2008]), 2007u) << lane;
    }
}

// A table that cannot hold a socket's bad blocks (mode 4 counts them in one
// byte) fails that socket rather than writing a wrong count.
TEST(ModeTables4, ACountBeyondOneByteFailsThatSocket) {
    // 2048 - 300 + 1 logical blocks, the last the table.
    Scenario s = tableScenario(0x35, {{0, 1}, {1748, 1748}});
    s.settings = [](sim::Host& h) { h.setValue("BB: max allowed", 300); };
    s.bad[1].clear();
    for (u32 b = 0; b < 260; ++b) s.bad[1].push_back(1000 + b);
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x2);
    EXPECT_TRUE(e.logged("Too many bad blocks for the table on Skt3: 260 listed, 254 fit", true));
    EXPECT_EQ(e.dataPages(1), 0u);
    EXPECT_EQ(targetView(e.pageRead(0, 0, 0)), modeTable(false, kBad[0]));
}

// With 2039 bad blocks or more allowed a socket may list more bad blocks than
// the table's main area holds (mode 4: more than its one-byte count takes): that
// socket fails alone, its table is never handed out (the list would run on
// into the spare area, where the block's marks are), and the others get
// their tables and the image's blocks.
TEST_P(ModeTables, AListBeyondTheMainAreaFailsThatSocketAlone) {
    const ModeCase& c = GetParam();
    // 2048 - 2045 image blocks, then the table (logical block 3).
    Scenario s = tableScenario(c.scheme, {{0, 3}});
    s.settings = [](sim::Host& h) { h.setValue("BB: max allowed", 2045); };
    s.bad[3].clear();
    for (u32 b = 1; b <= 2039; ++b) s.bad[3].push_back(b);  // good: 0 and 2040 to 2047
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x8);
    EXPECT_TRUE(e.logged(c.mode5 ? "Too many bad blocks for the table on Skt1: 2039 listed, 2038 fit"
                                 : "Too many bad blocks for the table on Skt1: 2039 listed, 254 fit",
                         true));
    EXPECT_EQ(e.dataPages(3), 0u);
    EXPECT_FALSE(e.written(3, 0, 0));
    for (int lane = 0; lane < 3; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        EXPECT_EQ(targetView(e.pageRead(lane, 0, 0)), modeTable(c.mode5, kBad[lane]));
        const std::vector<u32> good = goodBlocks(kBad[lane]);
        for (u32 log = 0; log < 3; ++log) EXPECT_EQ(e.blockAt(lane, good[log + 1]), log) << log;
    }
}

// With an offset the image starts that many good blocks further up and no
// table is written.
TEST_P(ModeTables, DeviceBlocksOffsetLeavesRoomAndWritesNoTable) {
    const ModeCase& c = GetParam();
    Scenario s = tableScenario(c.scheme, {{0, 3}, {2005, 2005}});
    s.settings = [](sim::Host& h) { h.setValue("device blocks offset", 2); };
    EngineBench e(s);
    e.run();
    // N = 2048 - 2 - 40 = 2006 logical blocks, all image.
    expectImageAndSummary(e, c.display, {{0, 3}, {3, 6}, {2005, 2008}});
    for (int lane = 0; lane < 4; ++lane) {
        const std::vector<u32> good = goodBlocks(kBad[lane]);
        for (u32 g = 0; g < 3; ++g) EXPECT_FALSE(e.written(lane, good[g], 0)) << lane;
    }
}

// An offset that leaves no block for the image is refused at Initialize.
TEST_P(ModeTables, AnOffsetBeyondTheDeviceIsRefused) {
    const ModeCase& c = GetParam();
    Scenario s = tableScenario(c.scheme, {});
    s.settings = [](sim::Host& h) { h.setValue("device blocks offset", 2008); };
    EngineBench e(s);
    e.run();
    const auto err = e.error();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text.value_or(""), "\"device blocks offset\" 2008 leaves no block for the image (at most 2007)");
}

// An 8-bit device (2048 + 64-byte pages, on the scheme bench) holds the
// table as the target's bytes, nothing exchanged, the spare area 0xFF.
TEST_P(ModeTables, AnEightBitDeviceHoldsTheTargetsBytes) {
    const ModeCase& c = GetParam();
    const Geometry g = Geometry::x8LargePage().image(10);
    SchemeBench b(g);
    for (int lane = 0; lane < 4; ++lane) b.bad(lane, kBad[lane]);
    b.build(c.scheme);
    b.powerUp();
    const u32 n = b.blocksProg();
    for (u32 log = 0; log < n; ++log) b.host.BlockEnableSet(BLOCK_OP_PROGRAM, log, true);
    b.program();
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const std::vector<u8> want = modeTable(c.mode5, kBad[lane], g.pageBytes());
        for (u32 pg = 0; pg < g.pagesPerBlock; ++pg) ASSERT_EQ(b.flash(lane).read(0, pg), want) << "page " << pg;
        const std::vector<u32> good = goodBlocks(kBad[lane]);
        for (u32 log = 0; log + 1 < n; ++log) EXPECT_EQ(b.flash(lane).blockAt(good[log + 1]), log) << log;
    }
    b.destroy();
}

INSTANTIATE_TEST_SUITE_P(Schemes, ModeTables,
                         ::testing::Values(ModeCase{"Mode4", 0x35, false, "Techsonic Mode4 style"},
                                           ModeCase{"Mode5", 0x48, true, "Techsonic Mode5 style"}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// --- Skip BBT --------------------------------------------------------------------

namespace {
// Block 0, page 0: entry 0 = 0 (the map block), entry j + 1 = the physical
// block of logical block j, 16 bits most significant byte first; logical
// block 2007 is the map block itself.
std::vector<u8> bbtMap(const std::vector<u32>& bad) {
    Layout l;
    const std::vector<u32> good = goodBlocks(bad);
    l.be16(0, 0);
    for (u32 j = 0; j < 2008; ++j) l.be16(2 * (j + 1), j == 2007 ? 0 : good[j + 1]);
    return l.b;
}
}  // namespace

// 2048 blocks, 40 bad allowed: 2008 logical blocks, 0 to 2006 the image in
// good blocks 1 to 2007, 2007 the map in block 0 (switched on by the scheme).
TEST(SkipBbt, EachSocketsBlockMapFillsPage0OfBlock0) {
    EngineBench e(tableScenario(0xF7, {{0, 3}, {2006, 2006}}));
    e.run();
    expectImageAndSummary(e, "Skip BBT", {{0, 1}, {3, 4}, {2006, 2007}});
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        EXPECT_EQ(targetView(e.pageRead(lane, 0, 0)), bbtMap(kBad[lane]));
        for (u32 pg = 1; pg < kPages; ++pg) EXPECT_FALSE(e.written(lane, 0, pg)) << pg;
    }
    // Socket 4, bad block 5: entries 4 to 7 read 4, 6, 7, 8.
    const std::vector<u8> m = targetView(e.pageRead(0, 0, 0));
    EXPECT_EQ(std::vector<u8>(m.begin() + 8, m.begin() + 16), (std::vector<u8>{0, 4, 0, 6, 0, 7, 0, 8}));
}

// Blocks from "Special partition end block" on are not programmed, the map
// block is.
TEST(SkipBbt, SpecialPartitionEndStopsTheImage) {
    Scenario s = tableScenario(0xF7, {{0, 5}});
    s.settings = [](sim::Host& h) { h.setValue("Special partition end block", 3); };
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) {
        const std::vector<u32> good = goodBlocks(kBad[lane]);
        EXPECT_EQ(e.blockAt(lane, good[3]), 2u) << lane;
        EXPECT_FALSE(e.written(lane, good[4], 0)) << lane;
        EXPECT_EQ(targetView(e.pageRead(lane, 0, 0)), bbtMap(kBad[lane])) << lane;
    }
}

TEST(SkipBbt, ASpecialEndBeyondTheDeviceIsRefused) {
    Scenario s = tableScenario(0xF7, {});
    s.settings = [](sim::Host& h) { h.setValue("Special partition end block", 70000); };
    EngineBench e(s);
    e.run();
    const auto err = e.error();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text.value_or(""), "\"Special partition end block\" 70000 lies beyond the device (2048 blocks)");
}

// An image of 10 blocks (a device record of 10 image blocks, on the scheme
// bench): logical block 9 is the map block, and the map
// goes on with the skip translations of logical blocks 10 to 2007. A socket
// with as many bad blocks as allowed has no good block for the last of them:
// those entries stay 0xFFFF, and the power-up goes on.
TEST(SkipBbt, ASmallImageMapsTheBlocksPastIt) {
    std::array<std::vector<u32>, 4> bad = kBad;
    bad[2].clear();
    for (u32 b = 0; b < 40; ++b) bad[2].push_back(1000 + b);
    SchemeBench b(Geometry::thisDevice().image(10));
    for (int lane = 0; lane < 4; ++lane) b.bad(lane, bad[lane]);
    b.build(0xF7);
    b.powerUp();
    ASSERT_EQ(b.blocksProg(), 10u);
    b.program();
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const std::vector<u32> good = goodBlocks(bad[lane]);
        Layout l;
        l.be16(0, 0);
        for (u32 j = 0; j < 2008; ++j) l.be16(2 * (j + 1), j == 9 ? 0 : j + 1 < good.size() ? good[j + 1] : 0xFFFF);
        EXPECT_EQ(targetView(b.flash(lane).read(0, 0)), l.b);
        for (u32 log = 0; log < 9; ++log) EXPECT_EQ(b.flash(lane).blockAt(good[log + 1]), log) << log;
        EXPECT_EQ(b.flash(lane).pagesWritten(), 10 * kPages);
    }
    // Socket 2's last two entries: no good block left.
    const std::vector<u8> m = targetView(b.flash(2).read(0, 0));
    EXPECT_EQ(std::vector<u8>(m.begin() + 2 * 2007, m.begin() + 2 * 2009), (std::vector<u8>{0x07, 0xFF, 0xFF, 0xFF}));
    b.destroy();
}

// Maps longer than a page (8-bit devices of 2048-byte pages, 1024 entries a
// page, on the scheme bench): F entries fill each page from page 0 on, the
// last map page holds the rest and 0xFF after it, the pages after it are
// 0xFF. Nothing is exchanged on an 8-bit bus.
struct MapCase {
    const char* name;
    Geometry geo;
    std::array<std::vector<u32>, 4> bad;
    u32 mapPages;
};
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class SkipBbtMaps : public ::testing::TestWithParam<MapCase> {};

TEST_P(SkipBbtMaps, FillPagesFromPage0) {
    const MapCase& c = GetParam();
    const Geometry& g = c.geo;
    SchemeBench b(g);
    for (int lane = 0; lane < 4; ++lane) b.bad(lane, c.bad[lane]);
    b.build(0xF7);
    b.powerUp();
    const u32 n = b.blocksProg();
    ASSERT_EQ(n, g.imageBlocks);
    b.program();
    const u32 entries = g.blocks - g.maxBad + 1;
    const u32 perPage = g.mainWords * g.wordBytes() / 2;
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const std::vector<u32> good = goodBlocks(c.bad[lane], g.blocks);
        for (u32 pg = 0; pg < c.mapPages; ++pg) {
            // Entry t: 0 for the map block (t = 0 and logical block n - 1),
            // else the socket's good block t (0xFFFF past its last).
            Layout l(g.pageBytes());
            for (u32 k = 0, t = pg * perPage; k < perPage && t < entries; ++k, ++t)
                l.be16(2 * k, t == 0 || t == n ? 0 : t < good.size() ? good[t] : 0xFFFF);
            ASSERT_EQ(b.flash(lane).read(0, pg), l.b) << "page " << pg;
        }
        const std::vector<u8> erased(g.pageBytes(), 0xFF);
        for (u32 pg = c.mapPages; pg < g.pagesPerBlock; ++pg) EXPECT_EQ(b.flash(lane).read(0, pg), erased) << pg;
        for (u32 log = 0; log + 1 < n; ++log) EXPECT_EQ(b.flash(lane).blockAt(good[log + 1]), log) << log;
    }
    b.destroy();
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, SkipBbtMaps,
    ::testing::Values(
        // 2009 entries: page 0 whole, page 1 the other 985.
        MapCase{"TwoPages", Geometry::x8LargePage().image(10), kBad, 2},
        // 1024 entries: page 0 holds them all.
        MapCase{"ExactlyOnePage", Geometry{1024, 10, 64, 2048, 64, 8, 1}, {{{5}, {}, {1}, {1000}}}, 1},
        // 1025 entries: the last alone in page 1.
        MapCase{"OneEntryOver", Geometry{1026, 10, 64, 2048, 64, 8, 2}, {{{5, 700}, {}, {1}, {1000, 1020}}}, 2}),
    [](const auto& tc) { return std::string(tc.param.name); });

// --- Block 0 ---------------------------------------------------------------------

// The schemes whose table lives in block 0: a socket whose block 0 is bad
// fails alone with the framework's line, and is left unwritten; the others
// get their own tables there.
struct BlockZeroCase {
    const char* name;
    u32 id;
    std::vector<u8> (*table)(const std::vector<u32>& bad);
};
void PrintTo(const BlockZeroCase& c, std::ostream* os) { *os << c.name; }

class TableInBlockZero : public ::testing::TestWithParam<BlockZeroCase> {};

TEST_P(TableInBlockZero, ASocketWithBlockZeroBadFailsAlone) {
    const BlockZeroCase& c = GetParam();
    Scenario s = tableScenario(c.id, {{0, 3}, {2006, 2008}});
    s.bad[2] = {0, 700};
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x4);
    EXPECT_TRUE(e.logged("Block 0 is bad on Skt2", true));
    EXPECT_EQ(e.dataPages(2), 0u);
    for (int lane : {0, 1, 3}) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        EXPECT_EQ(targetView(e.pageRead(lane, 0, 0)), c.table(kBad[lane]));
        EXPECT_EQ(e.blockAt(lane, goodBlocks(kBad[lane])[1]), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, TableInBlockZero,
    ::testing::Values(BlockZeroCase{"Mode4", 0x35, [](const std::vector<u32>& bad) { return modeTable(false, bad); }},
                      BlockZeroCase{"Mode5", 0x48, [](const std::vector<u32>& bad) { return modeTable(true, bad); }},
                      BlockZeroCase{"SkipBbt", 0xF7, bbtMap}),
    [](const auto& tc) { return std::string(tc.param.name); });
