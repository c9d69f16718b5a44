// The first accelerated version at its oldest usable revision, and which
// FPGAs take the delay before the sequencer's busy poll.
#include <algorithm>

#include "rig.h"

namespace nandhwtest {
namespace {

using sim::FpgaConfig;
using sim::FpgaKind;
namespace fm = sim::fpgamap;

// Version 0xF110 at revision 3 must pass Initialize, while identify_test.cpp has revision 2 of the
// same version refused.
TEST(Review, FirstAcceleratedVersionAtRevisionThreeRunsTheSelfTests) {
    FpgaConfig cfg = FpgaConfig::of(FpgaKind::Accelerated, 3);
    // of() gives the accelerated kind version 0xF111, so the override must come before Rig builds
    // the FPGA model from cfg.
    cfg.version = 0xF110;
    Rig rig(cfg);
    NANDHardwareAPI& d = rig.ready();
    const auto& log = rig.host.eventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Using Nand accelerated FPGA (0xF110; revision 3)\n"), log.end());
    EXPECT_TRUE(d.SpeedUpInstalled());
    EXPECT_TRUE(rig.dbg.contains("FPGARegisterTest\n"));
    // The per-device chip enable is still absent at revision 3; the accelerated FPGA reports it at
    // revision 6.
    EXPECT_FALSE(d.IsDUTSpecificCESupported());
    EXPECT_FALSE(d.IsVCSupported());
}

struct DelayCase {
    const char* name;
    FpgaKind kind;
    u16 version;  // 0: the kind's own
    int revision;
    u32 delayUs;
    // A delay of 2 us reads back as 96, or 48 counts per microsecond; a delay that is not taken
    // leaves 0.
    u32 busyWait;  // register value afterwards
    bool warned;
};
void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class BusyPollDelayReview : public ::testing::TestWithParam<DelayCase> {};

TEST_P(BusyPollDelayReview, OnlyAcceleratedFromRevisionSixTakeIt) {
    const DelayCase& c = GetParam();
    FpgaConfig cfg = FpgaConfig::of(c.kind, c.revision);
    cfg.version = c.version;
    Rig rig(cfg);
    // init() is used because ready() would already call SM_InitNandParameters with a zero delay on
    // sequencer FPGAs.
    NANDHardwareAPI& d = rig.init();
    const NAND_API_PARMS p{2112, 5, 16, 0, 1, c.delayUs};
    d.SM_InitNandParameters(&p);
    EXPECT_EQ(rig.fpga.register32Value(fm::SM_BUSYWAIT), c.busyWait);
    // The text carries the requested delay and must match the driver's message letter for letter,
    // spelling included. Comparing with a bool also checks that the warning is absent when none is
    // due.
    EXPECT_EQ(rig.dbg.contains("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #" +
                               std::to_string(c.delayUs) + "!!!!!\n"),
              c.warned);
}

INSTANTIATE_TEST_SUITE_P(Review, BusyPollDelayReview,
                         ::testing::Values(DelayCase{"Rev5NoDelayNoWarning", FpgaKind::Accelerated, 0, 5, 0, 0, false},
                                           DelayCase{"F110Rev6", FpgaKind::Accelerated, 0xF110, 6, 2, 96, false},
                                           DelayCase{"StreamingIgnoresIt", FpgaKind::Streaming, 0, 2, 10, 0, true}),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace nandhwtest
