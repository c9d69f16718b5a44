// "Multi bad block scheme multi partition style" through the engine on four
// sockets of a small device (64 blocks of 8 pages): each socket's flash
// against a reference of the three runs written out here (a bad block in
// the one-to-one run leaves a hole, in the pair run its pair, in the skip
// run the partition's data moves up), what the host was told, the settings
// refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "schemes_e2e/multi_tables.h"

using namespace testsupport;
using namespace multitables;

namespace {

constexpr u32 kBlocks = kSmallBlocks;

// The reference: image block b is device block b, but for the skip run;
// only each partition's data is programmed. Empty when the socket fails.
struct Expected {
    e2e::Layout layout;
    bool fails = false;
};
Expected reference(const std::vector<Mbbs>& parts, u32 last0, u32 last1, const std::vector<u32>& bad) {
    auto isBad = [&](u32 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
    Expected x;
    bool runFailed[2] = {false, false};
    for (u32 j = 0; j < parts.size(); ++j) {
        const Mbbs& p = parts[j];
        const u32 end = p.start + p.size - 1;
        if (j <= last1) {
            const int run = j <= last0 ? 0 : 1;
            if (runFailed[run]) continue;
            const u32 unit = run == 0 ? 1 : 2;
            bool any = false;
            for (u32 b = p.start; b + unit - 1 <= end; b += unit) {
                bool good = true;
                for (u32 k = 0; k < unit; ++k) good = good && !isBad(b + k);
                if (!good) continue;
                any = true;
                for (u32 k = 0; k < unit; ++k)
                    if (b + k < p.start + p.length) x.layout.push_back({b + k, b + k, 1});
            }
            if (!any) runFailed[run] = x.fails = true;
            continue;
        }
        u32 inside = 0;
        for (u32 b : bad) inside += b >= p.start && b <= end;
        if (inside > p.size - p.length) x.fails = true;
        u32 phys = p.start;
        for (u32 log = p.start; log < p.start + p.length; ++log, ++phys) {
            while (isBad(phys)) ++phys;
            x.layout.push_back({log, phys, 1});
        }
    }
    // Block 0 bad fails the socket before any partition.
    if (std::find(bad.begin(), bad.end(), 0u) != bad.end()) x.fails = true;
    if (x.fails) x.layout.clear();
    return x;
}

// One to one 0-5, pairs 6-13, skip 14-29 (12 of data) and 40-49 (8 of
// data); 30-39 and 50-63 in no partition.
const std::vector<Mbbs> kParts = {{0, 6, 6}, {6, 8, 8}, {14, 12, 16}, {40, 8, 10}};
// Socket 4 (lane 0) none, socket 3 a hole and a lost pair, socket 2 moves
// partition 2's data, socket 1 inside the spares of partition 3.
const std::array<std::vector<u32>, 4> kBad = {{{}, {2, 9}, {15, 16}, {41, 48, 30}}};

Scenario mbbsScenario(const std::vector<Mbbs>& parts, std::array<std::vector<u32>, 4> bad,
                      std::function<void(sim::Host&)> more = {}) {
    return smallScenario(
        0xF3, smallDevice(), std::move(bad), [parts](sim::Host& h) { setMbbs(h, parts); }, std::move(more));
}

void expectReference(const EngineBench& e, const std::vector<Mbbs>& parts, u32 last0, u32 last1) {
    std::vector<sim::Host::FailReport> reports;
    u8 failed = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const Expected x = reference(parts, last0, last1, e.scenario.bad[lane]);
        e2e::expectLayout(e, lane, x.layout);
        if (x.fails) failed |= static_cast<u8>(1u << lane);
    }
    expectJobPassed(e, failed);
    e2e::expectBadBlockSummaries(e);
}

}  // namespace

TEST(MbbsEndToEnd, EachRunHandlesBadBlocksItsOwnWay) {
    EngineBench e(mbbsScenario(kParts, kBad));
    e.run();
    expectReference(e, kParts, 0, 1);
    e2e::expectReports(e, {});
    // Socket 3: block 2 is a hole, blocks 8 and 9 a lost pair; socket 2:
    // partition 2's data from 17 on.
    EXPECT_TRUE(e.untouched(1, 2));
    EXPECT_TRUE(e.untouched(1, 9));
    EXPECT_FALSE(e.written(1, 8, 0));
    EXPECT_EQ(e.blockAt(1, 10), 10u);
    EXPECT_EQ(e.blockAt(2, 17), 15u);
    EXPECT_EQ(e.blockAt(2, 27), 25u);
    EXPECT_EQ(e.blockAt(3, 42), 41u);
    EXPECT_TRUE(e.logged("Bad blocking scheme = Multi bad block scheme multi partition style", true));
}

// Every single bad-block position over the blocks the layout depends on
// (each run's partition edges, the pairs, the gap, the device's last
// block), on socket 3 (lane 1) while the other sockets keep theirs; block 0
// bad fails the socket, as on every scheme.
class MbbsSweep : public ::testing::TestWithParam<u32> {};

TEST_P(MbbsSweep, ASingleBadBlockOnOneSocket) {
    std::array<std::vector<u32>, 4> bad = kBad;
    bad[1] = {GetParam()};
    EngineBench e(mbbsScenario(kParts, bad));
    e.run();
    expectReference(e, kParts, 0, 1);
    if (GetParam() == 0)
        e2e::expectReports(e, {e2e::laneFailed(1)});
    else
        e2e::expectReports(e, {});
}

INSTANTIATE_TEST_SUITE_P(Positions, MbbsSweep,
                         ::testing::Values(0u, 5u, 6u, 7u, 12u, 13u, 14u, 25u, 29u, 30u, 40u, 49u, 50u, 63u),
                         [](const auto& tc) { return "block" + std::to_string(tc.param); });

// The runs' shortages: each fails its own socket alone, with the line
// naming the partition; a failure in the one-to-one run ends that run on
// the socket, the skip run is still laid out.
TEST(MbbsEndToEnd, AShortageFailsItsSocketAlone) {
    const std::vector<Mbbs> parts = {{1, 2, 2}, {3, 4, 4}, {7, 8, 10}};
    // Lane 0: every block of partition 0; lane 1: no good pair; lane 2:
    // three bad blocks where partition 2 has two spare; lane 3: two.
    EngineBench e(mbbsScenario(parts, {{{1, 2}, {3, 6}, {7, 8, 9}, {7, 8}}}));
    e.run();
    expectReference(e, parts, 0, 1);
    e2e::expectReports(e, {e2e::laneFailed(0), e2e::laneFailed(1), e2e::laneFailed(2)});
    EXPECT_EQ(e2e::logCount(e, "Not enough blocks in partition 0 on SKT 4 \n"), 1);
    EXPECT_EQ(e2e::logCount(e, "Not enough blocks in partition 1 on SKT 3 \n"), 1);
    EXPECT_EQ(e2e::logCount(e, "Not enough blocks in partition 2 on SKT 2 \n"), 1);
    EXPECT_EQ(e.blockAt(3, 9), 7u);
}

// Pairs run to the device's end: a bad last block loses its pair and
// nothing reaches past the device (the devices are strict).
TEST(MbbsEndToEnd, PairsAtTheDevicesEndStayOnTheDevice) {
    const std::vector<Mbbs> parts = {{0, 2, 2}, {2, kBlocks - 2, kBlocks - 2}};
    EngineBench e(mbbsScenario(parts, {{{63}, {62}, {}, {3}}}));
    e.run();
    expectReference(e, parts, 0, 1);
    e2e::expectReports(e, {});
    for (int lane : {0, 1}) {
        EXPECT_TRUE(e.untouched(lane, 63 - lane)) << lane;
        EXPECT_FALSE(e.written(lane, 62 + lane, 0)) << lane;
    }
    EXPECT_EQ(e.blockAt(2, 63), 63u);
}

// The range settings move the runs: every partition in pairs, then every
// partition after the first skipped.
TEST(MbbsEndToEnd, TheRangeSettingsMoveTheRuns) {
    for (const auto& range : {std::pair<u32, u32>{0, 3}, std::pair<u32, u32>{0, 0}}) {
        const u32 last0 = range.first, last1 = range.second;
        SCOPED_TRACE("BBS " + std::to_string(last0) + ", " + std::to_string(last1));
        const std::vector<Mbbs> parts = {{0, 6, 6}, {6, 8, 8}, {14, 12, 16}, {40, 8, 10}};
        EngineBench e(mbbsScenario(parts, kBad, [=](sim::Host& h) {
            h.setValue("ALG_MBBS: BBS 0 partition", last0);
            h.setValue("ALG_MBBS: BBS 1 partition", last1);
        }));
        e.run();
        expectReference(e, parts, last0, last1);
    }
}

// Settings the layout cannot serve are refused at Initialize with their
// text, before anything reaches a device.
namespace {
struct Refused {
    const char* name;
    std::vector<Mbbs> parts;
    std::function<void(sim::Host&)> more;
    const char* text;
};
void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }
class MbbsRefused : public ::testing::TestWithParam<Refused> {};
}

TEST_P(MbbsRefused, AtInitializeWithItsText) {
    const Refused& c = GetParam();
    EngineBench e(mbbsScenario(c.parts, {}, c.more));
    e.run();
    const auto err = e.error();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text.value_or(""), c.text);
    EXPECT_TRUE(e.step(sim::Step::Initialize).error);
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MbbsRefused,
    ::testing::Values(Refused{"LengthAboveSize", {{0, 9, 8}}, {}, "Partition size too small for data."},
                      Refused{"ThirdInsideSecond", {{0, 2, 2}, {2, 4, 8}, {9, 1, 2}}, {}, "Partition overlap."},
                      Refused{"UsedAfterUnused",
                              {{0, 2, 2}, {2, 2, 2}, {4, 2, 2}},
                              [](sim::Host& h) { h.clearSetting("ALG_MBBS: Partition 1 Size"); },
                              "Partition overlap."},
                      Refused{"PastTheDevice",
                              {{0, 2, 2}, {60, 4, 6}},
                              {},
                              "ALG_MBBS: Partition 1 (Start 60, Size 6) does not lie within the device's 64 blocks."},
                      Refused{"OddPairPartition", {{0, 2, 2}, {2, 3, 3}}, {}, "BBS 2 must be aligned to 2."},
                      Refused{"RunsOutOfOrder",
                              {{0, 2, 2}},
                              [](sim::Host& h) { h.setValue("ALG_MBBS: BBS 0 partition", 2); },
                              "BBS Partition index error."},
                      Refused{"RunBeyondThePartitions",
                              {{0, 2, 2}},
                              [](sim::Host& h) { h.setValue("ALG_MBBS: BBS 1 partition", 16); },
                              "\"ALG_MBBS: BBS 1 partition\" 16 lies outside 0 to 15"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// A partition without its Size setting is unused: its blocks, after the
// data of the partition before it, are not programmed.
TEST(MbbsEndToEnd, APartitionWithoutItsSizeIsUnused) {
    const std::vector<Mbbs> parts = {{0, 4, 4}, {4, 4, 4}, {8, 4, 8}, {16, 4, 4}};
    EngineBench e(mbbsScenario(parts, {}, [](sim::Host& h) { h.clearSetting("ALG_MBBS: Partition 3 Size"); }));
    e.run();
    expectReference(e, {parts.begin(), parts.begin() + 3}, 0, 1);
}
