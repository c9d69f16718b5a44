// "MTK Android Nand Writer 6516": skips each socket's bad blocks and appends
// one logical block (N - 1, N = min(image blocks, device blocks - bad
// allowed) + 1) that goes to the device's last block on every socket, for
// the target's loader to re-mark its bad blocks. With P pages per block:
//
//   pages 0, 1, P - 4, P - 2   re-mark page: 0xFF, MARK (40 characters and
//                              its terminating zero) at bytes 0 to 40, and
//                              0x00 at byte (main-area bytes / 2 +
//                              "BB: mark position") x 2; on a 16-bit bus
//                              bytes 0 to 41 exchanged in pairs
//   page P - 1                 the socket's listed bad blocks, 32 bits each,
//                              most significant byte first, from byte 0;
//                              the rest of the page 0x00
//   all others                 0xFF
//
// "BB: mark position" missing, or 0x0FFFFFFF, is spare word 24. A socket
// whose image would reach the last block (as many bad blocks as allowed)
// fails, so that block is never programmed twice. Erase goes through the
// scheme.
#include <cstring>

#include "bbm/kit/kit.h"

class BBMgr_MTK6516 : public BBMgr_Skip {
public:
    explicit BBMgr_MTK6516(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS), m_bad_pages(*this), m_room(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MTK6516, p); }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override { return BlockNumTranslate(log, phys, 0); }
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    bool NeedBBMStyleErase() override { return true; }
    ~BBMgr_MTK6516() override;
    int BlockNumTranslate(u32 log, u32 phys[4], u32 start) override;
    virtual void SwapBuff(u8* buffer, u32 count);

private:
    static constexpr const char MARK[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
    static constexpr u32 kMarkUnset = 0x0FFFFFFFu;
    static constexpr u32 kMarkDefault = 24;

    u32 MarkByte() const { return (m_mainarea_sz_bytes / 2 + m_mark_pos) * 2; }
    void ListBuild(int lane);
    void PageFill(u32 page);

    u32 m_extra_block = 0;
    u8 m_bSetBBTable = 0;
    u32 m_mark_pos = kMarkDefault;
    kit::LanePages m_bad_pages;
    u8* m_remark_page_p = nullptr;
    kit::LaneRoom m_room;
};

BBMgr_MTK6516::~BBMgr_MTK6516() {
    kit::Debug("BBMgr_MTK6516: dtor\n");
    if (m_remark_page_p) m_prog_api_p->BufferFree(m_remark_page_p);
}

u32 BBMgr_MTK6516::NumBlocksProgGet() { return BBMgr_Skip::NumBlocksProgGet() + 1; }

int BBMgr_MTK6516::Initialize() {
    BadBlockMgr::Initialize();
    u32 v = kMarkDefault;
    if (m_prog_api_p->SFValueGet("BB: mark position", &v) && v == kMarkUnset) v = kMarkDefault;
    // The mark byte indexes the page.
    if (v >= m_spare_size || (m_mainarea_sz_bytes / 2 + v) * 2 >= m_page_sz_bytes)
        kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN, "\"BB: mark position\" %u lies beyond the spare area (%u words)", v,
                    m_spare_size);
    m_mark_pos = v;
    m_bad_pages.Allocate(m_page_sz_bytes, KIT_ORIGIN, "Not Enough Available Memory for the list pages");
    if (!m_remark_page_p) m_remark_page_p = static_cast<u8*>(m_prog_api_p->BufferAlloc(m_page_sz_bytes));
    if (!m_remark_page_p) kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "Not Enough Available Memory for the re-mark page");
    m_extra_block = NumBlocksProgGet() - 1;
    m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, m_extra_block, true);
    m_prog_api_p->BlockEnableCommit();
    kit::Debug("BBMgr_MTK6516::Initialize\n");
    return 0;
}

// The appended block is the last block of every socket, whatever its mark.
int BBMgr_MTK6516::BlockNumTranslate(u32 log, u32 phys[4], u32 start) {
    if (log != m_extra_block) {
        m_room.Translate(log, phys, start, KIT_ORIGIN);
        return 0;
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = m_room.Out(i) ? kit::kNoBlock : m_dev_blocks - 1;
    return 0;
}

bool BBMgr_MTK6516::BadBlocksReadNotify() {
    m_bSetBBTable = false;
    m_room.Reset();
    bool r = BadBlockMgr::BadBlocksReadNotify();
    kit::Debug("MARK = %s\n", MARK);
    // The last image block must stay below the appended block.
    if (!r && m_extra_block > 0)
        r = m_room.Check(m_extra_block, 0, m_dev_blocks - 1,
                         "Not enough good blocks on Skt%d for the image and its table");
    r = m_room.Fits(m_page_sz_bytes / 4) || r;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) ListBuild(i);
    m_bSetBBTable = true;
    kit::Debug("m_bSetBBTable = %d\n", m_bSetBBTable);
    return r;
}

// Rebuilt whole at every power-up: nothing of an earlier set of devices
// stays behind.
void BBMgr_MTK6516::ListBuild(int lane) {
    kit::PageWriter w(m_bad_pages.Lane(lane), m_page_sz_bytes, 8);
    w.Fill(0, w.Size(), 0x00);
    const kit::LaneList list = kit::Listed(*this, lane);
    for (u32 k = 0; k < list.count && 4 * k + 4 <= w.Size(); ++k) w.Be32(4 * k, list[k]);
}

void BBMgr_MTK6516::SwapBuff(u8* buffer, u32 count) {
    // Pairs that start below count, within the page.
    const u32 n = (count + 1) & ~1u;
    PairsExchange(buffer, n < m_page_sz_bytes ? n : m_page_sz_bytes);
}

void BBMgr_MTK6516::PageFill(u32 page) {
    std::memset(m_remark_page_p, 0xFF, m_page_sz_bytes);
    const u32 p = m_pages_per_blk;
    if (page != 0 && page != 1 && page + 4 != p && page + 2 != p) return;
    std::memcpy(m_remark_page_p, MARK, sizeof MARK);
    m_remark_page_p[MarkByte()] = 0x00;
    if (m_bus_width == 16) SwapBuff(m_remark_page_p, sizeof MARK + 1);
}

int BBMgr_MTK6516::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk != m_extra_block) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (page >= m_pages_per_blk) kit::Raise(*this, ERR_ADDR_RANGE, KIT_ORIGIN, nullptr);
    if (page == m_pages_per_blk - 1) {
        if (!m_bSetBBTable) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        m_bad_pages.Serve(mode, data);
        return 0;
    }
    PageFill(page);
    mode = DATA_MODE_SHARED;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_remark_page_p;
    return 0;
}

BB_SCHEME_REGISTER(0xEE, "MTK Android Nand Writer 6516", "..\\BBMgr_MTK_Android_NAND_6516.cpp",
                   BBMgr_MTK6516::Construct);
