// The plain skip schemes and the block-0 schemes through the engine, on four
// sockets with their own factory bad blocks: what each socket's device
// holds, block by block and page by page, and what the host was told.
#include <gtest/gtest.h>

#include "schemes_e2e/skip_layout.h"

using namespace testsupport;
using namespace skiplayout;

namespace {

// Bad blocks per lane (lane 0 is socket 4) shared by the plain-skip cases:
// lane 0 the Part's 3 and 4, lane 1 two apart, lane 2 none, lane 3 one
// inside, one past the image and the device's last block.
const std::array<std::vector<u32>, 4> kBad = {{{3, 4}, {1, 9}, {}, {7, 30, 2047}}};
constexpr u32 kImage = 12;

struct PlainCase {
    u32 id;
    const char* name;
};
void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class PlainSkip : public ::testing::TestWithParam<PlainCase> {};

}  // namespace

// Each of these is Skip Bad Blocks under its own number: the same blocks on
// every socket, only the scheme's name in the event log differs.
TEST_P(PlainSkip, EachSocketSkipsItsOwnBadBlocks) {
    Scenario s;
    s.scheme = GetParam().id;
    s.imageBlocks = kImage;
    s.bad = kBad;
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    EXPECT_TRUE(e.logged(std::string("Bad blocking scheme = ") + GetParam().name, true));
    EXPECT_EQ(linesStarting(e, "Skt"),
              (std::vector<std::string>{"Skt4 bad blocks= < 2> 3, 4,", "Skt3 bad blocks= < 2> 1, 9,",
                                        "Skt2 bad blocks= < 0>", "Skt1 bad blocks= < 3> 7, 30, 2047,"}));
    EXPECT_TRUE(e.host().failReports().empty());

    // Logical 3 and 4 move past the bad 3 and 4 of socket 4.
    EXPECT_EQ(e.blockAt(0, 2), 2u);
    EXPECT_EQ(e.blockAt(0, 5), 3u);
    EXPECT_EQ(e.blockAt(0, 6), 4u);
    EXPECT_EQ(e.blockAt(0, 13), 11u);
    EXPECT_EQ(e.blockAt(1, 2), 1u);
    EXPECT_EQ(e.blockAt(1, 13), 11u);
    EXPECT_EQ(e.blockAt(2, 11), 11u);
    EXPECT_EQ(e.blockAt(3, 8), 7u);
    for (int lane = 0; lane < 4; ++lane) expectFlash(e, lane, plainSkip(kBad[lane], kImage));
}

INSTANTIATE_TEST_SUITE_P(Schemes, PlainSkip,
                         ::testing::Values(PlainCase{0x1, "Skip Bad Blocks"}, PlainCase{0x17, "Thales Navigation Skip"},
                                           PlainCase{0xC0, "Skip With Monahans ECC"}, PlainCase{0xFB, "Skip BCH24-EC"},
                                           PlainCase{0xB5, "Skip with Atmel BBM Largepage"}),
                         [](const auto& tc) { return "id" + std::to_string(tc.param.id); });

// The spare area is programmed as the image holds it: no ECC is computed,
// whatever the scheme's name says.
TEST(PlainSkipSpare, TheImageSpareAreaLandsAsItIs) {
    for (u32 id : {0x17u, 0xC0u, 0xFBu}) {
        SCOPED_TRACE(id);
        Scenario s;
        s.scheme = id;
        s.imageBlocks = 3;
        s.bad = {{{1}, {}, {}, {}}};
        const Geometry g = Geometry::thisDevice();
        s.image = [g](u32 blk, u32 page, u8* bytes) {
            defaultImagePage(g, blk, page, bytes);
            const u32 main = g.mainWords * 2;
            // Word 0 stays erased (the factory mark position), the rest a pattern.
            for (u32 k = 2; k < g.spareWords * 2; ++k) bytes[main + k] = static_cast<u8>(k * 7 + blk + page);
        };
        EngineBench e(s);
        e.run();
        expectJobPassed(e);
        for (int lane = 0; lane < 4; ++lane) expectFlash(e, lane, plainSkip(s.bad[lane], 3));
        const std::vector<u8> page = e.pageRead(0, 2, 5);  // image block 1, page 5
        EXPECT_EQ(page[4096 + 2], static_cast<u8>(2 * 7 + 1 + 5));
        EXPECT_EQ(page[4096 + 127], static_cast<u8>(127 * 7 + 1 + 5));
    }
}

// --- "Block 0 Only" ----------------------------------------------------------------

TEST(Block0Only, ProgramsLogicalBlockZeroOnEachSocketsFirstGoodBlock) {
    Scenario s;
    s.scheme = 0xD1;
    s.imageBlocks = 16;
    // Socket 4 has a bad block 0: the base checks fail it.
    s.bad = {{{0}, {5}, {}, {1, 2}}};
    EngineBench e(s);
    int commits = -1;
    e.run({sim::Step::Erase, sim::Step::BlankCheck, sim::Step::Program, sim::Step::Verify}, [&commits](sim::Host& h) {
        commits = h.blockCommits();
        EXPECT_TRUE(h.blockSelected(BLOCK_OP_PROGRAM, 0));
        for (u32 b = 1; b < 2047; ++b) ASSERT_FALSE(h.blockSelected(BLOCK_OP_PROGRAM, b)) << b;
        EXPECT_FALSE(h.blockSelected(BLOCK_OP_PROGRAM, 2047)) << "the last block keeps the host's selection (off)";
    });
    EXPECT_EQ(commits, 1);
    expectJobPassed(e, 0x1);
    EXPECT_TRUE(e.logged("Bad blocking scheme = Block 0 Only", true));
    EXPECT_TRUE(e.logged("Block 0 is bad on Skt4", true));
    ASSERT_EQ(e.host().failReports().size(), 1u);
    const auto& r = e.host().failReports()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::READ);
    EXPECT_EQ(r.lanes, 0x1);
    EXPECT_EQ(r.address, 0u);
    EXPECT_EQ(r.data, 1u);
    expectFlash(e, 0, {});
    expectFlash(e, 1, {{0, 0}});
    expectFlash(e, 2, {{0, 0}});
    expectFlash(e, 3, {{0, 0}});
}

// A whole image with the last block selected by the host: the last block
// keeps that selection, but the logical blocks leave room for the bad-block
// allowance, so neither program nor a read of the whole device runs past the
// end of a socket with bad blocks; only block 0 is programmed.
TEST(Block0Only, AWholeImageOnSocketsWithBadBlocksProgramsBlockZeroAlone) {
    Scenario s;
    s.scheme = 0xD1;
    s.imageBlocks = 2048;
    s.bad = {{{}, {7}, {600}, {2047}}};
    EngineBench e(s);
    e.run({sim::Step::Erase, sim::Step::BlankCheck, sim::Step::Program, sim::Step::Verify, sim::Step::Read});
    expectJobPassed(e);
    EXPECT_TRUE(e.step(sim::Step::Read).ran);
    EXPECT_TRUE(e.host().blockSelected(BLOCK_OP_PROGRAM, 2047));
    for (int lane = 0; lane < 4; ++lane) expectFlash(e, lane, {{0, 0}});
}

// --- "Skip with Check image ECC" -------------------------------------------------

namespace {
void requiredGood(sim::Host& h, u32 start, u32 count) {
    h.setValue("Required good block area: Start block", start);
    h.setValue("Required good block area: Number of blocks", count);
}
std::vector<u32> range(u32 first, u32 count) {
    std::vector<u32> v;
    for (u32 k = 0; k < count; ++k) v.push_back(first + k);
    return v;
}
}  // namespace

TEST(SkipWithCheckImageEcc, LogicalZeroStaysOnBlockZeroEvenWhenItIsBad) {
    Scenario s;
    s.scheme = 0xFE;
    s.imageBlocks = 10;
    s.settings = [](sim::Host& h) {
        requiredGood(h, 0, 4);
        // Block 0 of socket 3 is bad at power-up and good at power-down.
        h.setValue("Check BB Marker In DataFile", 0);
    };
    // Socket 3: bad block 0 only, accepted. Socket 2: bad block 2 inside the
    // required-good area. Socket 1: one more bad block than allowed.
    s.bad = {{{6}, {0}, {0, 2}, range(100, 41)}};
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0xC);
    EXPECT_TRUE(e.logged("Bad blocking scheme = Skip with Check image ECC", true));
    EXPECT_FALSE(e.logged("Block 0 is bad", false));
    EXPECT_TRUE(e.logged("Bad block in Required good block area on Skt2", true));
    EXPECT_TRUE(e.logged("To many bad blocks on Skt1, need:42 blocks", true));
    const auto& reports = e.host().failReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].lanes, 0x4);
    EXPECT_EQ(reports[1].lanes, 0x8);
    for (const auto& r : reports) {
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, 1u);
    }

    // Socket 4: plain skip past 6. Socket 3: block 0 erased through the
    // scheme and programmed; logical 1 skips past the bad block 0 onto 2,
    // and nothing lands on 1.
    expectFlash(e, 0, plainSkip({6}, 10));
    BlockMap lane1 = plainSkip({0}, 10);
    lane1.erase(1);
    lane1[0] = 0;
    expectFlash(e, 1, lane1, {{}, {0}});
    EXPECT_EQ(e.blockAt(1, 2), 1u);
    EXPECT_FALSE(e.written(1, 1, 0));
    expectFlash(e, 2, {});
    expectFlash(e, 3, {});
}

// With the engine's power-down re-scan on (its default): the bad block 0
// the scheme erased and programmed as its logical block 0 reads good now,
// which is the scheme's own use of it, not a mark that changed. Every
// socket passes, the socket's block 0 holding image block 0.
TEST(SkipWithCheckImageEcc, ABadBlockZeroProgrammedPassesThePowerDownRescan) {
    Scenario s;
    s.scheme = 0xFE;
    s.imageBlocks = 4;
    s.bad = {{{}, {0}, {}, {}}};
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    EXPECT_TRUE(e.step(sim::Step::PowerDown).ok());
    EXPECT_EQ(e.step(sim::Step::PowerDown).lanesFailed, 0);
    EXPECT_FALSE(e.logged("Inconsistent Bad Block Info", false));
    EXPECT_TRUE(e.host().failReports().empty());
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.blockAt(lane, 0), 0u) << "lane " << lane;
    EXPECT_EQ(e.blockAt(1, 2), 1u);
}

// Erase goes through the scheme: only the logical blocks' physical blocks
// are erased, so data beyond them survives the job.
TEST(SkipWithCheckImageEcc, EraseCoversOnlyTheSchemesBlocks) {
    Scenario s;
    s.scheme = 0xFE;
    s.imageBlocks = 4;
    s.bad = {{{2}, {}, {}, {}}};
    EngineBench e(s);
    std::vector<u8> old(e.geo.pageBytes(), 0x3C);
    for (int lane = 0; lane < 4; ++lane) {
        e.lane(lane).pageWriteRaw(1000, 0, old);
        e.lane(lane).pageWriteRaw(1, 7, old);
    }
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(e.pageRead(lane, 1000, 0), old) << "lane " << lane;
        EXPECT_EQ(e.imageAt(lane, 1, 7), (ImagePage{1, 7})) << "lane " << lane;
    }
}
