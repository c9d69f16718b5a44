// The MLC skip schemes on a device with 128 pages per block, where the
// last two pages of their lists exist: logical block 0 hands no data out
// for them (so the engine neither programs nor verifies them), every other
// block does, and Read still stores every page.
#include <gtest/gtest.h>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
const Geometry k128Pages{2048, 16, 128, 2048, 64, 16, 40};

struct Listed {
    u32 id;
    std::vector<u32> left;  // pages of logical block 0 without data, of 0 to 127
};
void PrintTo(const Listed& l, std::ostream* os) { *os << "scheme " << l.id; }
class MlcOn128Pages : public ::testing::TestWithParam<Listed> {};
}

TEST_P(MlcOn128Pages, PagesOfTheListHaveNoDataInLogicalBlockZeroOnly) {
    SchemeBench b(k128Pages);
    b.bad(1, {3});
    b.build(GetParam().id);
    b.powerUp();
    const std::vector<u32>& left = GetParam().left;
    for (u32 pg = 0; pg < 128; ++pg) {
        const bool out = std::find(left.begin(), left.end(), pg) != left.end();
        const PageData d = b.page(0, pg);
        EXPECT_EQ(d.mode, BadBlockMgr::DATA_MODE_SHARED);
        for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(d.lane(lane) == nullptr, out) << "page " << pg;
        EXPECT_EQ(b.page(1, pg).lane(0) == nullptr, false) << "block 1 page " << pg;
        u8* read = nullptr;
        b.scheme().PageDataGetRead(0, pg, read, b.window(0));
        EXPECT_NE(read, nullptr) << "read of page " << pg;
    }
    b.program();
    for (u32 pg : {0u, 125u, 126u, 127u}) {
        const bool out = std::find(left.begin(), left.end(), pg) != left.end();
        EXPECT_EQ(b.flash(0).written(0, pg), !out) << pg;
        EXPECT_TRUE(b.flash(1).written(4, pg)) << "socket 3 holds logical 3 on block 4, page " << pg;
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, MlcOn128Pages,
                         ::testing::Values(Listed{0x62, {2, 3, 4, 5, 126, 127}},
                                           Listed{0x8A, {4, 5, 6, 7, 8, 9, 126, 127}},
                                           Listed{0xB0, {4, 5, 6, 7, 8, 9, 126, 127}},
                                           Listed{0xBA, {4, 5, 6, 7, 8, 9, 126, 127}}),
                         [](const auto& tc) { return "id" + std::to_string(tc.param.id); });
