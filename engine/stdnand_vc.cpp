// The streaming path of program and verify: with the streaming FPGA the
// image never passes through the processor. The host's stream is positioned
// at the window's image offset; the FPGA's loader pulls the stream in
// 512-byte sectors into its page RAM ring and the sequencer programs or
// compares each page from there. The processor keeps the loader one page
// ahead of the sequencer, asks the scheme for every page (which must be the
// window's own page) and collects each page's result while it sets up the
// next.
//
// Stream bookkeeping of a pass, in bytes of the stream: the pass's page k
// (k = 0 for the first page of the first block) is stream bytes
// [base + k * page, base + (k + 1) * page) and starts at ring address
// (base + k * page) modulo the ring's size, base being 0 or 0x2000 (the
// half the host primed). "loaded" counts what the loader has brought in,
// "needed" what the pass needs up to the page it is about to start.
#include <cstdint>
#include <cstring>

#include "engine/stdnand.h"
#include "engine/stdnand_internal.h"
#include "engine/stdnand_walk.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ose/ose.h"

using namespace stdnand;

namespace {
constexpr u32 SECTOR_BYTES = 512;
constexpr u32 RING_HALF = 0x2000;
constexpr u64 NO_STREAM_ADDR = ~u64(0);
constexpr u32 LOAD_PAGES_DEFAULT = 16;
constexpr u32 PSEUDO_FILL = 0xDE;
constexpr u32 PSEUDO_CHECK_BYTES = 8;

// On the way out of a pass, however it ends, the bus goes back to the
// processor and the loader leaves ring mode (none of these calls raises).
struct StreamBusGuard {
    NANDHardwareAPI* d;
    ~StreamBusGuard() {
        d->SM_ResetSwitchMask();
        d->VC_MassStorageSetAddrWrapMode(0);
    }
};

// The loader and the stream of one pass.
struct StreamFill {
    NANDHardwareAPI* d;
    u64 loaded = 0;
    u64 needed = 0;
    u32 ringAddr = 0;
    u32 sectors = 0;

    // Brings the loader up to what is needed, in whole sectors.
    void topUp() {
        if (loaded >= needed) return;
        const u64 n = (needed - loaded + SECTOR_BYTES - 1) / SECTOR_BYTES;
        d->SD_MassStorageWaitDone();
        d->SD_MassStorageLoad(static_cast<int>(n));
        loaded += n * SECTOR_BYTES;
        sectors += static_cast<u32>(n);
    }
    void need(u32 bytes) {
        needed += bytes;
        topUp();
    }
    void pageDone(u32 pageBytes) { ringAddr = (ringAddr + pageBytes) % NANDHardwareAPI::VC_PAGE_RAM_SIZE; }
};
}

u32 StdNand::VC_Seek(u64 position, u64& loaded, u64& needed, int& reserved, u32& ringAddr) {
    NANDHardwareAPI* d = m_NandAPI_p;
    FlashProgAPI* api = Api();
    d->SD_MassStorageWaitDone();
    u64 state = 0, pos = 0, aux = 0;
    api->MassStorageStreamCmd(MS_STREAM_QUERY, &state, &pos, &aux);
    if (state != 1) RaiseHere(ERR_UNSUPPORTED, nullptr);
    if (pos != position) {
        dbgprintf("StdNand::PV_VC: runnning Seek\n");
        state = 1;
        pos = position;
        aux = 0;
        if (!api->MassStorageStreamCmd(MS_STREAM_SEEK, &state, &pos, &aux)) RaiseHere(ERR_STREAM_SEEK, nullptr);
    }
    // The host primed one half of the ring from the position on.
    loaded = RING_HALF;
    needed = 0;
    ringAddr = 0;
    reserved = 0;
    if (d->VC_MassStorageGetCurrentBRAMBuffer() == 1) {
        loaded += RING_HALF;
        needed += RING_HALF;
        ringAddr += RING_HALF;
    }
    d->SD_MassStorageWaitDone();
    d->VC_MassStorageSetAddrWrapMode(1);
    d->VC_MassStorageSetBRAMAddr(static_cast<u32>(loaded));
    return 1;
}

u32 StdNand::CreatePseudoImagePageInfo(ImagePageInfo& pseudo, int blk, int page) {
    u8* buf = static_cast<u8*>(Api()->BufferAlloc(m_PageBytes));
    if (!buf) RaiseHere(ERR_ASSERT, "assert failed: impi.beg_data_p != NULL");
    std::memset(buf, PSEUDO_FILL, m_PageBytes);
    const u64 offset = static_cast<u64>(m_PageBytes) * (static_cast<u64>(blk) * m_PagesPerBlk + static_cast<u64>(page));
    dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", blk, page, static_cast<unsigned>(offset));
    pseudo = ImagePageInfo{};
    pseudo.beg_data_p = buf;
    pseudo.end_data_p = buf + m_PageBytes - 1;
    pseudo.img_offset = static_cast<u32>(offset);
    pseudo.img_offset_hi = static_cast<u32>(offset >> 32);
    pseudo.first_blk = static_cast<u32>(blk);
    pseudo.num_blks = 1;
    pseudo.reserved_a = 0;
    pseudo.reserved_b = 1;
    pseudo.reserved_c = 1;
    pseudo.reserved_d = 1;
    pseudo.reserved_e = 0;
    pseudo.src_kind = 1;
    pseudo.stream_addr_hi = static_cast<u32>(offset >> 32);
    pseudo.stream_addr_lo = static_cast<u32>(offset);
    return 1;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& pseudo) {
    u8* buf = pseudo.beg_data_p;
    if (!buf) return;
    auto filled = [](const u8* b) {
        for (u32 i = 0; i < PSEUDO_CHECK_BYTES; ++i)
            if (b[i] != PSEUDO_FILL) return false;
        return true;
    };
    // The scheme did not put the page where the stream expects it. The
    // buffer goes back to the host before the error unwinds the call.
    const bool untouched = filled(buf) || filled(buf + m_PageBytes - PSEUDO_CHECK_BYTES);
    Api()->BufferFree(buf);
    pseudo.beg_data_p = nullptr;
    pseudo.end_data_p = nullptr;
    if (untouched) RaiseHere(ERR_UNSUPPORTED, "VC not compatible with this BBM\n");
}

// The streaming path's bus: the loader kept one page ahead of the
// sequencer, which programs or compares each shared page straight from the
// ring; per-socket pages are the processor's. Lane failures go to the host
// as they are found; a pass over the stream of the pass before (the verify
// after the program of a window) ends when no socket is left, a new stream
// always runs to its end so that it stays in step.
class StdNand::StreamBus : public StdNand::PathBus {
public:
    StreamBus(StdNand& engine, DEV_OP_E operation, ImagePageInfo& window, bool isNewStream)
        : PathBus(engine, operation, engine.m_PagesPerBlk), fill{engine.m_NandAPI_p}, newStream(isNewStream),
          failCode(operation == PROGRAM ? ALG_RESULT_PROGRAM_FAIL : ALG_RESULT_VERIFY_FAIL),
          name(operation == PROGRAM ? "Program" : "Verify "), m_info(window),
          m_lastPage(engine.m_PagesPerBlk ? engine.m_PagesPerBlk - 1 : 0) {
        blockBudgets = true;
    }

    StreamFill fill;
    const bool newStream;
    const u32 failCode;
    const char* const name;
    bool noSocketLeft = false;

    // Positions the stream and the loader, resets the devices: 0, the
    // operation's failure code, or 1 on a stop request.
    u32 PassStart(u64 position, u32 first, u32 end);
    // A new stream that ended early runs the rest of the range through the
    // ring, from the first page it did not take.
    void Drain(u32 end);
    // The loader out of ring mode, the host's stream moved on by what was loaded.
    void PassEnd(u64 position);
    u32 PassResult(u32 result);

    // A block the operator left out is not written, but its pages still pass
    // through the stream.
    void BlockLeftOut(u32 blk) override {
        for (u32 p = 0; p < pages; ++p) {
            if (p == 0) fill.need(e.m_PageBytes);
            if (p < m_lastPage) fill.need(e.m_PageBytes);
            fill.pageDone(e.m_PageBytes);
        }
        m_next = {blk + 1, 0};
    }
    u32 Block(ImagePageInfo& info, u32 blk, u32* dieBlk) override { return e.BlockWalk(info, blk, dieBlk, *this); }
    u32 BlockFailed(u32 result) const override { return result; }

    void BlockStart(u32, u32*) override {
        NANDHardwareAPI* d = e.m_NandAPI_p;
        (void)d->m_DATA_REG.read();
        d->SM_SetSwitchMask(2, 0);
        e.m_CompareMaskReg_p = e.m_DefBBMarkCompMask;
        fill.need(e.m_PageBytes);
    }
    void PageStart(u32 blk, u32 p) override {
        // The loader stays one page ahead.
        if (p < m_lastPage) fill.need(e.m_PageBytes);
        m_next = p == m_lastPage ? Next{blk + 1, 0} : Next{blk, p + 1};
    }
    void PageLeftOut(u32, u32) override { fill.pageDone(e.m_PageBytes); }
    u32 PageRun(const Page& pg) override;
    u32 BlockEnd(u32, u32*, u32 result) override {
        if (result == 0) result = Collect("Final Prog/Verify fail @ blk %d, page %d\n");
        e.m_NandAPI_p->SM_ResetSwitchMask();
        return result;
    }

private:
    // The stream can carry only the window's own pages (shared) or pages
    // the scheme also writes where the window has them (per socket).
    void PageCheck(const Page& pg);
    // The result of the page the sequencer ran last.
    u32 Collect(const char* text);
    // Lanes failed by the host; the pass ends when none is left, unless it
    // is a new stream.
    u32 LanesFail(u8 lanes, u32 addr) {
        if (e.Api()->SocketFailReport(op, lanes, addr, 0) || e.m_SuspendedDuts) return 0;
        return NoSocketLeft();
    }
    u32 NoSocketLeft() {
        noSocketLeft = true;
        return newStream ? 0 : failCode;
    }

    struct Next {
        u32 blk, page;
    };
    struct Pending {
        bool on;
        u32 blk, page;
    };
    ImagePageInfo& m_info;
    const u32 m_lastPage;
    Next m_next{0, 0};  // the pass's next page not yet taken from the stream
    Pending m_pending{false, 0, 0};
    bool m_second = false;
};

u32 StdNand::StreamBus::PassStart(u64 position, u32 first, u32 end) {
    int reserved = 0;
    e.VC_Seek(position, fill.loaded, fill.needed, reserved, fill.ringAddr);
    m_next = {first, 0};
    u32 result = e.ResetDevice() ? failCode : 0;
    e.CePin(PIN_LOW);
    if (e.Api()->SysEvtGet()) result = ALG_RESULT_ABORT;
    if (first < end)
        dbgprintf("StdNand::%s_VC() blk %d to %d\n", name, static_cast<int>(first), static_cast<int>(end) - 1);
    e.m_NandAPI_p->SM_Clear();
    return result;
}

void StdNand::StreamBus::PageCheck(const Page& pg) {
    if (pg.words != e.m_PageWords) e.RaiseHere(ERR_SETUP, "VC des not support  partial page yet\n");
    if (pg.shared()) {
        // The sequencer programs the stream, so the scheme's page must be the
        // window's own.
        const u64 offset = static_cast<u64>(e.m_PageBytes) * (static_cast<u64>(pg.blk) * e.m_PagesPerBlk + pg.page);
        const std::uintptr_t own = reinterpret_cast<std::uintptr_t>(m_info.beg_data_p) +
                                   static_cast<u32>(static_cast<u32>(offset) - m_info.img_offset);
        if (reinterpret_cast<std::uintptr_t>(pg.data[0]) != own) {
            dbgprintf("buf_p != data_pp[0]");
            e.RaiseHere(ERR_SETUP, "This special BBM might can't run with VC\n");
        }
    } else if (pg.mode == BadBlockMgr::DATA_MODE_PER_SOCKET) {
        ImagePageInfo pseudo{};
        e.CreatePseudoImagePageInfo(pseudo, static_cast<int>(pg.blk), static_cast<int>(pg.page));
        BadBlockMgr::DATA_MODE_E mode = pg.mode;
        u8* scratch[4] = {nullptr, nullptr, nullptr, nullptr};
        e.m_bb_mgr_p->PageDataGet(pg.blk, pg.page, mode, scratch, pseudo);
        e.DestroyPseudoImagePageInfo(pseudo);
    } else {
        e.RaiseHere(ERR_SETUP, nullptr);
    }
}

u32 StdNand::StreamBus::Collect(const char* text) {
    if (!m_pending.on) return 0;
    m_pending.on = false;
    u16 r = e.m_NandAPI_p->SM_VerData_GetResult();
    if (r && op == VERIFY) r = e.ProcessVerifyBitFail(m_pending.blk, m_pending.page, r, nullptr);
    if (!r) return 0;
    dbgprintf(text, static_cast<int>(m_pending.blk), static_cast<int>(m_pending.page));
    return LanesFail(static_cast<u8>(r & 0xFF), DeviceAddrCompute(m_pending.blk, m_pending.page));
}

u32 StdNand::StreamBus::PageRun(const Page& pg) {
    NANDHardwareAPI* d = e.m_NandAPI_p;
    PageCheck(pg);
    u32 addr[5] = {0, 0, 0, 0, 0};
    e.GenerateDevAddr(pg.dieBlk, pg.page, addr);
    d->SM_SetNandAddr(addr, m_second);
    u32 result = Collect("Prog/Verify fail @ blk %d, page %d\n");
    if (result == 0) {
        if (pg.shared()) {
            d->VC_StartOp(op, pg.busWords, fill.ringAddr, true, newStream, m_second);
            m_pending = {true, pg.blk, pg.page};
            if (op == PROGRAM) e.ProgNote(pg.blk, pg.page, ProgPath::SEQUENCER);
        } else {
            d->SM_ResetSwitchMask();
            const u32 r = op == PROGRAM ? e.PageProgramByLane(pg.blk, pg.dieBlk, pg.page, pg.data, pg.busWords)
                                        : e.PageVerifyByLane(pg.blk, pg.dieBlk, pg.page, pg.data, pg.busWords);
            if (r == ALG_RESULT_FAIL)
                result = r;
            else if (r)
                result = NoSocketLeft();
            d->SM_SetSwitchMask(2, 0);
        }
    }
    fill.pageDone(e.m_PageBytes);
    m_second = !m_second;
    return result;
}

void StdNand::StreamBus::Drain(u32 end) {
    if (!newStream || m_next.blk >= end) return;
    FlashProgAPI* api = e.Api();
    NANDHardwareAPI* d = e.m_NandAPI_p;
    const u32 pageBytes = e.m_PageBytes;
    dbgprintf("StdNand::%s_VC() blk %d to %d - Calc CRC\n", name, static_cast<int>(m_next.blk),
              static_cast<int>(end) - 1);
    u8* scratch = static_cast<u8*>(api->BufferAlloc(pageBytes));
    if (!scratch) e.RaiseHere(ERR_ASSERT, "assert failed: drain buffer != NULL");
    for (u32 b = m_next.blk; b < end; ++b) {
        for (u32 p = b == m_next.blk ? m_next.page : 0; p < pages; ++p) {
            if (p == 0) fill.need(pageBytes);
            if (p < m_lastPage) fill.need(pageBytes);
            d->VC_CopyBRAMBuffer(scratch, pageBytes, fill.ringAddr, true);
            fill.pageDone(pageBytes);
        }
        if (fill.loaded != fill.needed) {
            api->BufferFree(scratch);
            e.RaiseHere(ERR_ASSERT, "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
        }
    }
    api->BufferFree(scratch);
}

void StdNand::StreamBus::PassEnd(u64 position) {
    NANDHardwareAPI* d = e.m_NandAPI_p;
    d->SD_MassStorageWaitDone();
    d->VC_MassStorageSetAddrWrapMode(0);
    d->SD_MassStorageSetNumPages(LOAD_PAGES_DEFAULT);
    d->SM_ResetSwitchMask();
    e.m_StreamPos = position;
    if (fill.sectors) {
        u64 state = 1, pos = position + static_cast<u64>(fill.sectors) * SECTOR_BYTES, aux = 0;
        e.Api()->MassStorageStreamCmd(MS_STREAM_ADVANCE, &state, &pos, &aux);
    }
}

u32 StdNand::StreamBus::PassResult(u32 result) {
    // Every socket failed: a new stream ran on to stay in step, but it did
    // not pass.
    if (result == 0 && noSocketLeft) result = failCode;
    if (result == 0) result = e.ProgStatusCheck();
    if (e.ResetDevice()) result = failCode;
    return result;
}

u32 StdNand::PV_VC(ImagePageInfo& info, DEV_OP_E op) {
    if (op != PROGRAM && op != VERIFY) RaiseHere(ERR_ASSERT, nullptr);
    // Two pages and the loader's last sector must fit the ring at once;
    // larger pages go the sequencer's way.
    if (2 * m_PageBytes + SECTOR_BYTES > NANDHardwareAPI::VC_PAGE_RAM_SIZE)
        return op == PROGRAM ? Program_SM(info) : Verify_SM(info);

    const HOST_CURRENT_OP* hostOp = Api()->CurrentOpGet();
    const u32 limit =
        hostOp && hostOp->op == HOST_OP_READ_VERIFY ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
    const u32 first = info.first_blk;
    const u32 end = BlockRangeEnd(first, info.num_blks, limit);
    dbgprintf("StdNand::PV_VC runs blk %d to %d\n", static_cast<int>(first), static_cast<int>(end) - 1);

    const u64 streamAddr = static_cast<u64>(info.stream_addr_hi) << 32 | info.stream_addr_lo;
    const u64 position =
        streamAddr != NO_STREAM_ADDR ? streamAddr : (static_cast<u64>(info.img_offset_hi) << 32 | info.img_offset);
    const StreamBusGuard guard{m_NandAPI_p};
    StreamBus bus(*this, op, info, position != m_StreamPos);
    ProgPassStart();
    u32 result = bus.PassStart(position, first, end);
    if (result == 0) result = WindowWalk(info, first, end, bus);
    bus.Drain(end);
    bus.PassEnd(position);
    return bus.PassResult(result);
}
