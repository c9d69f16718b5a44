// The walk over the blocks and pages of an image window that program and
// verify share on the standard, sequencer and streaming paths; each path's
// bus (stdnand_walk.h) adds only its bus work.
#include "engine/stdnand_walk.h"

#include "engine/stdnand_internal.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ose/ose.h"

using namespace stdnand;

namespace {
// A page the scheme gives some lanes only: the others are set aside for
// it, and come back however the page ends (an error raised for the page
// would otherwise leave their sockets out of the rest of the job).
// They come back to the lanes of the block (back: its lanes).
class LaneSelection {
public:
    LaneSelection(StdNand& e, u8 lanes, u8 back) : m_e(e), m_partial(lanes != 0xF), m_back(back) {
        if (m_partial) m_e.SetDutsState(lanes);
    }
    ~LaneSelection() {
        if (m_partial) m_e.SetDutsState(m_back);
    }
    LaneSelection(const LaneSelection&) = delete;
    LaneSelection& operator=(const LaneSelection&) = delete;

private:
    StdNand& m_e;
    bool m_partial;
    u8 m_back;
};
}

u32 StdNand::BlockRangeEnd(u32 first, u32 count, u32 limit) {
    const u32 end = first + count;
    return end > limit || end < first ? limit : end;
}

u32 StdNand::WindowWalk(ImagePageInfo& info, u32 first, u32 end, PathBus& bus) {
    FlashProgAPI* api = Api();
    u32 result = 0;
    for (u32 blk = first; blk < end && result == 0; ++blk) {
        if (!api->BlockEnableGet(BLOCK_OP_PROGRAM, blk + m_BlockOffset)) {
            bus.BlockLeftOut(blk);
            continue;
        }
        if (api->SysEvtGet()) return ALG_RESULT_ABORT;
        u32 phys[4], dieBlk[4], dieIdx[4];
        BlockNumTranslate(blk, phys, dieBlk, dieIdx);
        const BlockLanes placed(*this, phys);
        if (!placed.any()) {
            bus.BlockLeftOut(blk);
            continue;
        }
        if (bus.op == PROGRAM) SchemeUseNote(phys);
        for (int i = 0; i < 4; ++i) m_WalkPhys[i] = phys[i];
        bus.BlockTranslated();
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(blk)));
        bus.ChipEccSet();
        for (u32 d = 0; d < DieCount() && result == 0; ++d) {
            if (!CheckDieExist(d, dieIdx) || !SwitchToDie(d, dieIdx)) continue;
            const u32 r = bus.Block(info, blk, dieBlk);
            if (r) result = bus.BlockFailed(r);
        }
    }
    return result;
}

u32 StdNand::BlockWalk(ImagePageInfo& info, u32 blk, u32* dieBlk, PathBus& bus) {
    const bool program = bus.op == PROGRAM;
    u32 skip = 0;
    if (program)
        CheckBlockFreePages(info, blk);
    else
        skip = VerifyAllowancesSet(blk, bus.blockBudgets);
    bus.BlockStart(blk, dieBlk);
    u32 result = 0;
    for (u32 p = 0; p < bus.pages && result == 0; ++p) {
        bus.PageStart(blk, p);
        if (program && SkipPageAsFree(blk, p)) {
            bus.PageLeftOut(blk, p);
            continue;
        }
        const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(blk, p);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(blk, p, mode, data, info);
        const u8 lanes = CheckDutlife(mode, data) & 0xF;
        if (!lanes) {
            bus.PageLeftOut(blk, p);
            continue;
        }
        const LaneSelection selected(*this, lanes, m_BlockLanes);
        if (program && IsMarkPage(blk, p)) {
            // Only the data file's pages are checked for marks: a page the
            // scheme builds in a buffer of its own is the scheme's, its marks
            // too, and the block's marks then change by the scheme's hand.
            u8* fromImage[4] = {nullptr, nullptr, nullptr, nullptr};
            u32 own = 0;
            for (int i = 0; i < 4; ++i) {
                u8* d = mode == BadBlockMgr::DATA_MODE_SHARED ? (data[3] ? data[3] : data[0]) : data[i];
                if (!d) continue;
                if (d >= info.beg_data_p && d <= info.end_data_p)
                    fromImage[i] = data[i];
                else
                    own |= 1u << i;
            }
            if (own) SchemeUseNote(m_WalkPhys, own & lanes);
            const bool any = fromImage[0] || fromImage[1] || fromImage[2] || fromImage[3];
            if (bus.marksChecked && m_bCheckBBMarkInImage && !m_bStdProgDone && any)
                CheckImageBadBlkmark(words, fromImage, mode, blk, p, ImageMarkCodesGet());
        }
        const PathBus::Page pg{blk, p, words, words > skip ? words - skip : 0, mode, data, dieBlk};
        result = bus.PageRun(pg);
    }
    return bus.BlockEnd(blk, dieBlk, result);
}

u32 StdNand::VerifyAllowancesSet(u32 blk, bool blockBudgets) {
    // Unsigned: a scheme's "no limit" (all ones) leaves the job's setting.
    const int b = static_cast<int>(blk);
    const u32 sectorBits = m_bb_mgr_p->ErrorBitsAllowedPerSector(b);
    m_ErrBitsAllowed = m_ErrBitsAllowedSF < sectorBits ? m_ErrBitsAllowedSF : sectorBits;
    const u32 blockBits = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(b);
    if (blockBudgets) {
        for (u32& left : m_BlkErrBitsLeft) left = blockBits;
    } else if (blockBits < BLOCK_ALLOWANCE_NONE) {
        // Only the FPGA counts a block's bit errors.
        dbgprintf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
        RaiseHere(ERR_UNSUPPORTED, "TotallyErrorBitsAllowedInBlock not supported on ZR1");
    }
    // A device that corrects its own data writes its own spare area.
    return QueryExpOnChipECCState(b) ? m_SpareSize : 0;
}

bool StdNand::IsMarkPage(u32 blk, u32 page) {
    const int n = GetBBMarkPages(static_cast<int>(blk));
    for (int j = 0; j < n; ++j)
        if (static_cast<u32>(GetRealBBMarkPage(static_cast<int>(blk), j)) == page) return true;
    return false;
}

// --- Page programs and their status ---------------------------------------------------

u32 StdNand::GetProgResult(u32 blk, u32* dieBlk, u32 page) {
    return ProgResultGet(StdPathUsed() ? ProgPath::PROCESSOR : ProgPath::SEQUENCER, blk, dieBlk, page);
}

u32 StdNand::ProgResultGet(ProgPath path, u32 blk, u32* dieBlk, u32 page) {
    const PageAt& last = path == ProgPath::SEQUENCER ? m_SeqLast : m_ProgLast;
    if (last.any) {
        blk = last.blk;
        page = last.page;
    }
    const u16 value = static_cast<u16>(m_ReadyBitMask | STATUS_NOT_PROTECTED);
    m_CompareValueReg_p = value;
    m_CompareMaskReg_p = static_cast<u16>(~(m_ReadyBitMask | STATUS_NOT_PROTECTED | STATUS_FAIL));
    u16 flags = 0;
    // Asked of the path that wrote the page: the sequencer knows only the
    // pages it programmed itself, the device's status only the processor's.
    if (path == ProgPath::PROCESSOR) {
        if (m_uSdelayBusyPoll) hw::busyLoop(m_uSdelayBusyPoll * 10);
        const u32 polls = m_DevParms_p->ProgTimeout;
        if (polls) {
            CmdWrite(CMD_STATUS);
            flags = StatusPoll(polls);
        }
    } else {
        flags = m_NandAPI_p->SM_ProgData_GetResult();
    }
    // The sequencer compares a page it programs (verify after programming)
    // under this same mask: left at the status bits, it would compare three
    // bits of every data word.
    m_CompareMaskReg_p = m_DefBBMarkCompMask;
    if (!flags) return 0;
    dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(blk), static_cast<int>(page));
    const u16 readBack = m_CompareValueReg_p;
    return MisCompare(PROGRAM, static_cast<u8>(flags & 0xFF), DeviceAddrCompute(blk, page), readBack)
               ? 0
               : ALG_RESULT_PROGRAM_FAIL;
}

// The end of a pass: the device's status after its last program, reported
// as that page.
u32 StdNand::ProgStatusCheck() {
    const u32 addr = m_ProgLast.any ? DeviceAddrCompute(m_ProgLast.blk, m_ProgLast.page) : 0;
    const u32 polls = m_DevParms_p->ProgTimeout;
    if (!polls) return 0;
    const u16 value = static_cast<u16>(m_ReadyBitMask | STATUS_NOT_PROTECTED);
    CmdWrite(CMD_STATUS);
    m_CompareValueReg_p = value;
    m_CompareMaskReg_p = static_cast<u16>(~(m_ReadyBitMask | STATUS_NOT_PROTECTED | STATUS_FAIL));
    const u16 flags = StatusPoll(polls);
    m_CompareMaskReg_p = m_DefBBMarkCompMask;
    if (!flags) return 0;
    return MisCompare(PROGRAM, static_cast<u8>(flags & 0xFF), addr, value) ? 0 : ALG_RESULT_PROGRAM_FAIL;
}

// A page written by the processor (per-socket data): ready alone does not
// say the program took, so its status is read for the fail bit as well.
u32 StdNand::ProgFailCheck(u32 blk, u32 page) {
    const u16 value = static_cast<u16>(m_ReadyBitMask | STATUS_NOT_PROTECTED);
    m_CompareValueReg_p = value;
    m_CompareMaskReg_p = static_cast<u16>(~(m_ReadyBitMask | STATUS_NOT_PROTECTED | STATUS_FAIL));
    CmdWrite(CMD_STATUS);
    const u16 flags = GangRead();
    m_CompareMaskReg_p = m_DefBBMarkCompMask;
    if (!(flags & 0xFF)) return 0;
    dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(blk), static_cast<int>(page));
    return MisCompare(PROGRAM, static_cast<u8>(flags & 0xFF), DeviceAddrCompute(blk, page), m_CompareValueReg_p.read())
               ? 0
               : ALG_RESULT_PROGRAM_FAIL;
}

u32 StdNand::PageProgramByLane(u32 blk, u32* dieBlk, u32 page, u8* data[4], u32 words) {
    const u32 polls = m_DevParms_p->ProgTimeout;
    // An address phase that timed out failed its lanes there; the page is
    // left unwritten.
    if (BlkAddSet(CMD_PROGRAM, false, blk, dieBlk, page, polls, false)) return 0;
    PageProgramSet(data, words);
    CmdWrite(CMD_PROGRAM_CONFIRM);
    hw::busyLoop(10);
    ProgNote(blk, page, ProgPath::PROCESSOR);
    if (BusyWait(static_cast<int>(polls), PROGRAM, DeviceAddrCompute(blk, page), true)) return ALG_RESULT_PROGRAM_FAIL;
    return ProgFailCheck(blk, page);
}

u32 StdNand::PageVerifyByLane(u32 blk, u32* dieBlk, u32 page, u8* data[4], u32 words) {
    const bool maskIrq = (m_DevParms_p->Options3 & OPT3_READ_SETUP_NO_IRQ) != 0;
    if (PageReadSetUp(blk, dieBlk, page, DeviceAddrCompute(blk, page), maskIrq)) return ALG_RESULT_FAIL;
    return PageVerifySet(blk, page, data, words);
}
