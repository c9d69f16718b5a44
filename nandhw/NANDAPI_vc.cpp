// NANDHardwareAPI: the streaming FPGA's page RAM and its mass-storage
// loader. The loader pulls the image in 512-byte sectors into a ring of
// VC_PAGE_RAM_SIZE bytes; the sequencer takes each page's data from there.
// Page RAM words are 32 bits, big-endian (bytes 4k .. 4k + 3 of the ring).
#include "nandhw/NANDAPI.h"
#include "nandhw/NANDAPI_internal.h"

using namespace nandapi;

namespace {
constexpr u32 VC_PAGE_RAM = 0xFA824000u;
constexpr u32 MS_WAIT_POLLS = 750000;
constexpr u32 MS_ADDR_CHECKS = 10;
constexpr u32 MS_ADDR_READBACKS = 10000;
}

void NANDHardwareAPI::VC_DataInputSel(int sel) {
    if (sel == 0)
        m_SM_CTRL_REG &= ~SM_VC_INPUT;
    else if (sel == 1)
        m_SM_CTRL_REG |= SM_VC_INPUT;
    else
        Raise(ERR_ASSERT, __LINE__, "assert failed: false");
}

void NANDHardwareAPI::VC_SetBRAM_Mux(int mux) {
    // The multiplexer is cleared before the value is examined: an invalid one
    // leaves it cleared. One read and one write either way.
    const u32 cleared = m_MS_CTRL_REG & ~MS_MUX_MASK;
    if (mux != 0 && mux != 2) {
        m_MS_CTRL_REG = cleared;
        Raise(ERR_ASSERT, __LINE__, "assert failed: false");
    }
    m_MS_CTRL_REG = mux == 2 ? cleared | MS_MUX_2 : cleared;
}

void NANDHardwareAPI::VC_MassStorageSetAddrWrapMode(int on) {
    if (on)
        m_MS_CTRL_REG |= MS_ADDR_WRAP;
    else
        m_MS_CTRL_REG &= ~MS_ADDR_WRAP;
}

u32 NANDHardwareAPI::VC_MassStorageGetCurrentBRAMBuffer() { return (m_MS_CTRL_REG >> 14) & 1; }

void NANDHardwareAPI::VC_MassStorageSetBRAMAddr(u32 addr) {
    if (m_MS_CTRL_REG & MS_BUSY) Raise(ERR_SETUP, __LINE__, "SM_BUSY\n");
    const u32 v = addr * 2;
    m_MS_BRAM_ADDR_REG = v;
    for (u32 i = 0; i < MS_ADDR_CHECKS; ++i)
        if (m_MS_CTRL_REG & MS_BUSY) Raisef(ERR_SETUP, __LINE__, "SM_BUSY: i=%03d\n", i);
    for (u32 i = 0; i < MS_ADDR_READBACKS; ++i)
        if ((m_MS_BRAM_ADDR_REG & ~7u) != (v & ~7u)) Raisef(ERR_SETUP, __LINE__, "i=%03d\n", i);
}

void NANDHardwareAPI::VC_StartOp(DEV_OP_E op, u32 count, u32 ramAddr, bool compareForm, bool setCount, bool second) {
    if (m_SM_CTRL_REG & SM_BUSY) Raise(ERR_ASSERT, __LINE__, "VC_StartOp: SM is busy!");
    const bool x16 = m_DataWidth == 16;
    if (setCount) {
        const u32 n = x16 ? count * 2 : count;
        m_MS_REG[1] = n;
        m_MS_REG[5] = n;
    }
    m_SM_START_ADDR_REG = (count & 0xFFFF) | (second ? SM_START_SECOND : 0);
    const u32 start = ramAddr % VC_PAGE_RAM_SIZE;
    m_VC_START_REG = x16 ? start / 2 : start;
    if (op == AlgorithmTypes::PROGRAM) {
        m_SM_CTRL_REG |= SM_START_PROGRAM;
        // The streaming pass collects a streamed program's lanes with
        // SM_VerData_GetResult as it does a compare's: it must wait for it.
        m_SmComparePending = true;
    } else if (op == AlgorithmTypes::VERIFY || op == AlgorithmTypes::BLANK_CHECK) {
        m_SM_CTRL_REG |= compareForm ? SM_START_COMPARE2 : SM_START_COMPARE;
        m_SmComparePending = true;
    }
}

void NANDHardwareAPI::VC_CopyBRAMBuffer(u8* dst, u32 nBytes, u32 byteAddr, bool setCount) {
    if (nBytes % 4) Raise(ERR_ASSERT, __LINE__, "assert failed: (nBytes%4)==0");
    if (byteAddr % 4) Raise(ERR_ASSERT, __LINE__, "assert failed: (byte_addr%4)==0");
    if (setCount) {
        m_MS_REG[1] = nBytes;
        m_MS_REG[5] = nBytes;
    }
    u32 a = byteAddr;
    for (u32 k = 0; k < nBytes / 4; ++k, a += 4) {
        const u32 w = hw::Reg32(VC_PAGE_RAM + a % VC_PAGE_RAM_SIZE);
        dst[4 * k] = static_cast<u8>(w >> 24);
        dst[4 * k + 1] = static_cast<u8>(w >> 16);
        dst[4 * k + 2] = static_cast<u8>(w >> 8);
        dst[4 * k + 3] = static_cast<u8>(w);
    }
}

void NANDHardwareAPI::VC_Reset() {
    VC_MassStorageSetAddrWrapMode(0);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(16);
}

// The field holds 1 to 64 sectors; any other count would load a different
// number of sectors than asked for.
static bool LoadCountValid(int n) { return n >= 1 && n <= static_cast<int>(MS_PAGES_MASK >> MS_PAGES_SHIFT) + 1; }

void NANDHardwareAPI::SD_MassStorageLoad(int nPages) {
    const u32 v = m_MS_CTRL_REG;
    if (v & MS_BUSY) Raise(ERR_SETUP, __LINE__, nullptr);
    if (!LoadCountValid(nPages)) Raise(ERR_PARAM_RANGE, __LINE__, nullptr);
    const u32 pages = (static_cast<u32>(nPages - 1) << MS_PAGES_SHIFT) & MS_PAGES_MASK;
    m_MS_CTRL_REG = (v & ~MS_PAGES_MASK) | pages | MS_START;
}

void NANDHardwareAPI::SD_MassStorageLoad(bool variant) {
    u32 v = m_MS_CTRL_REG;
    v = variant ? (v | MS_HALF) : (v & ~MS_HALF);
    m_MS_CTRL_REG = v | MS_START;
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int n) {
    if (!LoadCountValid(n)) Raise(ERR_PARAM_RANGE, __LINE__, nullptr);
    const u32 pages = (static_cast<u32>(n - 1) << MS_PAGES_SHIFT) & MS_PAGES_MASK;
    m_MS_CTRL_REG = (m_MS_CTRL_REG & ~MS_PAGES_MASK) | pages;
}

void NANDHardwareAPI::SD_MassStorageWaitDone() {
    u32 v = 0;
    u32 i = 0;
    for (; i < MS_WAIT_POLLS; ++i) {
        v = m_MS_CTRL_REG;
        if (!(v & MS_BUSY)) break;
    }
    if (i == MS_WAIT_POLLS) Raise(ERR_SETUP, __LINE__, nullptr);
    if (v & MS_ERR_A) Raise(ERR_SETUP, __LINE__, nullptr);
    if (v & MS_ERR_B) Raise(ERR_SETUP, __LINE__, nullptr);
    if (v & MS_ERR_C) Raise(ERR_SETUP, __LINE__, nullptr);
}
