// Board services: the controller board, the programmer registers the host
// hands out, the active socket lanes, the static object pool in which the
// long-lived objects live (the algorithm, the NAND driver, the bad-block
// scheme), the failing operation per socket, and the error path to the host.
#pragma once
#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "platform/hw/hw.h"

// The static pool. On the board it holds 14,336 bytes in 4-byte steps; a
// 64-bit build keeps the same number of objects, whose pointer fields are
// twice as wide, so it scales the size by the pointer width and aligns to
// the pointer's alignment.
#if UINTPTR_MAX == 0xFFFFFFFFu
inline constexpr u32 LM_POOL_SIZE = 14336;
inline constexpr u32 LM_POOL_ALIGN = 4;
#else
inline constexpr u32 LM_POOL_SIZE = 14336 * 2;
inline constexpr u32 LM_POOL_ALIGN = 8;
#endif
inline constexpr u32 LM_POOL_MAX_ELEMENTS = 14;
static_assert(LM_POOL_SIZE % LM_POOL_ALIGN == 0, "a block rounded up to the alignment must end inside the pool");
inline constexpr u32 LM_MAX_INIT_CALLBACKS = 10;

class BadBlockMgr;
class SpindrelAlgorithm;

class LM_Phapi {
public:
    typedef AlgorithmTypes::DEV_OP_E DEV_OP_E;
    typedef AlgorithmTypes::OSC_FREQ_E OSC_FREQ_E;

    struct FailStatus {
        DEV_OP_E op;
        u64 address;
    };

    LM_Phapi();

    void Initialize();
    void LMRegisterAPI(FlashProgAPI* api);
    void SetFPGAAccessWS(int ws);

    u16 ActiveDUTMaskGet();
    u16 ActiveSocketMaskGet();
    bool ActiveReadDUTGet(u16* lane);
    bool ActiveReadSocketGet(u16* socket);
    void SetGangSktMode(u16 mask);
    void SetSingleSktMode(u16 socket);
    void SetNandLegacyMode(bool on);
    void EnableHWByteSwap(bool on);
    void EnableAddressShift(bool on);
    void Set32BitAddressShift(int mode);
    void SetGNGWSBit(bool on);
    void ScopePinSet(bool on);
    void OSC_Control_A31(bool on, OSC_FREQ_E freq);
    u16 FPGAVerGet();
    u32 SingleSktBaseAddrGet() { return m_SingleSktAddr; }
    u32 GangSktBaseAddrGet() { return m_GangSktAddr; }

    void SocketFailStatusSet(DEV_OP_E op, u8 lanes, u64 address);
    void SocketFailStatusGet(int lane, DEV_OP_E& op, u64& address);
    void SocketFailStatusClear();

    void* AlignedBufGet(u32 size);
    void AlignedBufFree(void* p);

    void InitCallbackSet(void (*fn)());
    void ExceptionThrow(u32 code, u16 line, const char* file, const char* text);

    s32 WaitStatesGet() const { return m_WaitStates; }
    s32 BoardTypeGet() const { return m_BoardType; }
    bool DebugToEventLogGet() const { return m_DebugToEvtLog != 0; }
    // Live allocations of the static pool.
    static u32 PoolCountGet() { return pPSCurPtrNum; }

    static u8 m_initialized;
    static FlashProgAPI* m_flashapi_p;
    static BadBlockMgr* m_BBMgr_p;
    static SpindrelAlgorithm* m_SpindrelAlg_p;

    // Puts the board services back as the module's start-up leaves them.
    static void StateReset();

private:
    s32 m_WaitStates;
    s32 m_BoardType;
    hw::Reg16 m_SocketReg;
    hw::Reg16 m_BoardCtrlReg;
    hw::Reg32 m_OscReg;
    hw::Reg32 m_PinSelectReg;
    hw::Reg16 m_NandModeReg;
    hw::Reg32 m_FpgaVersionReg;
    hw::Reg16 m_ScopeReg;
    u32 m_SingleSktAddr;
    u32 m_GangSktAddr;
    u32 m_CompareValueAddr;
    u32 m_CompareMaskAddr;
    u8 m_DebugToEvtLog;
    FailStatus m_FailStatus[MAX_SOCKET_NUM];

    alignas(LM_POOL_ALIGN) static u8 PsHeapBuff[LM_POOL_SIZE];
    static u32 pPSCurPtrNum;
    static u8* pPsElements[LM_POOL_MAX_ELEMENTS + 1];
    static void (*InitializeCallBacks[LM_MAX_INIT_CALLBACKS])();
    static u32 nNumInitCB;
};

extern LM_Phapi theLM_Phapi;

// Raised by ExcErrorMsg when no host is registered yet (while the algorithm
// is being created): whoever creates the algorithm catches it and lets the
// creation fail.
struct LmNoHostError {
    u32 code;
};

// Raise an error through the host; never returns.
[[noreturn]] void ExcErrorMsg(u32 code, u16 line, const char* file, const char* text);
u16 ActiveDUTMaskGet();
u16 ActiveSocketMaskGet();
void ScopePinSet(bool on);
u32 SingleSktBaseAddrGet();
u32 GangSktBaseAddrGet();
u32 SysEvtChk();
