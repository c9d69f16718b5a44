// The page sequencer: program and compare on four lanes from the page
// buffers and address slots, its results and its faults.
#include "sim_nand/BusRig.h"

namespace {

using namespace rig;
using sim::FpgaConfig;
using sim::FpgaKind;
using sim::NandFaults;
using sim::NandGeometry;
using Bytes = std::vector<std::uint8_t>;
using Rows = std::array<u32, 4>;

// Runs the FPGA model's page sequencer against four NAND models and checks what reached the
// devices and what the result registers say. Seq writes the set-up registers, the address words
// and the page data, then run() sets an operation bit and polls. The usual order is reset, setup,
// slot, copy, run, because the sequencer takes addresses and data from memory filled beforehand.
// Other tests change one part of this: a fault, a lane switched off, a poll by hand, or the
// streaming ring as the data source.
constexpr u32 SM_PROGRAM = 0x100, SM_COMPARE = 0x200;

struct Seq {
    BusRig& r;
    hw::Reg32 ctrl{fm::SM_CTRL}, start{fm::SM_START_ADDR}, compQ{fm::SM_COMP_Q}, bitErr{fm::BITERR};

    // 5 address bytes, two-byte read command, the bus given to the sequencer.
    void setup() {
        const bool x16 = r.geo().busWidth == 16;
        hw::Reg32(fm::SM_COUNT) = (x16 ? 0x400u : 0x300u) | 5u | 0x10u;
        hw::Reg32(fm::SM_SWITCH_0) = x16 ? 0xFFFFu : 0xFFu;
        // Mask bits that are 1 are left out of the compare, so an 8-bit device is judged on its
        // low byte alone.
        r.cmpMask = x16 ? 0 : 0xFF00;
    }
    static void copy(u32 addr, const Bytes& b) {
        for (size_t k = 0; k < b.size(); k += 4) {
            u32 w = 0;
            // The first byte goes to the top of the word: 12 34 AB CD is written as 0x1234ABCD. A
            // last word that is not full is padded with 0xFF, which programs no bit.
            for (size_t j = 0; j < 4; ++j) w = w << 8 | (k + j < b.size() ? b[k + j] : 0xFF);
            hw::Reg32(static_cast<u32>(addr + k)) = w;
        }
    }
    // Address words as the engine builds them: {0, 0, row bytes 0..2}, lane i in byte i.
    static void slot(bool second, const Rows& rows) {
        for (u32 k = 0; k < 5; ++k) {
            u32 w = 0;
            for (unsigned i = 0; i < 4; ++i)
                if (k >= 2) w |= ((rows[i] >> (8 * (k - 2))) & 0xFF) << (8 * i);
            // For rows 0x140, 0x540, 0x940 and 0xD40 the five words are 0, 0, 0x40404040,
            // 0x0D090501 and 0.
            hw::Reg32(fm::SM_ADDR + (second ? 0x20 : 0) + 4 * k) = w;
        }
    }
    // Starts an operation and polls the control register until its low byte
    // is 0 (or the poll budget runs out); returns the last value read.
    u32 run(u32 op, u32 units, bool second, u32 bram2Start) {
        // With 2112 units and a second buffer at 0x1000 this is 0x30000840. For the first buffer
        // bram2Start is ignored.
        start = units | (second ? 0x20000000u | (bram2Start << 16) : 0u);
        // Starts the operation, so everything else must be written by now. The OR keeps bits set
        // earlier, such as the ring test's 0x20000.
        ctrl |= op;
        u32 v = 0;
        // A failed lane keeps its bit in 4 to 7 set, so such a run spends the whole budget.
        for (int n = 0; n < 100001; ++n)
            if (!((v = ctrl) & 0xFF)) break;
        return v;
    }
};

// bram2Start counts bus units: an offset of 0x1000 bytes is 0x1000 on an 8-bit device but 0x800 on
// a 16-bit one.
struct BufCase {
    const char* name;
    int revision;
    NandGeometry geo;
    bool second;
    u32 buffer;      // where the processor copies the page
    u32 bram2Start;  // the second buffer's start as the sequencer counts it
};
struct Buffers : ::testing::TestWithParam<BufCase> {};

TEST_P(Buffers, ProgramThenCompareOnFourLanesFindsEachLanesBitErrors) {
    const BufCase& c = GetParam();
    BusRig r(FpgaConfig::of(FpgaKind::Accelerated, c.revision), c.geo);
    Seq s{r};
    const std::vector<u16> units = pattern(c.geo, 11);
    const Bytes page = bytesOf(c.geo, units);
    const Rows rows{0x000140, 0x000540, 0x000940, 0x000D40};
    r.resetAll();
    s.setup();
    s.slot(c.second, rows);
    s.copy(c.buffer, page);
    EXPECT_EQ(s.run(SM_PROGRAM, c.geo.pageUnits(), c.second, c.bram2Start) & 0xFF, 0u);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(r.dev[i].pageRead(rows[i] / 64, rows[i] % 64), page) << i;

    EXPECT_EQ(s.run(SM_COMPARE, c.geo.pageUnits(), c.second, c.bram2Start) & 0xFF, 0u);
    EXPECT_EQ(s.compQ.read(), 0u);
    EXPECT_EQ(s.bitErr.read(), 0u);

    // Set after the program, so the stored page is right and only its reading differs. Lane 2 gets
    // 3 + 1 = 4 wrong bits: flag 1 << 2 and a count of 4, expected at bit 8. A mismatch is not a
    // timeout, so the control register's low byte still ends at 0.
    NandFaults f;
    f.bitFlips.push_back({rows[2] / 64, rows[2] % 64, 3, 0x0007});
    f.bitFlips.push_back({rows[2] / 64, rows[2] % 64, 9, 0x0001});
    r.dev[2].faultsSet(f);
    EXPECT_EQ(s.run(SM_COMPARE, c.geo.pageUnits(), c.second, c.bram2Start) & 0xFF, 0u);
    EXPECT_EQ(s.compQ.read(), 0x4u);
    EXPECT_EQ(s.bitErr.read(), 4u << 8);
    for (auto& d : r.dev) EXPECT_EQ(d.counters().programs, 1u);
}
INSTANTIATE_TEST_SUITE_P(
    Sequencer, Buffers,
    ::testing::Values(BufCase{"x16_first", 6, NandGeometry::x16Default(), false, fm::BRAM1, 0},
                      BufCase{"x16_second_rev4", 4, NandGeometry::x16Default(), true, fm::BRAM3, 0x1000},
                      BufCase{"x8_second_rev6", 6, NandGeometry::x8LargePage(), true, fm::BRAM3, 0x4000},
                      BufCase{"x8_second_rev3", 3, NandGeometry::x8LargePage(), true, fm::BRAM1 + 0x1000, 0x1000}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Sequencer, ASecondPageBufferOnly0x1000BytesOnOverrunsIntoTheAddressSlots) {
    // Revision 3, 16-bit: the second buffer starts 0x1000 bytes into the
    // first and a 4224-byte page runs 0x80 bytes past the block RAM's first
    // 8 KiB, over both address slots.
    BusRig r(FpgaConfig::of(FpgaKind::Accelerated, 3));
    Seq s{r};
    const Bytes page = bytesOf(r.geo(), pattern(r.geo(), 12));
    const Rows rows{0x80, 0x80, 0x80, 0x80};
    r.resetAll();
    s.setup();
    // The slot must be written before the page. In the other order the addresses would go back
    // over the page's tail and the program would find its row.
    s.slot(true, rows);
    s.copy(fm::BRAM1 + 0x1000, page);
    // 0x34 bytes reach to the end of the second slot: 0x20 plus five words of 4.
    for (u32 k = 0; k < 0x34; ++k) EXPECT_EQ(r.fpga.bramByte(0x2000 + k), page[0x1000 + k]) << k;
    s.run(SM_PROGRAM, r.geo().pageUnits(), true, 0x800);
    for (auto& d : r.dev) EXPECT_TRUE(d.pageErased(2, 0)) << "the page went to the address its data spelt";
}

struct LaneFault {
    const char* name;
    NandFaults faults;
    u32 expectLowByte;  // the control register once the sequencer is done
};
struct Timeouts : ::testing::TestWithParam<LaneFault> {};

TEST_P(Timeouts, LanesThatDoNotFinishShowInBits4To7) {
    BusRig r;
    Seq s{r};
    r.resetAll();
    // The faults come after resetAll(), which expects every lane to turn ready. Lanes 0 and 2 show
    // as 0x10 | 0x40 = 0x50.
    r.dev[0].faultsSet(GetParam().faults);
    r.dev[2].faultsSet(GetParam().faults);
    s.setup();
    s.slot(false, {64, 64, 64, 64});
    s.copy(fm::BRAM1, bytesOf(r.geo(), pattern(r.geo(), 1)));
    EXPECT_EQ(s.run(SM_PROGRAM, r.geo().pageUnits(), false, 0) & 0xFF, GetParam().expectLowByte);
    // Pulsing bit 16 clears the lane bits and the operation bit too, so the whole register reads
    // 0.
    s.ctrl |= 0x10000;
    s.ctrl &= ~0x10000u;
    EXPECT_EQ(s.ctrl.read(), 0u);
}
NandFaults stuckBusy() {
    NandFaults f;
    f.stuckBusy = true;
    return f;
}
NandFaults programFail() {
    NandFaults f;
    f.programFail.push_back({1, 0});
    return f;
}
INSTANTIATE_TEST_SUITE_P(Sequencer, Timeouts,
                         ::testing::Values(LaneFault{"stuck_busy", stuckBusy(), 0x50},
                                           LaneFault{"program_fail", programFail(), 0x50}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Sequencer, AHungSequencerStaysBusyAndAStartWithoutTheBusReachesNoLane) {
    {
        BusRig r;
        Seq s{r};
        sim::FpgaFaults f;
        f.sequencerHang = true;
        r.fpga.faultsSet(f);
        s.setup();
        EXPECT_EQ(s.run(SM_PROGRAM, 16, false, 0) & 0xFF, 0x1u);
    }
    BusRig r;
    Seq s{r};
    s.setup();
    hw::Reg32(fm::SM_SWITCH_0) = 0;
    // Lanes 0 to 2 are on, so 0x70 is expected and nothing for lane 3. No reset was sent, so the
    // command count can be compared with 0.
    r.fpga.activeLanesSet(0x7);
    EXPECT_EQ(s.run(SM_PROGRAM, 16, false, 0) & 0xFF, 0x70u);
    EXPECT_EQ(r.dev[0].counters().commands, 0u);
}

TEST(Sequencer, TheProcessorWaitsTheProgramTimeOnlyWhenItPolls) {
    BusRig r;
    Seq s{r};
    r.resetAll();
    s.setup();
    s.slot(false, {0, 0, 0, 0});
    const std::uint64_t t0 = r.fpga.nowNs();
    // Started by hand, because run() would poll and so spend the time measured here.
    s.start = r.geo().pageUnits();
    s.ctrl |= SM_PROGRAM;
    EXPECT_LT(r.fpga.nowNs() - t0, 10000u);
    while (s.ctrl.read() & 1) {
    }
    EXPECT_GE(r.fpga.nowNs() - t0, r.dev[0].timing().programNs + 2112u * r.fpga.timing().seqCycleNs);
}

TEST(Sequencer, AFailingBlockRamWordReachesTheDevices) {
    BusRig r;
    Seq s{r};
    sim::FpgaFaults f;
    // Bit 16 of the word at byte 8 comes out as 0. That word holds units 4 and 5, high half first,
    // so 0xFFFFFFFF gives unit 4 the value 0xFFFE.
    f.bramWords.push_back({fm::BRAM1 + 8, 0, 0x00010000});
    r.fpga.faultsSet(f);
    r.resetAll();
    s.setup();
    s.slot(false, {0, 0, 0, 0});
    s.copy(fm::BRAM1, Bytes(r.geo().pageBytes(), 0x00));
    s.copy(fm::BRAM1 + 8, {0xFF, 0xFF, 0xFF, 0xFF});
    s.run(SM_PROGRAM, r.geo().pageUnits(), false, 0);
    EXPECT_EQ(r.dev[1].unitRead(0, 0, 4), 0xFFFE);
}

// The ring is 0x2400 units long. A start of 0x2200 leaves 0x200 units before the wrap, and the
// other 0x640 of a 0x840-unit page come from the ring's beginning.
struct RingCase {
    const char* name;
    u32 vcStart;  // page start register, bus units
    bool second;  // the buffer start field names the second buffer (it must not matter)
};
struct Ring : ::testing::TestWithParam<RingCase> {};

TEST_P(Ring, TheLoaderFillsTheRingAndTheSequencerProgramsFromThePageStart) {
    const RingCase& c = GetParam();
    BusRig r(FpgaConfig::of(FpgaKind::Streaming));
    Seq s{r};
    u32 next = 0;
    r.fpga.streamSourceSet([&](std::uint8_t* dst, u32 n) {
        // next runs on across calls, so the stream does not depend on the size of the loader's
        // requests: byte 37 is 259 modulo 256, which is 3.
        for (u32 k = 0; k < n; ++k) dst[k] = static_cast<std::uint8_t>(next++ * 7);
    });
    hw::Reg32 ms(fm::MS_CTRL);
    ms = 0x800000u | (35u << 24);  // wrap on, 36 sectors: the whole ring
    hw::Reg32(fm::MS_BRAM_ADDR) = 2 * 2 * c.vcStart;
    ms |= 0x20000;
    EXPECT_EQ(hw::Reg32(fm::VC_PAGE_RAM + 2 * c.vcStart).read() >> 24, 0u);
    r.resetAll();
    s.setup();
    s.slot(false, {0, 0, 0, 0});
    s.ctrl |= 0x20000;  // data from the page RAM
    hw::Reg32(fm::VC_START) = c.vcStart;
    EXPECT_EQ(s.run(SM_PROGRAM, r.geo().pageUnits(), c.second, 0x800) & 0xFF, 0u);
    const Bytes p = r.dev[3].pageRead(0, 0);
    for (u32 k = 0; k < p.size(); ++k) ASSERT_EQ(p[k], static_cast<std::uint8_t>(k * 7)) << k;
}
INSTANTIATE_TEST_SUITE_P(Streaming, Ring,
                         ::testing::Values(RingCase{"first_half", 0, false}, RingCase{"second_half", 0x1200, true},
                                           RingCase{"across_the_wrap", 0x2200, false}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
