// The driver's streaming and loader operations against the FPGA model: the
// loader's wait, its error bits in their order, the address read-back, the
// load count's range, the ring and its halves, and a streamed program's
// result collected like a compare's.
#include "nandhw/rig.h"

namespace {

using namespace nandhwtest;
using sim::FpgaConfig;
using sim::FpgaKind;
namespace fm = sim::fpgamap;

struct LoaderTest : ::testing::Test {
    LoaderTest() : rig(FpgaConfig::of(FpgaKind::Streaming)), d(rig.ready()) {
        rig.fpga.streamSourceSet([this](std::uint8_t* dst, u32 n) {
            for (u32 k = 0; k < n; ++k) dst[k] = static_cast<std::uint8_t>(next++);
        });
    }
    void fault(std::int64_t at, u32 bits, bool hang) {
        sim::FpgaFaults f;
        f.loaderFaultAt = at;
        f.loaderErrorBits = bits;
        f.loaderHang = hang;
        rig.fpga.faultsSet(f);
    }
    Rig rig;
    NANDHardwareAPI& d;
    u32 next = 0;
};

TEST_F(LoaderTest, WaitDoneRaisesEachErrorBitInOrderAndATimeOut) {
    u16 lines[4] = {};
    const u32 bits[3] = {0x800, 0x1000, 0x2000};
    for (int i = 0; i < 3; ++i) {
        fault(static_cast<std::int64_t>(rig.fpga.counters().msLoads), bits[i], false);
        d.SD_MassStorageLoad(1);
        const sim::HostError e = raised([&] { d.SD_MassStorageWaitDone(); });
        EXPECT_EQ(e.code, static_cast<u32>(ERR_SETUP));
        EXPECT_FALSE(e.text);
        lines[i] = e.line;
    }
    EXPECT_NE(lines[0], lines[1]);
    EXPECT_NE(lines[1], lines[2]);
    // All three at once: the first in the order is the one raised.
    fault(static_cast<std::int64_t>(rig.fpga.counters().msLoads), 0x3800, false);
    d.SD_MassStorageLoad(1);
    EXPECT_EQ(raised([&] { d.SD_MassStorageWaitDone(); }).line, lines[0]);
    // The next load ends well and clears them.
    d.SD_MassStorageLoad(1);
    EXPECT_EQ(raised([&] { d.SD_MassStorageWaitDone(); }).code, 0u);

    fault(static_cast<std::int64_t>(rig.fpga.counters().msLoads), 0, true);
    d.SD_MassStorageLoad(1);
    lines[3] = raised([&] { d.SD_MassStorageWaitDone(); }).line;
    EXPECT_NE(lines[3], 0);
    EXPECT_NE(lines[3], lines[0]);
    // Busy: a new load and the address are refused.
    EXPECT_EQ(raised([&] { d.SD_MassStorageLoad(1); }).code, static_cast<u32>(ERR_SETUP));
    EXPECT_EQ(raised([&] { d.VC_MassStorageSetBRAMAddr(0x2000); }).text.value_or(""), "SM_BUSY\n");
    EXPECT_EQ(rig.fpga.counters().msStartsBusy, 0u);
}

TEST_F(LoaderTest, TheLoadCountMustFitItsField) {
    EXPECT_EQ(raised([&] { d.SD_MassStorageLoad(0); }).code, static_cast<u32>(ERR_PARAM_RANGE));
    EXPECT_EQ(raised([&] { d.SD_MassStorageLoad(65); }).code, static_cast<u32>(ERR_PARAM_RANGE));
    EXPECT_EQ(raised([&] { d.SD_MassStorageSetNumPages(0); }).code, static_cast<u32>(ERR_PARAM_RANGE));
    EXPECT_EQ(rig.fpga.counters().msLoads, 0u);
    d.VC_MassStorageSetAddrWrapMode(1);
    d.SD_MassStorageLoad(64);
    d.SD_MassStorageWaitDone();
    EXPECT_EQ(rig.fpga.counters().msSectors, 64u);
}

TEST_F(LoaderTest, TheAddressIsReadBackAndAStuckBitRaises) {
    d.VC_MassStorageSetBRAMAddr(0x2000);
    EXPECT_EQ(rig.fpga.register32Value(fm::MS_BRAM_ADDR), 0x4000u);
    sim::FpgaFaults f;
    f.registerBits = {{fm::MS_BRAM_ADDR, 0x100, 0}};
    rig.fpga.faultsSet(f);
    EXPECT_EQ(raised([&] { d.VC_MassStorageSetBRAMAddr(0x2000); }).text.value_or(""), "i=000\n");
}

TEST_F(LoaderTest, RingLoadsWrapAndHalfLoadsStayInTheirHalf) {
    // Ring mode from 0x4600: 2 sectors run over the end to 0x0200.
    d.VC_MassStorageSetAddrWrapMode(1);
    d.VC_MassStorageSetBRAMAddr(0x4600);
    d.SD_MassStorageLoad(2);
    d.SD_MassStorageWaitDone();
    EXPECT_EQ(rig.fpga.ringByte(0x4600), 0);
    EXPECT_EQ(rig.fpga.ringByte(0x47FF), 0xFF);
    EXPECT_EQ(rig.fpga.ringByte(0x0000), 0x00);  // byte 512 of the stream
    EXPECT_EQ(rig.fpga.ringByte(0x01FF), 0xFF);
    EXPECT_EQ(rig.fpga.register32Value(fm::MS_BRAM_ADDR), 0x400u);
    // Half mode: the one-flag load fills half 1 from its start.
    d.VC_MassStorageSetAddrWrapMode(0);
    next = 7;
    d.SD_MassStorageSetNumPages(16);
    d.SD_MassStorageLoad(true);
    d.SD_MassStorageWaitDone();
    EXPECT_EQ(d.VC_MassStorageGetCurrentBRAMBuffer(), 1u);
    EXPECT_EQ(rig.fpga.ringByte(0x2000), 7);
    EXPECT_EQ(rig.fpga.ringByte(0x3FFF), static_cast<u8>(7 + 0x1FFF));
    // Without wrap a load past the ring's end is an overrun.
    d.SD_MassStorageSetNumPages(21);
    d.SD_MassStorageLoad(true);
    EXPECT_EQ(raised([&] { d.SD_MassStorageWaitDone(); }).code, static_cast<u32>(ERR_SETUP));
}

TEST_F(LoaderTest, AStreamedProgramsResultIsWaitedForLikeACompares) {
    sim::NandFaults f;
    f.programFail = {{0, 0}};
    rig.dev[2].faultsSet(f);
    d.SM_Clear();
    d.SM_SetSwitchMask(2, 0);
    const u32 slot[5] = {0, 0, 0, 0, 0};
    d.SM_SetNandAddr(slot, false);
    d.VC_StartOp(AlgorithmTypes::PROGRAM, PAGE_WORDS, 0x100, true, true, false);
    EXPECT_EQ(rig.fpga.register32Value(fm::MS_BLOCK + 0x228), 2 * PAGE_WORDS);
    EXPECT_EQ(d.SM_VerData_GetResult() & 0xF, 0x4);
    // Collected once: the next start finds the sequencer idle.
    EXPECT_EQ(d.SM_VerData_GetResult(), 0u);
    d.SM_SetNandAddr(slot, true);
    EXPECT_EQ(raised([&] { d.VC_StartOp(AlgorithmTypes::VERIFY, PAGE_WORDS, 0x100, true, false, true); }).code, 0u);
    d.SM_ResetSwitchMask();
}

}  // namespace
