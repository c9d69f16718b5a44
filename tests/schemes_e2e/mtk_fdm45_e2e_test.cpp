// "MTK NAND FDM 4.5" with fixed partition reserves (bit 0 of "Feature set"
// clear) as a job on four sockets (mtk_reference.h): where each socket's
// partitions land around a reserve, and a socket whose partition overruns
// its reserve.
#include "schemes_e2e/mtk_reference.h"

using namespace mtkref;

namespace {
class Fdm45ReserveSweep : public ::testing::TestWithParam<u32> {};
}

// With fixed reserves, one bad block on socket 2 (lane 2) at each block
// around partition 3's reserve (blocks 10 to 19 on a socket with no bad
// block before it): partition 4 still starts 10 blocks after partition 3.
TEST_P(Fdm45ReserveSweep, PartitionFourStaysBehindTheReserve) {
    const Fdm fdm{true, 2, 0};
    std::array<std::vector<u32>, 4> bad = BAD;
    bad[2] = {GetParam()};
    EngineBench e(mtkScenario(bad, fdm));
    e.run(JOB);
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) expectMtk(e, lane, Reference(bad[lane], fdm), programmedBlocks());
}

INSTANTIATE_TEST_SUITE_P(Positions, Fdm45ReserveSweep, ::testing::Values(4u, 9u, 10u, 12u, 17u, 18u, 19u, 20u, 21u));

// Three bad blocks inside partition 3's reserve of 10 leave 7 for its 8
// blocks: its last block would be partition 4's first. That socket fails
// alone.
TEST(Fdm45EndToEnd, APartitionRunningPastItsReserveFailsOnlyThatSocket) {
    const Fdm fdm{true, 2, 0};
    std::array<std::vector<u32>, 4> bad = BAD;
    bad[0] = {12, 13, 14};
    EngineBench e(mtkScenario(bad, fdm));
    e.run(JOB);
    expectJobPassed(e, 0x1);
    expectReports(e, {laneFailed(0)});
    EXPECT_EQ(logCount(e, "Too many bad blocks in the code area on DUT4: a partition runs past its reserve \n"), 1);
    expectLayout(e, 0, {});
    for (int lane : {1, 2, 3}) expectMtk(e, lane, Reference(bad[lane], fdm), programmedBlocks());
}
