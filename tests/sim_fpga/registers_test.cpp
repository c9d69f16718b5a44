// The FPGA model's registers as the driver's identification and self tests
// see them, and the faults that make the self tests fail.
#include "sim_nand/BusRig.h"

namespace {

using namespace rig;
using sim::FpgaConfig;
using sim::FpgaKind;

// One model configuration and what it must show. The flags say which address spaces answer; a
// space marked false must fail the write and read back done by holds.
struct KindCase {
    const char* name;
    FpgaConfig cfg;
    u32 version;  // the version register as one 32-bit word
    bool sequencer;
    bool bram1, bram3, pageRam;
};
struct Kinds : ::testing::TestWithParam<KindCase> {};

TEST_P(Kinds, VersionAndDecodedSpacesMatchTheKind) {
    const KindCase& c = GetParam();
    BusRig r(c.cfg);
    EXPECT_EQ(hw::Reg32(fm::FPGA_VERSION).read(), c.version);
    // A kind without the sequencer reads all ones here, so 0 also tells that the register is
    // decoded.
    EXPECT_EQ(hw::Reg32(fm::SM_CTRL).read(), c.sequencer ? 0u : 0xFFFFFFFFu);
    // The pattern mixes ones and zeros, so a space reading all ones or all zeros cannot pass. Zero
    // is put back so that the probed word does not keep the pattern during later probes.
    auto holds = [](u32 addr) {
        hw::Reg32 w(addr);
        w = 0x5AA5C33C;
        const bool ok = w.read() == 0x5AA5C33C;
        w = 0;
        return ok;
    };
    EXPECT_EQ(holds(fm::BRAM1), c.bram1);
    EXPECT_EQ(holds(fm::SM_ADDR + 0x20), c.sequencer);
    EXPECT_EQ(holds(fm::BRAM3), c.bram3);
    EXPECT_EQ(holds(fm::B + 0x1A400), c.pageRam);
    EXPECT_EQ(holds(fm::VC_PAGE_RAM + 0x10), c.pageRam);
    EXPECT_EQ(holds(fm::VC_START), c.pageRam);
}
INSTANTIATE_TEST_SUITE_P(
    Fpga, Kinds,
    ::testing::Values(
        KindCase{"standard", FpgaConfig::of(FpgaKind::Standard), 0x00000020, false, false, false, false},
        KindCase{"tsop16", FpgaConfig::of(FpgaKind::Tsop16), 0x0000F019, false, false, false, false},
        KindCase{"accel_rev3", FpgaConfig::of(FpgaKind::Accelerated, 3), 0x0300F111, true, true, false, false},
        KindCase{"accel_rev6", FpgaConfig::of(FpgaKind::Accelerated), 0x0600F111, true, true, true, false},
        KindCase{"streaming", FpgaConfig::of(FpgaKind::Streaming), 0x0200F112, true, false, false, true}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(FpgaRegisters, TheSelfTestRegistersHoldWhatIsWrittenAndAStuckBitShows) {
    const u32 regs[] = {fm::COMPARE_VALUE, fm::DUT_ADDR_0, fm::DUT_ADDR_0 + 2, fm::DUT_ADDR_0 + 4, fm::DUT_ADDR_0 + 6,
                        fm::DUT_ENABLE,    fm::AUX};
    const u16 patterns[] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA, 0x00FF, 0xFF00, 0xABCD};
    {
        BusRig r;
        for (u16 p : patterns)
            for (u32 a : regs) {
                hw::Reg16 reg(a);
                reg = p;
                // The auxiliary register is 8 bits wide: only its low byte reads back.
                EXPECT_EQ(reg.read(), a == fm::AUX ? (p & 0xFF) : p) << std::hex << a;
            }
    }
    BusRig r;
    sim::FpgaFaults f;
    // An entry holds the address, the bits forced to one and the bits forced to zero. DUT_ENABLE
    // loses bit 4, so 0xFFFF reads 0xFFEF; SM_COUNT gains bit 3, so 0x405 reads 0x40D.
    f.registerBits.push_back({fm::DUT_ENABLE, 0, 0x0010});
    f.registerBits.push_back({fm::SM_COUNT, 0x8, 0});
    r.fpga.faultsSet(f);
    hw::Reg16 en(fm::DUT_ENABLE);
    en = 0xFFFF;
    EXPECT_EQ(en.read(), 0xFFEF);
    hw::Reg32 cfg(fm::SM_COUNT);
    cfg = 0x405;
    EXPECT_EQ(cfg.read(), 0x40Du);
}

TEST(FpgaRegisters, BlockRamWordsAreBigEndianAndAFailingWordReadsWrong) {
    BusRig r;
    hw::Reg32 w(fm::BRAM1);
    w = 0x12345678;
    EXPECT_EQ(r.fpga.bramByte(0), 0x12);
    EXPECT_EQ(r.fpga.bramByte(3), 0x78);
    EXPECT_EQ(hw::Reg16(fm::BRAM1).read(), 0x1234);
    EXPECT_EQ(hw::Reg16(fm::BRAM1 + 2).read(), 0x5678);
    sim::FpgaFaults f;
    // The written 0x80000000 has its top bit forced off and bit 0 forced on, which gives
    // 0x00000001. The next word takes the same value and must keep it: the fault covers one word.
    f.bramWords.push_back({fm::BRAM1 + 0x100, 0x00000001, 0x80000000});
    r.fpga.faultsSet(f);
    hw::Reg32 bad(fm::BRAM1 + 0x100), next(fm::BRAM1 + 0x104);
    bad = 0x80000000;
    next = 0x80000000;
    EXPECT_EQ(bad.read(), 0x00000001u);
    EXPECT_EQ(next.read(), 0x80000000u);
}

TEST(FpgaRegisters, ResetAndDefaultsLeaveTheSequencerRegistersAtZero) {
    BusRig r;
    const u32 regs[] = {fm::SM_COUNT,        fm::SM_START_ADDR,   fm::SM_SWITCH_0,
                        fm::SM_SWITCH_0 + 4, fm::SM_SWITCH_0 + 8, fm::PIN_ROUTE};
    // Ones go in first, so the zeros read below come from the clearing. The braces matter: with
    // parentheses the statement would declare a new variable named a.
    for (u32 a : regs) hw::Reg32{a} = 0xFFFFFFFF;
    for (u32 a : regs) hw::Reg32{a} = 0;
    for (u32 a : regs) EXPECT_EQ(hw::Reg32(a).read(), 0u);
    hw::Reg32 ctrl(fm::SM_CTRL);
    // This reads, sets the bit and writes back, so exactly 0x10000 afterwards also shows that the
    // register started at 0.
    ctrl |= 0x10000;
    EXPECT_EQ(ctrl.read(), 0x10000u);
    ctrl = 0;
    EXPECT_EQ(ctrl.read(), 0u);
    EXPECT_EQ(hw::Reg32(fm::SM_COMP_Q).read(), 0u);
    EXPECT_EQ(hw::Reg32(fm::BITERR).read(), 0u);
    sim::FpgaFaults f;
    // The compare result is forced by the fault alone; no sequence runs between the two reads.
    f.compareResult = 0x100;
    r.fpga.faultsSet(f);
    EXPECT_EQ(hw::Reg32(fm::SM_COMP_Q).read(), 0x100u);
    // The loader address reads back without bits 0-2.
    BusRig vc(FpgaConfig::of(FpgaKind::Streaming));
    hw::Reg32(fm::MS_BRAM_ADDR) = 0x4007;
    EXPECT_EQ(hw::Reg32(fm::MS_BRAM_ADDR).read(), 0x4000u);
}

TEST(FpgaRegisters, TheModelTimeDrivesTheProcessorTimer) {
    // Declared outside the block because it is checked after the rig is destroyed.
    u32 before;
    {
        BusRig r;
        EXPECT_EQ(hw::busGet(), &r.fpga);
        const u32 t0 = hw::cpmTimer1Get();
        u32 t = t0;
        int reads = 0;
        // The read limit keeps a stopped clock from hanging the test; the check below then fails
        // instead.
        while (t == t0 && reads < 100000) {
            t = hw::cpmTimer1Get();
            ++reads;
        }
        EXPECT_EQ(t, t0 + 1);  // polling the counter takes time, so it moves on
        const u16 counter = hw::Reg16(0xFA20099C).read();
        // The 16-bit counter holds the low half of the model time in microseconds: 70,000,000 ns
        // would read 70000 - 65536 = 4464.
        EXPECT_EQ(counter, static_cast<u16>(r.fpga.nowNs() / 1000));
        before = static_cast<u32>(r.fpga.nowNs());
    }
    // The end of the rig's scope must also take its model off the bus.
    EXPECT_EQ(hw::busGet(), nullptr);
    EXPECT_GT(before, 0u);
}

TEST(FpgaLegacyMode, CommandAddressAndChipEnablesComeFromTheLegacyBits) {
    BusRig r;
    r.nandMode |= 0x100;
    r.busCtrl = 0x0B;  // lanes 0, 1 and 3 deselected
    // Bit 0x10 marks the port write as a command, so 0xFF resets the one selected lane. It is
    // dropped afterwards so that later port writes are not commands.
    r.busCtrl |= 0x10;
    r.port = 0xFF;
    r.busCtrl &= ~0x10u;
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(r.dev[i].counters().resets, i == 2 ? 1u : 0u) << i;
    // While the processor drives the data pins itself, no cycle reaches a lane.
    const auto cycles = r.dev[2].counters().dataInCycles;
    hw::Reg32(fm::OSC_CTRL) |= 0x40;
    r.port = 0xFFFF;
    EXPECT_EQ(r.dev[2].counters().dataInCycles, cycles);
}

TEST(FpgaLanes, ProcessorCyclesDoNotReachTheLanesWhileTheSequencerOwnsThem) {
    BusRig r;
    // A nonzero switch register hands the lanes to the sequencer; the command then counts as one
    // lost cycle.
    hw::Reg32(fm::SM_SWITCH_0) = 0xFFFF;
    r.cmd(0xFF);
    EXPECT_EQ(r.dev[0].counters().commands, 0u);
    EXPECT_EQ(r.fpga.counters().cyclesLost, 1u);
    // Handing the lanes back does not replay the lost command: the count ends at 1, not 2.
    hw::Reg32(fm::SM_SWITCH_0) = 0;
    r.cmd(0xFF);
    EXPECT_EQ(r.dev[0].counters().commands, 1u);
}

}  // namespace
