// The TD HIFFS map-sector scheme (0xD6) and the Pantech three-drive scheme
// (0x76) on the scheme bench: registration, what each refuses at
// Initialize, the largest bad-block allowance of the map sector, the
// padding blocks of the drives.
#include <gtest/gtest.h>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
constexpr u32 HIFFS = 0xD6, PANTECH = 0x76;
constexpr u32 NONE = 0xFFFFFFFFu;
// This device's pages on 256 blocks of 4 pages.
const Geometry kHiffs{256, 256, 4, 2048, 64, 16, 8};
// The Pantech target's pages on 2048 blocks of 8.
const Geometry kPantech{2048, 2048, 8, 2048, 64, 8, 40};

struct Refusal {
    const char* name;
    u32 id;
    Geometry geo;
    std::map<std::string, u32> settings;
    u32 code;
    const char* text;
    const char* line = nullptr;  // an event-log line posted before
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
class HiffsPantechRefused : public ::testing::TestWithParam<Refusal> {};

const char* const BOOT = "Pantech_Skip: Boot and DMSS Size (in blocks)";
const char* const DATA1 = "Pantech_Skip: Data 1 Size (in blocks)";
const char* const DATA2 = "Pantech_Skip: Data 2 Size (in blocks)";
}  // namespace

// 0xD6 keeps the registry's name, which 0xD5 has too; the numbers stay apart.
TEST(HiffsPantechRegistry, RegisteredByTheirNumbers) {
    EXPECT_TRUE(registeredAs(HIFFS, "MTK_MTD_MP", "..\\BBMgr_TD_HIFFS.cpp"));
    EXPECT_TRUE(registeredAs(0xD5, "MTK_MTD_MP", "..\\BBMgr_MTK_MTD_MP.cpp"));
    EXPECT_TRUE(registeredAs(PANTECH, "Pantech Bad Block Management", "..\\BBMgr_PantechH9_Skip.cpp"));
}

TEST_P(HiffsPantechRefused, AtInitializeWithItsText) {
    const Refusal& c = GetParam();
    SchemeBench b(c.geo);
    for (const auto& [n, v] : c.settings) b.host.setValue(n, v);
    const auto err = errorOf([&] { b.build(c.id); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, c.code);
    EXPECT_EQ(err->text, std::optional<std::string>(c.text));
    if (c.line) {
        EXPECT_TRUE(b.logged(c.line, true));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HiffsPantechRefused,
    ::testing::Values(
        Refusal{"hiffs_121_bad_blocks_allowed",
                HIFFS,
                kHiffs.maxBadBlocks(121),
                {},
                553,
                "Too many bad block allowed",
                "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #121\n"},
        // The map blocks N - R - 1 and N - R - 2 would wrap below block 0.
        Refusal{"hiffs_image_below_the_map_blocks",
                HIFFS,
                kHiffs.image(9),
                {},
                553,
                "The image of 9 blocks holds no room for the 2 map blocks below its top 8"},
        Refusal{"hiffs_main_area_under_a_sector",
                HIFFS,
                Geometry{256, 256, 4, 128, 8, 16, 8},
                {},
                552,
                "A main area of 256 bytes holds no map sector"},
        Refusal{"pantech_boot_385", PANTECH, kPantech, {{BOOT, 385}}, 553, "Too many bytes in Boot and DMSS Code"},
        Refusal{"pantech_data1_641", PANTECH, kPantech, {{DATA1, 641}}, 553, "Data 1 Size too large"},
        Refusal{"pantech_data2_1024", PANTECH, kPantech, {{DATA2, 1024}}, 553, "Data 2 Size too large"},
        Refusal{"pantech_this_device",
                PANTECH,
                Geometry::thisDevice(),
                {},
                552,
                "Pantech: the drives need a device of 2048 blocks of at least 8 pages of 2048 + 64 bytes"},
        Refusal{"pantech_1024_blocks",
                PANTECH,
                kPantech.resized(1024),
                {},
                552,
                "Pantech: the drives need a device of 2048 blocks of at least 8 pages of 2048 + 64 bytes"},
        Refusal{"pantech_4_pages",
                PANTECH,
                Geometry{2048, 2048, 4, 2048, 64, 8, 40},
                {},
                552,
                "Pantech: the drives need a device of 2048 blocks of at least 8 pages of 2048 + 64 bytes"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The largest sizes are accepted; the padding blocks of each drive have no
// block, and programming one is refused with the target's text.
TEST(PantechDrives, LargestSizesAndPadding) {
    SchemeBench b(kPantech);
    b.host.setValue(BOOT, 384);
    b.host.setValue(DATA1, 639);
    b.host.setValue(DATA2, 1023);
    b.build(PANTECH);
    b.powerUp();
    EXPECT_EQ(b.blocksProg(), 2008u);
    EXPECT_EQ(b.phys(383), allLanes(383));
    EXPECT_EQ(b.phys(1022), allLanes(1022));
    EXPECT_EQ(b.phys(1023), allLanes(NONE));
    EXPECT_EQ(b.phys(2007), allLanes(2007));
    for (u32 blk : {383u, 1022u, 1023u, 2007u})
        EXPECT_EQ(b.host.blockSelected(BLOCK_OP_PROGRAM, blk), blk != 1023) << blk;
    const auto padding = errorOf([&] { b.page(1023, 0); });
    ASSERT_TRUE(padding);
    EXPECT_EQ(padding->code, 553u);
    EXPECT_EQ(padding->text, std::optional<std::string>("A bad block (unused) padding sector is being translated."));
    const auto beyond = errorOf([&] { b.page(2008, 0); });
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->code, 40u);
}

// Drive 2's walk goes on to the image's end: a socket whose programmed
// blocks reach past block 2046 fails alone; blocks the host leaves out may
// have no block.
TEST(PantechDrives, DriveTwoEndsAtBlock2046) {
    for (const u32 data2 : {984u, 983u}) {
        SCOPED_TRACE(data2);
        SchemeBench b(kPantech);
        b.host.setValue(DATA2, data2);
        std::vector<u32> bad;
        for (u32 k = 0; k < 40; ++k) bad.push_back(1100 + k);
        b.bad(1, bad);
        b.build(PANTECH);
        b.powerUp();
        EXPECT_EQ(b.host.failReports().size(), data2 == 984 ? 1u : 0u);
        EXPECT_EQ(b.logged("Device Block in block map exceeds drive 2. (Skt3)\n", true), data2 == 984);
        EXPECT_EQ(b.phys(2006), lanes(2006, data2 == 984 ? NONE : 2046, 2006, 2006));
        EXPECT_EQ(b.phys(2007), lanes(2007, NONE, 2007, 2007));
    }
}

// R = 120 fills the sector's 120 entries; the reserve's two blocks above
// them are never handed out, so a socket short of replacements fails alone
// rather than keep data the map does not name.
TEST(HiffsReserve, TheLargestAllowance) {
    const Geometry g = kHiffs.maxBadBlocks(120);  // S = 134, entries 134 .. 253
    // Blank above the map blocks 134 and 135.
    const auto image = [g](u32 blk, u32 page, u8* bytes) {
        if (blk < 136)
            defaultImagePage(g, blk, page, bytes);
        else
            std::fill(bytes, bytes + g.pageBytes(), 0xFF);
    };
    {
        SchemeBench b(g);
        b.image(image);
        b.bad(0, {10});
        b.build(HIFFS);
        b.powerUp();
        EXPECT_EQ(b.phys(10), lanes(253, 10, 10, 10));
        EXPECT_EQ(b.phys(135), lanes(135, 135, 135, 135));
        EXPECT_EQ(b.phys(136), allLanes(NONE));
    }
    {
        SchemeBench b(g);
        b.image(image);
        std::vector<u32> bad = {140};  // one bad reserve block, 119 user blocks
        for (u32 k = 0; k < 119; ++k) bad.push_back(1 + k);
        b.bad(2, bad);
        b.build(HIFFS);
        b.powerUp();
        ASSERT_EQ(b.host.failReports().size(), 1u);
        EXPECT_EQ(b.host.failReports()[0].lanes, 0x4);
        EXPECT_TRUE(
            b.logged("Not enough good reserve blocks for the 120 bad blocks on Skt2 (120 reserve blocks)\n", true));
        EXPECT_EQ(b.phys(1), lanes(1, 1, NONE, 1));
        EXPECT_EQ(b.phys(134), lanes(134, 134, NONE, 134));
    }
}

// A drive's record holds 507 bad blocks: a socket whose walk steps over
// more fails alone rather than get a record cut short (a device record
// allowing 600 bad blocks; drive 1's 132 image blocks behind 507 or 508).
TEST(PantechDrives, ARecordHolds507BadBlocks) {
    for (const u32 listed : {507u, 508u}) {
        SCOPED_TRACE(listed);
        SchemeBench b(kPantech.maxBadBlocks(600));
        b.host.setValue(DATA1, 132);
        std::vector<u32> bad;
        for (u32 k = 0; k < listed; ++k) bad.push_back(384 + k);
        b.bad(1, bad);
        b.build(PANTECH);
        b.powerUp();
        const bool fails = listed == 508;
        EXPECT_EQ(b.host.failReports().size(), fails ? 1u : 0u);
        EXPECT_EQ(b.logged("Too many bad blocks for the record of drive 1 on Skt3\n", true), fails);
        EXPECT_EQ(b.phys(384 + 131), lanes(515, fails ? NONE : 384 + 131 + listed, 515, 515));
    }
}
