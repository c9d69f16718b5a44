// The skip-in-partition family through the engine: "Skip with Partition
// style" (0x42) and its variants 0x95, 0x78 (boot copies of image block 0),
// 0xD7 (a paired range) and "Mixed style Multiple Partition" (0xCB, two
// fixed areas), each job on four simulated sockets of a small device. Every
// socket's flash is checked, page for page, against a reference of the
// partition rules written here (each partition's data on its own good
// blocks, a paired range two blocks at a time), sweeping one bad block over
// the blocks the layout depends on while the other sockets keep theirs; a
// socket whose bad blocks leave a partition short fails alone, with its
// line.
#include <gtest/gtest.h>

#include <set>

#include "schemes_e2e/layout_check.h"
#include "schemes_e2e/partition_reference.h"
#include "support/engine_bench.h"

using namespace testsupport;
using e2e::Layout;

namespace {

using partref::kNone;
using partref::LaneWant;
using partref::range;
using partref::walk;
using partref::x16Device;

// A partition of the reference: `data` image blocks from logical `log`
// onto its blocks [start, end]; `copyOf`: every data block holds that image
// block instead.
struct Area {
    u32 log, start, end, data;
    u32 copyOf = kNone;
};

struct Expected {
    Layout layout;
    bool shortOf = false;  // some area's data does not fit on its blocks
    u32 area = 0;          // the first such area
};

Expected place(const std::vector<Area>& areas, const std::vector<u32>& badList, u32 devBlocks, u32 pairFirst = kNone,
               u32 pairLast = kNone) {
    Expected x;
    for (u32 a = 0; a < areas.size(); ++a) {
        const Area& p = areas[a];
        const u32 size = p.end - p.start + 1;
        const bool paired = pairFirst != kNone && pairFirst >= p.start && pairLast <= p.end;
        const auto pairAt = [&](u32 k) {
            const u32 log = p.log + k;
            return paired && log >= pairFirst && log <= pairLast && (log - pairFirst) % 2 == 0;
        };
        const std::vector<u32> phys = walk(size, p.start, badList, devBlocks, pairAt);
        u32 inside = 0;
        for (u32 b : badList) inside += b >= p.start && b <= p.end;
        const bool fits = inside <= size - p.data && (p.data == 0 || phys[p.data - 1] <= p.end);
        if (!fits && !x.shortOf) x.shortOf = true, x.area = a;
        for (u32 k = 0; k < p.data; ++k)
            if (phys[k] != kNone) x.layout.push_back({p.copyOf != kNone ? p.copyOf : p.log + k, phys[k], 1});
    }
    return x;
}

// What a lane of the reference must hold, or the line it fails with (the
// texts' socket word differs between the schemes).
LaneWant wantOf(const Expected& x, const std::vector<u32>& bad, const char* socketWord, int lane) {
    if (partref::blockZeroBad(bad)) return {{}, true, ""};
    if (x.shortOf)
        return {{},
                true,
                "Not enough blocks in partition " + std::to_string(x.area) + " on " + socketWord +
                    std::to_string(4 - lane) + " \n"};
    return {x.layout, false, ""};
}

// ----- The SMP family -------------------------------------------------------

// 48 blocks of 4 pages. Partition 0: blocks 0-3, 1 block of data (0x78:
// copies of image block 0 on all but its last block); 1: blocks 4-11, 6 of
// data; 2: blocks 12-47, p2Data of data. 0xD7's paired range: 20-27.
constexpr u32 kSmpBlocks = 48, kSmpPages = 4;
constexpr u32 kPairFirst = 20, kPairLast = 27;

struct SmpJob {
    u32 scheme;
    std::array<std::vector<u32>, 4> bad;
    u32 p2Data = 30;
};

Scenario smpScenario(const SmpJob& j) {
    Scenario s;
    s.scheme = j.scheme;
    s.device = x16Device(kSmpBlocks, kSmpPages);
    s.deviceBadMax = 8;
    s.imageBlocks = kSmpBlocks;
    s.bad = j.bad;
    const u32 p2Data = j.p2Data;
    s.settings = [p2Data](sim::Host& h) {
        const u32 parts[3][3] = {{0, 3, 1}, {4, 11, 6}, {12, kSmpBlocks - 1, p2Data}};
        h.setValue("SMP Partition Number", 3);
        for (int k = 0; k < 3; ++k) {
            const std::string n = "SMP Partition " + std::to_string(k + 1);
            h.setValue(n + " Start", parts[k][0] * kSmpPages);
            h.setValue(n + " End", parts[k][1] * kSmpPages + kSmpPages - 1);
            h.setValue(n + " Length", parts[k][2] * kSmpPages);
        }
        h.setValue("SWP: Special Range Start Block", kPairFirst);
        h.setValue("SWP: Special Range End Block", kPairLast);
        h.workSpaceSizeSet(kSmpPages * (2048 + 64) * 2);
    };
    return s;
}

Expected smpExpected(const SmpJob& j, int lane) {
    const bool omap = j.scheme == 0x78;
    std::vector<Area> areas = {{0, 0, 3, omap ? 3u : 1u, omap ? 0u : kNone},
                               {4, 4, 11, 6},
                               {12, 12, kSmpBlocks - 1, j.p2Data}};
    const bool v21 = j.scheme == 0xD7;
    return place(areas, j.bad[lane], kSmpBlocks, v21 ? kPairFirst : kNone, v21 ? kPairLast : kNone);
}

// Runs the job; each socket holds what the reference gives it, and a
// socket short of blocks (or with block 0 bad) is failed, alone. Answers
// the bench for further checks.
std::unique_ptr<EngineBench> smpRun(const SmpJob& j) {
    auto e = std::make_unique<EngineBench>(smpScenario(j));
    e->run();
    std::array<LaneWant, 4> want;
    for (int lane = 0; lane < 4; ++lane) want[lane] = wantOf(smpExpected(j, lane), j.bad[lane], "DUT", lane);
    partref::expectLanes(*e, want);
    return e;
}

// Lanes 0, 2 and 3 keep their bad blocks: one in partition 1, one at the
// start of partition 2 and one in the paired range, one on the device's
// last block.
SmpJob smpSweep(u32 scheme, u32 blk) {
    SmpJob j{scheme, {}};
    j.bad[0] = {5};
    j.bad[1] = {blk};
    j.bad[2] = {12, 21};
    j.bad[3] = {kSmpBlocks - 1};
    return j;
}

class SmpSweep : public ::testing::TestWithParam<std::tuple<u32, u32>> {};

}  // namespace

TEST_P(SmpSweep, OneBadBlockOnSocket3MovesOnlyItsOwnPartitionsData) {
    const auto [scheme, blk] = GetParam();
    smpRun(smpSweep(scheme, blk));
}

// Partition edges (0-3, 4-11, 12-47), the paired range's (20-27) and the
// data's ends (4, 9, 41).
INSTANTIATE_TEST_SUITE_P(Edges, SmpSweep,
                         ::testing::Combine(::testing::Values(0x42u, 0x95u, 0x78u, 0xD7u),
                                            ::testing::Values(0u, 1u, 3u, 4u, 9u, 10u, 11u, 12u, 19u, 20u, 21u, 26u,
                                                              27u, 28u, 41u, 42u, 47u)),
                         [](const auto& tc) {
                             char name[32];
                             std::snprintf(name, sizeof name, "id%02X_block%u", std::get<0>(tc.param),
                                           std::get<1>(tc.param));
                             return std::string(name);
                         });

namespace {
struct ShortCase {
    const char* name;
    SmpJob job;
};
void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }
class SmpShortage : public ::testing::TestWithParam<ShortCase> {};
}  // namespace

// What the reference says of each: a socket short of blocks in a partition
// fails alone with its line, the others hold their data.
TEST_P(SmpShortage, FailsOnlyTheShortSocket) { smpRun(GetParam().job); }

INSTANTIATE_TEST_SUITE_P(Cases, SmpShortage,
                         ::testing::Values(
                             // Partition 1 (blocks 4-11) has 2 spare blocks.
                             ShortCase{"ThreeBadInPartition1", {0x42, {{{}, {5, 6, 11}, {}, {}}}}},
                             ShortCase{"ThreeBadInPartition1NoOmap", {0x95, {{{}, {4, 6, 8}, {}, {}}}}},
                             // The boot partition keeps one spare block: one bad block leaves
                             // three copies, two fail the socket; 0x42 spares three there.
                             ShortCase{"OmapOneBadBootBlock", {0x78, {{{2}, {}, {}, {}}}}},
                             ShortCase{"OmapTwoBadBootBlocks", {0x78, {{{}, {1, 3}, {}, {}}}}},
                             ShortCase{"TwoBadBootBlocksWithoutOmap", {0x42, {{{}, {1, 3}, {}, {}}}}},
                             // Partition 2 with 2 spare blocks: two bad blocks in the paired
                             // range cost four, which the count of bad blocks alone would let
                             // run past the device's end.
                             ShortCase{"PairedRangeCostsTwoEach", {0xD7, {{{}, {20, 22}, {}, {}}}, 34}},
                             ShortCase{"PairedRangeOnePairLost", {0xD7, {{{}, {20, 21}, {}, {}}}, 34}},
                             ShortCase{"SameBadBlocksWithoutPairs", {0x42, {{{}, {20, 22}, {}, {}}}, 34}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(SmpOmapEndToEnd, EveryBootBlockHoldsImageBlockZeroAndTheLastIsLeft) {
    SmpJob j{0x78, {}};
    j.bad[2] = {1};
    const auto e = smpRun(j);
    for (u32 b = 0; b < 4; ++b) EXPECT_EQ(e->host().blockSelected(BLOCK_OP_PROGRAM, b), b < 3) << "block " << b;
    EXPECT_EQ(e->blockAt(0, 2), 0u);
    EXPECT_EQ(e->blockAt(2, 3), 0u) << "socket 2's third copy moves over its bad block 1";
}

TEST(SmpOmapEndToEnd, AWorkSpaceTooSmallForTheBootCopyIsRefusedAtInitialize) {
    Scenario s = smpScenario({0x78, {}});
    const auto settings = s.settings;
    s.settings = [settings](sim::Host& h) {
        settings(h);
        h.workSpaceSizeSet(kSmpPages * (2048 + 64) * 2 - 1);
    };
    const auto err = partref::initializeError(s);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 545u);
    EXPECT_EQ(err->text, std::optional<std::string>("Work Space not large enough, check Database !!!"));
    EXPECT_EQ(err->file, "schemes/mpf/BBMgr_Skip_Partition_OMAP_boot.cpp");
}

// ----- Two fixed areas ----------------------------------------------------------

namespace {
// 64 blocks of 4 pages. Area 0: blocks 0-7, image blocks 0-3; area 1:
// blocks 8-63, image blocks 4 on, `length` of them.
struct PhoenixJob {
    std::array<std::vector<u32>, 4> bad;
    u32 length = 40;
    u32 badMax = 8;
};

Scenario phoenixScenario(const PhoenixJob& j) {
    Scenario s;
    s.scheme = 0xCB;
    s.device = x16Device(64, 4);
    s.deviceBadMax = j.badMax;
    s.imageBlocks = 64;
    s.bad = j.bad;
    const u32 length = j.length;
    s.settings = [length](sim::Host& h) { h.setValue("Phoenix FileSystem Partition Length", length); };
    return s;
}

std::unique_ptr<EngineBench> phoenixRun(const PhoenixJob& j) {
    auto e = std::make_unique<EngineBench>(phoenixScenario(j));
    e->run();
    std::array<LaneWant, 4> want;
    for (int lane = 0; lane < 4; ++lane)
        want[lane] = wantOf(place({{0, 0, 7, 4}, {4, 8, 63, j.length}}, j.bad[lane], 64), j.bad[lane], "skt ", lane);
    partref::expectLanes(*e, want);
    EXPECT_EQ(e2e::logCount(*e, "Warning: Mixed style for 16bit device has not been implemented yet. Only support "
                                "remapping function under 16bit mode.\n"),
              1);
    for (u32 b = 0; b < 64; ++b)
        EXPECT_EQ(e->host().blockSelected(BLOCK_OP_PROGRAM, b), b < j.length + 4) << "block " << b;
    return e;
}

class PhoenixSweep : public ::testing::TestWithParam<u32> {};
}  // namespace

TEST_P(PhoenixSweep, OneBadBlockOnSocket3MovesOnlyItsOwnAreasData) {
    PhoenixJob j;
    j.bad[0] = {2};
    j.bad[1] = {GetParam()};
    j.bad[2] = {8, 9};
    j.bad[3] = {63};
    phoenixRun(j);
}

// Area 0's edges and data end, area 1's start, data end and last block.
INSTANTIATE_TEST_SUITE_P(Edges, PhoenixSweep, ::testing::Values(0u, 1u, 3u, 4u, 7u, 8u, 9u, 43u, 44u, 47u, 48u, 63u),
                         [](const auto& tc) { return "block" + std::to_string(tc.param); });

namespace {
struct PhoenixCase {
    const char* name;
    PhoenixJob job;
};
void PrintTo(const PhoenixCase& c, std::ostream* os) { *os << c.name; }
class PhoenixShortage : public ::testing::TestWithParam<PhoenixCase> {};

}  // namespace

TEST_P(PhoenixShortage, FailsOnlyTheShortSocket) { phoenixRun(GetParam().job); }

// A spare of 25 blocks with 30 allowed: 26 bad blocks in area 1 would take
// its data past the device's end.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhoenixShortage,
    ::testing::Values(PhoenixCase{"FiveBadInArea0", {{{{}, {1, 2, 3, 5, 6}, {}, {}}}}},
                      PhoenixCase{"SpareBelowTheAllowance", {{range(30, 25), range(30, 26), {}, {9}}, 31, 30}},
                      PhoenixCase{"SpareBelowTwenty", {{range(40, 11), range(40, 10), {}, {}}, 46, 30}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ----- Settings refused -------------------------------------------------------

namespace {
struct Refused {
    const char* name;
    u32 scheme;
    std::function<void(sim::Host&)> set;
    const char* text;
};
void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }
class VariantSettings : public ::testing::TestWithParam<Refused> {};
}  // namespace

TEST_P(VariantSettings, AreRefusedAtInitialize) {
    const Refused& c = GetParam();
    Scenario s = c.scheme == 0xCB ? phoenixScenario({}) : smpScenario({c.scheme, {}});
    const auto settings = s.settings;
    s.settings = [settings, c](sim::Host& h) {
        settings(h);
        c.set(h);
    };
    const auto err = partref::initializeError(s);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VariantSettings,
    ::testing::Values(Refused{"V21OddRange", 0xD7, [](sim::Host& h) { h.setValue("SWP: Special Range End Block", 28); },
                              "The special Range must have even number of blocks!"},
                      Refused{"V21Backwards", 0xD7,
                              [](sim::Host& h) {
                                  h.setValue("SWP: Special Range Start Block", 28);
                                  h.setValue("SWP: Special Range End Block", 19);
                              },
                              "The special Range ends before it starts."},
                      Refused{"NoOmap17Partitions", 0x95, [](sim::Host& h) { h.setValue("SMP Partition Number", 17); },
                              "SMP Partition Number 17 out of range (1 to 16)"},
                      Refused{"Omap17Partitions", 0x78, [](sim::Host& h) { h.setValue("SMP Partition Number", 17); },
                              "SMP Partition Number 17 out of range (1 to 16)"},
                      Refused{"AreaOneLongerThanItsBlocks", 0xCB,
                              [](sim::Host& h) { h.setValue("Phoenix FileSystem Partition Length", 57); },
                              "\"Phoenix FileSystem Partition Length\" 57 lies outside 0 to 56"}),
    [](const auto& tc) { return std::string(tc.param.name); });
