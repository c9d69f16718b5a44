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
#include <exception>

#include "engine/stdnand.h"
#include "engine/stdnand_internal.h"
#include "engine/stdnand_walk.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ose/ose.h"

using namespace stdnand;

namespace {
constexpr const char* VERIFY_AFTER_PROG = "Verify After Programming";

// An error that unwinds a pass gives the bus back to the processor.
class SequencerBusGuard {
public:
    explicit SequencerBusGuard(NANDHardwareAPI* d) : m_d(d), m_unwinding(std::uncaught_exceptions()) {}
    ~SequencerBusGuard() {
        if (std::uncaught_exceptions() > m_unwinding) m_d->SM_ResetSwitchMask();
    }
    SequencerBusGuard(const SequencerBusGuard&) = delete;
    SequencerBusGuard& operator=(const SequencerBusGuard&) = delete;

private:
    NANDHardwareAPI* m_d;
    int m_unwinding;
};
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

// One of the sequencer's two page slots: the page's address, and a shared
// page's words in the slot's block-RAM buffer.
void StdNand::SmSlotLoad(u32* dieBlk, u32 page, const u8* shared, u32 words, bool second) {
    u32 addr[5] = {0, 0, 0, 0, 0};
    GenerateDevAddr(dieBlk, page, addr);
    m_NandAPI_p->SM_SetNandAddr(addr, second);
    if (shared) m_NandAPI_p->CopyData2BRAM(shared, second, words * (m_DataWidth / 8u));
}

bool StdNand::SmPageFits() const { return m_NandAPI_p->SM_PageFits(m_PageBytes); }

// --- Program ------------------------------------------------------------------------

// The sequencer programs shared pages from the two block-RAM page buffers
// in turn; a page's result is collected while the next page is set up.
// Per-socket pages are the processor's, with the bus handed back for them.
class StdNand::SmProgramBus : public StdNand::PathBus {
public:
    explicit SmProgramBus(StdNand& engine) : PathBus(engine, PROGRAM, engine.m_PagesPerBlk) { marksChecked = true; }

    void BlockTranslated() override { e.m_NandAPI_p->SM_ResetSwitchMask(); }
    u32 Block(ImagePageInfo& info, u32 blk, u32* dieBlk) override { return e.ProgramBlock_SM(info, blk, dieBlk); }

    void BlockStart(u32, u32*) override {
        e.m_NandAPI_p->SM_SetSwitchMask(2, 1);
        m_second = false;
    }

    u32 PageRun(const Page& pg) override {
        NANDHardwareAPI* d = e.m_NandAPI_p;
        e.SmSlotLoad(pg.dieBlk, pg.page, pg.shared() ? pg.data[0] : nullptr, pg.busWords, m_second);
        u32 result = e.ProgResultGet(ProgPath::SEQUENCER, pg.blk, pg.dieBlk, pg.page);
        if (pg.shared()) {
            // Started whatever the last page's result: its data is in place.
            d->SM_DataWriteBuff8(pg.busWords, m_second);
            e.ProgNote(pg.blk, pg.page, ProgPath::SEQUENCER);
        } else {
            d->SM_ResetSwitchMask();
            const u32 r = e.PageProgramByLane(pg.blk, pg.dieBlk, pg.page, pg.data, pg.busWords);
            if (result == 0) result = r;
            d->SM_SetSwitchMask(2, 1);
        }
        m_second = !m_second;
        return result;
    }

    u32 BlockEnd(u32 blk, u32* dieBlk, u32 result) override {
        if (result == 0) result = e.ProgResultGet(ProgPath::SEQUENCER, blk, dieBlk, e.m_PagesPerBlk);
        e.m_NandAPI_p->SM_ResetSwitchMask();
        return result;
    }

private:
    bool m_second = false;
};

u32 StdNand::Program_SM(ImagePageInfo& info) {
    // A page that does not fit the sequencer's buffers goes the processor's way.
    if (!SmPageFits()) return Program_Std(info);
    NANDHardwareAPI* d = m_NandAPI_p;
    const u32 first = info.first_blk;
    const u32 end = BlockRangeEnd(first, info.num_blks, m_bb_mgr_p->NumBlocksProgGet());
    dbgprintf("StdNand::Program_SM() blk %d to %d\n", static_cast<int>(first), static_cast<int>(end) - 1);
    if (first >= end) return ALG_RESULT_OK;

    u32 result = ResetDevice() ? ALG_RESULT_PROGRAM_FAIL : ALG_RESULT_OK;
    CePin(PIN_LOW);
    if (Api()->SysEvtGet()) result = ALG_RESULT_ABORT;
    SmPassStart();
    d->SM_SetInterleavedVerify(m_bVerifyAfterProg);
    ProgPassStart();
    const SequencerBusGuard guard(d);
    SmProgramBus bus(*this);
    if (result == 0) result = WindowWalk(info, first, end, bus);
    d->SM_ResetSwitchMask();
    if (result == 0) result = ProgStatusCheck();
    if (ResetDevice()) result = ALG_RESULT_PROGRAM_FAIL;
    return result;
}

u32 StdNand::ProgramBlock_SM(ImagePageInfo& info, u32 blk, u32* dieBlk) {
    SmProgramBus bus(*this);
    return BlockWalk(info, blk, dieBlk, bus);
}

// --- Verify -------------------------------------------------------------------------

// The sequencer compares shared pages from the block-RAM page buffers in
// turn ("Verify Level": the first pages of each block only); a compare is
// collected while the next page is set up.
class StdNand::SmVerifyBus : public StdNand::PathBus {
public:
    explicit SmVerifyBus(StdNand& engine) : PathBus(engine, VERIFY, engine.m_PagesPerBlk / engine.m_VerifyLevelDiv) {
        blockBudgets = true;
    }

    void BlockTranslated() override { e.m_NandAPI_p->SM_ResetSwitchMask(); }
    void ChipEccSet() override { e.m_NandAPI_p->SM_SetSwitchMask(2, 1); }
    u32 Block(ImagePageInfo& info, u32 blk, u32* dieBlk) override { return e.VerifyBlock_SM(info, blk, dieBlk); }

    u32 PageRun(const Page& pg) override {
        NANDHardwareAPI* d = e.m_NandAPI_p;
        e.SmSlotLoad(pg.dieBlk, pg.page, pg.shared() ? pg.data[0] : nullptr, pg.words, m_second);
        u32 result = Collect();
        if (result == 0) {
            if (pg.shared()) {
                d->SM_DataCompareBuff8(pg.busWords, m_second, true);
                m_pending = {true, pg.blk, pg.page};
            } else {
                d->SM_ResetSwitchMask();
                result = e.PageVerifyByLane(pg.blk, pg.dieBlk, pg.page, pg.data, pg.busWords);
                d->SM_SetSwitchMask(2, 1);
            }
        }
        m_second = !m_second;
        return result;
    }

    u32 BlockEnd(u32, u32*, u32 result) override { return result ? result : Collect(); }

private:
    u32 Collect() {
        if (!m_pending.on) return 0;
        m_pending.on = false;
        return e.SmVerifyCollect(m_pending.blk, m_pending.page);
    }

    struct Pending {
        bool on;
        u32 blk, page;
    } m_pending{false, 0, 0};
    bool m_second = false;
};

u32 StdNand::Verify_SM(ImagePageInfo& info) {
    if (!SmPageFits()) return Verify_Std(info);
    NANDHardwareAPI* d = m_NandAPI_p;
    FlashProgAPI* api = Api();
    const u32 pages = m_PagesPerBlk / m_VerifyLevelDiv;
    const HOST_CURRENT_OP* op = api->CurrentOpGet();
    const u32 hostOp = op ? op->op : 0;
    const u32 limit = hostOp == HOST_OP_READ_VERIFY ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
    const u32 first = info.first_blk;
    const u32 end = BlockRangeEnd(first, info.num_blks, limit);
    dbgprintf("StdNand::Verify_SM() blk %d to %d\n", static_cast<int>(first), static_cast<int>(end) - 1);
    if (pages != m_PagesPerBlk)
        dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", static_cast<int>(pages));
    if (first >= end) return ALG_RESULT_OK;
    if (m_bVerifyAfterProg && hostOp == HOST_OP_PROG_VERIFY) {
        // The sequencer compared every page as it programmed it.
        dbgprintf("%s - Skip separate Verify\n", VERIFY_AFTER_PROG);
        return ALG_RESULT_OK;
    }

    u32 result = ResetDevice() ? ALG_RESULT_VERIFY_FAIL : ALG_RESULT_OK;
    if (api->SysEvtGet()) result = ALG_RESULT_ABORT;
    SmPassStart();
    d->SM_SetSwitchMask(2, 1);
    const SequencerBusGuard guard(d);
    SmVerifyBus bus(*this);
    if (result == 0) result = WindowWalk(info, first, end, bus);
    d->SM_ResetSwitchMask();
    if (ResetDevice()) result = ALG_RESULT_VERIFY_FAIL;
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
               : ALG_RESULT_VERIFY_FAIL;
}

u32 StdNand::VerifyBlock_SM(ImagePageInfo& info, u32 blk, u32* dieBlk) {
    SmVerifyBus bus(*this);
    return BlockWalk(info, blk, dieBlk, bus);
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

    u32 result = ResetDevice() ? ALG_RESULT_BLANK_FAIL : ALG_RESULT_OK;
    if (api->SysEvtGet()) result = ALG_RESULT_ABORT;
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
            result = ALG_RESULT_ABORT;
            break;
        }
        bool partial = false;
        u32 within = 0xFF;  // the lanes page 0 names
        if (disturbed && !BlankLanesEnable(blk, window, partial, within)) continue;
        BlockNumTranslate(blk, phys, dieBlk, dieIdx);
        const BlockLanes placed(*this, phys, within);
        for (u32 die = 0; die < DieCount() && result == 0 && placed.any(); ++die) {
            if (!CheckDieExist(die, dieIdx) || !SwitchToDie(die, dieIdx)) continue;
            for (u32 p = 0; p < pages && result == 0; ++p) {
                u32 addr[5] = {0, 0, 0, 0, 0};
                GenerateDevAddr(dieBlk, p, addr);
                d->SM_SetNandAddr(addr, false);
                d->SM_DataCompareBuff8(words, false, true);
                const u8 r = d->SM_VerData_GetResult();
                if (!r) continue;
                dbgprintf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(blk), static_cast<int>(p));
                if (!MisCompare(BLANK_CHECK, r, DeviceAddrCompute(blk, p), 0xFFFF)) result = ALG_RESULT_BLANK_FAIL;
            }
        }
        if (partial) SetDutsState(0xFF);
    }
    d->SM_ResetSwitchMask();
    if (ResetDevice()) result = ALG_RESULT_BLANK_FAIL;
    if (windowBuf) api->BufferFree(windowBuf);
    return result;
}
