// NANDHardwareAPI: the page sequencer of the accelerated FPGAs. Given the
// page's address slot and a length, it issues the command, address and data
// cycles of a page program or compare on all four lanes by itself, taking
// the data from one of two page buffers in block RAM, so that the processor
// fills the next buffer while the sequencer works on the current page.
//
// Page buffer layout: 32-bit words, big-endian; word k holds page bytes
// 4k .. 4k + 3, most significant first. Address slot: five 32-bit words, one
// per address cycle; lane i's byte in bits 8i .. 8i + 7.
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "nandhw/NANDAPI_internal.h"
#include "platform/ose/ose.h"

using namespace nandapi;

namespace {
constexpr u32 PROG_RESULT_POLLS = 1000001;
constexpr u32 VER_RESULT_POLLS = 100001;
// A sane bound on the reset pulse's wait for the next timer count (the
// counter advances every microsecond; this is far beyond that).
constexpr u32 TIMER_WAIT_LIMIT = 10000000;
}

u32 NANDHardwareAPI::SM_PageBufferBytesGet() const {
    if (!m_SpeedUp) return 0;
    if (IsVelocast()) return VC_PAGE_RAM_SIZE / 2;
    // Before revision 4 the second buffer starts 0x1000 bytes after the
    // first: a longer page in either buffer runs into the other (or, from
    // the second, into the address slots).
    if (m_FpgaRevision < 4) return OLD_BRAM2_BYTES;
    return OFF_SM_ADDR - OFF_BRAM1;
}

hw::Reg32 NANDHardwareAPI::Bram2Get() const {
    if (IsVelocast() || m_FpgaRevision >= 4) return m_FPGA_BRAM3_p;
    return m_FPGA_BRAM_p.at(OLD_BRAM2_BYTES / 4);
}

void NANDHardwareAPI::SmBufferCheck(u32 bytes, const char* what) {
    if (bytes <= SM_PageBufferBytesGet()) return;
    dbgprintf("%s: %u bytes exceed the page buffer of %u bytes\n", what, static_cast<unsigned>(bytes),
              static_cast<unsigned>(SM_PageBufferBytesGet()));
    Raisef(ERR_UNSUPPORTED, __LINE__, "Page of %d bytes does not fit the sequencer page buffer", bytes);
}

void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* p) {
    u32 cfg = p->NumAddrBytes & 7;
    if (p->TwoByteReadCmd) cfg |= SM_CFG_TWO_BYTE_READ;
    m_DataWidth = static_cast<u8>(p->DataWidth);
    const bool rev4 = m_FpgaRevision >= 4;
    if (p->DataWidth == 8) {
        cfg |= 0x300;
        m_DataMask = 0xFF;
        m_Bram2Start = rev4 ? 0x4000 : 0x1000;
        m_VcHalfPage = VC_PAGE_RAM_SIZE / 2;
    } else if (p->DataWidth == 16) {
        cfg |= 0x400;
        m_DataMask = 0xFFFF;
        m_Bram2Start = rev4 ? 0x1000 : 0x800;
        m_VcHalfPage = VC_PAGE_RAM_SIZE / 4;
    } else {
        Raise(ERR_ASSERT, __LINE__, "unsupported data width");
    }
    cfg |= (p->WaitStates << 12) & 0x7000;

    // The block-RAM write between each write and its read-back flushes the
    // register write out of the bus interface.
    m_SM_COUNT_REG = cfg;
    m_FPGA_BRAM_p = 0;
    const u32 cfgBack = m_SM_COUNT_REG;
    if (cfgBack != cfg) Raise(ERR_ASSERT, __LINE__, "SM_COUNT_REG verify fail");
    const u32 len = p->PageSize & 0xFFFF;
    m_SM_START_ADDR_REG = len;
    m_FPGA_BRAM_p = 0;
    const u32 lenBack = m_SM_START_ADDR_REG;
    if (lenBack != len) Raise(ERR_ASSERT, __LINE__, "m_SM_START_ADDR_REG verify fail");
    dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
              static_cast<int>(lenBack & 0xFFFF), static_cast<int>(cfgBack & 7), static_cast<int>((cfgBack >> 4) & 1),
              static_cast<int>((cfgBack >> 12) & 7));
    const u32 pageBytes = len * (p->DataWidth / 8);
    if (m_SpeedUp && !SM_PageFits(pageBytes))
        dbgprintf("NandAPI params: page of %u bytes exceeds the sequencer page buffer (%u bytes)\n",
                  static_cast<unsigned>(pageBytes), static_cast<unsigned>(SM_PageBufferBytesGet()));

    if (m_SpeedUp && IsAccelerated() && m_FpgaRevision >= 6) {
        m_SM_BUSYWAIT_REG = p->uSdelayBusyPoll * 48;
        dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(m_SM_BUSYWAIT_REG.read()));
    } else if (p->uSdelayBusyPoll != 0) {
        dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                  static_cast<int>(p->uSdelayBusyPoll));
    }
}

void NANDHardwareAPI::SM_Clear() {
    m_SM_CTRL_REG |= SM_RESET;
    // Hold the reset for at least one count of the microsecond timer.
    const u16 t0 = static_cast<u16>(hw::cpmTimer1Get());
    for (u32 i = 0; i < TIMER_WAIT_LIMIT && static_cast<u16>(hw::cpmTimer1Get()) == t0; ++i) {
    }
    m_SM_CTRL_REG = 0;
    m_SM_START_ADDR_REG = 0;
    m_SmComparePending = false;
    const u32 ctrl = m_SM_CTRL_REG;
    if (ctrl & SM_BUSY) Raise(ERR_ASSERT, __LINE__, "Clear: SM busy fail");
    if (ctrl != 0) Raise(ERR_ASSERT, __LINE__, "Clear: SM reset failed");
    if (m_SM_COMP_Q_REG != 0) Raise(ERR_ASSERT, __LINE__, "Clear: Compare result reset failed");
    if (m_BITERR_REG != 0) Raise(ERR_ASSERT, __LINE__, "Clear: BitError result reset failed");
}

void NANDHardwareAPI::SM_SetSwitchMask(int mux, int inputSel) {
    m_SM_SWITCH_REG[0] = m_DataMask;
    m_SM_SWITCH_REG[1] = m_SwitchBits;
    m_SM_SWITCH_REG[2] = m_PinSelBits;
    VC_DataInputSel(inputSel);
    VC_SetBRAM_Mux(mux);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
    for (const auto& r : m_SM_SWITCH_REG) r = 0;
    VC_DataInputSel(0);
    VC_SetBRAM_Mux(0);
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
    if (on)
        m_SM_COUNT_REG |= SM_CFG_INTERLEAVED_VERIFY;
    else
        m_SM_COUNT_REG &= ~SM_CFG_INTERLEAVED_VERIFY;
}

void NANDHardwareAPI::SM_SetNandAddr(const u32 addr[5], bool second) {
    const hw::Reg32 slot = m_SM_ADDR_p.at(second ? SM_SLOT2_WORDS : 0);
    for (u32 i = 0; i < 5; ++i) slot.at(i) = addr[i];
}

void NANDHardwareAPI::CopyData2BRAM(const u8* src, bool second, u32 nBytes) {
    const u32 words = (nBytes + 3) / 4;
    SmBufferCheck(words * 4, "CopyData2BRAM");
    const hw::Reg32 dst = second ? Bram2Get() : m_FPGA_BRAM_p;
    const u32 whole = nBytes / 4;
    auto be32 = [src](u32 k) {
        const u8* b = src + 4 * k;
        return (static_cast<u32>(b[0]) << 24) | (static_cast<u32>(b[1]) << 16) | (static_cast<u32>(b[2]) << 8) | b[3];
    };
    u32 k = 0;
    for (; k + 2 <= whole; k += 2) {
        dst.at(k) = be32(k);
        dst.at(k + 1) = be32(k + 1);
    }
    if (k < whole) {
        dst.at(k) = be32(k);
        ++k;
    }
    if (k < words) {
        // The source ends inside this word: the missing bytes read as erased.
        u32 w = 0xFFFFFFFFu;
        for (u32 i = 0; 4 * k + i < nBytes; ++i)
            w = (w & ~(0xFFu << (24 - 8 * i))) | (static_cast<u32>(src[4 * k + i]) << (24 - 8 * i));
        dst.at(k) = w;
    }
}

u32 NANDHardwareAPI::SmStartWord(u32 count, bool second) const {
    u32 v = count & 0xFFFF;
    if (second) v |= SM_START_SECOND | (m_Bram2Start << 16);
    return v;
}

void NANDHardwareAPI::SM_DataWriteBuff8(u32 count, bool second) {
    SmBufferCheck(count * (m_DataWidth / 8), "SM_DataWriteBuff8");
    m_SM_START_ADDR_REG = SmStartWord(count, second);
    if (IsVelocast()) m_VC_START_REG = second ? m_VcHalfPage : 0;
    m_SM_CTRL_REG |= SM_START_PROGRAM;
}

u32 NANDHardwareAPI::SM_DataCompareBuff8(u32 count, bool second, bool mode) {
    SmBufferCheck(count * (m_DataWidth / 8), "SM_DataCompareBuff8");
    m_SM_START_ADDR_REG = SmStartWord(count, second);
    if (IsVelocast()) m_VC_START_REG = second ? m_VcHalfPage : 0;
    m_SM_CTRL_REG |= mode ? SM_START_COMPARE2 : SM_START_COMPARE;
    m_SmComparePending = true;
    return 0;
}

void NANDHardwareAPI::SmResetPulse() {
    m_SM_CTRL_REG |= SM_RESET;
    m_SM_CTRL_REG &= ~SM_RESET;
}

// Waits for the sequencer; 0 when it ended well, else the lane result of a
// timeout (0xFF, or each unfinished lane in bit i and bit i + 4).
u32 NANDHardwareAPI::SmResultWait(u32 polls, const char* who, u32& s) {
    s = 0;
    for (u32 i = 0; i < polls; ++i) {
        s = m_SM_CTRL_REG;
        if ((s & 0xFF) == 0) return 0;
    }
    if (s & SM_BUSY) {
        dbgprintf("%s: SM timeout\n", who);
        return 0xFF;
    }
    if (s & SM_DUT_TIMEOUT) {
        const u32 m = (s >> 4) & 0xF;
        dbgprintf("%s: DUT timeout, mask 0x%X\n", who, static_cast<unsigned>(m));
        return m | (s & SM_DUT_TIMEOUT);
    }
    dbgprintf("%s: unexpected failure \n", who);
    return 0xFF;
}

u8 NANDHardwareAPI::SM_ProgData_GetResult() {
    u32 s;
    const u32 r = SmResultWait(PROG_RESULT_POLLS, "ProgData_GetResult", s);
    if (r) SmResetPulse();
    return static_cast<u8>(r);
}

u8 NANDHardwareAPI::SM_VerData_GetResult() {
    // The compare result register keeps the last compare's lanes until the
    // next compare starts: collected twice, one failure would be reported
    // for two pages.
    if (!m_SmComparePending) return 0;
    m_SmComparePending = false;
    u32 s;
    u32 r = SmResultWait(VER_RESULT_POLLS, "VerData_GetResult", s);
    if (r) {
        r |= m_SM_COMP_Q_REG;
        SmResetPulse();
    }
    r |= m_SM_COMP_Q_REG;
    if (r > 0xFF) {
        dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", static_cast<unsigned>(r));
        Raise(ERR_ASSERT, __LINE__, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return static_cast<u8>(r);
}
