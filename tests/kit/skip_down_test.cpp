// The downward skip: the logical blocks of a range ending at a top block
// take the good blocks counted down from it, the last logical block the
// highest; a lane whose good blocks run out below block 0 has none.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/kit/kit.h"

namespace {
struct DownCase {
    const char* name;
    std::vector<u32> bad;  // in any order
    u32 top;
    std::vector<u32> want;  // logical top, top - 1, ... on these blocks
};
void PrintTo(const DownCase& c, std::ostream* os) { *os << c.name; }
class SkipDownWalk : public ::testing::TestWithParam<DownCase> {};
}  // namespace

TEST_P(SkipDownWalk, TakesTheGoodBlocksFromTheTopDown) {
    const DownCase& c = GetParam();
    std::vector<kit::BadBlkTable> list;
    for (u32 b : c.bad) list.push_back({b, 0});
    const kit::LaneList l{list.data(), static_cast<u32>(list.size())};
    for (u32 k = 0; k < c.want.size(); ++k)
        EXPECT_EQ(kit::SkipDown(l, c.top - k, c.top), c.want[k]) << "logical " << c.top - k;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SkipDownWalk,
    ::testing::Values(DownCase{"NoBadBlock", {}, 63, {63, 62, 61}}, DownCase{"TopBad", {63}, 63, {62, 61, 60}},
                      DownCase{"RunOfBadBelowTheTop", {60, 61, 62}, 63, {63, 59, 58}},
                      DownCase{"Scattered", {63, 60, 57}, 63, {62, 61, 59, 58, 56}},
                      DownCase{"BadAboveTheTopCountsNot", {64, 65}, 63, {63, 62}},
                      DownCase{"RunsOutBelowBlockZero", {0, 2}, 2, {1, kit::kNoBlock, kit::kNoBlock}}),
    [](const auto& tc) { return std::string(tc.param.name); });
