// The zone skip schemes on the bench: zone borders in the logical numbering,
// skipping inside a zone only, the per-zone limits and what fails a socket.
#include <gtest/gtest.h>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
constexpr u32 kZone = 0x15;
constexpr u32 kZone2 = 0x36;

std::vector<u32> range(u32 first, u32 count) {
    std::vector<u32> v;
    for (u32 k = 0; k < count; ++k) v.push_back(first + k);
    return v;
}
}

struct Placement {
    u32 scheme;
    u32 log;
    u32 clean, withBad;  // physical block with no bad block, and with 5 and 1030 bad
};

class ZonePlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(ZonePlacement, BadBlocksMoveOnlyTheirOwnZone) {
    const Placement& c = GetParam();
    SchemeBench b;
    b.bad(1, {5, 1030});
    b.build(c.scheme);
    b.powerUp();
    EXPECT_EQ(b.phys(c.log), lanes(c.clean, c.withBad, c.clean, c.clean));
}

INSTANTIATE_TEST_SUITE_P(Borders, ZonePlacement,
                         ::testing::Values(Placement{kZone, 0, 0, 0}, Placement{kZone, 5, 5, 6},
                                           Placement{kZone, 999, 999, 1000}, Placement{kZone, 1000, 1000, 1001},
                                           Placement{kZone, 1001, 1024, 1024}, Placement{kZone, 1006, 1029, 1029},
                                           Placement{kZone, 1007, 1030, 1031}, Placement{kZone, 2000, 2023, 2024},
                                           Placement{kZone2, 999, 999, 1000}, Placement{kZone2, 1000, 1024, 1024},
                                           Placement{kZone2, 1006, 1030, 1031}, Placement{kZone2, 1999, 2023, 2024}),
                         [](const auto& tc) {
                             return std::string(tc.param.scheme == kZone ? "v1_" : "v2_") +
                                    std::to_string(tc.param.log);
                         });

struct Count {
    u32 scheme, image, prog;
};
class ZoneBlocks : public ::testing::TestWithParam<Count> {};

TEST_P(ZoneBlocks, LogicalBlocks) {
    SchemeBench b(Geometry::thisDevice().image(GetParam().image));
    b.build(GetParam().scheme);
    EXPECT_EQ(b.blocksProg(), GetParam().prog);
    EXPECT_EQ(b.blocksRead(), GetParam().prog);
}

INSTANTIATE_TEST_SUITE_P(Images, ZoneBlocks,
                         ::testing::Values(Count{kZone, 2048, 2001}, Count{kZone2, 2048, 2000},
                                           Count{kZone, 1500, 1500}, Count{kZone2, 1500, 1500}));

TEST(ZoneSkip, FourSocketsProgramTheirZones) {
    SchemeBench b;
    b.bad(0, {3, 1024});
    b.bad(1, range(1000, 22));
    b.bad(2, {1023, 2047});
    b.bad(3, {500});
    b.build(kZone);
    b.powerUp();
    b.program();
    EXPECT_TRUE(b.host.failReports().empty());
    for (int lane = 0; lane < 4; ++lane) EXPECT_TRUE(b.flash(lane).refused().empty()) << lane;
    EXPECT_EQ(b.flash(0).blockAt(4), 3u);
    EXPECT_EQ(b.flash(0).blockAt(1025), 1001u) << "zone 1 starts on its first good block";
    EXPECT_EQ(b.flash(1).blockAt(1022), 1000u) << "22 bad blocks are the most a zone takes";
    EXPECT_EQ(b.flash(1).blockAt(1024), 1001u);
    EXPECT_EQ(b.flash(2).blockAt(1000), 1000u);
    EXPECT_EQ(b.flash(2).blockAt(2023), 2000u);
    EXPECT_FALSE(b.flash(2).written(1023, 0));
    EXPECT_EQ(b.flash(3).blockAt(1001), 1000u);
    EXPECT_EQ(b.flash(3).blockAt(1024), 1001u);
}

TEST(ZoneSkip, TwentyThreeInAZoneFailOnlyThatSocket) {
    SchemeBench b;
    b.bad(0, range(100, 23));
    b.bad(2, range(1030, 30));  // also more than zone 1 can hold
    b.build(kZone);
    b.powerUp();
    EXPECT_TRUE(b.logged("Too many bad blocks in DUT1 (Zone 0: 23 blks)", true));
    EXPECT_TRUE(b.logged("Too many bad blocks in DUT3 (Zone 1: 30 blks)", true));
    ASSERT_EQ(b.host.failReports().size(), 2u);
    EXPECT_EQ(b.host.failReports()[0].lanes, 0x1);
    EXPECT_EQ(b.host.failReports()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(b.host.failReports()[1].lanes, 0x4);
    // The failed sockets' translations run off their zones (lane 2 off the
    // device): the job goes on for the others.
    b.program();
    EXPECT_EQ(b.flash(0).pagesWritten(), 0u);
    EXPECT_EQ(b.flash(2).pagesWritten(), 0u);
    EXPECT_EQ(b.flash(1).blockAt(2023), 2000u);
    EXPECT_EQ(b.flash(3).blockAt(2023), 2000u);
}

struct Overflow {
    const char* what;
    std::vector<u32> bad;
    const char* line;  // null: the socket passes
};
class Zone2Overflow : public ::testing::TestWithParam<Overflow> {};

// 2.0 has no limit of its own; a zone that cannot hold its 1000 logical
// blocks would put two of them on one physical block.
TEST_P(Zone2Overflow, AZoneThatCannotHoldItsBlocksFailsItsSocket) {
    const Overflow& c = GetParam();
    SchemeBench b;
    b.bad(3, c.bad);
    b.build(kZone2);
    b.powerUp();
    b.program();
    for (int lane = 0; lane < 4; ++lane) EXPECT_TRUE(b.flash(lane).refused().empty()) << lane;
    if (c.line) {
        EXPECT_TRUE(b.logged(c.line, true));
        ASSERT_EQ(b.host.failReports().size(), 1u);
        EXPECT_EQ(b.host.failReports()[0].lanes, 0x8);
        EXPECT_EQ(b.flash(3).pagesWritten(), 0u);
    } else {
        EXPECT_TRUE(b.host.failReports().empty());
        EXPECT_EQ(b.flash(3).blockAt(1023), 999u);
    }
    EXPECT_EQ(b.flash(0).blockAt(1024), 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, Zone2Overflow,
    ::testing::Values(Overflow{"Zone0Holds24", range(10, 24), nullptr},
                      Overflow{"Zone0With25", range(10, 25), "Too many bad blocks in DUT4 (Zone 0: 25 blks)"},
                      Overflow{"Zone1With25", range(1100, 25), "Too many bad blocks in DUT4 (Zone 1: 25 blks)"}),
    [](const auto& tc) { return std::string(tc.param.what); });

struct ZoneSetup {
    const char* what;
    u32 scheme;
    Geometry geo;
    u32 offsetSetting;  // 0: not set
    u32 offset;
    u32 code;  // 0: built
};
class ZoneSetups : public ::testing::TestWithParam<ZoneSetup> {};

TEST_P(ZoneSetups, MarkOffsetAndDeviceSize) {
    const ZoneSetup& c = GetParam();
    SchemeBench b(c.geo);
    if (c.offsetSetting) b.host.setValue("Bad Block Marker Offset", c.offsetSetting);
    const auto e = errorOf([&] { EXPECT_EQ(b.build(c.scheme).GetBadBlockMarkOffset(), c.offset); });
    EXPECT_EQ(e ? e->code : 0u, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZoneSetups,
    ::testing::Values(ZoneSetup{"v1Offset1", kZone, Geometry::thisDevice(), 1, 53, 0},
                      ZoneSetup{"v1Offset2", kZone, Geometry::thisDevice(), 2, 0, 0},
                      ZoneSetup{"v1Offset1SmallPage", kZone, Geometry::smallPage(), 1, 0, 553},
                      ZoneSetup{"v2Offset1", kZone2, Geometry::thisDevice(), 1, 0, 0},
                      ZoneSetup{"v1TooFewBlocks", kZone, {1000, 1000, 64, 2048, 64, 16, 40}, 0, 0, 553},
                      ZoneSetup{"v2TooFewBlocks", kZone2, {1000, 1000, 64, 2048, 64, 16, 40}, 0, 0, 553}),
    [](const auto& tc) { return std::string(tc.param.what); });
