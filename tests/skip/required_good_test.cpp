// The required-good-block and private-area skip schemes on the bench: what
// a bad block inside the required area does to the socket's list and what
// the host and the debug channel are told, the area from the settings, and
// the devices the three refuse.
#include <gtest/gtest.h>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
constexpr u32 kInventec = 0x58, kRgb = 0x5E, kPrivate = 0x6B;

void area(SchemeBench& b, u32 start, u32 count) {
    b.host.setValue("Required good block area: Start block", start);
    b.host.setValue("Required good block area: Number of blocks", count);
}
}

// Block 9 is the last of Inventec's ten: the socket fails with the block's
// address and the block is never listed (logical 9 stays on block 9);
// block 10 is listed and skipped.
TEST(RequiredGood, InventecFailsBlockNineAndListsBlockTen) {
    SchemeBench b;
    b.bad(0, {9});
    b.bad(1, {10});
    b.build(kInventec);
    b.powerUp();
    ASSERT_EQ(b.host.failReports().size(), 1u);
    const auto& r = b.host.failReports()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::READ);
    EXPECT_EQ(r.lanes, 0x1);
    EXPECT_EQ(r.address, 0x9800u);
    EXPECT_EQ(r.data, 0u);
    EXPECT_TRUE(b.debug.contains(
        "BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#9 found within the block#0~#9 is not allowed\n"));
    EXPECT_FALSE(b.logged("not allowed"));
    EXPECT_EQ(b.phys(9), lanes(9, 9, 9, 9)) << "lane 0's list stays empty";
    EXPECT_EQ(b.phys(10), lanes(10, 11, 10, 10));
}

// The area from the settings: a bad block at either end of it fails the
// socket; with no blocks in the area every bad block is listed.
TEST(RequiredGood, RgbAreaFromTheSettings) {
    {
        SchemeBench b;
        area(b, 20, 10);
        b.bad(0, {20});
        b.bad(1, {29});
        b.bad(2, {19, 30});
        b.build(kRgb);
        EXPECT_TRUE(b.debug.contains("RequiredGood Block start=#20, Number of Required good block=#10\n"));
        b.powerUp();
        ASSERT_EQ(b.host.failReports().size(), 2u);
        EXPECT_EQ(b.host.failReports()[0].lanes, 0x1);
        EXPECT_EQ(b.host.failReports()[0].address, 20u * 4096 + 0x800);
        EXPECT_EQ(b.host.failReports()[1].lanes, 0x2);
        EXPECT_TRUE(b.debug.contains(
            "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#29 found within the block#20~#29 is not allowed\n"));
        EXPECT_EQ(b.phys(29), lanes(29, 29, 31, 29));
    }
    {
        SchemeBench b;
        area(b, 20, 0);
        b.bad(0, {20});
        b.bad(3, {0});
        b.build(kRgb);
        b.powerUp();
        // Only the framework's block-0 check fails a socket.
        ASSERT_EQ(b.host.failReports().size(), 1u);
        EXPECT_EQ(b.host.failReports()[0].lanes, 0x8);
        EXPECT_TRUE(b.logged("Block 0 is bad on Skt1", true));
        EXPECT_EQ(b.phys(20), lanes(21, 20, 20, 21));
    }
}

// The framework refuses an area past the device before the scheme reads it.
TEST(RequiredGood, RgbAreaPastTheDeviceIsRefused) {
    for (const auto& [start, count] : {std::pair<u32, u32>{2040, 9}, {0xFFFFFFFFu, 2}}) {
        SchemeBench b;
        area(b, start, count);
        const auto err = errorOf([&b] { b.build(kRgb); });
        ASSERT_TRUE(err) << start;
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text.value_or(""), "NeededGoodBlock area exceeds device size.");
    }
}

// A 16-bit device of 2048-byte pages has 32 spare words: none of the three
// serves it.
TEST(RequiredGood, SmallSpareAreasAreRefused) {
    const Geometry g{2048, 2048, 64, 1024, 32, 16, 40};
    for (u32 id : {kInventec, kRgb, kPrivate}) {
        SCOPED_TRACE(id);
        SchemeBench b(g);
        area(b, 0, 2);
        b.host.setValue("Blocks of Private Area", 10);
        const auto err = errorOf([&b, id] { b.build(id); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text.value_or(""), "Only Large page devices supportted by this BBM now");
    }
}

// The private area bounds the logical blocks programmed and read.
TEST(RequiredGood, PrivateAreaBoundsTheBlocks) {
    SchemeBench b(Geometry::thisDevice().image(100));
    b.host.setValue("Blocks of Private Area", 30);
    b.bad(2, {29});
    b.build(kPrivate);
    EXPECT_TRUE(b.debug.contains("Blocks of Private Area=#30\n"));
    b.powerUp();
    EXPECT_EQ(b.blocksProg(), 30u);
    EXPECT_EQ(b.blocksRead(), 30u);
    EXPECT_EQ(b.phys(29), lanes(29, 29, 30, 29));
    b.program();
    EXPECT_EQ(b.flash(2).blockAt(30), 29u);
    EXPECT_FALSE(b.flash(0).written(30, 0));
}
