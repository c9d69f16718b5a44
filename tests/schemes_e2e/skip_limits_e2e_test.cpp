// The skip schemes with one rule of their own, through the engine on four
// sockets with their own factory bad blocks, one of them with more bad
// blocks than the allowance: that socket alone fails, with the framework's
// line and one failure report; the scheme's own rule takes nothing more
// from it, and every other socket holds the image as the scheme lays it.
#include <gtest/gtest.h>

#include "schemes_e2e/skip_layout.h"

using namespace testsupport;
using namespace skiplayout;

namespace {

constexpr u32 kImage = 16;

std::vector<u32> range(u32 first, u32 count) {
    std::vector<u32> v;
    for (u32 k = 0; k < count; ++k) v.push_back(first + k);
    return v;
}

// Socket 4 has 41 bad blocks, one more than allowed; the others' bad blocks
// lie outside every required-good area of these schemes (blocks 0 to 9).
const std::array<std::vector<u32>, 4> kBad = {{range(200, 41), {10, 13}, {}, {11, 700}}};

struct LimitCase {
    const char* name;
    u32 id;
    std::function<void(sim::Host&)> settings;
    u32 programmed = kImage;           // logical blocks the scheme programs
    std::vector<u32> leftInBlockZero;  // pages of logical block 0 left erased
    std::set<u32> zeroedInBad;         // bytes the engine clears in the bad blocks of the sockets it programs
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
LimitCase limit(const char* name, u32 id, std::function<void(sim::Host&)> settings = {}, u32 programmed = kImage,
                std::vector<u32> left = {}, std::set<u32> zeroed = {}) {
    return {name, id, std::move(settings), programmed, std::move(left), std::move(zeroed)};
}

const std::set<u32> kMark88 = {2053, 2069, 2085, 2101};

class TooManyBadBlocks : public ::testing::TestWithParam<LimitCase> {};

}  // namespace

TEST_P(TooManyBadBlocks, FailTheirSocketAloneAndTheOthersAreProgrammed) {
    const LimitCase& c = GetParam();
    Scenario s;
    s.scheme = c.id;
    s.imageBlocks = kImage;
    s.bad = kBad;
    s.settings = c.settings;
    // Marked where every mark table of these schemes looks (the offset
    // setting names word 7).
    s.markWords = {0, 1, 5, 7};
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x1);

    EXPECT_EQ(linesStarting(e, "To many"), (std::vector<std::string>{"To many bad blocks on Skt4, need:42 blocks"}));
    const auto& reports = e.host().failReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(reports[0].lanes, 0x1);
    EXPECT_EQ(reports[0].address, 0u);
    EXPECT_EQ(reports[0].data, 1u);
    EXPECT_EQ(linesStarting(e, "Skt").size(), 4u);
    EXPECT_EQ(linesStarting(e, "Skt")[1], "Skt3 bad blocks= < 2> 10, 13,");

    std::set<std::pair<u32, u32>> left;
    for (u32 pg : c.leftInBlockZero) left.insert({0, pg});
    expectFlash(e, 0, {});
    for (int lane = 1; lane < 4; ++lane)
        expectFlash(e, lane, plainSkip(kBad[lane], c.programmed), {left, {}}, c.zeroedInBad);
    if (c.programmed == kImage) {
        EXPECT_EQ(e.blockAt(1, 11), 10u) << "socket 3: logical 10 past its bad 10";
        EXPECT_EQ(e.blockAt(1, 14), 12u) << "socket 3: logical 12 past its bad 13";
        EXPECT_EQ(e.blockAt(3, 12), 11u) << "socket 1: logical 11 past its bad 11";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, TooManyBadBlocks,
    ::testing::Values(limit("Inventec", 0x58, {}, kImage, {}, kMark88),
                      limit("Rgb", 0x5E,
                            [](sim::Host& h) {
                                h.setValue("Required good block area: Start block", 0);
                                h.setValue("Required good block area: Number of blocks", 10);
                            }),
                      limit("PrivateArea", 0x6B, [](sim::Host& h) { h.setValue("Blocks of Private Area", 100); }),
                      limit("Mlc", 0x62, {}, kImage, {2, 3, 4, 5}), limit("Mlc2", 0x8A, {}, kImage, {4, 5, 6, 7, 8, 9}),
                      limit("Mlc3", 0x8B), limit("Mlc4", 0xB0, {}, kImage, {4, 5, 6, 7, 8, 9}),
                      limit("Mlc5", 0xBA, {}, kImage, {4, 5, 6, 7, 8, 9}),
                      limit("BBMark", 0x3C, [](sim::Host& h) { h.setValue("Bad Block Marker Offset", 7); }),
                      limit("Emp", 0x92), limit("Magellan", 0x96), limit("Block0Only", 0xD1, {}, 1),
                      limit("CheckImageEcc", 0xFE), limit("Thales", 0x17), limit("Monahans", 0xC0),
                      limit("Bch24", 0xFB)),
    [](const auto& tc) { return std::string(tc.param.name); });

// A socket with exactly the allowed number of bad blocks (40, all in front
// of the image's good blocks) and an image of 10 blocks: the schemes that add
// a block of their own (a table in the first good block, a re-mark block in
// the last) count the image blocks the host will program, not their whole
// logical range, so every socket has room and is programmed, its image
// blocks past its bad ones as under plain Skip (after the table's block
// where the table takes the first).
namespace {
struct RoomCase {
    const char* name;
    u32 id;
    u32 shift;  // good blocks before image block 0
};
void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }
class AsManyBadBlocksAsAllowed : public ::testing::TestWithParam<RoomCase> {};
}  // namespace

TEST_P(AsManyBadBlocksAsAllowed, LeaveRoomForASmallImage) {
    const RoomCase& c = GetParam();
    Scenario s;
    s.scheme = c.id;
    s.imageBlocks = 10;
    s.bad = {{{}, {5}, range(100, 40), range(2, 40)}};
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    EXPECT_TRUE(linesStarting(e, "Not enough").empty());
    for (int lane = 0; lane < 4; ++lane) {
        for (const auto& [phys, log] : plainSkip(s.bad[lane], 10 + c.shift)) {
            if (log < c.shift) continue;
            EXPECT_EQ(e.blockAt(lane, phys), log - c.shift) << "lane " << lane << " block " << phys;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, AsManyBadBlocksAsAllowed,
                         ::testing::Values(RoomCase{"Skip", 0x01, 0}, RoomCase{"Mode4", 0x35, 1},
                                           RoomCase{"Mode5", 0x48, 1}, RoomCase{"Mtk6516", 0xEE, 0},
                                           RoomCase{"ReedSolomon", 0xF2, 0}),
                         [](const auto& tc) { return std::string(tc.param.name); });
