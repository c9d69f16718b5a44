// "Samsung Windows CE style" on the scheme bench: registration, the mark
// table the power-up scan gets, the table block's place and translation,
// geometries whose table does not fit refused.
#include <gtest/gtest.h>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
constexpr u32 WINCE = 0x10;
}

TEST(WinceRegistry, RegisteredByItsNumber) {
    EXPECT_TRUE(registeredAs(WINCE, "Samsung Windows CE style", "..\\BBMgr_SamMS.cpp"));
}

// On this 16-bit device the scan tests the factory's mark word 0 and the
// low byte of spare word 1 (the target's spare byte 2); either one marked
// makes the block bad.
TEST(WinceMarks, TheScanTestsTheFactoryWordAndSpareByteTwo) {
    SchemeBench b;
    BadBlockMgr& s = b.build(WINCE);
    EXPECT_EQ(s.GetBadBlockMarkOffset(), 2u);
    ASSERT_TRUE(s.HasSpecialBBmark());
    const u16* t = s.GetSpecialBBmark();
    EXPECT_EQ(std::vector<u16>(t, t + 3), (std::vector<u16>{BBMARK_WORD_NOT_FF, BBMARK_LOW_NOT_FF, BBMARK_END}));
}

namespace {
struct TableCase {
    const char* name;
    std::vector<u32> bad;
    u32 table, count;
    std::map<u32, u32> moved;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }
class WinceTable : public ::testing::TestWithParam<TableCase> {};
}  // namespace

// 2048 blocks, 40 allowed: logical block 2007 is the table's, on the
// socket's highest good block; slot 0 of its page 1 counts the reserve
// blocks used below it.
TEST_P(WinceTable, TheTableBlockAndTheReplacements) {
    const TableCase& c = GetParam();
    SchemeBench b;
    b.bad(3, c.bad);
    b.build(WINCE);
    b.powerUp();
    EXPECT_EQ(b.blocksProg(), 2008u);
    EXPECT_EQ(b.phys(2007), lanes(2047, 2047, 2047, c.table));
    for (u32 log : {0u, 5u, 6u, 2006u}) {
        const auto it = c.moved.find(log);
        EXPECT_EQ(b.phys(log)[3], it == c.moved.end() ? log : it->second) << log;
    }
    const PageData d = b.page(2007, 1);
    ASSERT_EQ(d.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(d.lane(3)[0] | d.lane(3)[1] << 8, static_cast<int>(c.count));
    EXPECT_EQ(d.lane(0)[0] | d.lane(0)[1] << 8, 0);
    // Page 0 of the table block is image page 0; block 0 page 0 is page 1.
    EXPECT_EQ(SchemeBench::stampOf(b.page(2007, 0).lane(3)), (ImagePage{0, 0}));
    EXPECT_EQ(SchemeBench::stampOf(b.page(0, 0).lane(3)), (ImagePage{0, 1}));
    EXPECT_EQ(SchemeBench::stampOf(b.page(0, 63).lane(3)), (ImagePage{1, 0}));
}

INSTANTIATE_TEST_SUITE_P(Cases, WinceTable,
                         ::testing::Values(TableCase{"none", {}, 2047, 0, {}},
                                           TableCase{"five_and_the_top", {5, 2047}, 2046, 3, {{5, 2045}}},
                                           TableCase{"a_candidate_bad", {5, 2045}, 2047, 3, {{5, 2046}}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

namespace {
struct Refusal {
    const char* name;
    u32 pages;
    const char* text;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
class WinceRefused : public ::testing::TestWithParam<Refusal> {};
}  // namespace

TEST_P(WinceRefused, AtInitialize) {
    Geometry g = Geometry::thisDevice();
    g.pagesPerBlock = GetParam().pages;
    SchemeBench b(g.image(8));
    const auto err = errorOf([&] { b.build(WINCE); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WinceRefused,
    ::testing::Values(Refusal{"one_page", 1, "Bad pBFFI"},
                      // 2049 slots and a spare area's worth more than one page holds
                      Refusal{"two_pages", 2, "The replacement table of 2048 blocks does not fit the table block"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(WinceLifecycle, TheDestructorSaysSo) {
    SchemeBench b;
    b.build(WINCE);
    const auto lines = b.destroyedLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "BBMgr_SamMS: dtor\n"), lines.end());
}
