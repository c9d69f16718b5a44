// The sequencer paths of program, verify and blank check: with the
// accelerated FPGA the engine hands each page to the FPGA's page sequencer.
// It builds the page's address words for all four lanes, copies shared page
// data into one of the two block-RAM page buffers (alternating, with the
// matching address slot) and starts the sequencer; while the sequencer
// programs or compares page n the processor sets up page n + 1, and only
// then collects the result of page n. Pages with data of their own per
// socket are written or compared by the processor with the bus handed back.
//
// Address slot format (five 32-bit words, one per address cycle): the
// cycle's byte for lane i in bits 8i .. 8i + 7. Styles 0 and 1 send
// {0, row 0, row 1, row 2}; styles 2 to 7 {0, 0, row 0, row 1, row 2}.
#include <cstring>

#include "engine/stdnand.h"
#include "engine/stdnand_internal.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ose/ose.h"

using namespace stdnand;

namespace {
constexpr const char* VERIFY_AFTER_PROG = "Verify After Programming";
// Options3: the read set-up of a per-socket verify page runs with interrupts masked.
constexpr u32 READ_SETUP_NO_IRQ = 0x40000000u;
}

void StdNand::GenerateDevAddr(const u32* phys, u32 page, u32 addr[5]) {
    if (m_AleStyle > 7) return;
    u32 rowByte[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const u32 row = page + phys[i] * m_PagesPerBlk;
        for (int b = 0; b < 3; ++b) rowByte[b] |= ((row >> (8 * b)) & 0xFF) << (8 * i);
    }
    if (m_AleStyle <= 1) {
        addr[0] = 0;
        addr[1] = rowByte[0];
        addr[2] = rowByte[1];
        addr[3] = rowByte[2];
        addr[4] = 0;
    } else {
        addr[0] = 0;
        addr[1] = 0;
        addr[2] = rowByte[0];
        addr[3] = rowByte[1];
        addr[4] = rowByte[2];
    }
}

// Every pass begins alike: the sequencer cleared, the compare mask at the
// device's default.
void StdNand::SmPassStart() {
    (void)m_NandAPI_p->m_DATA_REG.read();
    CePin(PIN_LOW);
    m_NandAPI_p->SM_Clear();
    m_CompareMaskReg_p = m_DefBBMarkCompMask;
}

bool StdNand::SmPageFits() const { return m_NandAPI_p->SM_PageFits(m_PageBytes); }

bool StdNand::IsMarkPage(u32 blk, u32 page) {
    const int n = GetBBMarkPages(static_cast<int>(blk));
    for (int j = 0; j < n; ++j)
        if (static_cast<u32>(GetRealBBMarkPage(static_cast<int>(blk), j)) == page) return true;
    return false;
}

// --- Program ------------------------------------------------------------------------

u32 StdNand::Program_SM(ImagePageInfo& info) {
    // A page that does not fit the sequencer's buffers goes the processor's way.
    if (!SmPageFits()) return Program_Std(info);
    NANDHardwareAPI* d = m_NandAPI_p;
    FlashProgAPI* api = Api();
    const u32 first = info.first_blk;
    const u32 limit = m_bb_mgr_p->NumBlocksProgGet();
    const u32 end = first + info.num_blks < limit ? first + info.num_blks : limit;
    dbgprintf("StdNand::Program_SM() blk %d to %d\n", static_cast<int>(first), static_cast<int>(end) - 1);
    if (first >= end) return 0;

    u32 result = ResetDevice() ? 6 : 0;
    CePin(PIN_LOW);
    if (api->SysEvtGet()) result = 1;
    SmPassStart();
    d->SM_SetInterleavedVerify(m_bVerifyAfterProg);

    u32 phys[4], dieBlk[4], dieIdx[4];
    for (u32 blk = first; blk < end && result == 0; ++blk) {
        if (!api->BlockEnableGet(BLOCK_OP_PROGRAM, blk + m_BlockOffset)) continue;
        if (api->SysEvtGet()) {
            result = 1;
            break;
        }
        BlockNumTranslate(blk, phys, dieBlk, dieIdx);
        d->SM_ResetSwitchMask();
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(blk)));
        for (u32 die = 0; die < DieCount(); ++die) {
            if (CheckDieExist(die, dieIdx) && SwitchToDie(die, dieIdx) && ProgramBlock_SM(info, blk, dieBlk)) {
                result = 6;
                break;
            }
        }
    }
    d->SM_ResetSwitchMask();
    if (result == 0) result = ProgStatusCheck();
    if (ResetDevice()) result = 6;
    return result;
}

// A page written by the processor (per-socket data): ready alone does not
// say the program took, so its status is read for the fail bit as well.
u32 StdNand::ProgFailCheck(u32 blk, u32 page) {
    const u16 value = static_cast<u16>(m_ReadyBitMask | 0x80);
    m_CompareValueReg_p = value;
    m_CompareMaskReg_p = static_cast<u16>(~(m_ReadyBitMask | 0x81));
    CmdWrite(CMD_STATUS);
    const u16 flags = GangRead();
    m_CompareMaskReg_p = m_DefBBMarkCompMask;
    if (!(flags & 0xFF)) return 0;
    dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(blk), static_cast<int>(page));
    return MisCompare(PROGRAM, static_cast<u8>(flags & 0xFF), DeviceAddrCompute(blk, page),
                      m_CompareValueReg_p.read())
               ? 0
               : 6;
}

u32 StdNand::ProgramBlock_SM(ImagePageInfo& info, u32 blk, u32* dieBlk) {
    NANDHardwareAPI* d = m_NandAPI_p;
    const u32 bytesPerWord = m_DataWidth / 8;
    CheckBlockFreePages(info, blk);
    d->SM_SetSwitchMask(2, 1);
    bool second = false;
    u32 result = 0;
    for (u32 p = 0; p < m_PagesPerBlk && result == 0; ++p) {
        if (SkipPageAsFree(blk, p)) continue;
        const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(blk, p);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(blk, p, mode, data, info);
        const u32 lanes = CheckDutlife(mode, data) & 0xF;
        if (!lanes) continue;
        const bool partial = lanes != 0xF;
        if (partial) SetDutsState(lanes);
        if (m_bCheckBBMarkInImage && !m_bStdProgDone && IsMarkPage(blk, p))
            CheckImageBadBlkmark(words, data, mode, blk, p, ImageMarkCodesGet());

        u32 addr[5] = {0, 0, 0, 0, 0};
        GenerateDevAddr(dieBlk, p, addr);
        d->SM_SetNandAddr(addr, second);
        const bool shared = mode == BadBlockMgr::DATA_MODE_SHARED;
        if (shared) d->CopyData2BRAM(data[0], second, words * bytesPerWord);
        result = GetProgResult(blk, dieBlk, p);
        if (shared) {
            d->SM_DataWriteBuff8(words, second);
        } else {
            d->SM_ResetSwitchMask();
            if (!BlkAddSet(CMD_PROGRAM, false, blk, dieBlk, p, m_DevParms_p->ProgTimeout, false)) {
                PageProgramSet(data, words);
                CmdWrite(CMD_PROGRAM_CONFIRM);
                hw::busyLoop(10);
                if (!BusyWait(static_cast<int>(m_DevParms_p->ProgTimeout), PROGRAM, DeviceAddrCompute(blk, p), true) &&
                    result == 0)
                    result = ProgFailCheck(blk, p);
            }
            d->SM_SetSwitchMask(2, 1);
        }
        second = !second;
        if (partial) SetDutsState(0xFF);
    }
    if (result) {
        d->SM_ResetSwitchMask();
        return result;
    }
    result = GetProgResult(blk, dieBlk, m_PagesPerBlk);
    d->SM_ResetSwitchMask();
    return result;
}

// --- Verify -------------------------------------------------------------------------

u32 StdNand::Verify_SM(ImagePageInfo& info) {
    if (!SmPageFits()) return Verify_Std(info);
    NANDHardwareAPI* d = m_NandAPI_p;
    FlashProgAPI* api = Api();
    const u32 pages = m_PagesPerBlk / m_VerifyLevelDiv;
    const HOST_CURRENT_OP* op = api->CurrentOpGet();
    const u32 hostOp = op ? op->op : 0;
    const u32 limit = hostOp == HOST_OP_READ_VERIFY ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
    const u32 first = info.first_blk;
    const u32 end = first + info.num_blks < limit ? first + info.num_blks : limit;
    dbgprintf("StdNand::Verify_SM() blk %d to %d\n", static_cast<int>(first), static_cast<int>(end) - 1);
    if (pages != m_PagesPerBlk)
        dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", static_cast<int>(pages));
    if (first >= end) return 0;
    if (m_bVerifyAfterProg && hostOp == HOST_OP_PROG_VERIFY) {
        // The sequencer compared every page as it programmed it.
        dbgprintf("%s - Skip separate Verify\n", VERIFY_AFTER_PROG);
        return 0;
    }

    u32 result = ResetDevice() ? 11 : 0;
    if (api->SysEvtGet()) result = 1;
    SmPassStart();
    d->SM_SetSwitchMask(2, 1);
    u32 phys[4], dieBlk[4], dieIdx[4];
    for (u32 blk = first; blk < end && result == 0; ++blk) {
        if (!api->BlockEnableGet(BLOCK_OP_PROGRAM, blk + m_BlockOffset)) continue;
        if (api->SysEvtGet()) {
            result = 1;
            break;
        }
        BlockNumTranslate(blk, phys, dieBlk, dieIdx);
        d->SM_ResetSwitchMask();
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(blk)));
        d->SM_SetSwitchMask(2, 1);
        for (u32 die = 0; die < DieCount(); ++die) {
            if (CheckDieExist(die, dieIdx) && SwitchToDie(die, dieIdx) && VerifyBlock_SM(info, blk, dieBlk)) {
                result = 11;
                break;
            }
        }
    }
    d->SM_ResetSwitchMask();
    if (ResetDevice()) result = 11;
    return result;
}

// The result of the compare started last (of page `page`): lanes over their
// bit-error allowance are failed; 11 when no socket is left.
u32 StdNand::SmVerifyCollect(u32 blk, u32 page) {
    const u8 r = m_NandAPI_p->SM_VerData_GetResult();
    if (!r) return 0;
    const u16 m = ProcessVerifyBitFail(blk, page, r, nullptr);
    if (!m) return 0;
    dbgprintf("Verify fail, blk %d, page %d\n", static_cast<int>(blk), static_cast<int>(page));
    return MisCompare(VERIFY, static_cast<u8>(m & 0xFF), DeviceAddrCompute(blk, page), m_CompareValueReg_p.read())
               ? 0
               : 11;
}

u32 StdNand::VerifyBlock_SM(ImagePageInfo& info, u32 blk, u32* dieBlk) {
    NANDHardwareAPI* d = m_NandAPI_p;
    const u32 bytesPerWord = m_DataWidth / 8;
    const u32 sectorBits = m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(blk));
    m_ErrBitsAllowed = m_ErrBitsAllowedSF < sectorBits ? m_ErrBitsAllowedSF : sectorBits;
    const u32 blockBits = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(blk));
    for (u32& left : m_BlkErrBitsLeft) left = blockBits;
    const u32 pages = m_PagesPerBlk / m_VerifyLevelDiv;
    const u32 skip = QueryExpOnChipECCState(static_cast<int>(blk)) ? m_SpareSize : 0;

    bool second = false;
    u32 result = 0;
    // The page whose compare is pending. A skipped page starts none, so the
    // result collected next belongs to the last page compared, not to p - 1.
    u32 pending = 0;
    for (u32 p = 0; p < pages && result == 0; ++p) {
        const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(blk, p);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(blk, p, mode, data, info);
        const u32 lanes = CheckDutlife(mode, data) & 0xF;
        if (!lanes) continue;
        const bool partial = lanes != 0xF;
        if (partial) SetDutsState(lanes);

        u32 addr[5] = {0, 0, 0, 0, 0};
        GenerateDevAddr(dieBlk, p, addr);
        d->SM_SetNandAddr(addr, second);
        const bool shared = mode == BadBlockMgr::DATA_MODE_SHARED;
        if (shared) d->CopyData2BRAM(data[0], second, words * bytesPerWord);
        result = SmVerifyCollect(blk, pending);
        if (result == 0) {
            if (shared) {
                d->SM_DataCompareBuff8(words - skip, second, true);
                pending = p;
            } else {
                d->SM_ResetSwitchMask();
                if (PageReadSetUp(blk, dieBlk, p, DeviceAddrCompute(blk, p),
                                  (m_DevParms_p->Options3 & READ_SETUP_NO_IRQ) != 0))
                    result = 2;
                else
                    result = PageVerifySet(blk, p, data, words - skip);
                d->SM_SetSwitchMask(2, 1);
            }
        }
        second = !second;
        if (partial) SetDutsState(0xFF);
    }
    if (result) return result;
    return SmVerifyCollect(blk, pending);
}

// --- Blank check ------------------------------------------------------------------

u32 StdNand::BlankCheck_SM() {
    if (!SmPageFits()) return BlankCheck_Std();
    NANDHardwareAPI* d = m_NandAPI_p;
    FlashProgAPI* api = Api();
    dbgprintf("StdNand::BlankCheck_SM()\n");
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    // A scheme that writes into blank areas names the lanes to check per
    // block through its page 0; its data lands in a window of our own.
    const bool disturbed = m_bb_mgr_p->BBMDisturbBlankCheck();
    u8* windowBuf = nullptr;
    ImagePageInfo window{};
    if (disturbed) {
        windowBuf = static_cast<u8*>(api->BufferAlloc(2 * m_PageBytes));
        if (!windowBuf) RaiseAt(ERR_SETUP, __LINE__, __FILE__, "No Enough Memory!");
        std::memset(windowBuf, 0xFF, 2 * m_PageBytes);
        window.beg_data_p = windowBuf;
        window.end_data_p = windowBuf + 2 * m_PageBytes - 1;
        window.num_blks = 1;
        window.stream_addr_hi = window.stream_addr_lo = 0xFFFFFFFFu;
    }
    const u32 bytesPerWord = m_DataWidth / 8;
    const u32 words = m_PageWords;
    const u32 pages = m_PagesPerBlk / m_VerifyLevelDiv;
    if (pages != m_PagesPerBlk)
        dbgprintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", static_cast<int>(pages));

    u32 result = ResetDevice() ? 3 : 0;
    if (api->SysEvtGet()) result = 1;
    if (result) {
        if (windowBuf) api->BufferFree(windowBuf);
        return result;
    }
    SmPassStart();
    d->SM_SetSwitchMask(2, 1);
    // One erased page in the first buffer serves every compare of the pass.
    u8* erased = static_cast<u8*>(api->BufferAlloc(words * bytesPerWord + 10));
    if (!erased) {
        if (windowBuf) api->BufferFree(windowBuf);
        RaiseAt(ERR_SETUP, __LINE__, __FILE__, "No Enough Memory!");
    }
    std::memset(erased, 0xFF, words * bytesPerWord + 10);
    d->CopyData2BRAM(erased, false, words * bytesPerWord);
    api->BufferFree(erased);
    SmPassStart();
    d->SM_SetSwitchMask(2, 1);

    u32 phys[4], dieBlk[4], dieIdx[4];
    for (u32 blk = 0; blk < n && result == 0; ++blk) {
        if (!api->BlockEnableGet(BLOCK_OP_PROGRAM, blk + m_BlockOffset)) continue;
        if (api->SysEvtGet()) {
            result = 1;
            break;
        }
        bool partial = false;
        if (disturbed) {
            const u64 offset = static_cast<u64>(blk) * m_PagesPerBlk * m_PageBytes;
            window.first_blk = blk;
            window.img_offset = static_cast<u32>(offset);
            window.img_offset_hi = static_cast<u32>(offset >> 32);
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
            u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
            m_bb_mgr_p->PageDataGet(blk, 0, mode, data, window);
            const u32 lanes = CheckDutlife(mode, data) & 0xF;
            if (!lanes) continue;
            if (lanes != 0xF) {
                if (!SetDutsState(lanes)) {
                    SetDutsState(0xFF);
                    continue;
                }
                partial = true;
            }
        }
        BlockNumTranslate(blk, phys, dieBlk, dieIdx);
        for (u32 die = 0; die < DieCount() && result == 0; ++die) {
            if (!CheckDieExist(die, dieIdx) || !SwitchToDie(die, dieIdx)) continue;
            for (u32 p = 0; p < pages && result == 0; ++p) {
                u32 addr[5] = {0, 0, 0, 0, 0};
                GenerateDevAddr(dieBlk, p, addr);
                d->SM_SetNandAddr(addr, false);
                d->SM_DataCompareBuff8(words, false, true);
                const u8 r = d->SM_VerData_GetResult();
                if (!r) continue;
                dbgprintf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(blk), static_cast<int>(p));
                if (!MisCompare(BLANK_CHECK, r, DeviceAddrCompute(blk, p), 0xFFFF)) result = 3;
            }
        }
        if (partial) SetDutsState(0xFF);
    }
    d->SM_ResetSwitchMask();
    if (ResetDevice()) result = 3;
    if (windowBuf) api->BufferFree(windowBuf);
    return result;
}
