// "BBM_ReadBack": for jobs that read a device into the image (the
// operator's "Load Master" and "Read Job"). It reads a window of the chip's
// blocks, F .. F + T - 1, into the same image blocks or moved down to image
// block 0, and leaves the pages of bad blocks unread (their data pointer is
// null, so the image keeps what it had there). It writes nothing of its
// own and fails no socket for its bad blocks.
//
// Settings: "BBM RB: Read Bad Blocks" (read bad blocks like good ones),
// "BBM RB: Move Read Blocks", "BBM RB: Read Chip Blocks From" (F) and "BBM
// RB: Total Read Blocks" (T), adjusted into range as the summary says;
// "BBM RB: BB Mark Style" (a mark code, 1 to 6) with "BBM RB: BB Mark
// Location" (a spare word) makes the scan test that word alone.
//
// A block is bad when a lane lists the chip block read, whichever image
// block it goes to; such a block is translated to no block on the lanes
// that list it, so an erase or blank check never touches another block for
// it.
#include <cstdarg>
#include <cstdio>

#include "bbm/kit/kit.h"

class BBMgr_ReadBack : public BadBlockMgr {
public:
    explicit BBMgr_ReadBack(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS), m_marks(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_ReadBack, p); }
    ~BBMgr_ReadBack() override { kit::Debug("BBMgr_ReadBack: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override {
        if (m_MoveReadBlks) return m_TotalReadBlks;
        return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    int PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override { return false; }
    bool HasSpecialBBmark() override { return !m_DefaultBBMark; }
    u16* GetSpecialBBmark() override { return m_marks.Built(); }

private:
    void Post(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    u32 ChipBlock(u32 log) const { return m_MoveReadBlks ? log + m_ReadFromBlk : log; }

    u8 m_ReadBadBlks = 0;
    u8 m_MoveReadBlks = 0;
    u32 m_ReadFromBlk = 0;
    u32 m_TotalReadBlks = 0;
    u8 m_DefaultBBMark = 1;
    kit::MarkTable m_marks;
};

void BBMgr_ReadBack::Post(const char* fmt, ...) {
    char line[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    m_prog_api_p->EvtLogPost(line);
}

int BBMgr_ReadBack::Initialize() {
    static const char* const kBanner[] = {
        "BBMgr_ReadBack::Initialize()\n",
        "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n",
        "This BBM can only be used for 'Load Master' or 'Read Job'\n",
        "If you machine get dead while read or verify, Please ask Brenhalt Algo Engineer\n",
        "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n",
        "\nAnd, it's prefered to close the 'partial download' feature\n",
        "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n",
    };
    for (const char* line : kBanner) m_prog_api_p->EvtLogPost(line);
    BadBlockMgr::Initialize();

    m_ReadBadBlks = 0;
    m_MoveReadBlks = 0;
    m_ReadFromBlk = 0;
    m_TotalReadBlks = m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
    m_DefaultBBMark = 1;
    u32 v = 0;
    if (m_prog_api_p->SFValueGet("BBM RB: Read Bad Blocks", &v)) m_ReadBadBlks = v != 0;
    if (m_prog_api_p->SFValueGet("BBM RB: Move Read Blocks", &v)) m_MoveReadBlks = v != 0;
    if (m_prog_api_p->SFValueGet("BBM RB: Read Chip Blocks From", &v)) {
        const u32 limit = m_MoveReadBlks ? m_dev_blocks : m_TotalReadBlks;
        m_ReadFromBlk = v < limit ? v : 0;
    }
    if (m_prog_api_p->SFValueGet("BBM RB: Total Read Blocks", &v)) {
        const u32 f = m_ReadFromBlk;
        if (m_MoveReadBlks) {
            m_TotalReadBlks = v != 0 && v <= m_img_blocks && v <= m_dev_blocks - f ? v : m_dev_blocks - f;
            if (m_TotalReadBlks > m_img_blocks) m_TotalReadBlks = m_img_blocks;
        } else {
            m_TotalReadBlks = v != 0 && v <= m_TotalReadBlks - f ? v : m_TotalReadBlks - f;
        }
    }
    u32 style = 0;
    if (m_prog_api_p->SFValueGet("BBM RB: BB Mark Style", &style) && style) {
        m_DefaultBBMark = 0;
        u32 at = 0;
        if (!m_prog_api_p->SFValueGet("BBM RB: BB Mark Location", &at))
            kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "'BBM RB: BB Mark Location' missed");
        if (at >= m_spare_size) kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "'BBM RB: BB Mark Location' has bad value");
        // A code the scan knows: another would test nothing and take every
        // bad block for a good one.
        if (style < BBMARK_WORD_FF || style > BBMARK_HIGH_NOT_FF)
            kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "'BBM RB: BB Mark Style' has bad value");
        const kit::MarkCode code = {static_cast<u16>(at), static_cast<u16>(style)};
        m_marks.Place(&code, 1, m_spare_size + 1, KIT_ORIGIN);
        Post("BB mark located at #%dth of spare area, style is 0x%X\n", static_cast<int>(at),
             static_cast<unsigned>(style));
    }

    const int first = static_cast<int>(m_ReadFromBlk);
    const int last = static_cast<int>(m_ReadFromBlk + m_TotalReadBlks) - 1;
    m_prog_api_p->EvtLogPost("\nAccording the default settings and/or the special feature settings, \n");
    m_prog_api_p->EvtLogPost("This BBM will work as below information: \n");
    if (m_ReadBadBlks) {
        m_prog_api_p->EvtLogPost("As enabled to read the bad block, Please pay attention to the below settings:\n");
        m_prog_api_p->EvtLogPost(
            "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
        m_prog_api_p->EvtLogPost("___2nd, Verify may have errors because of the error-bits;\n\n");
    }
    Post("Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is meaningless\n",
         first, last);
    if (m_MoveReadBlks)
        Post("#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n", first, last,
             static_cast<int>(m_TotalReadBlks) - 1);
    else
        Post("#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n", first, last);
    m_prog_api_p->EvtLogPost(
        "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n");
    return 0;
}

int BBMgr_ReadBack::BlockNumTranslate(u32 log, u32 phys[4]) {
    const u32 chip = ChipBlock(log);
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        phys[lane] = chip;
        if (m_ReadBadBlks || !kit::Listed(*this, lane).Has(chip)) continue;
        phys[lane] = kit::kNoBlock;
        kit::Debug("BlockNumTranslate Bad block at dut #%d, block #%d\n", lane, static_cast<int>(log));
    }
    return 0;
}

int BBMgr_ReadBack::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
    BadBlockMgr::PageDataGetRead(blk, page, out, info);
    if (m_MoveReadBlks ? blk >= m_TotalReadBlks : blk < m_ReadFromBlk || blk - m_ReadFromBlk >= m_TotalReadBlks) {
        if (page == 0)
            kit::Debug("PageDataGetRead Block #%d over range %s\n", static_cast<int>(blk), m_MoveReadBlks ? "B" : "A");
        out = nullptr;
        return 0;
    }
    if (m_ReadBadBlks) return 0;
    const u32 chip = ChipBlock(blk);
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        if (!kit::Listed(*this, lane).Has(chip)) continue;
        if (page == 0) kit::Debug("PageDataGetRead Bad block at dut #%d, block #%d\n", lane, static_cast<int>(blk));
        out = nullptr;
        break;
    }
    return 0;
}

int BBMgr_ReadBack::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    mode = DATA_MODE_SHARED;
    u8* p = nullptr;
    PageDataGetRead(blk, page, p, info);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = p;
    return 0;
}

BB_SCHEME_REGISTER(0x8C, "BBM_ReadBack", "..\\BBMgr_ReadBack.cpp", BBMgr_ReadBack::Construct);
