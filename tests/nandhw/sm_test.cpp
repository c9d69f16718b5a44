// The page sequencer: configuration, page buffers, results and the checks
// of its reset, against the FPGA model and four devices.
#include <algorithm>

#include "rig.h"

namespace nandhwtest {
namespace {

using sim::FpgaConfig;
using sim::FpgaKind;
namespace fm = sim::fpgamap;

// Slot words for the same row on every lane (column 0, 0, three row bytes).
std::array<u32, 5> slotFor(u32 row) {
    std::array<u32, 5> a{0, 0, 0, 0, 0};
    for (int b = 0; b < 3; ++b) a[2 + b] = ((row >> (8 * b)) & 0xFF) * 0x01010101u;
    return a;
}

u32 slotWord(const Rig& rig, u32 off) {
    u32 w = 0;
    for (u32 i = 0; i < 4; ++i) w = w << 8 | rig.fpga.bramByte(off + i);
    return w;
}

// One page programmed by the sequencer from the given buffer.
u8 seqProgram(Rig& rig, u32 row, const std::vector<u8>& data, u32 units, bool second) {
    NANDHardwareAPI& d = *rig.drv;
    d.SM_Clear();
    rig.compareMask() = 0;
    d.SM_SetSwitchMask(2, 1);
    d.SM_SetNandAddr(slotFor(row).data(), second);
    d.CopyData2BRAM(data.data(), second, static_cast<u32>(data.size()));
    d.SM_DataWriteBuff8(units, second);
    const u8 r = d.SM_ProgData_GetResult();
    d.SM_ResetSwitchMask();
    return r;
}

TEST(Sequencer, ConfigurationWordAndLength) {
    struct Case {
        NAND_API_PARMS p;
        u32 cfg;
        u32 bram2Start;
        const char* line;
    };
    const Case cases[] = {
        {{2112, 5, 16, 0, 0, 0},
         0x405,
         0x1000,
         "NandAPI params: PageSize=2112\tNumAddrBytes=5\tTwoByteReadCmd=0\tWaitStates=0\n"},
        {{2112, 4, 8, 3, 1, 0},
         0x3314,
         0x4000,
         "NandAPI params: PageSize=2112\tNumAddrBytes=4\tTwoByteReadCmd=1\tWaitStates=3\n"},
        {{0x12345, 13, 16, 9, 0, 0},
         0x1405,
         0x1000,  // fields masked to their widths
         "NandAPI params: PageSize=9029\tNumAddrBytes=5\tTwoByteReadCmd=0\tWaitStates=1\n"},
    };
    Rig rig(FpgaConfig::of(FpgaKind::Accelerated, 6));
    NANDHardwareAPI& d = rig.init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        d.SM_InitNandParameters(&c.p);
        EXPECT_EQ(rig.fpga.register32Value(fm::SM_COUNT), c.cfg);
        EXPECT_EQ(rig.fpga.register32Value(fm::SM_START_ADDR), c.p.PageSize & 0xFFFF);
        EXPECT_EQ(d.m_Bram2Start, c.bram2Start);
        EXPECT_EQ(d.m_DataMask, c.p.DataWidth == 8 ? 0xFFu : 0xFFFFu);
        EXPECT_TRUE(rig.dbg.contains(c.line));
    }
    const NAND_API_PARMS bad{2112, 5, 12, 0, 0, 0};
    EXPECT_EQ(raised([&] { d.SM_InitNandParameters(&bad); }).text.value_or(""), "unsupported data width");
    rig.fpga.faults().registerBits.push_back({fm::SM_COUNT, 0x8000, 0});
    EXPECT_EQ(raised([&] { d.SM_InitNandParameters(&cases[0].p); }).text.value_or(""), "SM_COUNT_REG verify fail");
    rig.fpga.faults().registerBits = {{fm::SM_START_ADDR, 0, 0x1}};
    const NAND_API_PARMS odd{2113, 5, 16, 0, 0, 0};
    EXPECT_EQ(raised([&] { d.SM_InitNandParameters(&odd); }).text.value_or(""), "m_SM_START_ADDR_REG verify fail");
}

// The delay before the busy poll exists from revision 6 on; earlier FPGAs
// ignore it and say so.
class BusyPollDelay : public ::testing::TestWithParam<int> {};

TEST_P(BusyPollDelay, WrittenFromRevisionSixElseWarned) {
    const int rev = GetParam();
    Rig rig(FpgaConfig::of(FpgaKind::Accelerated, rev));
    NANDHardwareAPI& d = rig.init();
    const NAND_API_PARMS p{2112, 5, 16, 0, 1, 10};
    d.SM_InitNandParameters(&p);
    if (rev >= 6) {
        EXPECT_EQ(rig.fpga.register32Value(fm::SM_BUSYWAIT), 480u);
        EXPECT_TRUE(rig.dbg.contains("*m_SM_BUSYWAIT_REG = #480(clks at 48Mhz)\n"));
    } else {
        EXPECT_EQ(rig.fpga.register32Value(fm::SM_BUSYWAIT), 0u);
        EXPECT_TRUE(
            rig.dbg.contains("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #10!!!!!\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Revisions, BusyPollDelay, ::testing::Values(5, 6));

// A byte count that is not a multiple of 4 copies the last partial word
// without reading past the source (an exact-size heap buffer: the sanitizer
// build catches an over-read); the missing bytes go in as erased.
TEST(Sequencer, CopyOfPartialLastWordStaysInsideTheSource) {
    Rig rig(FpgaConfig::of(FpgaKind::Accelerated, 6));
    NANDHardwareAPI& d = rig.ready();
    const std::vector<u8> marker(4228, 0x5A);
    d.CopyData2BRAM(marker.data(), false, 4228);
    const std::vector<u8> src = pagePattern(4222, 3);
    d.CopyData2BRAM(src.data(), false, 4222);
    for (u32 i = 0; i < 4222; ++i) ASSERT_EQ(rig.fpga.bramByte(i), src[i]) << i;
    EXPECT_EQ(rig.fpga.bramByte(4222), 0xFF);
    EXPECT_EQ(rig.fpga.bramByte(4223), 0xFF);
    EXPECT_EQ(rig.fpga.bramByte(4224), 0x5A);  // 1056 words copied, not 1057
}

// Before revision 4 the second buffer is only 0x1000 bytes after the first:
// a 4,224-byte page does not fit, is refused (552) before it reaches the
// address slots, and the engine is told to use the standard path; a page
// that fits runs from that second buffer.
TEST(Sequencer, PageLargerThanAnOldBufferIsRefused) {
    Rig rig(FpgaConfig::of(FpgaKind::Accelerated, 3));
    NANDHardwareAPI& d = rig.ready();
    EXPECT_EQ(d.SM_PageBufferBytesGet(), 0x1000u);
    EXPECT_FALSE(d.SM_PageFits(PAGE_BYTES));
    EXPECT_TRUE(d.SM_PageFits(0x1000));

    const std::array<u32, 5> slot = slotFor(0x123);
    d.SM_SetNandAddr(slot.data(), false);
    d.SM_SetNandAddr(slot.data(), true);
    const std::vector<u8> page = pagePattern(PAGE_BYTES, 4);
    sim::HostError e = raised([&] { d.CopyData2BRAM(page.data(), true, PAGE_BYTES); });
    EXPECT_EQ(e.code, static_cast<u32>(ERR_UNSUPPORTED));
    EXPECT_EQ(e.file, "nandhw/NANDAPI.cpp");
    for (u32 base : {0x2000u, 0x2020u})  // both address slots as they were set
        for (u32 w = 0; w < 5; ++w)
            EXPECT_EQ(slotWord(rig, base + 4 * w), slot[w]) << std::hex << base << " word " << w;
    const u64 starts = rig.fpga.counters().seqPrograms;
    EXPECT_EQ(raised([&] { d.SM_DataWriteBuff8(PAGE_WORDS, true); }).code, static_cast<u32>(ERR_UNSUPPORTED));
    EXPECT_EQ(rig.fpga.counters().seqPrograms, starts);

    const std::vector<u8> fits = pagePattern(0x1000, 5);
    EXPECT_EQ(seqProgram(rig, 2 * 64 + 1, fits, 0x800, true), 0);
    for (int i = 0; i < 4; ++i) {
        const std::vector<u8> got = rig.dev[i].pageRead(2, 1);
        EXPECT_TRUE(std::equal(fits.begin(), fits.end(), got.begin())) << "lane " << i;
        EXPECT_EQ(got[0x1000], 0xFF);
    }
}

TEST(Sequencer, BufferSizePerKind) {
    Rig standard(FpgaConfig::of(FpgaKind::Standard));
    EXPECT_EQ(standard.init().SM_PageBufferBytesGet(), 0u);
    EXPECT_FALSE(standard.drv->SM_PageFits(16));
}

// The compare result stays in its register until the next compare starts:
// it is collected once per compare, so a failing last page of a block is not
// reported again when the next block asks for "the previous page" at its
// page 0.
TEST(Sequencer, CompareResultIsCollectedOncePerCompare) {
    Rig rig(FpgaConfig::of(FpgaKind::Accelerated, 6));
    NANDHardwareAPI& d = rig.ready();
    const std::vector<u8> page = pagePattern(PAGE_BYTES, 6);
    ASSERT_EQ(seqProgram(rig, 64 + 63, page, PAGE_WORDS, false), 0);
    std::vector<u8> bad = page;
    bad[100] ^= 0x10;
    rig.dev[1].pageWriteRaw(1, 63, bad);

    d.SM_Clear();
    d.SM_SetSwitchMask(2, 1);
    d.SM_SetNandAddr(slotFor(64 + 63).data(), true);
    d.CopyData2BRAM(page.data(), true, PAGE_BYTES);
    d.SM_DataCompareBuff8(PAGE_WORDS, true, true);
    EXPECT_EQ(d.SM_VerData_GetResult(), 0x2);
    SpyBus spy(hw::busGet());
    EXPECT_EQ(d.SM_VerData_GetResult(), 0);  // nothing pending: no bus access, no lane
    EXPECT_TRUE(spy.log.empty());
    d.SM_DataCompareBuff8(PAGE_WORDS, true, false);
    d.SM_Clear();
    EXPECT_EQ(d.SM_VerData_GetResult(), 0);  // a reset drops the compare
    d.SM_ResetSwitchMask();
}

// Result edge cases, one device fault or FPGA fault at a time.
TEST(Sequencer, ResultsOfFailedOperations) {
    Rig rig(FpgaConfig::of(FpgaKind::Accelerated, 6));
    NANDHardwareAPI& d = rig.ready();
    const std::vector<u8> page = pagePattern(PAGE_BYTES, 7);

    // Lanes 0 and 2 never finish: each in bit i and bit i + 4.
    for (int i : {0, 2}) {
        sim::NandFaults f;
        f.stuckBusy = true;
        rig.dev[i].faultsSet(f);
    }
    EXPECT_EQ(seqProgram(rig, 5, page, PAGE_WORDS, false), 0x55);
    EXPECT_TRUE(rig.dbg.contains("ProgData_GetResult: DUT timeout, mask 0x5\n"));
    EXPECT_EQ(d.SM_ProgData_GetResult(), 0);  // the reset pulse cleared it
    for (int i : {0, 2}) rig.dev[i].faultsSet({});
    rig.cmd(0xFF);

    // The sequencer itself never ends.
    rig.fpga.faults().sequencerHang = true;
    d.SM_SetSwitchMask(2, 1);
    d.SM_DataWriteBuff8(PAGE_WORDS, false);
    EXPECT_EQ(d.SM_ProgData_GetResult(), 0xFF);
    EXPECT_TRUE(rig.dbg.contains("ProgData_GetResult: SM timeout\n"));
    rig.fpga.faults().sequencerHang = false;

    // A compare result above 0xFF is a broken FPGA, not a lane failure.
    d.SM_Clear();
    rig.fpga.faults().compareResult = 0x100;
    d.SM_DataCompareBuff8(PAGE_WORDS, false, true);
    const sim::HostError e = raised([&] { d.SM_VerData_GetResult(); });
    EXPECT_EQ(e.code, static_cast<u32>(ERR_ASSERT));
    EXPECT_EQ(e.text.value_or(""), "VerData_GetResult: invalid SM_COMP_Q_REG");
    EXPECT_TRUE(rig.dbg.contains("VerData_GetResult: SM_COMP_Q_REG return 0x100\n"));
    d.SM_ResetSwitchMask();
}

// The checks after a sequencer reset and after the defaults find registers
// that did not clear.
TEST(Sequencer, ResetChecksFindRegistersThatDidNotClear) {
    struct Case {
        u32 addr, ones;
        bool defaults;
        const char* text;
    };
    const Case cases[] = {
        {fm::SM_CTRL, 0x1, false, "Clear: SM busy fail"},
        {fm::SM_CTRL, 0x2, false, "Clear: SM reset failed"},
        {fm::SM_COMP_Q, 0x4, false, "Clear: Compare result reset failed"},
        {fm::BITERR, 0x10, false, "Clear: BitError result reset failed"},
        {fm::PIN_ROUTE, 0x400000, true, "SetFPGADefaults: Register reset fail"},
        {fm::SM_SWITCH_0 + 8, 0x1, true, "SetFPGADefaults: Register reset fail"},
    };
    Rig rig(FpgaConfig::of(FpgaKind::Accelerated, 6));
    NANDHardwareAPI& d = rig.ready();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        rig.fpga.faults().registerBits = {{c.addr, c.ones, 0}};
        const sim::HostError e = raised([&] {
            if (c.defaults)
                d.SetFPGADefaults();
            else
                d.SM_Clear();
        });
        EXPECT_EQ(e.code, static_cast<u32>(ERR_ASSERT));
        EXPECT_EQ(e.text.value_or(""), c.text);
    }
    rig.fpga.faults().registerBits.clear();
    d.SetFPGADefaults();
}

// On an 8-bit bus of a revision-4 FPGA the second buffer lies 0x4000 bus
// units on; a page programmed from it reaches the devices.
TEST(Sequencer, EightBitPageFromTheSecondBuffer) {
    Rig rig(FpgaConfig::of(FpgaKind::Accelerated, 6), sim::NandGeometry::x8LargePage());
    rig.ready(2112, 8);
    const std::vector<u8> page = pagePattern(2112, 8);
    EXPECT_EQ(seqProgram(rig, 64 + 2, page, 2112, true), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.dev[i].pageRead(1, 2), page) << "lane " << i;
}

}  // namespace
}  // namespace nandhwtest
