// Erase (the whole device block by block, or the scheme's logical blocks at
// their physical blocks) and the blank check of the blocks about to be
// programmed. Both work on all four lanes at once; lanes that fail are
// reported and switched off and the operation goes on with the others.
#include "engine/stdnand.h"
#include "engine/stdnand_internal.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ose/ose.h"

using namespace stdnand;

namespace {
// A host buffer that goes back to the host however the scope is left (an
// error raised by the scheme unwinds through it).
class HostBuffer {
public:
    HostBuffer(FlashProgAPI* api, u32 bytes)
        : m_api(api), m_p(bytes ? static_cast<u8*>(api->BufferAlloc(bytes)) : nullptr) {}
    ~HostBuffer() {
        if (m_p) m_api->BufferFree(m_p);
    }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    u8* get() const { return m_p; }

private:
    FlashProgAPI* m_api;
    u8* m_p;
};
}

// --- Erase ----------------------------------------------------------------------------

u32 StdNand::Erase() {
    SwitchToDie(0, nullptr);
    if (!(m_DevParms_p->Options3 & OPT3_ERASE_BY_SCHEME) && !m_bb_mgr_p->NeedBBMStyleErase()) return EraseFullDevice();
    return EraseUsingBBM();
}

u32 StdNand::EraseFullDevice() {
    dbgprintf("StdNand::EraseFullDevice()\n");
    const u32 limit = m_bb_mgr_p->NumBlocksProgGet();
    CePin(PIN_HIGH);
    FlashProgAPI* api = Api();
    u32 result = 0;
    for (u32 die = 0; die < DieCount() && result == 0; ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& info = m_DieInfo_p[die];
        for (u32 j = info.DieFirstBlock; j <= info.DieLastBlock && result == 0; ++j) {
            // Beyond the scheme's blocks everything is cleared.
            if (j < limit && !api->BlockEnableGet(BLOCK_OP_ERASE, j + m_BlockOffset)) continue;
            if (api->SysEvtGet()) {
                result = ALG_RESULT_ABORT;
                break;
            }
            // Factory-bad blocks keep their marks unless the job has no
            // bad-block handling at all.
            u32 suspended = 0;
            if (m_BBType != 0) {
                for (u32 k = 0; k < 4; ++k) {
                    const u16 socket = static_cast<u16>(4 - k);
                    if (IsBlockBad(k, j) && api->SocketStateGet(socket) == SOCKET_ACTIVE) {
                        api->SocketStateSet(SOCKET_SUSPENDED, socket);
                        suspended |= 1u << k;
                    }
                }
            }
            u32 dieBlk[4];
            u32 phys[4] = {j, j, j, j};
            BlockNumTranslate(j, nullptr, dieBlk, nullptr);
            if (EraseBlock(j, dieBlk, phys) && !suspended) result = ALG_RESULT_ERASE_FAIL;
            for (u32 k = 0; k < 4; ++k)
                if (suspended & (1u << k)) api->SocketStateSet(SOCKET_ACTIVE, static_cast<u16>(4 - k));
        }
    }
    if ((m_DevParms_p->Options2 & OPT2_NO_DIE_RESET_AFTER_ERASE) && ResetDevice()) result = ALG_RESULT_ERASE_FAIL;
    SwitchToDie(0, nullptr);
    return result;
}

u32 StdNand::EraseUsingBBM() {
    dbgprintf("StdNand::EraseUsingBBM()\n");
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    CePin(PIN_LOW);
    FlashProgAPI* api = Api();
    u32 result = 0;
    for (u32 i = 0; i < n && result == 0; ++i) {
        if (!api->BlockEnableGet(BLOCK_OP_ERASE, i + m_BlockOffset)) continue;
        if (api->SysEvtGet()) {
            result = ALG_RESULT_ABORT;
            break;
        }
        u32 phys[4], dieBlk[4], dieIdx[4];
        BlockNumTranslate(i, phys, dieBlk, dieIdx);
        const BlockLanes placed(*this, phys);
        SchemeUseNote(phys);
        for (u32 d = 0; d < DieCount() && placed.any(); ++d) {
            if (CheckDieExist(d, dieIdx) && SwitchToDie(d, dieIdx) && EraseBlock(i, dieBlk, phys)) {
                result = ALG_RESULT_ERASE_FAIL;
                break;
            }
        }
    }
    if ((m_DevParms_p->Options2 & OPT2_NO_DIE_RESET_AFTER_ERASE) && ResetDevice()) result = ALG_RESULT_ERASE_FAIL;
    return result;
}

u32 StdNand::EraseBlock(u32 blk, u32* dieBlk, u32*) {
    CePin(PIN_HIGH);
    CePin(PIN_LOW);
    if (BlkAddSet(CMD_ERASE, false, blk, dieBlk, 0, m_read_timeout, true)) return ALG_RESULT_ERASE_FAIL;
    CmdWrite(CMD_ERASE_CONFIRM);
    hw::busyLoop(10);
    CmdWrite(CMD_STATUS);
    const u16 value = static_cast<u16>(m_ReadyBitMask | STATUS_NOT_PROTECTED);
    m_CompareValueReg_p = value;
    m_CompareMaskReg_p = static_cast<u16>(~(m_ReadyBitMask | STATUS_NOT_PROTECTED | STATUS_FAIL));
    u16 flags = 0;
    for (u32 n = 0; n < m_DevParms_p->EraseTimeout; ++n) {
        if (n > 0) hw::busyLoop(100);
        flags = GangRead();
        if (!flags) break;
    }
    m_CompareMaskReg_p = m_DefBBMarkCompMask;
    if (flags) {
        dbgprintf("StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, "
                  "DUT3=#%d, DUT4=#%d\n",
                  static_cast<int>(blk), static_cast<int>(dieBlk[0]), static_cast<int>(dieBlk[1]),
                  static_cast<int>(dieBlk[2]), static_cast<int>(dieBlk[3]));
        const u16 readBack = m_CompareValueReg_p;
        if (!MisCompare(ERASE, static_cast<u8>(flags & 0xFF), blk << 12, readBack)) return ALG_RESULT_ERASE_FAIL;
    }
    if (!(m_DevParms_p->Options2 & OPT2_NO_DIE_RESET_AFTER_ERASE) && ResetDie()) return ALG_RESULT_ERASE_FAIL;
    return 0;
}

// --- Blank check ----------------------------------------------------------------------------

u32 StdNand::BlankCheck() {
    SwitchToDie(0, nullptr);
    u32 result = StdPathUsed() ? BlankCheck_Std() : BlankCheck_SM();
    if (result) return result;
    if (m_OtpInfo_p) {
        result = BlankCheckOTP();
        if (result) return result;
    }
    return ResetDevice() ? ALG_RESULT_BLANK_FAIL : ALG_RESULT_OK;
}

bool StdNand::BlankLanesEnable(u32 blk, ImagePageInfo& window, bool& partial, u32& within) {
    const u64 offset = static_cast<u64>(blk) * m_PagesPerBlk * m_PageBytes;
    window.first_blk = blk;
    window.img_offset = static_cast<u32>(offset);
    window.img_offset_hi = static_cast<u32>(offset >> 32);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
    u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
    m_bb_mgr_p->PageDataGet(blk, 0, mode, data, window);
    const u32 lanes = CheckDutlife(mode, data) & 0xF;
    if (!lanes) return false;
    if (lanes == 0xF) return true;
    if (!SetDutsState(lanes)) {
        SetDutsState(0xFF);
        return false;
    }
    partial = true;
    within = lanes;
    return true;
}

u32 StdNand::BlankCheck_Std() {
    dbgprintf("StdNand::BlankCheck_Std()\n");
    FlashProgAPI* api = Api();
    // A scheme that writes into blank areas names, through page 0 of each
    // block, the lanes to check. Its pages come from a window of the
    // engine's own: two pages of buffer, and the window ends at the
    // buffer's last byte.
    const bool disturbed = m_bb_mgr_p->BBMDisturbBlankCheck();
    HostBuffer buffer(api, disturbed ? 2 * m_PageBytes : 0);
    ImagePageInfo window{};
    if (disturbed) {
        if (!buffer.get()) RaiseHere(ERR_SETUP, "No Enough Memory!");
        window.beg_data_p = buffer.get();
        window.end_data_p = buffer.get() + 2 * m_PageBytes - 1;
        window.num_blks = 1;
        window.src_kind = 1;
        window.stream_addr_hi = window.stream_addr_lo = 0xFFFFFFFFu;
    }

    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    const u32 words = m_PageWords;
    SwitchToDie(0, nullptr);
    CePin(PIN_LOW);
    u32 result = 0;
    for (u32 i = 0; i < n && result == 0; ++i) {
        if (!api->BlockEnableGet(BLOCK_OP_PROGRAM, i + m_BlockOffset)) continue;
        if (api->SysEvtGet()) {
            result = ALG_RESULT_ABORT;
            break;
        }
        bool partial = false;
        u32 within = 0xFF;  // the lanes page 0 names
        if (disturbed && !BlankLanesEnable(i, window, partial, within)) continue;
        u32 phys[4], dieBlk[4], dieIdx[4];
        BlockNumTranslate(i, phys, dieBlk, dieIdx);
        const BlockLanes placed(*this, phys, within);
        for (u32 d = 0; d < DieCount() && result == 0 && placed.any(); ++d) {
            if (!CheckDieExist(d, dieIdx) || !SwitchToDie(d, dieIdx)) continue;
            for (u32 p = 0; p < m_PagesPerBlk && result == 0; ++p) {
                const u32 addr = p | i << 12;
                if (PageReadSetUp(i, dieBlk, p, addr, false)) {
                    result = ALG_RESULT_BLANK_FAIL;
                    break;
                }
                m_CompareMaskReg_p = m_DefBBMarkCompMask;
                m_CompareValueReg_p = 0xFFFF;
                for (u32 w = 0; w < words; ++w) {
                    const u16 flags = GangRead();
                    if (flags && !MisCompare(BLANK_CHECK, static_cast<u8>(flags & 0xFF), w + addr, 0xFFFF)) {
                        result = ALG_RESULT_BLANK_FAIL;
                        break;
                    }
                }
            }
        }
        if (partial) SetDutsState(0xFF);
    }
    if (ResetDevice()) result = ALG_RESULT_BLANK_FAIL;
    return result;
}
