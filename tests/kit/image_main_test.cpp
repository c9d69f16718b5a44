// The image reader over main areas: a structure that reaches the end of a
// page's main area goes on at the next page's, the spare area passed over;
// one that starts inside a spare area starts at the next page's main area.
// On an 8-bit device of 512 + 16-byte pages, image byte x holding x mod 251.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/kit/kit.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {

const Geometry kSmall{8, 8, 4, 512, 16, 8, 1};
constexpr u32 kPage = 528;

struct MainRead {
    const char* name;
    u32 at, n;
    std::vector<std::pair<u32, u32>> runs;  // the image bytes read, [first, last)
};
void PrintTo(const MainRead& c, std::ostream* os) { *os << c.name; }
class KitImageMain : public ::testing::TestWithParam<MainRead> {};

}  // namespace

TEST_P(KitImageMain, ReadsTheMainAreasInOrderAndSaysWhereItEnded) {
    const MainRead& c = GetParam();
    SchemeBench b(kSmall);
    b.image([](u32 blk, u32 page, u8* bytes) {
        for (u32 i = 0; i < kPage; ++i) bytes[i] = static_cast<u8>(((blk * 4 + page) * kPage + i) % 251);
    });
    kit::ImageReader im(b.construct(0x1), KIT_ORIGIN, "IM File Error.\n");
    std::vector<u8> got(c.n), want;
    for (const auto& [first, last] : c.runs)
        for (u32 x = first; x < last; ++x) want.push_back(static_cast<u8>(x % 251));
    EXPECT_EQ(im.ReadMain(c.at, got.data(), c.n), c.runs.back().second);
    EXPECT_EQ(im.MainSpan("span", c.at, c.n), c.runs.back().second);
    EXPECT_EQ(got, want);
    b.destroy();
}

INSTANTIATE_TEST_SUITE_P(Kit, KitImageMain,
                         ::testing::Values(MainRead{"InsideOnePage", 10, 8, {{10, 18}}},
                                           MainRead{"OverAPageEnd", 508, 8, {{508, 512}, {528, 532}}},
                                           MainRead{"FromASpareArea", 515, 4, {{528, 532}}},
                                           MainRead{"OverTwoPageEnds", 0, 1100, {{0, 512}, {528, 1040}, {1056, 1132}}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A read past the image's end is refused with the scheme's text; the host's
// file size is what the host reports, at most the image.
TEST(KitImageMain, PastTheEndIsRefusedAndTheFileSizeIsTheHosts) {
    SchemeBench b(kSmall);
    kit::ImageReader im(b.construct(0x1), KIT_ORIGIN, "IM File Error.\n");
    const u64 end = 8ull * 4 * kPage;
    EXPECT_EQ(im.FileBytes(), end);
    u8 buf[8];
    const auto e = errorOf([&] { im.ReadMain(end - kPage + 508, buf, 8); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text.value_or(""), "IM File Error.\n");
    b.userDataSizeSet(1000);
    EXPECT_EQ(im.FileBytes(), 1000u);
    b.destroy();
}
