// Program: the dispatcher and the standard path, on which the processor
// drives every bus cycle through the gang data port. All lanes receive the
// same commands; addresses differ per lane where the scheme maps a logical
// block to different physical blocks, and data per lane where the scheme
// hands out one page per socket.
//
// The status of page n is polled only before the next page is started (or
// at the end of the pass), so the device's program time overlaps the
// preparation of the next page; the failure is reported as page n.
#include <cstdio>

#include "engine/stdnand.h"
#include "engine/stdnand_internal.h"
#include "engine/stdnand_state.h"
#include "engine/stdnand_walk.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ose/ose.h"

using namespace stdnand;

namespace {
constexpr u32 CODE_END = BBMARK_END;

inline u16 elementGet(const u8* b, u32 k, bool x16) {
    return x16 ? static_cast<u16>(b[2 * k] << 8 | b[2 * k + 1]) : b[k];
}
}

bool StdNand::StdPathUsed() const {
    // A page the sequencer's buffers cannot hold goes the processor's way too.
    return (m_DevParms_p->Options3 & OPT3_FORCE_STD) || !m_NandAPI_p->SpeedUpInstalled() ||
           !m_NandAPI_p->SM_PageFits(m_PageBytes);
}

// --- Dispatcher -------------------------------------------------------------------

u32 StdNand::Program(ImagePageInfo& info) {
    SwitchToDie(0, nullptr);
    if ((m_FirstOpFlags & 1) && m_MarkBadResult == 0) WriteNewBadBlocks();
    if (ResetDevice()) return ALG_RESULT_PROGRAM_FAIL;
    CePin(PIN_LOW);

    if (m_FirstOpFlags & 1) {
        FlashProgAPI* api = Api();
        u32 fill = 0;
        if (!api->SFValueGet("Fill bad block with zero", &fill)) fill = 0;
        if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1) fill = 1;
        if (fill == 1) FillBadBlock();
        u32 type = 0;
        if (api->SFValueGet("Bad block handling type", &type) && type == 88) MarkBadBlock();
        // A failed preparation is tried again by the next call.
        const u32 pre = PreProgVeriBlocks();
        if (pre) return pre;
    }

    u32 result;
    if (StdPathUsed())
        result = Program_Std(info);
    else if (IsSupported(ALG_SUPPORT_VC, nullptr) && info.src_kind == IMAGE_SRC_STREAMABLE)
        result = PV_VC(info, PROGRAM);
    else
        result = Program_SM(info);

    if (result == 0 && m_OtpInfo_p) result = ProgramOTP(info);
    if (result == 0 && ResetDevice()) result = ALG_RESULT_PROGRAM_FAIL;
    m_FirstOpFlags &= static_cast<u8>(~1u);
    return result;
}

// --- Standard path -------------------------------------------------------------------

// The processor programs each page through the gang data port; the status
// of a page is polled before the next page starts.
class StdNand::StdProgramBus : public StdNand::PathBus {
public:
    explicit StdProgramBus(StdNand& engine) : PathBus(engine, PROGRAM, engine.m_PagesPerBlk) { marksChecked = true; }

    u32 Block(ImagePageInfo& info, u32 blk, u32* dieBlk) override { return e.ProgramBlock_Std(info, blk, dieBlk); }

    u32 PageRun(const Page& pg) override {
        u32 result = e.ProgResultGet(ProgPath::PROCESSOR, pg.blk, pg.dieBlk, pg.page);
        if (result) return result;
        if (e.BlkAddSet(CMD_PROGRAM, false, pg.blk, pg.dieBlk, pg.page, e.m_DevParms_p->ProgTimeout, false))
            return ALG_RESULT_FAIL;
        if (pg.shared())
            e.PageProgramGang(pg.data[0], pg.busWords);
        else
            e.PageProgramSet(pg.data, pg.busWords);
        e.CmdWrite(CMD_PROGRAM_CONFIRM);
        hw::busyLoop(10);
        e.ProgNote(pg.blk, pg.page, ProgPath::PROCESSOR);
        if (e.m_DevParms_p->Options & OPT_STATUS_AFTER_EACH_PAGE)
            result = e.ProgResultGet(ProgPath::PROCESSOR, pg.blk, pg.dieBlk, pg.page);
        return result;
    }
};

u32 StdNand::Program_Std(ImagePageInfo& info) {
    const u32 first = info.first_blk;
    dbgprintf("StdNand::Program() blk %d to %d\n", static_cast<int>(first),
              static_cast<int>(first + info.num_blks - 1));
    const u32 end = BlockRangeEnd(first, info.num_blks, m_bb_mgr_p->NumBlocksProgGet());

    u32 result = ResetDevice() ? ALG_RESULT_PROGRAM_FAIL : ALG_RESULT_OK;
    CePin(PIN_LOW);
    m_bStdProgDone = false;
    ProgPassStart();
    StdProgramBus bus(*this);
    if (result == 0) result = WindowWalk(info, first, end, bus);
    // A stopped pass ends without the status check.
    if (result == 0) result = ProgStatusCheck();
    if (ResetDevice()) result = ALG_RESULT_PROGRAM_FAIL;
    if (result == 0) m_bStdProgDone = true;
    return result;
}

u32 StdNand::ProgramBlock_Std(ImagePageInfo& info, u32 blk, u32* dieBlk) {
    StdProgramBus bus(*this);
    return BlockWalk(info, blk, dieBlk, bus);
}

void StdNand::PageProgramSet(u8* data[4], u32 words) {
    NANDHardwareAPI* d = m_NandAPI_p;
    const bool x16 = m_DataWidth == 16;
    for (u32 k = 0; k < words; ++k) {
        // A lane without a buffer is deselected for the page: its register
        // value reaches no device.
        for (int i = 0; i < 4; ++i) d->m_DUT_ADDR_REG[i] = data[i] ? elementGet(data[i], k, x16) : 0xFFFF;
        const u16 enabled = d->m_DUT_ENABLE_REG;
        d->m_DUT_ENABLE_REG = 0xFFFF;
        d->m_DATA_REG = 0;  // each enabled lane takes its own register's value
        d->m_DUT_ENABLE_REG = enabled;
        for (int i = 0; i < 4; ++i) d->m_DUT_ADDR_REG[i] = 0;
    }
}

u8 StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8* data[4]) {
    if (mode == BadBlockMgr::DATA_MODE_SHARED) return data[0] ? 0xFF : 0;
    int present = 0;
    for (int i = 0; i < 4; ++i) present += data[i] ? 1 : 0;
    if (present == 4) return 0xFF;
    if (present == 0) return 0;
    u16 mask = ActiveDUTMaskGet();
    bool cleared = false;
    for (int i = 0; i < 4; ++i) {
        const u16 bit = static_cast<u16>(1u << i);
        if ((mask & bit) && !data[i]) {
            mask = static_cast<u16>(mask & ~bit);
            cleared = true;
        }
    }
    return cleared ? static_cast<u8>(mask) : 0xFF;
}

// --- Bad-block marks inside the image --------------------------------------------------

u16* StdNand::ImageMarkCodesGet() {
    if (m_bb_mgr_p->HasSpecialBBmark()) return m_bb_mgr_p->GetSpecialBBmark();
    return nullptr;
}

// A page of the image that carries bad-block marks must mark its block good:
// programming a bad mark would turn a good block bad on every socket.
void StdNand::CheckImageBadBlkmark(u32 words, u8* data[4], BadBlockMgr::DATA_MODE_E mode, u32 blk, u32 page,
                                   u16* codes) {
    if (m_bStdProgDone || words <= m_MainSize) return;
    // 16-bit devices with small pages use the engine's own table unless the
    // scheme brings one.
    if (!codes && m_DataWidth == 16 && words < 1024) codes = StdNandState().default_BBmark_16bitsmallpage;
    const u32 bpw = m_DataWidth / 8;
    const bool x16 = bpw == 2;
    const u32 spareWords = words - m_MainSize;

    auto examine = [&](const u8* buf, int lane) {
        const u8* spare = buf + m_MainSize * bpw;
        if (codes) {
            enum { UNDECIDED, GOOD, BAD } state = UNDECIDED;
            bool evenMet = false;
            u32 i = 0;
            // The walk ends at the table's end code or at the page's end.
            for (; codes[i] != CODE_END && i < spareWords; ++i) {
                const u16 w = elementGet(spare, i, x16);
                const u16 low = static_cast<u16>(w & 0xFF), high = static_cast<u16>(w >> 8);
                switch (codes[i]) {
                case BBMARK_WORD_FF:
                    if (w == (x16 ? 0xFFFF : 0xFF)) state = GOOD;
                    break;
                case BBMARK_WORD_NOT_FF:
                    evenMet = true;
                    if (w != (x16 ? 0xFFFF : 0xFF)) state = BAD;
                    break;
                case BBMARK_LOW_FF:
                    if (low == 0xFF) state = GOOD;
                    break;
                case BBMARK_LOW_NOT_FF:
                    evenMet = true;
                    if (low != 0xFF) state = BAD;
                    break;
                case BBMARK_HIGH_FF:
                    if (high == 0xFF) state = GOOD;
                    break;
                case BBMARK_HIGH_NOT_FF:
                    evenMet = true;
                    if (high != 0xFF) state = BAD;
                    break;
                default: break;
                }
                if (state != UNDECIDED) break;
            }
            if (evenMet && state != BAD) state = GOOD;
            if (state == GOOD) return;
            char text[128];
            if (lane < 0)
                std::snprintf(text, sizeof text,
                              "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                              static_cast<int>(blk), static_cast<int>(page), static_cast<int>(i));
            else
                std::snprintf(text, sizeof text,
                              "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                              static_cast<int>(blk), static_cast<int>(page), 4 - lane, static_cast<int>(i));
            Post("%s", text);
            RaiseHere(ERR_SETUP, text);
        }

        bool good;
        u32 adjusted = 0;
        if (!x16) {
            if (m_BadBlkmarkOffset >= spareWords) return;
            good = spare[m_BadBlkmarkOffset] == 0xFF;
        } else if (m_bUse8BitBadBlockMarking) {
            adjusted = 2 * m_BadBlkmarkOffset + (Api()->InfoValueGet(HOST_INFO_WORD_ORDER) ? 1 : 0);
            if (adjusted >= spareWords * 2) return;
            good = spare[adjusted] == 0xFF;
        } else {
            if (m_BadBlkmarkOffset >= spareWords) return;
            const u16 keep = static_cast<u16>(~m_BBMarkCompMask);
            good = (elementGet(spare, m_BadBlkmarkOffset, true) & keep) == keep;
        }
        if (good) return;
        Post("Datafile has invalid bad block mark: blk=%d, page=%d\n", static_cast<int>(blk), static_cast<int>(page));
        char text[160];
        std::snprintf(text, sizeof text,
                      "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                      "m_BadBlkmarkOffset = %d\n",
                      m_DataWidth, m_bUse8BitBadBlockMarking ? 1 : 0, static_cast<int>(adjusted),
                      static_cast<int>(m_BadBlkmarkOffset));
        Post("%s", text);
        RaiseHere(ERR_SETUP, text);
    };

    if (mode == BadBlockMgr::DATA_MODE_SHARED) {
        // Entry 3 is the shared page; a scheme that fills only entry 0
        // still has its page examined.
        const u8* shared = data[3] ? data[3] : data[0];
        if (shared) examine(shared, -1);
    } else {
        for (int i = 0; i < 4; ++i)
            if (data[i]) examine(data[i], i);
    }
}

// --- Free pages ---------------------------------------------------------------------------
// m_pPageFreeStatus: one bit per page of every image block, bit
// blk * pages per block + page, least significant bit first in each byte.
// m_pBlockLastFreeSpaceBgnPage: one 16-bit entry per image block (high byte
// first), the first page of the block's free tail; 0xFFFF = none.

namespace {
inline bool bitGet(const u8* bits, u32 n) { return (bits[n >> 3] >> (n & 7)) & 1; }
inline u16 entryGet(const u8* t, u32 blk) { return static_cast<u16>(t[2 * blk] << 8 | t[2 * blk + 1]); }
inline void entryPut(u8* t, u32 blk, u16 v) {
    t[2 * blk] = static_cast<u8>(v >> 8);
    t[2 * blk + 1] = static_cast<u8>(v);
}
}

u32 StdNand::CheckBlockFreePages(ImagePageInfo& info, u32 blk) {
    u32& last = StdNandState().lastAnalysedBlk;
    if (blk < last) {
        ++last;
        return 1;
    }
    last = blk;
    // The tables cover the image's blocks only.
    if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || blk >= m_ImgBlocks) return 1;
    for (u32 p = 0; p < m_PagesPerBlk; ++p) {
        const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(blk, p);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(blk, p, mode, data, info);
        if (mode == BadBlockMgr::DATA_MODE_SHARED && data[0]) CheckPageFree(data[0], blk, p, static_cast<u16>(words));
    }
    if (m_bSkipLastFreeSpace) {
        for (u32 p = m_PagesPerBlk; p-- > 0;) {
            if (!bitGet(m_pPageFreeStatus, blk * m_PagesPerBlk + p)) break;
            entryPut(m_pBlockLastFreeSpaceBgnPage, blk, static_cast<u16>(p));
        }
    }
    return 1;
}

bool StdNand::SkipPageAsFree(u32 blk, u32 page) {
    if (blk >= m_ImgBlocks) return false;
    if (m_bSkipFreePages) return bitGet(m_pPageFreeStatus, blk * m_PagesPerBlk + page);
    if (m_bSkipLastFreeSpace) return !(page < entryGet(m_pBlockLastFreeSpaceBgnPage, blk));
    return false;
}

u32 StdNand::CheckPageFree(u8* data, u32 blk, u32 page, u16 words) {
    if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || !data || blk >= m_ImgBlocks) return 1;
    const u32 bytes = static_cast<u32>(words) * (m_DataWidth / 8);
    for (u32 i = 0; i < bytes; ++i)
        if (data[i] != 0xFF) return 1;
    const u32 n = blk * m_PagesPerBlk + page;
    m_pPageFreeStatus[n >> 3] = static_cast<u8>(m_pPageFreeStatus[n >> 3] | (1u << (n & 7)));
    return 1;
}
