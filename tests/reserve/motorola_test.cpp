// "Motorola NAND": registration, the image refused when it leaves no room
// for the table blocks, the translation of this device (table blocks on the
// highest good blocks, bad user blocks replaced upwards from B - 4), the
// mark pattern the power-up scan gets.
#include <gtest/gtest.h>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
constexpr u32 ID = 0xAE;
}

TEST(MotorolaRegistry, RegisteredByItsNumber) {
    EXPECT_TRUE(registeredAs(ID, "Motorola NAND", "..\\BBMgr_Motorola_NAND.cpp"));
}

// U = image blocks - 40 must leave the five table blocks: 44 blocks are
// refused (U - 5 would wrap), 45 are served.
TEST(MotorolaImage, TooShortForTheTableBlocksIsRefused) {
    {
        SchemeBench b(Geometry::thisDevice().image(44));
        const auto err = errorOf([&] { b.build(ID); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, std::optional<std::string>("The image of 44 blocks holds no room for the 5 table blocks"));
    }
    SchemeBench b(Geometry::thisDevice().image(45));
    b.build(ID);
    b.powerUp();
    EXPECT_EQ(b.phys(0), allLanes(2047));  // logical 0 is the NFI block
    EXPECT_EQ(b.phys(4), allLanes(2043));
    EXPECT_EQ(b.phys(5), allLanes(0xFFFFFFFFu));
}

// The whole image on this device: U = 2008; NFI, BBT 0 and 1, BBM 0 and 1
// on the five highest good blocks; the k-th listed user block replaced by
// the (k + 1)-th unlisted block from 2003 up.
TEST(MotorolaTranslation, TablesFromTheTopReplacementsFromTheReserveBottom) {
    SchemeBench b;
    b.bad(1, {2046});
    b.bad(2, {100, 300, 2004});
    b.build(ID);
    b.powerUp();
    EXPECT_EQ(b.blocksProg(), 2008u);
    const Lanes want[5] = {lanes(2047, 2047, 2047, 2047), lanes(2046, 2045, 2046, 2046), lanes(2045, 2044, 2045, 2045),
                           lanes(2044, 2043, 2044, 2044), lanes(2043, 2042, 2043, 2043)};
    for (u32 k = 0; k < 5; ++k) EXPECT_EQ(b.phys(2003 + k), want[k]) << k;
    EXPECT_EQ(b.phys(100), lanes(100, 100, 2003, 100));
    EXPECT_EQ(b.phys(300), lanes(300, 300, 2005, 300));
    EXPECT_EQ(b.phys(2002), allLanes(2002));
    // The reserve is erased and never programmed; the table blocks are.
    for (u32 blk : {2008u, 2047u}) {
        EXPECT_TRUE(b.host.BlockEnableGet(BLOCK_OP_ERASE, blk)) << blk;
        EXPECT_FALSE(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, blk)) << blk;
    }
    EXPECT_TRUE(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, 2007));
}

namespace {
struct MarkCase {
    const char* name;
    Geometry geo;
    std::map<std::string, u32> settings;
    std::vector<u16> codes;  // the table's first entries; the rest end codes or 0
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }
class MotorolaMarks : public ::testing::TestWithParam<MarkCase> {};
}  // namespace

TEST_P(MotorolaMarks, ThePatternOfTheBusAndSettings) {
    const MarkCase& c = GetParam();
    SchemeBench b(c.geo);
    for (const auto& [n, v] : c.settings) b.host.setValue(n, v);
    BadBlockMgr& s = b.build(ID);
    ASSERT_TRUE(s.HasSpecialBBmark());
    const u16* t = s.GetSpecialBBmark();
    EXPECT_EQ(std::vector<u16>(t, t + c.codes.size()), c.codes);
    EXPECT_EQ(t[c.codes.size()], 15);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MotorolaMarks,
    ::testing::Values(
        MarkCase{"x16", Geometry::thisDevice(), {}, {1}},
        MarkCase{"x16_offset",
                 Geometry::thisDevice(),
                 {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}},
                 {1, 0, 0, 1}},
        MarkCase{"x16_low_bytes",
                 Geometry::thisDevice(),
                 {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}, {"Bad Block Mark Masks", 1}},
                 {3, 0, 0, 3}},
        MarkCase{"x16_high_bytes",
                 Geometry::thisDevice(),
                 {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 2}},
                 {5, 0, 5}},
        MarkCase{"x8", Geometry::x8LargePage(), {}, {3}},
        MarkCase{"x8_offset",
                 Geometry::x8LargePage(),
                 {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 5}},
                 {3, 0, 0, 0, 0, 3}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Small pages: 16 spare bytes hold no sector ECC at spare byte 40 on.
TEST(MotorolaGeometry, SmallPagesAreRefused) {
    SchemeBench b(Geometry::smallPage());
    const auto err = errorOf([&] { b.build(ID); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 552u);
    EXPECT_EQ(err->text, std::optional<std::string>("A spare area of 16 bytes holds no table ECC"));
}
