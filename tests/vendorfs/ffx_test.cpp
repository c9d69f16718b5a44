// The FlashFX Pro layouts on the scheme bench: registration, the map page
// of this device (the header values worked out by hand), and what
// Initialize refuses.
#include <gtest/gtest.h>

#include "support/scheme_bench.h"

using namespace testsupport;

TEST(FfxRegistry, RegisteredByTheirNumbers) {
    EXPECT_TRUE(registeredAs(0x4C, "Datalight FlashFX Pro 3.0", "..\\BBMgr_Datalight_v3.cpp"));
}

// This device: D = 2048, R = 48, so V1 = 2000 (six 1 bits: 0x800007D0),
// the block's 0x40000 bytes as 18 (0x8012), V3 = 48 (0x8030); the map
// blocks are the user blocks 2000 and 2001 on blocks 2046 and 2047.
TEST(FfxMapPage, ThisDevicesHeader) {
    SchemeBench b;
    b.build(0x4C);
    b.powerUp();
    EXPECT_EQ(b.blocksProg(), 2002u);
    EXPECT_EQ(b.blocksRead(), 2000u);
    EXPECT_EQ(b.phys(2000), allLanes(2046));
    EXPECT_EQ(b.phys(2001), allLanes(2047));
    const PageData d = b.page(2001, 0);
    ASSERT_EQ(d.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    // Stream bytes 8 to 31 (x16: each pair exchanged in the buffer).
    const u8 stream[24] = {0xD0, 0x07, 0x00, 0x80, 0x12, 0x80, 0xFF, 0xFF, 0xD0, 0x07, 0x00, 0x80,
                           0x12, 0x80, 0x00, 0x08, 0xFF, 0xFF, 0x30, 0x80, 0x30, 0x80, 0xFF, 0xFF};
    for (int lane = 0; lane < 4; ++lane)
        for (u32 i = 0; i < 24; ++i) EXPECT_EQ(d.lane(lane)[(8 + i) ^ 1], stream[i]) << "lane " << lane << " byte " << 8 + i;
    // Any other page of a map block is 0xFF, spare included, and shared.
    const PageData other = b.page(2000, 1);
    EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_SHARED);
    EXPECT_EQ(std::count(other.lane(0), other.lane(0) + 4224, 0xFF), 4224);
    EXPECT_EQ(b.scheme().NumWordsProgPerPageGet(2001, 0), 2112u);
}

TEST(FfxInitialize, RefusesWhatTheLayoutCannotHold) {
    struct Case {
        const char* name;
        Geometry geo;
        u32 code;
        const char* text;  // null: served
    };
    const Case cases[] = {
        // 127 blocks leave a reserve of two, no room for the pair and a replacement.
        {"reserve_of_two", {127, 127, 4, 1024, 32, 16, 8}, 552, "A reserve of 2 blocks does not fit a map of 504 entries"},
        {"reserve_of_three", {128, 128, 4, 1024, 32, 16, 8}, 0, nullptr},
        // Small pages map 120 blocks: a reserve of 121 (5,120 + 43 blocks) has no room.
        {"reserve_beyond_the_map", {5163, 5163, 2, 256, 8, 16, 8}, 552,
         "A reserve of 121 blocks does not fit a map of 120 entries"},
        {"image_shorter_than_the_reserve", Geometry{256, 256, 4, 1024, 32, 16, 8}.image(5), 553,
         "Image blks (5) fewer than the reserved blks (6)"},
        {"image_as_long_as_the_reserve", Geometry{256, 256, 4, 1024, 32, 16, 8}.image(6), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench b(c.geo);
        const auto err = errorOf([&] { b.build(0x4C); });
        if (!c.text) {
            EXPECT_FALSE(err);
            continue;
        }
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, c.code);
        EXPECT_EQ(err->text, std::optional<std::string>(c.text));
    }
}

