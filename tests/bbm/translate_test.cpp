// The skip translation: the log-th good block of a lane counted from a start
// block, and what happens at the device end.
#include <gtest/gtest.h>

#include "bbm/BBMgr_Skip.h"
#include "support/scheme_bench.h"

using namespace testsupport;

struct SkipCase {
    std::vector<u32> bad;  // on lane 0
    u32 start, log, phys;
};

class SkipTranslation : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkipTranslation, CountsGoodBlocksFromTheStartBlock) {
    const SkipCase& c = GetParam();
    SchemeBench b;
    b.bad(0, c.bad);
    b.build(0x1);
    b.powerUp();
    Lanes p{};
    b.scheme().BlockNumTranslate_Skip(c.log, p.data(), c.start);
    EXPECT_EQ(p, lanes(c.phys, c.log, c.log, c.log));
    dynamic_cast<BBMgr_Skip&>(b.scheme()).BlockNumTranslate(c.log, p.data(), c.start);
    EXPECT_EQ(p, lanes(c.phys, c.log, c.log, c.log));
    if (c.start == 0) {
        EXPECT_EQ(b.phys(c.log), lanes(c.phys, c.log, c.log, c.log));
    }
}

INSTANTIATE_TEST_SUITE_P(Framework, SkipTranslation,
                         ::testing::Values(SkipCase{{3, 4}, 0, 2, 2}, SkipCase{{3, 4}, 0, 3, 5},
                                           SkipCase{{3, 4}, 0, 4, 6}, SkipCase{{3, 4}, 4, 3, 3},
                                           SkipCase{{3, 4}, 4, 4, 5}, SkipCase{{5}, 0, 5, 6}, SkipCase{{5}, 0, 4, 4},
                                           SkipCase{{4, 9}, 0, 8, 10}, SkipCase{{1, 2, 3}, 0, 1, 4},
                                           SkipCase{{1, 2, 3}, 2, 1, 1}, SkipCase{{1, 2, 3}, 2, 2, 4}));

// The engine reports in ascending order, but a scheme may list in any order:
// the translation must not depend on it.
TEST(SkipTranslation, AnUnsortedListTranslatesAsTheSortedOne) {
    SchemeBench b;
    b.build(0x0);
    BadBlockMgr& s = b.scheme();
    s.NewDevicesNotify();
    s.ReportBadBlock(0x1, 9);
    s.ReportBadBlock(0x1, 4);
    s.ReportBadBlock(0x2, 4);
    s.ReportBadBlock(0x2, 9);
    for (u32 log = 0; log < 20; ++log) {
        Lanes p{};
        s.BlockNumTranslate_Skip(log, p.data(), 0);
        EXPECT_EQ(p[0], p[1]) << "logical " << log;
        EXPECT_EQ(p[0], log + (log >= 4) + (log >= 8)) << "logical " << log;
    }
}

TEST(SkipTranslation, PastTheDeviceEndIsSilentOnAnInactiveLane) {
    SchemeBench b;
    b.bad(1, {0, 5});  // lane 1 fails at power-up (block 0) and is no longer active
    b.build(0x1);
    b.powerUp();
    ASSERT_EQ(b.host.lanesActive(), 0xD);
    Lanes p{};
    EXPECT_FALSE(errorOf([&] { b.scheme().BlockNumTranslate_Skip(2046, p.data(), 0); }));
    EXPECT_EQ(p, lanes(2046, 2048, 2046, 2046));
    // Skip Bad Blocks' own translation refuses it on any lane.
    auto e = errorOf([&] { b.phys(2046); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_FALSE(e->text);
    EXPECT_EQ(e->file, "bbm/BBMgr_Skip.cpp");
}

TEST(SkipTranslation, PastTheDeviceEndRaises40OnAnActiveLane) {
    Lanes p{};
    SchemeBench a;
    a.bad(0, {5, 6});
    a.build(0x0);
    a.powerUp();
    const auto e = errorOf([&] { a.scheme().BlockNumTranslate_Skip(2046, p.data(), 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_FALSE(e->text);
    EXPECT_EQ(e->file, "bbm/BadBlockMgr.cpp");
}
