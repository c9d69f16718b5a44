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
    s.bad[0] = {2040};              // position 8
    s.bad[1] = {2047, 2016, 2017};  // positions 15, 16, 17
    s.bad[2] = {1936, 1937, 1938, 1939, 1940, 1941, 1942};  // positions 96-102: partition 2 has 6 spare
    s.bad[3] = {5};                 // position 2037, in no partition
    return s;
}

} // namespace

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
    s.bad[1] = {15};          // position 2047: the spare block itself
    s.bad[2] = {2033, 100};   // positions 1 and 1940
    s.bad[3] = {2047};        // position 15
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
