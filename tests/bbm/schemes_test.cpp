// The base schemes end to end on the bench: where each socket's blocks go,
// how many logical blocks they program, and None's mark offset.
#include <gtest/gtest.h>

#include "frame/LM_Phapi.h"
#include "support/scheme_bench.h"

using namespace testsupport;

struct BlockCount {
    u32 scheme;
    u32 image;
    u32 prog, read;
};

class LogicalBlocks : public ::testing::TestWithParam<BlockCount> {};

TEST_P(LogicalBlocks, LeaveRoomForTheAllowedBadBlocks) {
    const BlockCount& c = GetParam();
    SchemeBench b(Geometry::thisDevice().image(c.image));
    b.build(c.scheme);
    EXPECT_EQ(b.blocksProg(), c.prog);
    EXPECT_EQ(b.blocksRead(), c.read);
}

INSTANTIATE_TEST_SUITE_P(Base, LogicalBlocks,
                         ::testing::Values(BlockCount{0x0, 2048, 2048, 2048}, BlockCount{0x1, 2048, 2008, 2008},
                                           BlockCount{0x6, 2048, 2008, 2008}, BlockCount{0xB5, 2048, 2008, 2008},
                                           BlockCount{0x0, 100, 100, 100}, BlockCount{0x1, 100, 100, 100},
                                           BlockCount{0x0, 3000, 2048, 3000}));

class SkipFamily : public ::testing::TestWithParam<u32> {};

TEST_P(SkipFamily, EachSocketSkipsItsOwnBadBlocks) {
    SchemeBench b;
    b.bad(0, {5});
    b.bad(2, {1, 2});
    b.build(GetParam());
    b.powerUp();
    b.program(0, 8);
    EXPECT_EQ(b.flash(0).blockAt(4), 4u);
    EXPECT_EQ(b.flash(0).blockAt(6), 5u);
    EXPECT_FALSE(b.flash(0).written(5, 0));
    EXPECT_EQ(b.flash(1).blockAt(5), 5u);
    EXPECT_EQ(b.flash(2).blockAt(0), 0u);
    EXPECT_EQ(b.flash(2).blockAt(3), 1u);
    EXPECT_EQ(b.flash(2).blockAt(9), 7u);
    EXPECT_EQ(b.flash(2).imageAt(9, 63), (ImagePage{7, 63}));
    EXPECT_EQ(b.flash(2).read(9, 63).size(), 4224u);
    EXPECT_EQ(b.flash(2).pagesWritten(), 8u * 64);
    EXPECT_TRUE(b.host.failReports().empty());
    EXPECT_TRUE(b.logged("Skt4 bad blocks= < 1> 5,", true));
    EXPECT_TRUE(b.logged("Skt2 bad blocks= < 2> 1, 2,", true));
}

INSTANTIATE_TEST_SUITE_P(Base, SkipFamily, ::testing::Values(0x1u, 0x6u, 0xB5u),
                         [](const auto& tc) { return "id" + std::to_string(tc.param); });

TEST(NoneAndSkip, UnderNoneTheBadBlocksAreListedAndProgrammedOneToOne) {
    SchemeBench none;
    none.bad(0, {0, 7});
    none.build(0x0);
    none.powerUp();
    EXPECT_TRUE(none.host.failReports().empty());
    EXPECT_TRUE(none.logged("Skt4 bad blocks= < 2> 0, 7,", true));
    none.program(0, 10);
    EXPECT_EQ(none.flash(0).blockAt(7), 7u);
    EXPECT_EQ(none.flash(0).blockAt(0), 0u);
}

TEST(NoneAndSkip, UnderSkipTheSameBadBlocksFailTheSocket) {
    SchemeBench skip;
    skip.bad(0, {0, 7});
    skip.build(0x1);
    skip.powerUp();
    EXPECT_TRUE(skip.logged("Block 0 is bad on Skt4", true));
    ASSERT_EQ(skip.host.failReports().size(), 1u);
    EXPECT_EQ(skip.host.failReports()[0].lanes, 0x1);
    skip.program(0, 10);
    EXPECT_EQ(skip.flash(0).pagesWritten(), 0u) << "a failed socket is not programmed";
    EXPECT_EQ(skip.flash(1).blockAt(7), 7u);
}

TEST(Skip, AnImageOfTheWholeRoomFitsAfterTheAllowedBadBlocks) {
    SchemeBench b;
    std::vector<u32> bad;
    for (u32 k = 0; k < 40; ++k) bad.push_back(1 + 51 * k);
    b.bad(3, bad);
    b.build(0x1);
    b.powerUp();
    b.program();
    EXPECT_EQ(b.flash(3).blockAt(2047), 2007u);
    EXPECT_EQ(b.flash(0).blockAt(2007), 2007u);
    EXPECT_FALSE(b.flash(0).written(2008, 0));
    EXPECT_TRUE(b.flash(3).refused().empty());
}

struct MarkOffset {
    std::optional<u32> setting;
    Geometry geo;
    u32 offset;  // answered by GetBadBlockMarkOffset
    bool rejected;
};

class NoneMarkOffset : public ::testing::TestWithParam<MarkOffset> {};

TEST_P(NoneMarkOffset, OnlyLargePagesTakeOffset48) {
    const MarkOffset& c = GetParam();
    SchemeBench b(c.geo);
    if (c.setting) b.host.setValue("Bad Block Marker Offset", *c.setting);
    const auto e = errorOf([&] { b.build(0x0); });
    if (c.rejected) {
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->text.value_or(""), "Invalid setting for \"BB Marker Offset\"");
        EXPECT_EQ(e->file, "bbm/BBMgr_None.cpp");
        b.destroy();
        EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u) << "a scheme that failed to build gives its pool block back";
        return;
    }
    ASSERT_FALSE(e) << e->what();
    EXPECT_EQ(b.scheme().GetBadBlockMarkOffset(), c.offset);
}

INSTANTIATE_TEST_SUITE_P(Base, NoneMarkOffset,
                         ::testing::Values(MarkOffset{std::nullopt, Geometry::thisDevice(), 0, false},
                                           MarkOffset{0u, Geometry::thisDevice(), 0, false},
                                           MarkOffset{1u, Geometry::thisDevice(), 48, false},
                                           MarkOffset{1u, Geometry::x8LargePage(), 48, false},
                                           MarkOffset{2u, Geometry::smallPage(), 0, false},
                                           MarkOffset{1u, Geometry::smallPage(), 0, true}));
