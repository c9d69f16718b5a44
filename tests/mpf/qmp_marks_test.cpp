// The mark code tables the QMP family hands the engine: length, positions
// and codes per geometry and mark settings, and when no table is handed out.
#include <gtest/gtest.h>

#include <map>

#include "mpf/qmp_settings.h"
#include "support/scheme_bench.h"

using namespace testsupport;
using namespace mpftest;

namespace {
// A 16-bit small-page device: 256 + 8 words per page.
Geometry x16SmallPage() { return {1024, 1024, 32, 256, 8, 16, 20}; }

// Under the QMP names and the Infinion ones.
void onePartition(SchemeBench& b) {
    for (const char* prefix : {"QMP", "IMP"}) setPartitions(b.host, {{0, b.geo.blocks - 1, b.geo.blocks / 2}}, prefix);
}

// Codes of a table up to and including its end code.
std::map<u32, u16> codesOf(const u16* t, u32 limit) {
    std::map<u32, u16> m;
    for (u32 k = 0; k < limit; ++k) {
        if (t[k]) m[k] = t[k];
        if (t[k] == BBMARK_END) break;
    }
    return m;
}
}

struct MarkCase {
    const char* name;
    u32 scheme;
    Geometry geo;
    u32 valid, offset, masks;
    std::map<u32, u16> codes;  // empty: no table handed out
};

class MarkTables : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkTables, HoldTheCodesAtTheirPositionsUpToTheEndCode) {
    const MarkCase& c = GetParam();
    SchemeBench b(c.geo);
    onePartition(b);
    b.host.setValue("Special BB Mark Valid", c.valid);
    b.host.setValue("Bad Block Marker Offset", c.offset);
    b.host.setValue("Bad Block Mark Masks", c.masks);
    BadBlockMgr& s = b.build(c.scheme);
    if (c.codes.empty()) {
        EXPECT_FALSE(s.HasSpecialBBmark());
        EXPECT_EQ(s.GetSpecialBBmark(), nullptr);
        return;
    }
    ASSERT_TRUE(s.HasSpecialBBmark());
    ASSERT_NE(s.GetSpecialBBmark(), nullptr);
    EXPECT_EQ(codesOf(s.GetSpecialBBmark(), 256), c.codes);
}

INSTANTIATE_TEST_SUITE_P(
    Family, MarkTables,
    ::testing::Values(
        MarkCase{"qmp_word0", 0x1A, Geometry::thisDevice(), 0, 0, 0, {{0, 1}, {127, 15}}},
        MarkCase{"qmp_offset", 0x1A, Geometry::thisDevice(), 1, 10, 0, {{0, 1}, {10, 1}, {127, 15}}},
        MarkCase{"qmp_low_bytes", 0x1A, Geometry::thisDevice(), 1, 10, 1, {{0, 3}, {10, 3}, {127, 15}}},
        MarkCase{"qmp_high_bytes", 0x1A, Geometry::thisDevice(), 1, 2, 2, {{0, 5}, {2, 5}, {127, 15}}},
        // The masks narrow the special mark's test: without "Special BB Mark
        // Valid" they change nothing.
        MarkCase{"qmp_masks_without_offset", 0x1A, Geometry::thisDevice(), 0, 10, 2, {{0, 1}, {127, 15}}},
        MarkCase{"qmp_last_spare_word", 0x1A, Geometry::thisDevice(), 1, 63, 0, {{0, 1}, {63, 1}, {127, 15}}},
        MarkCase{"qmp_x8", 0x1A, Geometry::x8LargePage(), 1, 7, 0, {{0, 3}, {7, 3}, {63, 15}}},
        MarkCase{"qmp_x8_small", 0x1A, Geometry::smallPage(), 0, 0, 0, {{0, 3}, {5, 3}, {15, 15}}},
        MarkCase{"qmp_x16_small", 0x1A, x16SmallPage(), 0, 0, 1, {{0, 1}, {5, 1}, {15, 15}}},
        MarkCase{"qmp_x16_small_masks", 0x1A, x16SmallPage(), 1, 3, 1, {{0, 3}, {3, 3}, {5, 3}, {15, 15}}},
        MarkCase{"generic_large", 0x74, Geometry::thisDevice(), 1, 10, 0, {}},
        MarkCase{"generic_small", 0x74, Geometry::smallPage(), 1, 10, 0, {{0, 3}, {5, 3}, {6, 15}}},
        MarkCase{"xloader_small_x16", 0x72, x16SmallPage(), 0, 0, 0, {{0, 1}, {5, 1}, {6, 15}}},
        // A block marked in either position is bad ("not erased" codes).
        MarkCase{"nfc_x16", 0x81, Geometry::thisDevice(), 0, 0, 0, {{0, 2}, {5, 2}, {6, 15}}},
        MarkCase{"nfc_x8", 0x81, Geometry::x8LargePage(), 0, 0, 0, {{0, 4}, {53, 4}, {54, 15}}},
        MarkCase{"marvell_x16", 0x69, Geometry::thisDevice(), 1, 10, 0, {{0, 2}, {5, 2}, {6, 15}}},
        MarkCase{"marvell_x8", 0x69, Geometry::smallPage(), 0, 0, 0, {{0, 4}, {5, 4}, {6, 15}}},
        MarkCase{"harman", 0xBE, Geometry::thisDevice(), 1, 62, 0, {{0, 1}, {62, 1}, {63, 15}}},
        MarkCase{"harman_high_bytes", 0xBE, Geometry::thisDevice(), 1, 7, 2, {{0, 5}, {7, 5}, {63, 15}}},
        MarkCase{"mlc", 0x99, Geometry::thisDevice(), 1, 3, 1, {{0, 3}, {3, 3}, {63, 15}}},
        MarkCase{"harman_v2", 0xDD, Geometry::thisDevice(), 0, 0, 0, {{0, 1}, {63, 15}}},
        // By main-area size: 4096, 2048 and 512 bytes.
        MarkCase{"omap_4096", 0xD9, Geometry::thisDevice(), 1, 63, 0, {{0, 1}, {63, 1}, {223, 15}}},
        MarkCase{"omap_2048", 0xD9, Geometry::x8LargePage(), 0, 0, 0, {{0, 3}, {63, 15}}},
        MarkCase{"omap_512", 0xD9, Geometry::smallPage(), 1, 9, 0, {{0, 3}, {5, 3}, {9, 3}, {15, 15}}},
        // On large pages only, a block marked in any of its words is bad.
        MarkCase{"infinion_x16", 0x88, Geometry::thisDevice(), 1, 10, 0, {{0, 2}, {26, 2}, {27, 2}, {28, 15}}},
        MarkCase{"infinion_x8", 0x88, Geometry::x8LargePage(), 0, 0, 0, {{0, 4}, {52, 4}, {53, 4}, {54, 15}}},
        MarkCase{"infinion_small", 0x88, Geometry::smallPage(), 0, 0, 0, {}},
        MarkCase{"special_mark", 0xDB, Geometry::thisDevice(), 1, 10, 0, {{0, 1}, {10, 1}, {127, 15}}},
        MarkCase{"brcm_ecc", 0xE7, Geometry::thisDevice(), 0, 0, 0, {{0, 1}, {127, 15}}},
        MarkCase{"broadcom", 0x56, Geometry::thisDevice(), 1, 10, 0, {}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(MarkTable, ASecondInitializeKeepsTheFirstTable) {
    SchemeBench b;
    onePartition(b);
    BadBlockMgr& s = b.build(0x1A);
    const u16* first = s.GetSpecialBBmark();
    b.host.setValue("Bad Block Mark Masks", 1);
    s.Initialize();
    EXPECT_EQ(s.GetSpecialBBmark(), first);
    EXPECT_EQ(first[0], BBMARK_WORD_FF);
}

// Where the host has no buffer for the table, the job stops rather than
// the engine reading marks through a table that is not there.
TEST(MarkTable, WithoutABufferTheSchemeRefusesToStart) {
    SchemeBench b(Geometry{32, 32, 64, 2048, 64, 16, 4});  // maps of 128 bytes, a table of 256
    onePartition(b);
    b.host.bufferLimitSet(200);
    const auto e = errorOf([&] { b.build(0x1A); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text.value_or(""), "Not Enough Available Memory., NULL == m_mark_table");
}

TEST(MarkTable, ABusWidthOtherThan8Or16IsRefused) {
    SchemeBench b(Geometry{64, 64, 64, 1024, 32, 32, 4});
    onePartition(b);
    const auto e = errorOf([&] { b.construct(0x1A); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text.value_or(""), "device data width specified niether 16 nor 8!?");
}

// The schemes that count their partitions take "BB Mark position", a byte
// of the spare area, beside the target's own position; a block marked in
// either is bad.
struct PositionCase {
    const char* name;
    u32 scheme;
    Geometry geo;
    u32 position;  // kNoSetting: not given
    std::map<u32, u16> codes;
};
constexpr u32 kNoSetting = 0xFFFFFFFF;

class MarkPositions : public ::testing::TestWithParam<PositionCase> {};

TEST_P(MarkPositions, MarkTheDefaultAndTheSetPosition) {
    const PositionCase& c = GetParam();
    SchemeBench b(c.geo);
    setCountedPartitions(b.host, {{0, b.geo.blocks - 1, b.geo.blocks / 2}});
    if (c.position != kNoSetting) b.host.setValue("BB Mark position", c.position);
    BadBlockMgr& s = b.build(c.scheme);
    ASSERT_TRUE(s.HasSpecialBBmark());
    EXPECT_EQ(codesOf(s.GetSpecialBBmark(), 64), c.codes);
}

INSTANTIATE_TEST_SUITE_P(
    Counted, MarkPositions,
    ::testing::Values(PositionCase{"v21_default", 0x73, Geometry::thisDevice(), kNoSetting, {{0, 2}, {63, 15}}},
                      // A byte position names the word that holds it on a 16-bit bus.
                      PositionCase{"v21_x16", 0x73, Geometry::thisDevice(), 11, {{0, 2}, {5, 2}, {63, 15}}},
                      PositionCase{"v21_x8", 0x73, Geometry::x8LargePage(), 11, {{0, 4}, {11, 4}, {63, 15}}},
                      PositionCase{"v21_x8_small", 0x73, Geometry::smallPage(), kNoSetting, {{5, 4}, {63, 15}}},
                      PositionCase{"v21_x8_small_set", 0x73, Geometry::smallPage(), 0, {{0, 4}, {5, 4}, {63, 15}}},
                      // The entry itself, on either bus.
                      PositionCase{"l300_x16", 0xB6, Geometry::thisDevice(), 2, {{0, 2}, {2, 2}, {63, 15}}},
                      PositionCase{"l300_x8", 0xB6, Geometry::x8LargePage(), 2, {{0, 4}, {2, 4}, {63, 15}}}),
    [](const auto& tc) { return std::string(tc.param.name); });
