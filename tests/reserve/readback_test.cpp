// "BBM_ReadBack": its registration, the window its settings give (and the
// summary the operator is told), settings refused, and an erase that
// touches no other block for a bad one.
#include <gtest/gtest.h>

#include "support/engine_bench.h"

using namespace testsupport;

namespace {
constexpr u32 ID = 0x8C;

struct WindowCase {
    const char* name;
    std::map<std::string, u32> settings;
    u32 blocksRead;
    std::vector<std::string> lines;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
class ReadBackWindow : public ::testing::TestWithParam<WindowCase> {};
}  // namespace

TEST(ReadBackRegistry, RegisteredByItsNumber) {
    EXPECT_TRUE(registeredAs(ID, "BBM_ReadBack", "..\\BBMgr_ReadBack.cpp"));
}

TEST_P(ReadBackWindow, TheSettingsGiveTheWindowTheSummaryNames) {
    const WindowCase& c = GetParam();
    SchemeBench b;
    for (const auto& [n, v] : c.settings) b.host.setValue(n, v);
    b.build(ID);
    EXPECT_EQ(b.blocksRead(), c.blocksRead);
    EXPECT_EQ(b.blocksProg(), c.blocksRead);
    for (const std::string& l : c.lines) EXPECT_TRUE(b.logged(l, true)) << l;
    EXPECT_TRUE(b.logged("This BBM can only be used for 'Load Master' or 'Read Job'\n", true));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackWindow,
    ::testing::Values(
        WindowCase{"defaults",
                   {},
                   2048,
                   {"Only blocks #0th ~ #2047th of the chip will be read and other location of the image file is "
                    "meaningless\n",
                    "#0th ~ #2047th blocks of the chip will located at the same location of the image file.\n"}},
        WindowCase{"moved",
                   {{"BBM RB: Move Read Blocks", 1},
                    {"BBM RB: Read Chip Blocks From", 100},
                    {"BBM RB: Total Read Blocks", 50}},
                   50,
                   {"#100th ~ #149th blocks of the chip will located from 0th ~ #49th blocks of the image file.\n"}},
        WindowCase{
            "moved_total_zero",
            {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 100}, {"BBM RB: Total Read Blocks", 0}},
            1948,
            {"#100th ~ #2047th blocks of the chip will located from 0th ~ #1947th blocks of the image file.\n"}},
        WindowCase{"in_place",
                   {{"BBM RB: Read Chip Blocks From", 100}, {"BBM RB: Total Read Blocks", 50}},
                   2048,
                   {"#100th ~ #149th blocks of the chip will located at the same location of the image file.\n"}},
        WindowCase{"from_beyond",
                   {{"BBM RB: Read Chip Blocks From", 5000}},
                   2048,
                   {"Only blocks #0th ~ #2047th of the chip will be read and other location of the image file is "
                    "meaningless\n"}},
        WindowCase{"mark_style",
                   {{"BBM RB: BB Mark Style", 2}, {"BBM RB: BB Mark Location", 0}},
                   2048,
                   {"BB mark located at #0th of spare area, style is 0x2\n"}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The mark table: the configured code at the location, ended right after.
TEST(ReadBackMarks, TheTableTestsTheConfiguredWordAlone) {
    SchemeBench b;
    b.host.setValue("BBM RB: BB Mark Style", 2);
    b.host.setValue("BBM RB: BB Mark Location", 3);
    BadBlockMgr& s = b.build(ID);
    ASSERT_TRUE(s.HasSpecialBBmark());
    const u16* t = s.GetSpecialBBmark();
    EXPECT_EQ(std::vector<u16>(t, t + 6), (std::vector<u16>{0, 0, 0, 2, 15, 15}));
    EXPECT_EQ(t[64], 15);
}

namespace {
struct Refusal {
    const char* name;
    std::map<std::string, u32> settings;
    const char* text;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
class ReadBackRefused : public ::testing::TestWithParam<Refusal> {};
}  // namespace

TEST_P(ReadBackRefused, AtInitializeWithItsText) {
    const Refusal& c = GetParam();
    SchemeBench b;
    for (const auto& [n, v] : c.settings) b.host.setValue(n, v);
    const auto err = errorOf([&] { b.build(ID); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackRefused,
    ::testing::Values(Refusal{"location_missing", {{"BBM RB: BB Mark Style", 2}}, "'BBM RB: BB Mark Location' missed"},
                      Refusal{"location_beyond_the_spare_area",
                              {{"BBM RB: BB Mark Style", 2}, {"BBM RB: BB Mark Location", 64}},
                              "'BBM RB: BB Mark Location' has bad value"},
                      // A code the scan does not know would test nothing.
                      Refusal{"style_no_code",
                              {{"BBM RB: BB Mark Style", 7}, {"BBM RB: BB Mark Location", 0}},
                              "'BBM RB: BB Mark Style' has bad value"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Moved by 10 blocks, a chip block bad on one socket: a blank check of the
// window leaves that socket out of that block, and never looks at another
// block for it (block 0 here holds data).
TEST(ReadBackBlankCheck, ABadBlockOfTheWindowIsLeftOutOnItsSocket) {
    Scenario s;
    s.scheme = ID;
    s.imageBlocks = 16;
    s.device = sim::NandGeometry{};
    s.device->blocks = 32;
    s.device->pagesPerBlock = 2;
    s.bad[1] = {12};
    s.settings = [](sim::Host& h) {
        h.setValue("BBM RB: Move Read Blocks", 1);
        h.setValue("BBM RB: Read Chip Blocks From", 10);
        h.setValue("BBM RB: Total Read Blocks", 4);
    };
    EngineBench e(s);
    std::vector<u8> data(e.geo.pageBytes(), 0x42);
    for (int lane = 0; lane < 4; ++lane) e.lane(lane).pageWriteRaw(0, 1, data);
    e.run({sim::Step::BlankCheck});
    expectJobPassed(e);
    EXPECT_TRUE(e.step(sim::Step::BlankCheck).ran);
}
