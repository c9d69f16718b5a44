// "BroadCom XOR Remapping" as a job on four sockets with factory bad blocks.
// The image and the partitions are in the target's block order, which on
// this device (512 MiB of main area, 256 KiB blocks) is the device's order
// with the block number XOR 0x7F0: the 128 groups of 16 blocks trade places,
// group k with group 127 - k. Bad blocks are skipped in that order.
#include <gtest/gtest.h>

#include "mpf/qmp_settings.h"
#include "schemes_e2e/layout_check.h"

using namespace testsupport;
using namespace mpftest;
using namespace e2e;

namespace {

// Partition 1: positions 0-31 (device blocks 2032-2047, then 2016-2031)
// with 20 of data; partition 2: positions 96-111 (device blocks 1936-1951)
// with 10 of data.
Scenario broadcomScenario() {
    Scenario s;
    s.scheme = 0x56;
    s.imageBlocks = 112;
    s.settings = [](sim::Host& h) { setPartitions(h, {{0, 31, 20}, {96, 111, 10}}); };
    s.bad[0] = {2040};                                      // position 8
    s.bad[1] = {2047, 2016, 2017};                          // positions 15, 16, 17
    s.bad[2] = {1936, 1937, 1938, 1939, 1940, 1941, 1942};  // positions 96-102: partition 2 has 6 spare
    s.bad[3] = {5};                                         // position 2037, in no partition
    return s;
}

}  // namespace

TEST(BroadcomEndToEnd, EachSocketSkipsItsBadBlocksInTheRemappedOrder) {
    EngineBench e(broadcomScenario());
    e.run();
    expectJobPassed(e, 0x4);
    expectLayout(e, 0, {{0, 2032, 8}, {8, 2041, 7}, {15, 2016, 5}, {96, 1936, 10}});
    expectLayout(e, 1, {{0, 2032, 15}, {15, 2018, 5}, {96, 1936, 10}});
    expectLayout(e, 2, {});
    expectLayout(e, 3, {{0, 2032, 16}, {16, 2016, 4}, {96, 1936, 10}});
    expectReports(e, {laneFailed(2)});
    EXPECT_EQ(logCount(e, "Not enough blocks in partition 1 on DUT2 \n"), 1);
    for (u32 b = 0; b < 112; ++b)
        EXPECT_EQ(e.host().blockSelected(BLOCK_OP_PROGRAM, b), b < 20 || (b >= 96 && b < 106)) << "block " << b;
    EXPECT_EQ(e.host().blockCommits(), 16);
}

// A socket with one bad block more than the allowance fails for it; the
// job goes on for the others, whatever the remapping makes of its list.
TEST(BroadcomEndToEnd, ASocketOverTheBadBlockAllowanceFailsAloneAndTheOthersGoOn) {
    Scenario s = broadcomScenario();
    s.bad[0].clear();
    for (u32 b = 1000; b < 1041; ++b) s.bad[0].push_back(b);  // 41 of 40 allowed
    s.bad[2] = {};
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x1);
    expectReports(e, {laneFailed(0)});
    EXPECT_EQ(logCount(e, "To many bad blocks on Skt4, need:42 blocks"), 1);
    expectLayout(e, 0, {});
    expectLayout(e, 1, {{0, 2032, 15}, {15, 2018, 5}, {96, 1936, 10}});
    expectLayout(e, 2, {{0, 2032, 16}, {16, 2016, 4}, {96, 1936, 10}});
}

// One partition over the whole device with one spare block; the operator
// programs the first ten and the last seven data blocks. A socket's bad
// block at position 8 (device block 2040) moves the partition's later data
// one position on, so that its last data block, at position 2047, lands on
// device block 15; a bad block at position 15 (device block 2047) shifts
// nothing the operator programs at the start. Two bad blocks where the
// partition has one spare fail that socket alone.
TEST(BroadcomEndToEnd, AWholeDevicePartitionReachesDeviceBlock15FromItsLastPosition) {
    Scenario s;
    s.scheme = 0x56;
    s.imageBlocks = 2048;
    s.selected = {{0, 9}, {2040, 2046}};
    s.settings = [](sim::Host& h) { setPartitions(h, {{0, 2047, 2047}}); };
    s.bad[0] = {2040};
    s.bad[1] = {15};         // position 2047: the spare block itself
    s.bad[2] = {2033, 100};  // positions 1 and 1940
    s.bad[3] = {2047};       // position 15
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x4);
    expectLayout(e, 0, {{0, 2032, 8}, {8, 2041, 2}, {2040, 9, 7}});
    expectLayout(e, 1, {{0, 2032, 10}, {2040, 8, 7}});
    expectLayout(e, 2, {});
    expectLayout(e, 3, {{0, 2032, 10}, {2040, 9, 7}});
    expectReports(e, {laneFailed(2)});
    EXPECT_EQ(logCount(e, "Not enough blocks in partition 0 on DUT2 \n"), 1);
    EXPECT_FALSE(e.host().blockSelected(BLOCK_OP_PROGRAM, 2047)) << "the partition's spare block";
}

// --- Devices of other sizes ----------------------------------------------------------

namespace {
// A 16-bit device of 64 pages of 2048 + 64 words a block (256 KiB of main
// area), of `blocks` blocks, under an engine built from its own device file.
sim::NandGeometry x16Device(u32 blocks) {
    sim::NandGeometry g;
    g.blocks = blocks;
    return g;
}

struct SizeCase {
    const char* name;
    u32 blocks;
    std::array<std::vector<u32>, 4> bad;
    std::array<Layout, 4> layout;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
class BroadcomDeviceSize : public ::testing::TestWithParam<SizeCase> {};
}  // namespace

// The partitions of the job above on smaller devices, whose order starts
// further into the target's address space: on 128 MiB (start offset
// 0x18000000) position p is device block p XOR 0x1F0, on 256 MiB (offset
// 0x10000000) p XOR 0x3F0. Each socket's bad blocks stand at the same
// positions as above: 8; 15, 16 and 17; 96 to 102 (one more than partition
// 2's spare); one in no partition.
TEST_P(BroadcomDeviceSize, EachSocketSkipsItsBadBlocksInThatSizesOrder) {
    const SizeCase& c = GetParam();
    Scenario s = broadcomScenario();
    s.device = x16Device(c.blocks);
    s.bad = c.bad;
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x4);
    for (int lane = 0; lane < 4; ++lane) expectLayout(e, lane, c.layout[lane]);
    expectReports(e, {laneFailed(2)});
    EXPECT_EQ(logCount(e, "Not enough blocks in partition 1 on DUT2 \n"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BroadcomDeviceSize,
    ::testing::Values(SizeCase{"mib128",
                               512,
                               {std::vector<u32>{504}, {511, 480, 481}, {400, 401, 402, 403, 404, 405, 406}, {5}},
                               {Layout{{0, 496, 8}, {8, 505, 7}, {15, 480, 5}, {96, 400, 10}},
                                Layout{{0, 496, 15}, {15, 482, 5}, {96, 400, 10}}, Layout{},
                                Layout{{0, 496, 16}, {16, 480, 4}, {96, 400, 10}}}},
                      SizeCase{"mib256",
                               1024,
                               {std::vector<u32>{1016}, {1023, 992, 993}, {912, 913, 914, 915, 916, 917, 918}, {5}},
                               {Layout{{0, 1008, 8}, {8, 1017, 7}, {15, 992, 5}, {96, 912, 10}},
                                Layout{{0, 1008, 15}, {15, 994, 5}, {96, 912, 10}}, Layout{},
                                Layout{{0, 1008, 16}, {16, 992, 4}, {96, 912, 10}}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// A device just under 128 MiB has no such order: the job is refused when
// it starts, before any socket is touched.
TEST(BroadcomEndToEnd, ADeviceUnder128MiBIsRefusedAtInitialize) {
    Scenario s = broadcomScenario();
    s.device = x16Device(508);
    s.bad = {std::vector<u32>{3}, {}, {400}, {}};
    EngineBench e(s);
    e.run();
    const auto err = e.step(sim::Step::Initialize).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>(
                             "BroadCom XOR Remapping needs a device of at least 128 MiB of main area; this one has "
                             "130048 KiB."));
    for (int lane = 0; lane < 4; ++lane) {
        expectLayout(e, lane, {});
        EXPECT_EQ(e.lane(lane).counters().erases, 0u) << "lane " << lane;
    }
}
