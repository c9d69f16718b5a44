// Bus, die and socket primitives: every device operation of the engine is
// built from these. They drive all four socket lanes at once through the
// controller: a command cycle is a write of the gang data port with the CLE
// bit set, an address cycle carries one byte per lane, and a read of the
// gang port returns the lanes whose word differs from the compare value
// (bits set in the compare mask are not compared).
#include "engine/stdnand.h"
#include "engine/stdnand_internal.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"

using namespace stdnand;

// --- Bus cycles -------------------------------------------------------------------

void StdNand::CePin(PIN_LEVEL_E level) { m_NandAPI_p->PinSet(m_pinCE, level); }

void StdNand::CePulse() {
    CePin(PIN_HIGH);
    CePin(PIN_LOW);
}

void StdNand::CmdWrite(u8 cmd) {
    NANDHardwareAPI* d = m_NandAPI_p;
    d->m_BUS_CTRL_REG |= d->m_CleMask;
    d->m_DATA_REG = cmd;
    d->m_BUS_CTRL_REG &= ~d->m_CleMask;
}

void StdNand::AddrWriteGang(u8 value) {
    NANDHardwareAPI* d = m_NandAPI_p;
    d->m_BUS_CTRL_REG |= d->m_AleMask;
    d->m_DATA_REG = value;
    d->m_BUS_CTRL_REG &= ~d->m_AleMask;
}

u16 StdNand::GangRead() { return m_NandAPI_p->m_DATA_REG.read(); }

// Address bytes in cycle order. Styles 0 and 1: one column byte, then three
// row bytes; the others: two column bytes (low first), then four row bytes.
// Style 0 sends three cycles, styles 1, 2 and 4 four, styles 3, 5, 6 and 7
// five; rowOnly leaves the column bytes out.
void StdNand::AddrCycles(u32* dieBlk, u32 page, u32 column, bool rowOnly) {
    const u32 style = m_AleStyle;
    if (style > 7) return;
    const bool oneColumn = style <= 1;
    const u32 columnBytes = oneColumn ? 1 : 2;
    u32 last;  // last table position sent, 1-based
    if (style == 0)
        last = 3;
    else if (style == 1 || style == 2 || style == 4)
        last = 4;
    else
        last = 5;
    const u32 first = rowOnly ? columnBytes + 1 : 1;

    u32 row[4];
    for (int i = 0; i < 4; ++i) row[i] = dieBlk[i] * m_PagesPerBlk + (page & 0xFFFF);

    NANDHardwareAPI* d = m_NandAPI_p;
    const bool noIrq = (m_DevParms_p->Options & OPT_ADDR_NO_IRQ) != 0;
    for (u32 pos = first; pos <= last; ++pos) {
        u16 bytes[4];
        for (int i = 0; i < 4; ++i) {
            u32 b;
            if (pos <= columnBytes)
                b = column >> (8 * (pos - 1));
            else
                b = row[i] >> (8 * (pos - columnBytes - 1));
            bytes[i] = static_cast<u16>(b & 0xFF);
        }
        if (noIrq) {
            // The four lane registers and the strobe form one bus sequence.
            const u32 irq = hw::interruptsDisable();
            for (int i = 0; i < 4; ++i) d->m_DUT_ADDR_REG[i] = bytes[i];
            const u16 enable = d->m_DUT_ENABLE_REG;
            d->m_DUT_ENABLE_REG = 0xFFFF;
            d->m_BUS_CTRL_REG |= d->m_AleMask;
            d->m_DATA_REG = 0;
            d->m_BUS_CTRL_REG &= ~d->m_AleMask;
            d->m_DUT_ENABLE_REG = enable;
            for (int i = 0; i < 4; ++i) d->m_DUT_ADDR_REG[i] = 0;
            hw::interruptsRestore(irq);
        } else {
            d->AddrWriteSet(bytes);
        }
    }
}

u32 StdNand::BlkAddSet(u8 cmd, bool confirm, u32 blk, u32* dieBlk, u32 page, u32 timeout, bool rowOnly) {
    const u32 addr = DeviceAddrCompute(blk, page);
    if (BusyWait(static_cast<int>(timeout), READ, addr, true)) return 1;
    if ((m_bResetBeforeProg && cmd == CMD_PROGRAM) ||
        (m_bResetBeforeRead && (cmd == CMD_READ || cmd == CMD_READ_CONFIRM))) {
        CePulse();
        CmdWrite(CMD_RESET);
        if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true)) return 1;
    }
    if (m_AleStyle > 7) return 0;
    CmdWrite(cmd);
    if (m_DevParms_p->Options & OPT_CE_PULSE_CMD) CePulse();
    AddrCycles(dieBlk, page, 0, rowOnly);
    if (confirm) {
        if (BusyWait(static_cast<int>(timeout), READ, addr, true)) return 1;
        CmdWrite(cmd);
    }
    return 0;
}

// Reads every lane's status after the status command the caller wrote, up to
// polls times 10 us apart, writing the command again before each read where
// the device wants it: the lanes still failing the compare, 0 once all pass.
u16 StdNand::StatusPoll(u32 polls) {
    const bool repeat = (m_DevParms_p->Options3 & OPT3_REPEAT_STATUS) != 0;
    u16 flags = 0;
    for (u32 n = 0; n < polls; ++n) {
        if (n > 0) {
            hw::busyLoop(10);
            if (repeat) CmdWrite(CMD_STATUS);
        }
        flags = GangRead();
        if (!flags) return 0;
    }
    return flags;
}

// Polls the status of every lane until all are ready. Lanes still busy after
// count polls are failed through the host (when report); the answer is 1
// only when no socket is left.
u32 StdNand::BusyWait(int count, DEV_OP_E op, u32 addr, bool report) {
    if (count <= 0) return 0;
    m_CompareValueReg_p = m_ReadyBitMask;
    m_CompareMaskReg_p = static_cast<u16>(~m_ReadyBitMask);
    CmdWrite(CMD_STATUS);
    const u16 flags = StatusPoll(static_cast<u32>(count));
    if (!flags || !report) return 0;
    return MisCompare(op, static_cast<u8>(flags & 0xFF), addr, 0) ? 0 : 1;
}

u32 StdNand::ResetDie() {
    CePulse();
    CmdWrite(CMD_RESET);
    if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true)) return 1;
    u32 block0[4] = {0, 0, 0, 0};
    const u32 r = BlkAddSet(CMD_READ, true, 0, block0, 0, m_read_timeout, false);
    CePin(PIN_HIGH);
    return r ? 1 : 0;
}

u32 StdNand::ResetDevice() {
    u32 failed = 0;
    for (u32 die = 0; die < DieCount() && !failed; ++die) {
        SwitchToDie(die, nullptr);
        failed |= ResetDie();
    }
    SwitchToDie(0, nullptr);
    CePin(PIN_HIGH);
    return failed;
}

// --- Blocks and dies ------------------------------------------------------------

u32 StdNand::BlockNumTranslate(u32 log, u32* phys, u32* dieBlk, u32* dieIdx) {
    const bool scheme = log < m_bb_mgr_p->NumBlocksProgGet() || log < m_bb_mgr_p->NumBlocksReadGet();
    u32 work[4];
    for (int i = 0; i < 4; ++i) {
        work[i] = (phys && !scheme) ? phys[i] : log;
        dieBlk[i] = work[i];
        if (dieIdx) dieIdx[i] = 0;
    }
    if (phys && scheme) m_bb_mgr_p->BlockNumTranslate(log, work);
    const u32 dies = DieCount();
    const bool subtract = (m_DevParms_p->Options3 & OPT3_SUBTRACT_STARTBLK) != 0;
    for (int i = 0; i < 4; ++i) {
        if (phys) phys[i] = work[i];
        // A lane the scheme gives no place for the block lies on no die.
        if (phys && scheme && work[i] == 0xFFFFFFFFu) {
            if (dieIdx) dieIdx[i] = 0xFFFFFFFFu;
            continue;
        }
        for (u32 j = 0; j < dies; ++j) {
            const NandDieInfo& die = m_DieInfo_p[j];
            if (die.DieFirstBlock <= work[i] && work[i] <= die.DieLastBlock) {
                if (dieIdx) dieIdx[i] = j;
                dieBlk[i] = subtract ? work[i] - die.DieFirstBlock : work[i];
                break;
            }
        }
    }
    return 1;
}

bool StdNand::CheckDieExist(u32 die, u32* dieIdx) {
    if (DieCount() == 1 || !dieIdx) return true;
    for (int i = 0; i < 4; ++i)
        if (dieIdx[i] == die) return true;
    return false;
}

bool StdNand::SwitchToDie(u32 die, u32* dieIdx) {
    if (DieCount() == 1) return true;
    CePin(PIN_HIGH);
    u32 mask = 0xFF;
    if (dieIdx) {
        mask = 0;
        for (int i = 0; i < 4; ++i)
            if (dieIdx[i] == die) mask |= 1u << i;
    }
    if (!SetDutsState(mask)) return false;
    m_pinCE = m_DieInfo_p[die].DiePinCE;
    CePin(PIN_LOW);
    m_DevParms_p->DeviceId = static_cast<u16>(m_DieInfo_p[die].DieDeviceId);
    return true;
}

// --- Sockets -----------------------------------------------------------------------

bool StdNand::SetDutsState(u32 laneMask) {
    if (m_DevParms_p->Options2 & OPT2_FF_BEFORE_SWITCH) m_NandAPI_p->m_DATA_REG = 0xFF;
    const u16 active = ActiveDUTMaskGet();
    int count = 0;
    for (int i = 0; i < 4; ++i) count += (active >> i) & 1;
    FlashProgAPI* api = Api();
    for (int i = 0; i < 4; ++i) {
        const u32 bit = 1u << i;
        const u16 socket = static_cast<u16>(4 - i);
        if (!(laneMask & bit) && (active & bit)) {
            api->SocketStateSet(SOCKET_SUSPENDED, socket);
            m_SuspendedDuts |= bit;
            --count;
            if (m_bLegacyAdapter) CePulse();
        } else if ((laneMask & bit) && !(active & bit) && (m_SuspendedDuts & bit)) {
            api->SocketStateSet(SOCKET_ACTIVE, socket);
            m_SuspendedDuts &= ~bit;
            ++count;
            if (m_bLegacyAdapter) CePin(PIN_LOW);
        }
    }
    return count > 0;
}

void StdNand::SchemeUseNote(const u32 phys[4], u32 lanes) {
    for (u32 i = 0; i < 4; ++i)
        if (phys[i] < m_DevBlocks && (((lanes >> i) & 1) || IsBlockBad(i, phys[i])))
            m_SchemeMarkInfo_p[phys[i]] |= static_cast<u8>(1u << i);
}

StdNand::BlockLanes::BlockLanes(StdNand& e, const u32 phys[4], u32 within) : m_e(e) {
    u32 placed = 0;
    for (int i = 0; i < 4; ++i)
        if (phys[i] != 0xFFFFFFFFu) placed |= 1u << i;
    const u32 lanes = placed & within & 0xF;
    if (lanes == 0xF) return;
    m_partial = true;
    m_e.m_BlockLanes = static_cast<u8>(lanes);
    m_any = m_e.SetDutsState(lanes);
}

StdNand::BlockLanes::~BlockLanes() {
    if (!m_partial) return;
    m_e.m_BlockLanes = 0xFF;
    m_e.SetDutsState(0xFF);
}

void StdNand::DisableAllDutsExcept(int lane, bool saved[4]) {
    FlashProgAPI* api = Api();
    for (int i = 0; i < 4; ++i) {
        saved[i] = false;
        const u16 socket = static_cast<u16>(4 - i);
        if (i != lane && api->SocketStateGet(socket) == SOCKET_ACTIVE) {
            api->SocketStateSet(SOCKET_SUSPENDED, socket);
            saved[i] = true;
        }
    }
}

void StdNand::EnableDutsExcept(int lane, bool saved[4]) {
    FlashProgAPI* api = Api();
    for (int i = 0; i < 4; ++i)
        if (i != lane && saved[i]) api->SocketStateSet(SOCKET_ACTIVE, static_cast<u16>(4 - i));
}

u32 StdNand::MisCompare(DEV_OP_E op, u8 laneMask, u32 addr, u16 data) {
    // The sequencer's results flag a lane that did not finish in bit 4 + i:
    // that lane failed too. The host is told of lanes 0 to 3 only.
    laneMask = static_cast<u8>((laneMask | (laneMask >> 4)) & 0xF);
    if (!laneMask) return m_SuspendedDuts ? 1 : 0;
    theLM_Phapi.SocketFailStatusSet(op, laneMask, addr);
    const u32 left = Api()->SocketFailReport(op, laneMask, addr, data);
    return m_SuspendedDuts ? 1 : left;
}

// --- Single-lane programming ----------------------------------------------------------

void StdNand::PageProgramGang(u8* data, u32 words) {
    if (m_DataWidth == 16) {
        m_NandAPI_p->DataWriteBuff16(data, words);
    } else if (m_DevParms_p->Options & OPT_DATA_NO_IRQ) {
        const u32 irq = hw::interruptsDisable();
        m_NandAPI_p->DataWriteBuff8(data, words);
        hw::interruptsRestore(irq);
    } else {
        m_NandAPI_p->DataWriteBuff8(data, words);
    }
}

u32 StdNand::PageProgramDut(int lane, u32 blk, u32* dieBlk, u32 page, u8* data, u32 words) {
    bool suspended[4];
    CePin(PIN_HIGH);
    DisableAllDutsExcept(lane, suspended);
    CePulse();
    u32 result = 0;
    if (BlkAddSet(CMD_PROGRAM, false, blk, dieBlk, page, m_DevParms_p->ProgTimeout, false)) {
        result = ALG_RESULT_FAIL;
    } else if (Api()->SysEvtGet()) {
        result = ALG_RESULT_ABORT;
    } else {
        PageProgramGang(data, words);
        CmdWrite(CMD_PROGRAM_CONFIRM);
        hw::busyLoop(10);
        BusyWait(static_cast<int>(m_DevParms_p->ProgTimeout), PROGRAM, DeviceAddrCompute(blk, page), false);
    }
    EnableDutsExcept(lane, suspended);
    CePulse();
    return result;
}
