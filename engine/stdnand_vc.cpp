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
constexpr u32 OPT3_READ_SETUP_NO_IRQ = 0x40000000u;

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
    if (state != 1) Raise(ERR_UNSUPPORTED, __LINE__, nullptr);
    if (pos != position) {
        dbgprintf("StdNand::PV_VC: runnning Seek\n");
        state = 1;
        pos = position;
        aux = 0;
        if (!api->MassStorageStreamCmd(MS_STREAM_SEEK, &state, &pos, &aux)) Raise(ERR_STREAM_SEEK, __LINE__, nullptr);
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
    if (!buf) Raise(ERR_ASSERT, __LINE__, "assert failed: impi.beg_data_p != NULL");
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
    if (untouched) Raise(ERR_UNSUPPORTED, __LINE__, "VC not compatible with this BBM\n");
}

u32 StdNand::PV_VC(ImagePageInfo& info, DEV_OP_E op) {
    u32 failCode;
    const char* name;
    if (op == PROGRAM) {
        failCode = ALG_RESULT_PROGRAM_FAIL;
        name = "Program";
    } else if (op == VERIFY) {
        failCode = ALG_RESULT_VERIFY_FAIL;
        name = "Verify ";
    } else {
        Raise(ERR_ASSERT, __LINE__, nullptr);
    }
    NANDHardwareAPI* d = m_NandAPI_p;
    // Two pages and the loader's last sector must fit the ring at once;
    // larger pages go the sequencer's way.
    if (2 * m_PageBytes + SECTOR_BYTES > NANDHardwareAPI::VC_PAGE_RAM_SIZE)
        return op == PROGRAM ? Program_SM(info) : Verify_SM(info);

    FlashProgAPI* api = Api();
    const HOST_CURRENT_OP* hostOp = api->CurrentOpGet();
    const u32 limit = hostOp && hostOp->op == HOST_OP_READ_VERIFY ? m_bb_mgr_p->NumBlocksReadGet()
                                                                  : m_bb_mgr_p->NumBlocksProgGet();
    const u32 first = info.first_blk;
    u32 end = first + info.num_blks;
    if (end > limit || end < first) end = limit;
    dbgprintf("StdNand::PV_VC runs blk %d to %d\n", static_cast<int>(first), static_cast<int>(end) - 1);

    const u64 streamAddr = static_cast<u64>(info.stream_addr_hi) << 32 | info.stream_addr_lo;
    const u64 position =
        streamAddr != NO_STREAM_ADDR ? streamAddr : (static_cast<u64>(info.img_offset_hi) << 32 | info.img_offset);
    // A pass over the stream of the previous pass (the verify after the
    // program of a window) ends when no socket is left; a new stream is
    // always run to its end, so that it stays in step.
    const bool newStream = position != m_StreamPos;
    StreamBusGuard guard{d};
    StreamFill fill{d};
    int reserved = 0;
    VC_Seek(position, fill.loaded, fill.needed, reserved, fill.ringAddr);

    u32 result = ResetDevice() ? ALG_RESULT_PROGRAM_FAIL : 0;
    CePin(PIN_LOW);
    if (api->SysEvtGet()) result = ALG_RESULT_ABORT;
    if (first < end) dbgprintf("StdNand::%s_VC() blk %d to %d\n", name, static_cast<int>(first), static_cast<int>(end) - 1);
    d->SM_Clear();

    const u32 lastPage = m_PagesPerBlk ? m_PagesPerBlk - 1 : 0;
    const bool maskIrq = (m_DevParms_p->Options3 & OPT3_READ_SETUP_NO_IRQ) != 0;
    bool noSocketLeft = false;
    bool second = false;
    // The pass's next page not yet taken from the stream.
    u32 nextBlk = first, nextPage = 0;

    // A failing page's lanes go to the host; no socket left ends a pass that
    // is not a new stream.
    auto report = [&](u32 blk, u32 page, u8 r, const char* text) {
        dbgprintf(text, static_cast<int>(blk), static_cast<int>(page));
        if (!api->SocketFailReport(op, r, DeviceAddrCompute(blk, page), 0)) {
            noSocketLeft = true;
            if (!newStream) result = failCode;
        }
    };
    auto collect = [&](u32 blk, u32 page, const char* text) {
        u16 r = d->SM_VerData_GetResult();
        if (r && op == VERIFY) r = ProcessVerifyBitFail(blk, page, r, nullptr);
        if (r) report(blk, page, static_cast<u8>(r & 0xFF), text);
    };

    for (u32 blk = first; blk < end && result == 0; ++blk) {
        if (api->SysEvtGet()) {
            result = ALG_RESULT_ABORT;
            break;
        }
        // A block the operator left out is not written, but its pages still
        // pass through the stream (below, with the rest of a pass).
        if (!api->BlockEnableGet(BLOCK_OP_PROGRAM, blk + m_BlockOffset)) {
            for (u32 p = 0; p < m_PagesPerBlk; ++p) {
                if (p == 0) fill.need(m_PageBytes);
                if (p < lastPage) fill.need(m_PageBytes);
                fill.pageDone(m_PageBytes);
            }
            nextBlk = blk + 1;
            nextPage = 0;
            continue;
        }
        u32 skip = 0;
        if (op == VERIFY) {
            const u32 sectorBits = m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(blk));
            m_ErrBitsAllowed = m_ErrBitsAllowedSF < sectorBits ? m_ErrBitsAllowedSF : sectorBits;
            const u32 blockBits = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(blk));
            for (u32& left : m_BlkErrBitsLeft) left = blockBits;
            skip = QueryExpOnChipECCState(static_cast<int>(blk)) ? m_SpareSize : 0;
        }
        u32 phys[4], dieBlk[4], dieIdx[4];
        BlockNumTranslate(blk, phys, dieBlk, dieIdx);
        m_ChipECCState = QueryExpOnChipECCState(static_cast<int>(blk));
        if (m_bHardwareECC) m_ChipECCState |= 0xF;

        for (u32 die = 0; die < DieCount() && result == 0; ++die) {
            if (!CheckDieExist(die, dieIdx) || !SwitchToDie(die, dieIdx)) continue;
            (void)d->m_DATA_REG.read();
            d->SM_SetSwitchMask(2, 0);
            m_CompareMaskReg_p = m_DefBBMarkCompMask;
            fill.need(m_PageBytes);
            for (u32 p = 0; p < m_PagesPerBlk && result == 0; ++p) {
                if (p < lastPage) fill.need(m_PageBytes);
                nextBlk = p == lastPage ? blk + 1 : blk;
                nextPage = p == lastPage ? 0 : p + 1;
                const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(blk, p);
                if (words != m_PageWords) Raise(ERR_SETUP, __LINE__, "VC des not support  partial page yet\n");
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
                u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
                m_bb_mgr_p->PageDataGet(blk, p, mode, data, info);
                const bool shared = mode == BadBlockMgr::DATA_MODE_SHARED;
                if (shared) {
                    // The sequencer programs the stream, so the scheme's page
                    // must be the window's own.
                    const u64 offset = static_cast<u64>(m_PageBytes) * (static_cast<u64>(blk) * m_PagesPerBlk + p);
                    const std::uintptr_t own = reinterpret_cast<std::uintptr_t>(info.beg_data_p) +
                                               static_cast<u32>(static_cast<u32>(offset) - info.img_offset);
                    if (reinterpret_cast<std::uintptr_t>(data[0]) != own) {
                        dbgprintf("buf_p != data_pp[0]");
                        Raise(ERR_SETUP, __LINE__, "This special BBM might can't run with VC\n");
                    }
                } else if (mode == BadBlockMgr::DATA_MODE_PER_SOCKET) {
                    ImagePageInfo pseudo{};
                    CreatePseudoImagePageInfo(pseudo, static_cast<int>(blk), static_cast<int>(p));
                    BadBlockMgr::DATA_MODE_E mode2 = mode;
                    u8* scratch[4] = {nullptr, nullptr, nullptr, nullptr};
                    m_bb_mgr_p->PageDataGet(blk, p, mode2, scratch, pseudo);
                    DestroyPseudoImagePageInfo(pseudo);
                } else {
                    Raise(ERR_SETUP, __LINE__, nullptr);
                }

                u32 addr[5] = {0, 0, 0, 0, 0};
                GenerateDevAddr(dieBlk, p, addr);
                d->SM_SetNandAddr(addr, second);
                if (p > 0) collect(blk, p - 1, "Prog/Verify fail @ blk %d, page %d\n");
                if (result == 0) {
                    if (shared) {
                        d->VC_StartOp(op, words - skip, fill.ringAddr, true, newStream, second);
                    } else {
                        d->SM_ResetSwitchMask();
                        if (op == PROGRAM) {
                            if (!BlkAddSet(CMD_PROGRAM, false, blk, dieBlk, p, m_DevParms_p->ProgTimeout, false)) {
                                PageProgramSet(data, words);
                                CmdWrite(CMD_PROGRAM_CONFIRM);
                                hw::busyLoop(10);
                                // Ready alone does not say the program took.
                                if (!BusyWait(static_cast<int>(m_DevParms_p->ProgTimeout), PROGRAM,
                                              DeviceAddrCompute(blk, p), true) &&
                                    ProgFailCheck(blk, p)) {
                                    noSocketLeft = true;
                                    if (!newStream) result = failCode;
                                }
                            }
                        } else if (PageReadSetUp(blk, dieBlk, p, DeviceAddrCompute(blk, p), maskIrq)) {
                            result = ALG_RESULT_FAIL;
                        } else {
                            if (PageVerifySet(blk, p, data, words - skip)) {
                                noSocketLeft = true;
                                if (!newStream) result = failCode;
                            }
                        }
                        d->SM_SetSwitchMask(2, 0);
                    }
                }
                fill.pageDone(m_PageBytes);
                second = !second;
            }
            if (result == 0) collect(blk, lastPage, "Final Prog/Verify fail @ blk %d, page %d\n");
            d->SM_ResetSwitchMask();
        }
    }

    // A new stream that ended early runs the rest of the range through the
    // ring, from the first page it did not take.
    if (newStream && nextBlk < end) {
        dbgprintf("StdNand::%s_VC() blk %d to %d - Calc CRC\n", name, static_cast<int>(nextBlk), static_cast<int>(end) - 1);
        u8* scratch = static_cast<u8*>(api->BufferAlloc(m_PageBytes));
        if (!scratch) Raise(ERR_ASSERT, __LINE__, "assert failed: drain buffer != NULL");
        for (u32 b = nextBlk; b < end; ++b) {
            for (u32 p = b == nextBlk ? nextPage : 0; p < m_PagesPerBlk; ++p) {
                if (p == 0) fill.need(m_PageBytes);
                if (p < lastPage) fill.need(m_PageBytes);
                d->VC_CopyBRAMBuffer(scratch, m_PageBytes, fill.ringAddr, true);
                fill.pageDone(m_PageBytes);
            }
            if (fill.loaded != fill.needed) {
                api->BufferFree(scratch);
                Raise(ERR_ASSERT, __LINE__, "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
            }
        }
        api->BufferFree(scratch);
    }

    d->SD_MassStorageWaitDone();
    d->VC_MassStorageSetAddrWrapMode(0);
    d->SD_MassStorageSetNumPages(LOAD_PAGES_DEFAULT);
    d->SM_ResetSwitchMask();
    m_StreamPos = position;
    if (fill.sectors) {
        u64 state = 1, pos = position + static_cast<u64>(fill.sectors) * SECTOR_BYTES, aux = 0;
        api->MassStorageStreamCmd(MS_STREAM_ADVANCE, &state, &pos, &aux);
    }
    // Every socket failed: the pass ran on to keep the stream in step, but
    // it did not pass.
    if (result == 0 && noSocketLeft) result = failCode;
    if (result == 0) result = ProgStatusCheck();
    if (ResetDevice()) result = ALG_RESULT_PROGRAM_FAIL;
    return result;
}
