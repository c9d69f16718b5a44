// "MTK Android Nand Writer 6516" and its skip twin through the engine on four
// sockets with different factory bad blocks: the re-mark block appended in
// each socket's last block (re-mark pages, the socket's list page), the image
// around it, the sockets that cannot take the scheme, and the settings it
// refuses. The devices run strict: a page programmed twice without an erase
// fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/engine_bench.h"

using namespace testsupport;

namespace {

constexpr u32 kMtk = 0xEE;
constexpr u32 kTwin = 0xF2;
constexpr u32 kPageBytes = 4224;
constexpr u32 kLast = 2047;      // the appended block on every socket
constexpr u32 kAppended = 2008;  // its logical block: 2048 - 40 image blocks, then it

const std::array<std::vector<u32>, 4> kBad = {{{5, 1234}, {}, {1, 2, 700, 1500}, {0x123, 0x456, 2000}}};

std::vector<u32> goodBlocks(const std::vector<u32>& bad) {
    std::vector<u32> g;
    for (u32 b = 0; b < 2048; ++b)
        if (std::find(bad.begin(), bad.end(), b) == bad.end()) g.push_back(b);
    return g;
}

// A re-mark page as the device holds it: the 41 bytes of the text and its
// terminator, bytes 0 to 41 exchanged in pairs for the 16-bit bus, and one
// 0x00 byte at the start of spare word `markWord`.
std::vector<u8> remarkPage(u32 markWord) {
    std::vector<u8> p(kPageBytes, 0xFF);
    const char* mark = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
    std::memcpy(p.data(), mark, 41);
    for (u32 k = 0; k < 42; k += 2) std::swap(p[k], p[k + 1]);
    p[2 * (2048 + markWord)] = 0x00;
    return p;
}

// The list page: each listed bad block as 32 bits, most significant byte
// first, the rest of the page zero.
std::vector<u8> listPage(std::vector<u32> bad, u32 pageBytes = kPageBytes) {
    std::sort(bad.begin(), bad.end());
    std::vector<u8> p(pageBytes, 0x00);
    for (std::size_t i = 0; i < bad.size(); ++i)
        for (int k = 0; k < 4; ++k) p[4 * i + k] = static_cast<u8>(bad[i] >> (24 - 8 * k));
    return p;
}

Scenario scenario(u32 scheme, std::vector<std::pair<u32, u32>> selected) {
    Scenario s;
    s.scheme = scheme;
    s.imageBlocks = 2048;
    s.bad = kBad;
    s.selected = std::move(selected);
    return s;
}

void expectAppendedBlock(EngineBench& e, int lane, u32 markWord, const std::vector<u32>& bad) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    const std::vector<u8> remark = remarkPage(markWord);
    const std::vector<u8> erased(kPageBytes, 0xFF);
    for (u32 pg = 0; pg < 64; ++pg) {
        const bool isRemark = pg == 0 || pg == 1 || pg == 60 || pg == 62;
        const std::vector<u8>& want = pg == 63 ? listPage(bad) : isRemark ? remark : erased;
        ASSERT_EQ(e.pageRead(lane, kLast, pg), want) << "page " << pg;
    }
}

}  // namespace

TEST(Mtk6516, EachSocketGetsTheReMarkBlockWithItsOwnList) {
    EngineBench e(scenario(kMtk, {{0, 3}, {2007, 2007}}));
    e.run();
    expectJobPassed(e);
    EXPECT_TRUE(e.logged("Bad blocking scheme = MTK Android Nand Writer 6516", true));
    EXPECT_TRUE(e.logged("Skt4 bad blocks= < 2> 5, 1234,", true));
    for (int lane = 0; lane < 4; ++lane) {
        // No "BB: mark position": the mark goes to spare word 24.
        expectAppendedBlock(e, lane, 24, kBad[lane]);
        const std::vector<u32> good = goodBlocks(kBad[lane]);
        EXPECT_EQ(e.blockAt(lane, good[0]), 0u);
        EXPECT_EQ(e.blockAt(lane, good[3]), 3u);
        EXPECT_EQ(e.blockAt(lane, good[2007]), 2007u);
    }
    // Socket 4: bad blocks 5 and 1234.
    const std::vector<u8> list = e.pageRead(0, kLast, 63);
    EXPECT_EQ(std::vector<u8>(list.begin(), list.begin() + 9), (std::vector<u8>{0, 0, 0, 5, 0, 0, 0x04, 0xD2, 0}));
}

// "BB: mark position" is the engine's mark word too: the re-mark pages' 0x00
// byte at it is the scheme's own, not a mark in the data file, and the job
// runs with the engine's check of the data file's marks on. Position 0 puts
// the byte at byte 4096, the first spare byte.
class Mtk6516MarkPosition : public ::testing::TestWithParam<u32> {};

TEST_P(Mtk6516MarkPosition, MarksTheReMarkPagesAndTheJobRuns) {
    const u32 position = GetParam();
    Scenario s = scenario(kMtk, {{0, 1}});
    s.settings = [position](sim::Host& h) { h.setValue("BB: mark position", position); };
    s.markWords = {position};  // where the engine looks for the factory's marks
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) {
        expectAppendedBlock(e, lane, position, kBad[lane]);
        const std::vector<u8> p = e.pageRead(lane, kLast, 0);
        EXPECT_EQ(p[2 * (2048 + position)], 0x00) << lane;
        const std::vector<u32> good = goodBlocks(kBad[lane]);
        EXPECT_EQ(e.blockAt(lane, good[1]), 1u) << lane;
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, Mtk6516MarkPosition, ::testing::Values(0u, 24u),
                         [](const auto& tc) { return "word" + std::to_string(tc.param); });

TEST(Mtk6516, AMarkPositionOutsideTheSpareAreaIsRefused) {
    Scenario s = scenario(kMtk, {});
    s.settings = [](sim::Host& h) { h.setValue("BB: mark position", 64); };
    EngineBench e(s);
    e.run();
    const auto err = e.error();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text.value_or(""), "\"BB: mark position\" 64 lies beyond the spare area (64 words)");
    EXPECT_TRUE(e.step(sim::Step::Initialize).error);
}

// A socket with as many bad blocks as allowed would get its last image block
// in the block the list is appended in, programmed twice: that socket fails
// alone, the others get both.
TEST(Mtk6516, ASocketWhoseImageReachesTheLastBlockFailsAlone) {
    Scenario s = scenario(kMtk, {{0, 1}, {2007, 2007}});
    s.bad[1].clear();
    for (u32 b = 0; b < 40; ++b) s.bad[1].push_back(300 + b);
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x2);
    EXPECT_TRUE(e.logged("Not enough good blocks on Skt3 for the image and its table", true));
    EXPECT_EQ(e.dataPages(1), 0u);
    for (int lane : {0, 2, 3}) {
        expectAppendedBlock(e, lane, 24, kBad[lane]);
        EXPECT_EQ(e.blockAt(lane, goodBlocks(kBad[lane])[2007]), 2007u) << lane;
    }
}

// New devices at the next power-up get a list of their own bad blocks only:
// nothing of the previous devices' longer list stays behind.
TEST(Mtk6516, TheListIsRebuiltAtEveryPowerUp) {
    EngineBench e(scenario(kMtk, {{0, 1}}));
    e.run();
    expectJobPassed(e);
    ASSERT_EQ(e.pageRead(2, kLast, 63), listPage(kBad[2]));

    // The operator puts new devices in: socket 2 now has one bad block.
    for (int n = 0; n < 4; ++n) {
        e.lane(n).eraseAll();
        sim::NandFaults f;
        if (n == 2) f.factoryBad = {9};
        e.lane(n).faultsSet(f);
    }
    sim::Job job = e.prog().job();
    for (sim::Step st : {sim::Step::PowerUp, sim::Step::Erase, sim::Step::Program, sim::Step::PowerDown}) {
        const sim::StepResult r = job.run(st);
        ASSERT_FALSE(r.error) << sim::stepName(st) << ": " << r.error->what();
        EXPECT_EQ(r.lanesFailed, 0) << sim::stepName(st);
    }
    EXPECT_EQ(e.pageRead(2, kLast, 63), listPage({9}));
    EXPECT_EQ(e.pageRead(0, kLast, 63), listPage({}));
}

// An 8-bit device (2048 + 64-byte pages, on the scheme bench): the text in
// order, nothing exchanged, and the 0x00 byte at (2048 / 2 + 24) x 2, spare
// byte 48; the list page as on this device.
TEST(Mtk6516, AnEightBitDeviceHoldsTheTextInOrder) {
    const Geometry g = Geometry::x8LargePage().image(10);
    SchemeBench b(g);
    for (int lane = 0; lane < 4; ++lane) b.bad(lane, kBad[lane]);
    b.build(kMtk);
    b.powerUp();
    ASSERT_EQ(b.blocksProg(), 11u);
    b.program();
    std::vector<u8> remark(g.pageBytes(), 0xFF);
    std::memcpy(remark.data(), "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!", 41);
    remark[2048 + 48] = 0x00;
    const std::vector<u8> erased(g.pageBytes(), 0xFF);
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        for (u32 pg = 0; pg < 64; ++pg) {
            const bool isRemark = pg == 0 || pg == 1 || pg == 60 || pg == 62;
            if (pg == 63)
                ASSERT_EQ(b.flash(lane).read(kLast, pg), listPage(kBad[lane], g.pageBytes()));
            else if (isRemark)
                ASSERT_EQ(b.flash(lane).read(kLast, pg), remark) << "page " << pg;
            else
                ASSERT_EQ(b.flash(lane).read(kLast, pg), erased) << "page " << pg;
        }
        const std::vector<u32> good = goodBlocks(kBad[lane]);
        for (u32 log = 0; log < 10; ++log) EXPECT_EQ(b.flash(lane).blockAt(good[log]), log) << log;
        EXPECT_TRUE(b.flash(lane).refused().empty());
    }
    b.destroy();
}

// --- The skip twin --------------------------------------------------------------

// One logical block more than plain skipping, taken from the image like
// every other: image block 2008 in good block 2008 of each socket.
TEST(SkipWithReedSolomonEcc, TheExtraBlockIsAnImageBlock) {
    EngineBench e(scenario(kTwin, {{0, 1}, {2007, 2008}}));
    e.run();
    expectJobPassed(e);
    EXPECT_TRUE(e.logged("Bad blocking scheme = Skip With ReedSolomonECC", true));
    for (int lane = 0; lane < 4; ++lane) {
        const std::vector<u32> good = goodBlocks(kBad[lane]);
        EXPECT_EQ(e.blockAt(lane, good[1]), 1u) << lane;
        EXPECT_EQ(e.blockAt(lane, good[2007]), 2007u) << lane;
        EXPECT_EQ(e.blockAt(lane, good[2008]), 2008u) << lane;
    }
}

// A socket with as many bad blocks as allowed has no good block left for
// the extra block: it fails alone, the job goes on.
TEST(SkipWithReedSolomonEcc, ASocketWithoutRoomForTheExtraBlockFailsAlone) {
    Scenario s = scenario(kTwin, {{0, 1}, {2008, 2008}});
    s.bad[3].clear();
    for (u32 b = 0; b < 40; ++b) s.bad[3].push_back(1000 + 2 * b);
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x8);
    EXPECT_TRUE(e.logged("Not enough good blocks on Skt1 for the image", true));
    EXPECT_EQ(e.dataPages(3), 0u);
    for (int lane = 0; lane < 3; ++lane) EXPECT_EQ(e.blockAt(lane, goodBlocks(kBad[lane])[2008]), 2008u) << lane;
}
