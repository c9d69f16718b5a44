// The FlashFX Pro layouts on the scheme bench: registration, the map page
// of this device (the header values worked out by hand), and what
// Initialize refuses.
#include <gtest/gtest.h>

#include <map>

#include "bbm/codes/codes.h"
#include "support/scheme_bench.h"

using namespace testsupport;

TEST(FfxRegistry, RegisteredByTheirNumbers) {
    EXPECT_TRUE(registeredAs(0x4C, "Datalight FlashFX Pro 3.0", "..\\BBMgr_Datalight_v3.cpp"));
    EXPECT_TRUE(registeredAs(0xD2, "Datalight FlashFX Pro 4.1", "..\\BBMgr_Datalight_v41.cpp"));
    EXPECT_TRUE(registeredAs(0xD4, "FlashFX Pro 4.1 with OMAP", "..\\BBMgr_Datalight_v41_OMAP.cpp"));
    EXPECT_TRUE(registeredAs(0xEC, "Monahans_FX41_MIX", "..\\BBMgr_Monahans_FX41_MIX.cpp"));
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
        for (u32 i = 0; i < 24; ++i)
            EXPECT_EQ(d.lane(lane)[(8 + i) ^ 1], stream[i]) << "lane " << lane << " byte " << 8 + i;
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
        {"reserve_of_two",
         {127, 127, 4, 1024, 32, 16, 8},
         552,
         "A reserve of 2 blocks does not fit a map of 504 entries"},
        {"reserve_of_three", {128, 128, 4, 1024, 32, 16, 8}, 0, nullptr},
        // Small pages map 120 blocks: a reserve of 121 (5,120 + 43 blocks) has no room.
        {"reserve_beyond_the_map",
         {5163, 5163, 2, 256, 8, 16, 8},
         552,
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

// The three bytes the 4.1 map page keeps of the code, (e >> 14), (e >> 6),
// (e << 2) | 3, worked out by hand from the code's rule.
TEST(FfxEcc, KnownAnswers) {
    struct Case {
        const char* name;
        u8 fill;
        u32 at;
        u8 value;
        u8 want[3];
    };
    const Case cases[] = {
        {"erased", 0xFF, 0, 0xFF, {0xFF, 0xFF, 0xFF}},
        {"zeros", 0x00, 0, 0x00, {0xFF, 0xFF, 0xFF}},
        // One odd byte at address 0: every E parity and CP0, CP2, CP4 set.
        {"bit_0_of_byte_0", 0x00, 0, 0x01, {0xAA, 0xAA, 0xAB}},
        // At address 511 (bits 0 to 8 set): every O parity and CP1, CP3, CP5.
        {"bit_7_of_byte_511", 0x00, 511, 0x80, {0x55, 0x55, 0x57}},
        // Address 0x30 (bits 4, 5): O4 O5 E6 E7, E0..E3; bit 1 of the byte: CP1, CP2, CP4.
        {"bit_1_of_byte_48", 0x00, 0x30, 0x02, {0xA5, 0xAA, 0xA7}},
    };
    for (const Case& c : cases) {
        std::vector<u8> d(512, c.fill);
        d[c.at] = c.value;
        const u32 e = DclEccGenerate(d.data(), 512);
        const u8 got[3] = {static_cast<u8>(e >> 14), static_cast<u8>(e >> 6), static_cast<u8>((e << 2) | 3)};
        EXPECT_EQ(std::vector<u8>(got, got + 3), std::vector<u8>(c.want, c.want + 3)) << c.name;
    }
}

namespace {
const Geometry kX16{256, 256, 4, 1024, 32, 16, 8};
}

// An ECC copy must fit the spare area (64 bytes: from byte 61 at most).
TEST(FfxSettings, EccPositionsOutsideTheSpareAreaAreRefused) {
    struct Case {
        const char* name;
        const char* setting;
        u32 value;
        const char* text;  // null: served
    };
    const Case cases[] = {
        {"ecc1_last", "ECC1 store from", 61, nullptr},
        {"ecc1_beyond", "ECC1 store from", 62, "\"ECC1 store from\" 62 lies outside 0 to 61"},
        {"ecc2_beyond", "ECC2 store from", 0x10000, "\"ECC2 store from\" 65536 lies outside 0 to 61"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench b(kX16);
        b.host.setValue(c.setting, c.value);
        const auto err = errorOf([&] { b.build(0xD2); });
        if (!c.text) {
            EXPECT_FALSE(err);
            continue;
        }
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, std::optional<std::string>(c.text));
    }
}

// What the host is told of the 4.1 spare-area positions.
TEST(FfxSettings, TheHostIsToldWhereTheSpareAreaBytesGo) {
    struct Case {
        const char* name;
        std::map<std::string, u32> settings;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"defaults",
         {},
         {"Two copies of ECC result stored from #12 and #8 of spare area, 0 based.",
          "Block Status is stored at #7th byte of spare area, 0 based. will be updated"}},
        {"hardware",
         {{"Hardware ECC", 1}},
         {"HW ECC will be used for the header.",
          "Block Status is stored at #3th byte of spare area, 0 based. will be updated"}},
        // Beyond the spare area: no status byte, and no line about it.
        {"status_beyond",
         {{"Block Status Position", 64}},
         {"Two copies of ECC result stored from #12 and #8 of spare area, 0 based."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench b(kX16);
        for (const auto& [n, v] : c.settings) b.host.setValue(n, v);
        b.build(0xD2);
        const auto& log = b.host.eventLog();
        std::vector<std::string> got;
        for (const std::string& l : log)
            if (l.find("spare area") != std::string::npos || l.find("HW ECC") != std::string::npos) got.push_back(l);
        EXPECT_EQ(got, c.lines);
    }
}

// The OMAP variant: the logical blocks below the count are programmed
// without the device's on-chip ECC; an ECC position the spare area cannot
// follow with the pieces' codes is refused with a warning, the default kept.
TEST(FfxOmap, OnChipEccFromTheCountAndTheEccPositionsWarning) {
    struct Case {
        const char* name;
        std::map<std::string, u32> settings;
        std::vector<int> zeroBlocks, fifteenBlocks;
        const char* line;
    };
    // 64 spare bytes, four pieces: positions up to 51.
    const Case cases[] = {
        {"defaults", {}, {0, 3}, {4, 249}, "OMAP ECC result store from #2 byte of spare area, 0 based.\n"},
        {"count_0", {{"OMAP ECC Block Cnt", 0}}, {}, {0, 4}, nullptr},
        {"count_10", {{"OMAP ECC Block Cnt", 10}}, {0, 9}, {10}, nullptr},
        {"position_51",
         {{"ECC store from", 51}},
         {},
         {},
         "OMAP ECC result store from #51 byte of spare area, 0 based.\n"},
        {"position_52",
         {{"ECC store from", 52}},
         {},
         {},
         "WARNNING! The value 52 of [ECC store from] is invalid, max #51 allowed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench b(kX16);
        for (const auto& [n, v] : c.settings) b.host.setValue(n, v);
        BadBlockMgr& s = b.build(0xD4);
        for (int blk : c.zeroBlocks) EXPECT_EQ(s.QueryExpOnChipECCState(blk), 0) << blk;
        for (int blk : c.fifteenBlocks) EXPECT_EQ(s.QueryExpOnChipECCState(blk), 15) << blk;
        if (c.line) {
            EXPECT_TRUE(b.logged(c.line, true)) << c.line;
        }
    }
    SchemeBench b(kX16);
    b.host.setValue("ECC store from", 52);
    b.build(0xD4);
    EXPECT_TRUE(b.logged("OMAP ECC result store from #2 byte of spare area, 0 based.\n", true));
}

// The composite: what Initialize refuses, the areas' ECC and the blocks
// beyond its FlashFX area.
TEST(FfxMix, RefusesWhatItCannotServe) {
    struct Case {
        const char* name;
        Geometry geo;
        std::map<std::string, u32> settings;
        u32 code;
        const char* text;
    };
    const Geometry mix{320, 320, 4, 1024, 32, 16, 16};
    const Case cases[] = {
        {"small_pages",
         {256, 256, 8, 512, 16, 8, 8},
         {{"MON: Number of Reserved blocks", 8}},
         553,
         "Only 2048 page devices supportted by this BBM now"},
        {"no_monahans_block",
         mix,
         {{"MONFX41_MIX: Monahans blocks", 0}, {"MON: Number of Reserved blocks", 8}},
         553,
         "\"MONFX41_MIX: Monahans blocks\" 0 lies outside 1 to 318"},
        {"no_flashfx_block",
         mix,
         {{"MON: Number of Reserved blocks", 314}},
         553,
         "\"MON: Number of Reserved blocks\" 314 lies outside 0 to 313"},
        {"image_within_the_areas",
         mix.image(13),
         {{"MON: Number of Reserved blocks", 8}},
         553,
         "Image blks (13) fewer than the Monahans and reserved blks (14)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench b(c.geo);
        for (const auto& [n, v] : c.settings) b.host.setValue(n, v);
        const auto err = errorOf([&] { b.build(0xEC); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, c.code);
        EXPECT_EQ(err->text, std::optional<std::string>(c.text));
    }
}

TEST(FfxMix, OnChipEccInTheFlashFxAreaAndNoBlockBeyondIt) {
    SchemeBench b(Geometry{320, 320, 4, 1024, 32, 16, 16});
    b.host.setValue("MON: Number of Reserved blocks", 8);
    BadBlockMgr& s = b.build(0xEC);
    for (int blk : {0, 5}) EXPECT_EQ(s.QueryExpOnChipECCState(blk), 0) << blk;
    for (int blk : {6, 311}) EXPECT_EQ(s.QueryExpOnChipECCState(blk), 15) << blk;
    b.powerUp();
    EXPECT_EQ(b.blocksProg(), 307u);  // the FlashFX member's 301 blocks above the 6
    const auto err = errorOf([&] { b.phys(312); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>("BlockNumTranslate() blk over range!"));
}
