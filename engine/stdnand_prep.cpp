// First-program preparation: before the first block of an image is written
// after a power-up, the engine marks the blocks the scheme wants bad, fills
// factory-bad blocks with zeros or zero marks when asked, and programs and
// verifies the blocks the scheme needs written before the main pass. The
// marking and filling write one lane at a time at the block itself (outside
// the scheme's map); the pre-program blocks go to the physical blocks the
// scheme names, on all lanes, always on the processor-driven path.
#include <cstring>

#include "engine/stdnand.h"
#include "engine/stdnand_internal.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ose/ose.h"

using namespace stdnand;

namespace {
// A host buffer given back when its holder goes out of scope.
struct HostBuffer {
    FlashProgAPI* api;
    void* p;
    HostBuffer(FlashProgAPI* a, void* q) : api(a), p(q) {}
    ~HostBuffer() {
        if (p) api->BufferFree(p);
    }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
};
// The zero bytes of the mark page of "Bad block handling type" 88.
constexpr u32 MARK88_BYTES[4] = {2053, 2069, 2085, 2101};
}

void StdNand::WriteNewBadBlocks() {
    dbgprintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice()) Raise(ERR_SETUP, 4150, "Unknown error calling ResetDie");
    const u16 active = ActiveDUTMaskGet();
    const u32 progTimeout = m_DevParms_p->ProgTimeout;
    u32 dieBlk[4], dieIdx[4];
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1u << i))) continue;
        for (int j = 0; j < m_MarkBadCount[i]; ++j) {
            const u32 blk = m_MarkBadList[i][j];
            // A block the factory marked is left as the factory left it.
            if (m_FactoryBadBlockInfo_p && ((m_FactoryBadBlockInfo_p[blk] >> i) & 1)) continue;
            dbgprintf("DUT%d-%d, ", i, static_cast<int>(blk));
            BlockNumTranslate(blk, nullptr, dieBlk, dieIdx);
            bool written = false;
            for (u32 die = 0; die < DieCount(); ++die) {
                if (!CheckDieExist(die, dieIdx) || !SwitchToDie(die, dieIdx)) continue;
                for (int p = 0; p < m_MarkBadPage; ++p) {
                    bool suspended[4];
                    CePin(PIN_HIGH);
                    DisableAllDutsExcept(i, suspended);
                    CePin(PIN_LOW);
                    const u32 page = static_cast<u32>(p);
                    if (!BlkAddSet(CMD_PROGRAM, false, blk, dieBlk, page, progTimeout, false)) {
                        PageProgramGang(m_PageBuf_p, m_PageWords);
                        CmdWrite(CMD_PROGRAM_CONFIRM);
                        hw::busyLoop(10);
                        BusyWait(static_cast<int>(progTimeout), PROGRAM, DeviceAddrCompute(blk, page), true);
                        written = true;
                    }
                    CePin(PIN_HIGH);
                    EnableDutsExcept(i, suspended);
                    CePin(PIN_LOW);
                }
            }
            if (written) MarkBadWrittenNote(i, blk);
        }
    }
    dbgprintf("\n");
    if (ResetDevice()) Raise(ERR_SETUP, 4183, "Unknown error calling ResetDie");
}

// Every block the power-up found bad on some lane, die by die with its die
// selected: fn(block, the block's address on each lane's die).
template <typename Fn>
void StdNand::PrimaryBadBlocksWalk(Fn&& fn) {
    u32 dieBlk[4];
    for (u32 die = 0; die < DieCount(); ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& di = m_DieInfo_p[die];
        for (u32 j = di.DieFirstBlock; j <= di.DieLastBlock && j < m_DevBlocks; ++j) {
            if (!m_PrimaryBadBlockInfo_p[j]) continue;
            BlockNumTranslate(j, nullptr, dieBlk, nullptr);
            fn(j, dieBlk);
        }
    }
}

void StdNand::FillBadBlock() {
    FlashProgAPI* api = Api();
    u8* zeros = static_cast<u8*>(api->BufferAlloc(m_PageBytes));
    if (!zeros) RaiseAt(ERR_SETUP, __LINE__, __FILE__, "No Enough Memory!");
    std::memset(zeros, 0x00, m_PageBytes);
    const bool eraseFirst = m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1;
    PrimaryBadBlocksWalk([&](u32 j, u32* dieBlk) {
        if (eraseFirst) {
            // Only on the lanes where the block is bad: on the others the
            // same block is a good one that may hold data.
            for (u32 k = 0; k < 4; ++k) {
                if (!IsBlockBad(k, j)) continue;
                bool suspended[4];
                DisableAllDutsExcept(static_cast<int>(k), suspended);
                BlkAddSet(CMD_ERASE, false, j, dieBlk, 0, m_read_timeout, true);
                CmdWrite(CMD_ERASE_CONFIRM);
                hw::busyLoop(100);
                BusyWait(static_cast<int>(m_DevParms_p->EraseTimeout), ERASE, DeviceAddrCompute(j, 0), false);
                EnableDutsExcept(static_cast<int>(k), suspended);
            }
        }
        for (u32 k = 0; k < 4; ++k) {
            if (!IsBlockBad(k, j)) continue;
            for (u32 page = 0; page < 2 && page < m_PagesPerBlk; ++page) {
                PageProgramDut(static_cast<int>(k), j, dieBlk, page, zeros, m_PageWords);
                CePulse();
            }
        }
    });
    api->BufferFree(zeros);
}

void StdNand::MarkBadBlock() {
    if (m_MainSize != 2048) Raise(ERR_UNSUPPORTED, 4230, "MarkBadBlock() can only run with large page device!");
    FlashProgAPI* api = Api();
    u8* mark = static_cast<u8*>(api->BufferAlloc(m_PageBytes));
    if (!mark) RaiseAt(ERR_SETUP, __LINE__, __FILE__, "No Enough Memory!");
    std::memset(mark, 0xFF, m_PageBytes);
    for (u32 at : MARK88_BYTES)
        if (at < m_PageBytes) mark[at] = 0x00;
    PrimaryBadBlocksWalk([&](u32 j, u32* dieBlk) {
        for (u32 k = 0; k < 4; ++k) {
            if (!IsBlockBad(k, j)) continue;
            for (u32 p = 0; p < m_PagesPerBlk; ++p)
                PageProgramDut(static_cast<int>(k), j, dieBlk, p, mark, m_PageWords);
            CePin(PIN_LOW);
        }
    });
    api->BufferFree(mark);
    ResetDevice();
    CePin(PIN_LOW);
}

// The deselection marks grow with the scheme's count: it is asked again at
// every use and may answer more than it did at Initialize.
void StdNand::PreProgFlagsEnsure(u32 n) {
    if (m_PreProgFlags_p && m_PreProgFlagsSize >= n) return;
    FlashProgAPI* api = Api();
    const u32 size = n + 5;
    u8* flags = static_cast<u8*>(api->BufferAlloc(size));
    if (!flags) RaiseAt(ERR_SETUP, __LINE__, __FILE__, "No Enough Memory!");
    std::memset(flags, 0, size);
    if (m_PreProgFlags_p) {
        std::memcpy(flags, m_PreProgFlags_p, m_PreProgFlagsSize);
        api->BufferFree(m_PreProgFlags_p);
    }
    m_PreProgFlags_p = flags;
    m_PreProgFlagsSize = size;
}

u32 StdNand::PreProgVeriBlocks() {
    const u32 n = m_bb_mgr_p->GetNumBlocksPreProg();
    if (n == 0 || n > 0x7FFFFFFFu) return 0;
    dbgprintf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, nullptr);
    ProgPassStart();
    FlashProgAPI* api = Api();
    const u32 blockBytes = m_PageBytes * m_PagesPerBlk;
    PreProgFlagsEnsure(n);
    // Given back however the pass ends: a scheme's page data may raise.
    const HostBuffer held(api, api->BufferAlloc(blockBytes));
    u8* buf = static_cast<u8*>(held.p);
    if (!buf) Raise(ERR_SETUP, 5011, "No Enough Memory!");

    // A one-block window over our own buffer; its end is the buffer's last byte.
    ImagePageInfo window{};
    window.num_blks = 1;
    window.stream_addr_hi = window.stream_addr_lo = 0xFFFFFFFFu;
    const u32 bytesPerWord = m_DataWidth / 8;
    u32 result = 0;
    u32 phys[4], dieBlk[4], dieIdx[4];
    for (u32 i = 0; i < n && result == 0; ++i) {
        const int got = m_bb_mgr_p->GetPreProgBlock(i, phys);
        u32 blk = static_cast<u32>(got);
        u8* data = buf;
        if (got >= 0 && blk < m_ImgBlocks) {
            if (!api->BlockEnableGet(BLOCK_OP_PROGRAM, blk)) continue;
            u64 sectorAddr = 0;
            u32 sectorWords = 0;
            if (!SectorGet(blk, sectorAddr, sectorWords)) Raise(ERR_UNSUPPORTED, 5034, "ImageBufGet Failed");
            void* p = buf;
            const u32 copied = api->ImageBufGet(static_cast<u32>(sectorAddr * bytesPerWord), &p, blockBytes);
            if (copied < blockBytes || !p) Raise(ERR_UNSUPPORTED, 5034, "ImageBufGet Failed");
            data = static_cast<u8*>(p);
            api->BlockEnableSet(BLOCK_OP_PROGRAM, blk, false);
            m_PreProgFlags_p[i] = 1;
        } else {
            std::memset(buf, 0xFF, blockBytes);
            blk = m_DevBlocks - 1;
        }
        if (api->SysEvtGet()) {
            result = ALG_RESULT_ABORT;
            break;
        }
        window.beg_data_p = data;
        window.end_data_p = data + blockBytes - 1;
        window.first_blk = blk;
        window.img_offset = blockBytes * blk;
        BlockNumTranslate(0xFFFFFFFFu, phys, dieBlk, dieIdx);
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(blk)));
        for (u32 die = 0; die < DieCount(); ++die) {
            if (!CheckDieExist(die, dieIdx) || !SwitchToDie(die, dieIdx)) continue;
            // The block's last page is verified next: its status is asked
            // first, so that a page that did not program fails as a program.
            if (ProgramBlock_Std(window, blk, dieBlk) ||
                ProgResultGet(ProgPath::PROCESSOR, blk, dieBlk, m_PagesPerBlk)) {
                result = ALG_RESULT_PROGRAM_FAIL;
                break;
            }
            if (VerifyBlock_Std(window, blk, dieBlk)) {
                result = ALG_RESULT_VERIFY_FAIL;
                break;
            }
        }
    }
    if (result) return result;
    result = ProgStatusCheck();
    if (result) return result;
    SwitchToDie(0, nullptr);
    if (ResetDevice()) return ALG_RESULT_PROGRAM_FAIL;
    CePin(PIN_LOW);
    return ALG_RESULT_OK;
}

void StdNand::SetBadBlockMarks() {
    m_bb_mgr_p->NewDevicesNotify();
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    BadBlockMemUpdate(m_PrimaryBadBlockInfo_p);
    for (u32 i = 0; i < m_DevBlocks; ++i) {
        if (!m_PrimaryBadBlockInfo_p[i]) continue;
        if (m_bb_mgr_p->ReportBadBlock(m_PrimaryBadBlockInfo_p[i], i))
            Raise(ERR_SETUP, 4092, "Unknown error calling ReportBadBlock");
    }
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify())
        Raise(ERR_SETUP, 4107, "unexpected number or position of bad blocks see eventlog");
    Erase();
    CePin(PIN_LOW);
    if (ResetDevice()) Raise(ERR_SETUP, 4111, "Unknown error calling ResetDie");
}
