// The FlashFX Pro 3.0 schemes with the walk from the top on the scheme
// bench: registration and teardown, the TI layout on this device (its map
// page's header worked out by hand, the paddings left out of programming),
// and what Initialize refuses.
#include <gtest/gtest.h>

#include <map>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
const char* const kFs = "TI Partition: FS Image Start Block";
const char* const kS2 = "TI Partition: 2nd Image Start Block";
const char* const kN1 = "TI Partition: 1st Image Code Size (blocks)";
const char* const kN2 = "TI Partition: 2nd Image Code Size (blocks)";
}  // namespace

TEST(FfxWalkRegistry, RegisteredByTheirNumbersAndTornDownAlone) {
    struct Case {
        u32 id;
        const char* name;
        const char* file;
        std::vector<std::string> dtor;
    };
    const Case cases[] = {
        {0x8E,
         "FlashFX Pro 3.0 with MarvelECC",
         "..\\BBMgr_Datalight_v3_MVECC.cpp",
         {"BBMgrDatalight_v3MVECC: dtor\n", "BadBlockMgr: dtor\n"}},
        {0x8D,
         "TI X-Loader and FFX3.0",
         "..\\BBMgr_TI_XL_FFX3.cpp",
         {"BBMgr_TI_XL_FFX3: dtor\n", "BadBlockMgr: dtor\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(registeredAs(c.id, c.name, c.file));
        SchemeBench b;
        b.build(c.id);
        EXPECT_EQ(b.destroyedLines(), c.dtor);
    }
}

// This device with the default regions: the file system's 1883 blocks from
// 165 keep Q = 44 for their reserve, so V1 = 1839 (eight 1 bits:
// 0x8000072F), the block's 0x40000 bytes as 18 (0x8012), V3 = 44 (three:
// 0x002C); the reserve is the device's 40, so the map blocks are user
// blocks 2008 and 2009 on blocks 2046 and 2047.
TEST(FfxWalkTi, ThisDevicesLayoutAndHeader) {
    SchemeBench b;
    b.build(0x8D);
    b.powerUp();
    EXPECT_EQ(b.blocksProg(), 2010u);
    EXPECT_EQ(b.phys(2008), allLanes(2046));
    EXPECT_EQ(b.phys(2009), allLanes(2047));
    // Image 1, its padding, image 2, its padding, the file system.
    for (u32 blk : {0u, 51u, 53u, 108u, 165u, 2007u}) {
        EXPECT_EQ(b.phys(blk), allLanes(blk)) << blk;
        EXPECT_TRUE(b.host.blockSelected(BLOCK_OP_PROGRAM, blk)) << blk;
    }
    for (u32 blk : {52u, 109u, 164u}) {
        EXPECT_EQ(b.phys(blk), allLanes(0xFFFFFFFFu)) << blk;
        EXPECT_FALSE(b.host.blockSelected(BLOCK_OP_PROGRAM, blk)) << blk;
    }
    const PageData d = b.page(2009, 0);
    ASSERT_EQ(d.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const u8 stream[24] = {0x2F, 0x07, 0x00, 0x80, 0x12, 0x80, 0xFF, 0xFF, 0x2F, 0x07, 0x00, 0x80,
                           0x12, 0x80, 0x00, 0x08, 0xFF, 0xFF, 0x2C, 0x00, 0x2C, 0x00, 0xFF, 0xFF};
    for (int lane = 0; lane < 4; ++lane)
        for (u32 i = 0; i < 24; ++i)
            EXPECT_EQ(d.lane(lane)[(8 + i) ^ 1], stream[i]) << "lane " << lane << " byte " << 8 + i;
    // No code in the spare area.
    EXPECT_EQ(std::count(d.lane(0) + 4096, d.lane(0) + 4224, 0xFF), 128);
}

TEST(FfxWalkInitialize, RefusesWhatTheLayoutCannotHold) {
    struct Case {
        const char* name;
        u32 id;
        Geometry geo;
        std::map<std::string, u32> settings;
        u32 code;
        const char* text;  // null: served
    };
    const Geometry dev = Geometry::thisDevice();
    const Case cases[] = {
        // 512-byte pages with 16 spare bytes have no room for the code at byte 40.
        {"small_page_spare",
         0x8E,
         {256, 256, 8, 512, 16, 8, 16},
         {},
         552,
         "A spare area of 16 bytes does not hold the map page ECC (46 bytes)"},
        {"large_page_spare", 0x8E, {256, 256, 4, 1024, 32, 16, 16}, {}, 0, nullptr},
        {"fs_beyond_the_device",
         0x8D,
         dev,
         {{kFs, 2048}},
         553,
         "\"TI Partition: FS Image Start Block\" 2048 lies outside 0 to 2047"},
        {"image_size_beyond_the_device",
         0x8D,
         dev,
         {{kN2, 2049}},
         553,
         "\"TI Partition: 2nd Image Code Size (blocks)\" 2049 lies outside 0 to 2048"},
        {"regions_out_of_order", 0x8D, dev, {{kS2, 0}}, 553, "Image 1 followed by 2 then File System"},
        {"image_2_at_the_fs", 0x8D, dev, {{kS2, 165}}, 553, "Image 1 followed by 2 then File System"},
        {"image_1_into_image_2", 0x8D, dev, {{kN1, 54}}, 553, "Image 1 (54 blks from blk 0) runs into image 2 at blk 53"},
        {"image_1_without_padding", 0x8D, dev, {{kN1, 53}}, 0, nullptr},
        {"image_2_into_the_fs",
         0x8D,
         dev,
         {{kN2, 113}},
         553,
         "Image 2 (113 blks from blk 53) runs into the File System at blk 165"},
        {"fs_above_the_user_blocks",
         0x8D,
         dev,
         {{kFs, 2009}},
         553,
         "File System start blk 2009 lies above the 2008 user blks"},
        {"fs_at_the_map_blocks", 0x8D, dev, {{kFs, 2008}}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench b(c.geo);
        for (const auto& [n, v] : c.settings) b.host.setValue(n, v);
        const auto err = errorOf([&] { b.build(c.id); });
        if (!c.text) {
            EXPECT_FALSE(err);
            continue;
        }
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, c.code);
        EXPECT_EQ(err->text, std::optional<std::string>(c.text));
    }
}
