#include "frame/LM_Phapi.h"

#include <cstdio>
#include <new>

#include "platform/ose/ose.h"

LM_Phapi theLM_Phapi;

u8 LM_Phapi::m_initialized = 0;
FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
BadBlockMgr* LM_Phapi::m_BBMgr_p = nullptr;
SpindrelAlgorithm* LM_Phapi::m_SpindrelAlg_p = nullptr;
alignas(LM_POOL_ALIGN) u8 LM_Phapi::PsHeapBuff[LM_POOL_SIZE];
u32 LM_Phapi::pPSCurPtrNum = 0;
u8* LM_Phapi::pPsElements[LM_POOL_MAX_ELEMENTS + 1];
void (*LM_Phapi::InitializeCallBacks[LM_MAX_INIT_CALLBACKS])();
u32 LM_Phapi::nNumInitCB = 0;

namespace {
// Socket register: active lanes in bits 12-15, read lane in bits 8-9.
constexpr u16 SKT_ACTIVE_MASK = 0xF000;
constexpr u16 SKT_ACTIVE_SHIFT = 12;
constexpr u16 SKT_READ_MASK = 0x0300;
constexpr u16 SKT_READ_SHIFT = 8;
constexpr u16 SKT_BYTE_SWAP = 0x0800;
// Board control register.
constexpr u16 BRD_SINGLE_SKT = 0x0200;
constexpr u16 BRD_GNG_WS = 0x0080;
constexpr u16 BRD_OSC_ENABLE = 0x1000;
// NAND mode register.
constexpr u16 NM_LEGACY = 0x0010;
constexpr u16 NM_ADDR_SHIFT = 0x0002;
constexpr u16 NM_ADDR_SHIFT32 = 0x0400;

constexpr u32 FPGA_CS_BASE = 0xFA400000u;
constexpr u32 CS_BASE_MASK = 0xFFF00000u;

const ose::StateReset resetPhapi(&LM_Phapi::StateReset);
}

LM_Phapi::LM_Phapi()
    : m_WaitStates(8), m_BoardType(0), m_SingleSktAddr(0), m_GangSktAddr(0), m_CompareValueAddr(0),
      m_CompareMaskAddr(0), m_DebugToEvtLog(0), m_FailStatus{} {}

void LM_Phapi::StateReset() {
    theLM_Phapi.~LM_Phapi();
    new (&theLM_Phapi) LM_Phapi();
    m_initialized = 0;
    m_flashapi_p = nullptr;
    m_BBMgr_p = nullptr;
    m_SpindrelAlg_p = nullptr;
    pPSCurPtrNum = 0;
    for (auto& e : pPsElements) e = nullptr;
    for (auto& cb : InitializeCallBacks) cb = nullptr;
    nNumInitCB = 0;
}

void LM_Phapi::Initialize() {
    FlashProgAPI* api = m_flashapi_p;
    m_SocketReg = hw::Reg16(api->HWRegAddrGet(HW_REG_SOCKET));
    m_BoardCtrlReg = hw::Reg16(api->HWRegAddrGet(HW_REG_BOARD_CTRL));
    m_NandModeReg = hw::Reg16(api->HWRegAddrGet(HW_REG_NAND_MODE));
    m_FpgaVersionReg = hw::Reg32(api->HWRegAddrGet(HW_REG_FPGA_VERSION));
    m_ScopeReg = hw::Reg16((m_SocketReg.addr() & 0xFFFF0000u) + 0x000C);
    m_SingleSktAddr = api->SingleSktAddrGet();
    m_GangSktAddr = api->GangSktAddrGet();
    m_CompareValueAddr = api->CompareValueAddrGet();
    m_CompareMaskAddr = api->CompareMaskAddrGet();
    m_OscReg = hw::Reg32(api->HWRegAddrGet(HW_REG_OSC_CTRL));
    m_PinSelectReg = hw::Reg32(api->HWRegAddrGet(HW_REG_PIN_SELECT));

    const u32 immr = hw::immrRead() & 0xFFFF0000u;
    const u32 br3 = hw::internalRead32(immr + hw::MEMC_BR3);
    const u32 br0 = hw::internalRead32(immr + hw::MEMC_BR0);
    if ((br3 & CS_BASE_MASK) == FPGA_CS_BASE) {
        m_BoardType = 1;
        m_WaitStates = static_cast<s32>((hw::internalRead32(immr + hw::MEMC_OR3) >> 4) & 0xF);
    } else if ((br0 & CS_BASE_MASK) == FPGA_CS_BASE) {
        m_BoardType = 2;
        m_WaitStates = static_cast<s32>((hw::internalRead32(immr + hw::MEMC_OR0) >> 4) & 0xF);
    } else {
        m_BoardType = 0;
        ExceptionThrow(ERR_BOARD_TYPE, 240, __FILE__, "unable to determine Controller Board type");
    }

    u32 dbg = 0;
    if (api->SFValueGet("Debug Messages in Eventlog", &dbg)) m_DebugToEvtLog = dbg != 0 ? 1 : 0;

    SocketFailStatusClear();
    m_initialized = 1;

    for (u32 i = 0; i < nNumInitCB; ++i) {
        dbgprintf("LM_Phapi: InitializeCallBack_%i\n", static_cast<int>(i));
        if (InitializeCallBacks[i]) InitializeCallBacks[i]();
    }
}

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api) {
    if (!api) return;
    m_flashapi_p = api;
    if (!m_initialized) Initialize();
}

void LM_Phapi::SetFPGAAccessWS(int ws) {
    if (m_BoardType == 0) ExceptionThrow(ERR_BOARD_TYPE, 291, __FILE__, "unknown Controller Board type");
    if (ws == -1) {
        ws = m_WaitStates;
        if (ws < 0 || ws > 15) ExceptionThrow(ERR_PARAM_RANGE, 320, __FILE__, nullptr);
    } else if (ws < 0 || ws > 15) {
        ExceptionThrow(ERR_PARAM_RANGE, 298, __FILE__, nullptr);
    }
    const u32 immr = hw::immrRead() & 0xFFFF0000u;
    const u32 reg = immr + (m_BoardType == 1 ? hw::MEMC_OR3 : hw::MEMC_OR0);
    u32 v = hw::internalRead32(reg);
    v = (v & ~0xF0u) | (static_cast<u32>(ws) << 4);
    hw::internalWrite32(reg, v);
    if (m_BoardType == 1) {
        v = hw::internalRead32(reg);
        if (v & 0x8000u) {
            dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
            hw::internalWrite32(reg, v & ~0x8000u);
        }
    }
}

u16 LM_Phapi::ActiveDUTMaskGet() {
    return static_cast<u16>((m_SocketReg.read() & SKT_ACTIVE_MASK) >> SKT_ACTIVE_SHIFT);
}

u16 LM_Phapi::ActiveSocketMaskGet() {
    const u16 m = ActiveDUTMaskGet();
    u16 r = 0;
    for (int i = 0; i < 4; ++i)
        if (m & (1u << i)) r |= static_cast<u16>(1u << (3 - i));
    return r;
}

bool LM_Phapi::ActiveReadDUTGet(u16* lane) {
    *lane = static_cast<u16>(((m_SocketReg.read() & SKT_READ_MASK) >> SKT_READ_SHIFT) + 1);
    return (m_BoardCtrlReg.read() & BRD_SINGLE_SKT) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(u16* socket) {
    u16 lane = 0;
    const bool single = ActiveReadDUTGet(&lane);
    *socket = static_cast<u16>(5 - lane);
    return single;
}

void LM_Phapi::SetGangSktMode(u16 mask) {
    if (mask > 15) ExceptionThrow(ERR_PARAM_RANGE, 438, __FILE__, nullptr);
    m_BoardCtrlReg &= static_cast<u16>(~BRD_SINGLE_SKT);
    m_SocketReg = static_cast<u16>((m_SocketReg.read() & ~SKT_ACTIVE_MASK) | (mask << SKT_ACTIVE_SHIFT));
}

void LM_Phapi::SetSingleSktMode(u16 socket) {
    if (socket > 4) ExceptionThrow(ERR_PARAM_RANGE, 402, __FILE__, nullptr);
    m_BoardCtrlReg |= BRD_SINGLE_SKT;
    m_SocketReg &= static_cast<u16>(~(SKT_READ_MASK | SKT_ACTIVE_MASK));
    for (u16 n = 1; n <= 4; ++n) {
        if (n == socket) {
            m_SocketReg |= static_cast<u16>(((n - 1) << SKT_READ_SHIFT) | (1u << (SKT_ACTIVE_SHIFT + n - 1)));
        }
    }
}

void LM_Phapi::SetNandLegacyMode(bool on) {
    if (on)
        m_NandModeReg |= NM_LEGACY;
    else
        m_NandModeReg &= static_cast<u16>(~NM_LEGACY);
}

void LM_Phapi::EnableHWByteSwap(bool on) {
    if (on)
        m_SocketReg |= SKT_BYTE_SWAP;
    else
        m_SocketReg &= static_cast<u16>(~SKT_BYTE_SWAP);
}

void LM_Phapi::EnableAddressShift(bool on) {
    const bool swap = (m_SocketReg.read() & SKT_BYTE_SWAP) != 0;
    const bool set = swap ? on : !on;
    if (set)
        m_NandModeReg |= NM_ADDR_SHIFT;
    else
        m_NandModeReg &= static_cast<u16>(~NM_ADDR_SHIFT);
}

void LM_Phapi::Set32BitAddressShift(int mode) {
    m_NandModeReg &= static_cast<u16>(~(NM_ADDR_SHIFT | NM_ADDR_SHIFT32));
    if (mode == 1) m_NandModeReg |= NM_ADDR_SHIFT32;
    if (mode == 0) m_NandModeReg |= NM_ADDR_SHIFT;
}

void LM_Phapi::SetGNGWSBit(bool on) {
    if (on)
        m_BoardCtrlReg |= BRD_GNG_WS;
    else
        m_BoardCtrlReg &= static_cast<u16>(~BRD_GNG_WS);
}

void LM_Phapi::ScopePinSet(bool on) {
    if (on)
        m_ScopeReg |= 0x80;
    else
        m_ScopeReg &= static_cast<u16>(~0x80);
}

void LM_Phapi::OSC_Control_A31(bool on, OSC_FREQ_E freq) {
    if (on) {
        m_OscReg &= ~0x80000000u;
        m_PinSelectReg = (m_PinSelectReg.read() & ~0x00FF0000u) | ((static_cast<u32>(freq) & 0xFF) << 16);
        m_BoardCtrlReg |= BRD_OSC_ENABLE;
    } else {
        m_BoardCtrlReg &= static_cast<u16>(~BRD_OSC_ENABLE);
        m_OscReg |= 0x80000000u;
    }
}

u16 LM_Phapi::FPGAVerGet() { return static_cast<u16>(m_FpgaVersionReg.read() & 0xFFFF); }

void LM_Phapi::SocketFailStatusSet(DEV_OP_E op, u8 lanes, u64 address) {
    // Only the four lane records exist; higher mask bits name no lane.
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (lanes & (1u << i)) m_FailStatus[i] = {op, address};
    }
}

void LM_Phapi::SocketFailStatusGet(int lane, DEV_OP_E& op, u64& address) {
    if (lane < 0) ExcErrorMsg(ERR_ASSERT, 880, __FILE__, "assert failed: nDUT>=0");
    if (lane > 3) ExcErrorMsg(ERR_ASSERT, 881, __FILE__, "assert failed: nDUT<MAX_SOCKET_NUM");
    op = m_FailStatus[lane].op;
    address = m_FailStatus[lane].address;
}

void LM_Phapi::SocketFailStatusClear() {
    for (auto& f : m_FailStatus) f = {AlgorithmTypes::DEV_OP_NONE, 0};
}

void* LM_Phapi::AlignedBufGet(u32 size) {
    if (pPSCurPtrNum == 0) {
        const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(PsHeapBuff);
        const std::uintptr_t a = (b + LM_POOL_ALIGN - 1) & ~std::uintptr_t(LM_POOL_ALIGN - 1);
        pPsElements[0] = PsHeapBuff + (a - b);
    }
    if (pPSCurPtrNum >= LM_POOL_MAX_ELEMENTS) {
        ExceptionThrow(ERR_POOL_FULL, 136, __FILE__, "too many elements allocated");
        return nullptr;
    }
    if (size == 0) size = 1;
    u8* start = pPsElements[pPSCurPtrNum];
    const std::size_t used = static_cast<std::size_t>(start - PsHeapBuff);
    // Measured against the room that is left, never as used + size: on the
    // board that sum wraps for a request near 4 GB and would be granted.
    if (size > LM_POOL_SIZE - used) {
        char text[64];
        std::snprintf(text, sizeof text, "unable to alloc %d bytes", static_cast<int>(size));
        ExceptionThrow(ERR_POOL_FULL, 153, __FILE__, text);
        return nullptr;
    }
    // The pool's size is a multiple of the alignment, so the rounded end
    // stays inside it.
    const std::size_t end = (used + size + LM_POOL_ALIGN - 1) & ~std::size_t(LM_POOL_ALIGN - 1);
    ++pPSCurPtrNum;
    pPsElements[pPSCurPtrNum] = PsHeapBuff + end;
    return start;
}

void LM_Phapi::AlignedBufFree(void*) {
    // Releases the most recent allocation; with none live there is nothing to do.
    if (pPSCurPtrNum > 0) --pPSCurPtrNum;
}

void LM_Phapi::InitCallbackSet(void (*fn)()) {
    if (nNumInitCB >= LM_MAX_INIT_CALLBACKS) {
        dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
        return;
    }
    InitializeCallBacks[nNumInitCB++] = fn;
}

void LM_Phapi::ExceptionThrow(u32 code, u16 line, const char* file, const char* text) {
    if (m_flashapi_p) m_flashapi_p->ErrorThrow(code, line, file, text);
    if (text)
        dbgprintf("Error at %s line %d: %s\n", file, line, text);
    else
        dbgprintf("Error at %s line %d\n", file, line);
}

void ExcErrorMsg(u32 code, u16 line, const char* file, const char* text) {
    if (LM_Phapi::m_flashapi_p) {
        if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
        LM_Phapi::m_flashapi_p->ErrorThrow(code, line, file, text);
    }
    // No host yet (the algorithm is still being created): the debug channel
    // is the only way out, and the operation in progress cannot go on.
    theLM_Phapi.ExceptionThrow(code, line, file, text);
    throw LmNoHostError{code};
}

namespace {
LM_Phapi& ready() {
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    return theLM_Phapi;
}
}

u16 ActiveDUTMaskGet() { return ready().ActiveDUTMaskGet(); }
u16 ActiveSocketMaskGet() { return ready().ActiveSocketMaskGet(); }
void ScopePinSet(bool on) { ready().ScopePinSet(on); }
u32 SingleSktBaseAddrGet() { return ready().SingleSktBaseAddrGet(); }
u32 GangSktBaseAddrGet() { return ready().GangSktBaseAddrGet(); }
u32 SysEvtChk() { return ready().m_flashapi_p->SysEvtGet(); }
