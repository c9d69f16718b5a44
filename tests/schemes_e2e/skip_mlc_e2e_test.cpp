// The MLC skip schemes through the engine on four sockets with their own
// bad blocks: the pages each leaves unprogrammed stay erased (no program
// command reaches them) and are left out of verify, or, for MLC3, are
// compared there; every other page is the image page at its skipped-to
// block.
#include <gtest/gtest.h>

#include <cstring>

#include "schemes_e2e/skip_layout.h"

using namespace testsupport;
using namespace skiplayout;

namespace {

const std::array<std::vector<u32>, 4> kBad = {{{1}, {}, {2, 5}, {3, 4}}};
constexpr u32 kImage = 3;

struct MlcCase {
    u32 id;
    const char* name;
    std::vector<u32> left;  // pages of logical block 0 left erased
};
void PrintTo(const MlcCase& c, std::ostream* os) { *os << c.name; }

std::set<std::pair<u32, u32>> leftOf(const std::vector<u32>& pages) {
    std::set<std::pair<u32, u32>> s;
    for (u32 p : pages) s.insert({0, p});
    return s;
}

std::vector<u32> range(u32 first, u32 last) {
    std::vector<u32> v;
    for (u32 p = first; p <= last; ++p) v.push_back(p);
    return v;
}

// The scheme on the test's image, every socket with its own bad blocks.
Scenario fixedPagesScenario(const MlcCase& c) {
    Scenario s;
    s.scheme = c.id;
    s.imageBlocks = kImage;
    s.bad = kBad;
    return s;
}

class MlcFixedPages : public ::testing::TestWithParam<MlcCase> {};

}  // namespace

TEST_P(MlcFixedPages, LogicalBlockZeroKeepsItsPagesErasedOnEverySocket) {
    const MlcCase& c = GetParam();
    EngineBench e(fixedPagesScenario(c));
    e.run();
    expectJobPassed(e);
    EXPECT_TRUE(e.logged(std::string("Bad blocking scheme = ") + c.name, true));
    for (int lane = 0; lane < 4; ++lane) {
        expectFlash(e, lane, plainSkip(kBad[lane], kImage), {leftOf(c.left), {}});
        EXPECT_EQ(e.lane(lane).counters().programs, kImage * 64 - c.left.size()) << "lane " << lane;
    }
    EXPECT_EQ(e.imageAt(0, 0, c.left.front() - 1), (ImagePage{0, c.left.front() - 1}));
    EXPECT_EQ(e.imageAt(0, 0, c.left.back() + 1), (ImagePage{0, c.left.back() + 1}));
    EXPECT_EQ(e.blockAt(0, 2), 1u) << "logical block 1 is programmed whole";

    // The pages are left out of verify too: data written there afterwards
    // by someone else does not fail a second job's verify.
    std::vector<u8> other(e.geo.pageBytes(), 0x00);
    for (int lane = 0; lane < 4; ++lane) e.lane(lane).pageWriteRaw(0, c.left.front(), other);
    e.run({sim::Step::Verify});
    expectJobPassed(e);
}

// Read stores every page of the window, the left-out ones too, with what
// the device holds there: erased, or what someone else wrote since.
TEST_P(MlcFixedPages, ReadDeliversEveryPageAsTheDeviceHoldsIt) {
    const MlcCase& c = GetParam();
    EngineBench e(fixedPagesScenario(c));
    e.run();
    expectJobPassed(e);
    std::vector<u8> other(e.geo.pageBytes(), 0x3C);
    for (int lane = 0; lane < 4; ++lane) e.lane(lane).pageWriteRaw(0, c.left.back(), other);

    const u32 pageBytes = e.geo.pageBytes();
    const u64 blockBytes = static_cast<u64>(pageBytes) * e.geo.pagesPerBlock;
    std::map<std::pair<u32, u32>, std::vector<u8>> read;  // (image block, page) -> bytes delivered
    e.readSink = [&](u64 offset, const u8* bytes, u64 len) {
        for (u64 at = 0; at < len; at += pageBytes) {
            const u64 where = offset + at;
            read[{static_cast<u32>(where / blockBytes), static_cast<u32>(where % blockBytes / pageBytes)}].assign(
                bytes + at, bytes + at + pageBytes);
        }
    };
    e.run({sim::Step::Read});
    expectJobPassed(e);
    const std::vector<u8> erased(pageBytes, 0xFF);
    for (u32 blk = 0; blk < kImage; ++blk)
        for (u32 pg = 0; pg < e.geo.pagesPerBlock; ++pg) {
            SCOPED_TRACE("image block " + std::to_string(blk) + " page " + std::to_string(pg));
            const auto it = read.find({blk, pg});
            ASSERT_NE(it, read.end());
            std::vector<u8> want(pageBytes);
            e.imagePage(blk, pg, want.data());
            if (blk == 0 && pg == c.left.back())
                want = other;
            else if (blk == 0 && std::find(c.left.begin(), c.left.end(), pg) != c.left.end())
                want = erased;
            EXPECT_EQ(it->second, want);
        }
}

INSTANTIATE_TEST_SUITE_P(Schemes, MlcFixedPages,
                         // Pages 126 and 127 of the list lie beyond this device's 64.
                         ::testing::Values(MlcCase{0x62, "Skip Bad Blocks for MLC", range(2, 5)},
                                           MlcCase{0x8A, "Skip bad blocks MLC2", range(4, 9)},
                                           MlcCase{0xB0, "Skip bad blocks MLC4", range(4, 9)},
                                           MlcCase{0xBA, "Skip bad blocks MLC5", range(4, 9)}),
                         [](const auto& tc) { return "id" + std::to_string(tc.param.id); });

// --- "Skip bad blocks MLC3" ------------------------------------------------------

namespace {
// Block 1 pages 10 to 19 all 0xFF, main and spare area; block 2 page 5 the
// same but for one spare byte.
void mlc3Image(const Geometry& g, u32 blk, u32 page, u8* bytes) {
    defaultImagePage(g, blk, page, bytes);
    if ((blk == 1 && page >= 10 && page < 20) || (blk == 2 && page == 5)) std::memset(bytes, 0xFF, g.pageBytes());
    if (blk == 2 && page == 5) bytes[g.mainWords * 2 + 77] = 0xFE;
}
}

TEST(Mlc3, ErasedImagePagesAreNotProgrammedAndAreComparedInVerify) {
    Scenario s;
    s.scheme = 0x8B;
    s.imageBlocks = kImage;
    s.bad = kBad;
    const Geometry g = Geometry::thisDevice();
    s.image = [g](u32 blk, u32 page, u8* bytes) { mlc3Image(g, blk, page, bytes); };
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    EXPECT_TRUE(e.logged("Bad blocking scheme = Skip bad blocks MLC3", true));
    for (int lane = 0; lane < 4; ++lane) {
        expectFlash(e, lane, plainSkip(kBad[lane], kImage));
        EXPECT_EQ(e.lane(lane).counters().programs, kImage * 64 - 10) << "lane " << lane;
    }
    // Block 2 page 5, with its one spare byte, is programmed as a page.
    const std::vector<u8> p = e.pageRead(0, 3, 5);
    EXPECT_EQ(p[g.mainWords * 2 + 77], 0xFE);
    EXPECT_EQ(std::count(p.begin(), p.end(), 0xFF), static_cast<long>(p.size() - 1));

    // Verify hands the erased page over and compares it: data there now
    // fails the socket that holds it.
    std::vector<u8> other(g.pageBytes(), 0xFF);
    other[100] = 0x12;
    e.lane(2).pageWriteRaw(1, 12, other);  // socket 2: logical 1 on block 1
    e.run({sim::Step::Verify});
    const sim::StepResult& v = e.step(sim::Step::Verify);
    EXPECT_FALSE(v.error);
    EXPECT_EQ(v.lanesFailed, 0x4);
    EXPECT_FALSE(v.lanePassed(2));
    for (int lane : {0, 1, 3}) EXPECT_TRUE(v.lanePassed(lane)) << lane;
}
