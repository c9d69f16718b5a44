// "Lexmark RBA style": registration, the settings and geometries refused at
// Initialize, replacements counted down by rank, a chain of replacements
// that comes back failing its socket alone, the verify's bit-error
// allowances.
#include <gtest/gtest.h>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
constexpr u32 ID = 0xDE;
// 2048 + 64-byte pages, 64 pages a block, 256 blocks, 8 bad allowed.
const Geometry kLarge{256, 256, 64, 2048, 64, 8, 8};

// Sets the three settings that Initialize insists on, so it has to run before build(). A name
// listed in `without` is not set at all, because the refusal is about an absent setting, not a
// zero one. The reserve of 8 blocks set here is what the block numbers in the tests below rest on.
void required(SchemeBench& b, const std::vector<std::string>& without = {}) {
    const std::pair<const char*, u32> all[] = {{"Lex: Manufactory ID", 0xEC},
                                               {"Lex: Device ID", 0xDA},
                                               {"Lex: Number of Reserved blocks", 8}};
    for (const auto& [n, v] : all)
        if (std::find(without.begin(), without.end(), n) == without.end()) b.host.setValue(n, v);
}

// One refused setup: the geometry, what is changed against required(), and the error expected. The
// rows below pair 553 with settings and 552 with geometries.
struct Refusal {
    const char* name;
    Geometry geo;
    std::map<std::string, u32> settings;  // over the required ones
    std::vector<std::string> missing;     // required ones left out
    u32 code;
    const char* text;
};
// gtest finds this overload through the namespace of Refusal, so it must stay beside the struct;
// failures then show the case name instead of raw bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
class LexmarkRefused : public ::testing::TestWithParam<Refusal> {};
}  // namespace

TEST(LexmarkRegistry, RegisteredByItsNumber) {
    EXPECT_TRUE(registeredAs(ID, "Lexmark RBA style", "..\\BBMgr_Lexmark_RBA.cpp"));
}

TEST_P(LexmarkRefused, AtInitializeWithItsText) {
    const Refusal& c = GetParam();
    SchemeBench b(c.geo);
    required(b, c.missing);
    // Applied after required() so that a case can override a required value, as when 257 reserved
    // blocks replace the 8.
    for (const auto& [n, v] : c.settings) b.host.setValue(n, v);
    const auto err = errorOf([&] { b.build(ID); });
    // ASSERT, since the lines below dereference err.
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, c.code);
    EXPECT_EQ(err->text, std::optional<std::string>(c.text));
}

// The numeric cases sit one step outside their limits: 257 on a device of 256 blocks, and Next at
// 7 with a reserve of 8. The case names become part of the test names, so they keep to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LexmarkRefused,
    ::testing::Values(
        Refusal{
            "maker_missing", kLarge, {}, {"Lex: Manufactory ID"}, 553, "Missed Special Feature 'Lex: Manufactory ID'"},
        Refusal{"device_missing", kLarge, {}, {"Lex: Device ID"}, 553, "Missed Special Feature 'Lex: Device ID'"},
        Refusal{"reserve_missing",
                kLarge,
                {},
                {"Lex: Number of Reserved blocks"},
                553,
                "Missed Special Feature 'Lex: Number of Reserved blocks'"},
        Refusal{"reserve_beyond_the_device",
                kLarge,
                {{"Lex: Number of Reserved blocks", 257}},
                {},
                553,
                "the value of 'Lex: Number of Reserved blocks' is over range!"},
        // Replacements would lie beyond the device, or wrap below block 0.
        Refusal{"next_beyond_the_device",
                kLarge,
                {{"Lex: Next Block of Reserved Area", 257}},
                {},
                553,
                "the value of 'Lex: Next Block of Reserved Area' is over range!"},
        Refusal{"next_below_the_reserve",
                kLarge,
                {{"Lex: Next Block of Reserved Area", 7}},
                {},
                553,
                "the value of 'Lex: Next Block of Reserved Area' is over range!"},
        // This device's 4096-byte pages: the target keeps no table there.
        Refusal{"main_area_of_4096_bytes",
                Geometry::thisDevice(),
                {},
                {},
                552,
                "Lexmark RBA: main areas of 4096 bytes per page are not supported"},
        Refusal{"blocks_without_page_63",
                Geometry{256, 256, 32, 2048, 64, 8, 8},
                {},
                {},
                552,
                "Lexmark RBA: blocks of 32 pages hold no table page"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The k-th smallest listed block gets Next - k, whatever its place; the
// reserve is never programmed.
TEST(LexmarkReplacements, CountedDownByRank) {
    SchemeBench b(kLarge);
    required(b);
    // Listed out of order on purpose: sorted, 17, 120 and 200 have ranks 1, 2 and 3, which gives
    // 249, 248 and 247 from Next = 250.
    b.bad(0, {200, 17, 120});
    b.bad(2, {100});
    b.host.setValue("Lex: Next Block of Reserved Area", 250);
    b.build(ID);
    b.powerUp();
    // 256 blocks less the reserve of 8; Next at 250 does not move this limit.
    EXPECT_EQ(b.blocksProg(), 248u);
    EXPECT_EQ(b.phys(16), lanes(16, 16, 16, 16));
    EXPECT_EQ(b.phys(17), lanes(249, 17, 17, 17));
    EXPECT_EQ(b.phys(120), lanes(248, 120, 120, 120));
    EXPECT_EQ(b.phys(200), lanes(247, 200, 200, 200));
    // Ranks are counted per socket: 100 is the first bad block of socket 2, so it gets 249 just as
    // block 17 does on socket 0.
    EXPECT_EQ(b.phys(100), lanes(100, 100, 249, 100));
    for (u32 blk = 248; blk < 256; ++blk) EXPECT_FALSE(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, blk)) << blk;
    // Block 247 stands in for 200 on socket 0, yet lies below the reserve (248 to 255) and so
    // stays enabled.
    EXPECT_TRUE(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, 247));
}

// Next at 100 with blocks 98 and 99 bad: each the other's replacement; that
// socket fails alone.
TEST(LexmarkReplacements, AChainBackToABadBlockFailsItsSocket) {
    SchemeBench b(kLarge);
    required(b);
    b.host.setValue("Lex: Next Block of Reserved Area", 100);
    // 98 has rank 1 and goes to 100 - 1 = 99, which is bad with rank 2 and goes to 100 - 2 = 98,
    // back at the start.
    b.bad(1, {98, 99});
    b.build(ID);
    b.powerUp();
    // The log's DUT number is not the lane index: lane 1 appears as DUT3.
    EXPECT_TRUE(b.logged("No good replacement for block 98 on DUT3\n", true));
    ASSERT_EQ(b.host.failReports().size(), 1u);
    // A bit mask of lanes: 0x2 is lane 1 alone.
    EXPECT_EQ(b.host.failReports()[0].lanes, 0x2);
    // 0xFFFFFFFF stands for no physical block; the other lanes keep block 98 in place.
    EXPECT_EQ(b.phys(98), lanes(98, 0xFFFFFFFFu, 98, 98));
}

TEST(LexmarkErrorBits, AllowancesFromTheSettings) {
    SchemeBench b(kLarge);
    required(b);
    b.host.setValue("Max Error Bits Per Block", 6);
    b.host.setValue("No Error Bits Area: Start Block", 10);
    b.host.setValue("No Error Bits Area: Num Blocks", 3);
    BadBlockMgr& s = b.build(ID);
    EXPECT_TRUE(b.logged("Only #6 error-bits allowed at maximum per block\n", true));
    EXPECT_TRUE(b.logged("#3 Block(s) from #10 DO NOT allow error-bits\n", true));
    // The area runs from 10 up to, but not including, 10 + 3 = 13, so 9 and 13 are the neighbours
    // just outside it.
    for (int blk : {9, 10, 12, 13})
        EXPECT_EQ(s.ErrorBitsAllowedPerSector(blk), blk >= 10 && blk < 13 ? 0u : 0xFFFFFFFFu) << blk;
    EXPECT_EQ(s.TotallyErrorBitsAllowedInBlock(100), 6u);
}
