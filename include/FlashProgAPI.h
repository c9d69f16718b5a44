// The host's programming interface, as the module calls it. The host (the
// programmer's control software) implements it; signal 3 brings its address.
#pragma once
#include "AlgorithmTypes.h"

enum PIN_MODE_E {
    PIN_MODE_LEVEL = 1,
    PIN_MODE_STROBE = 4,
};

enum BLOCK_OP_E {
    BLOCK_OP_ERASE = 0,
    BLOCK_OP_PROGRAM = 1,
};

enum SOCKET_STATE_E {
    SOCKET_ACTIVE = 1,
    SOCKET_SUSPENDED = 4,
};

enum HOST_OP_E {
    HOST_OP_PROGRAM = 3,
    HOST_OP_PROG_VERIFY = 10,
    HOST_OP_READ_VERIFY = 13,
};

enum MS_STREAM_CMD_E {
    MS_STREAM_QUERY = 1,
    MS_STREAM_ADVANCE = 2,
    MS_STREAM_SEEK = 3,
};

enum HOST_INFO_E {
    HOST_INFO_WORD_ORDER = 8,
    HOST_INFO_USER_DATA_SIZE = 18,
};

// Identifiers of the programmer registers the host hands out.
enum HW_REG_ID_E {
    HW_REG_DUT_ADDR_0 = 0,
    HW_REG_DUT_ADDR_1 = 1,
    HW_REG_DUT_ADDR_2 = 2,
    HW_REG_DUT_ADDR_3 = 3,
    HW_REG_BUS_CTRL = 4,
    HW_REG_BOARD_CTRL = 5,
    HW_REG_SOCKET = 6,
    HW_REG_DUT_ENABLE = 7,
    HW_REG_OSC_CTRL = 8,
    HW_REG_AUX = 9,
    HW_REG_FPGA_VERSION = 12,
    HW_REG_DUT_READ_0 = 13,
    HW_REG_DUT_READ_1 = 14,
    HW_REG_DUT_READ_2 = 15,
    HW_REG_DUT_READ_3 = 16,
    HW_REG_PIN_SELECT = 21,
    HW_REG_NAND_MODE = 26,
};

// What CurrentOpGet answers: a record whose first word is a HOST_OP_E.
struct HOST_CURRENT_OP {
    u32 op;
};

class ProgAPI {
public:
    virtual ~ProgAPI() = default;
};

class FlashProgAPI : public ProgAPI {
public:
    typedef AlgorithmTypes::DEV_OP_E DEV_OP_E;

    virtual void Supply1LevelSet(u16 level, bool apply) = 0;
    virtual void Supply2LevelSet(u16 level, bool apply) = 0;
    virtual void Supply3LevelSet(u16 level, bool apply) = 0;
    virtual void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, u32 a, u32 b) = 0;
    virtual u32 SysEvtGet() = 0;
    virtual void PinModeSet(PIN_NAME_E pin, PIN_MODE_E mode, PIN_LEVEL_E idle) = 0;
    virtual void FineDelayWait(u32 count) = 0;
    virtual void CoarseDelayWait(u32 count) = 0;
    virtual u32 BusBaseAddrGet() = 0;
    virtual u32 GangSktAddrGet() = 0;
    virtual u32 CompareValueAddrGet() = 0;
    virtual u32 CompareMaskAddrGet() = 0;
    virtual const char* InfoStringGet(u32 id) = 0;
    virtual u32 InfoValueGet(u32 id) = 0;
    virtual u32 SingleSktAddrGet() = 0;
    virtual void BusPinsSet(u32 width, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) = 0;
    // Fails the sockets of the lane bits for op; answers 0 when no socket is left.
    virtual u32 SocketFailReport(DEV_OP_E op, u8 lanes, u32 address, u16 data) = 0;
    virtual bool BlockEnableGet(BLOCK_OP_E kind, u32 block) = 0;
    virtual bool BlockEnableSet(BLOCK_OP_E kind, u32 block, bool enable) = 0;
    virtual void BusTimingSet(u32 value) = 0;
    virtual void* BufferAlloc(u32 bytes) = 0;
    virtual void BufferFree(void* buffer) = 0;
    // A missing setting answers false and leaves *value untouched.
    virtual bool SFValueGet(const char* name, u32* value) = 0;
    virtual bool SFStringGet(const char* name, char** text) = 0;
    virtual void EvtLogPost(const char* text) = 0;
    virtual bool PinAvailableGet(PIN_NAME_E pin) = 0;
    // Raises the error; never returns (unwinds as an exception).
    [[noreturn]] virtual void ErrorThrow(u32 code, u16 line, const char* file, const char* text) = 0;
    virtual void SocketStateSet(SOCKET_STATE_E state, u16 socket) = 0;
    virtual const HOST_CURRENT_OP* CurrentOpGet() = 0;
    virtual u32 SocketStateGet(u16 socket) = 0;
    virtual u32 WorkSpaceGet(void** out) = 0;
    // Copies length image bytes from offset into the buffer *buf designates;
    // answers the bytes copied and leaves *buf unchanged.
    virtual u32 ImageBufGet(u32 offset, void** buf, u32 length) = 0;
    virtual void ReadPhaseNotify(u32 phase) = 0;
    virtual u32 HWRegAddrGet(HW_REG_ID_E id) = 0;
    virtual void BadBlockScanNotify(u32 phase) = 0;
    virtual void PowerStateNotify(u32 on) = 0;
    virtual void BlockEnableCommit() = 0;
    virtual u32 JobTypeGet() = 0;
    virtual bool MassStorageStreamCmd(MS_STREAM_CMD_E cmd, u64* state, u64* position, u64* aux) = 0;
};
