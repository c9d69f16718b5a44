// "Skip PalmOne": each socket skips its own bad blocks from block 0 on over
// min(image blocks, device blocks - bad allowed) logical blocks, and page 15
// of logical block 0 is replaced, per socket, by the socket's table page.
// A socket with more than two bad blocks among blocks 0 to 3 fails.
//
// Table page, in the target's bytes, M = main-area words taken as bytes:
//   0..3            LE32 0xBAADFACE
//   4..7            LE32 n, the socket's listed bad blocks
//   8..8+4n-1       LE32 each listed bad block, ascending
//   8+4n..11+4n     LE32 0xCAFEDEAF
//   ..M-1           0xFF
//   CRC             LE32 of CrcPalmOne over bytes 0..M-1: at M+1..M+4 when
//                   the mark lies in spare byte 0 (M = 2048), else from M
//                   rounded down to a multiple of 4, so it never covers the
//                   mark byte
//   rest            0xFF to the end of the page, spare area included
// On a 16-bit bus the target reads each word low byte first: the page is
// built in its bytes and then put in bus order.
#include "bbm/kit/kit.h"

class BBMgr_Skip_PalmOne : public BadBlockMgr {
public:
    explicit BBMgr_Skip_PalmOne(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS), m_table_pages(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_PalmOne, p); }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override { return BlockNumTranslate_Skip(log, phys, 0); }
    u32 NumBlocksProgGet() override { return SkipRoom(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_PalmOne() override { kit::Debug("BBMgr_Skip_PalmOne: dtor\n"); }

private:
    static constexpr u32 kTablePage = 15;
    static constexpr u32 kEarlyBlocks = 4;  // blocks 0 to 3
    static constexpr u32 kEarlyBadMax = 2;

    // Listed blocks the page holds between the magic words.
    u32 ListMax() const { return (m_page_size - 12) / 4; }
    u32 CrcAt() const { return m_bb_mark_offset == 0 ? m_page_size + 1 : m_page_size & ~3u; }
    // True when it failed the host's last socket.
    bool MapBlocks();
    void TableBuild(int lane);

    u32 m_magic_head = 0;
    u32 m_magic_tail = 0;
    u32 m_bad_count[MAX_SOCKET_NUM] = {};
    kit::LanePages m_table_pages;
};

int BBMgr_Skip_PalmOne::Initialize() {
    m_magic_head = 0xBAADFACE;
    m_magic_tail = 0xCAFEDEAF;
    m_table_pages.Allocate(m_page_sz_bytes, KIT_ORIGIN, "Not Enough Available Memory for the table pages");
    for (u32& n : m_bad_count) n = 0;
    m_bb_mark_offset = m_page_size == 2048 ? 0 : 5;
    BadBlockMgr::Initialize();
    return 0;
}

bool BBMgr_Skip_PalmOne::BadBlocksReadNotify() {
    const bool r = BadBlockMgr::BadBlocksReadNotify();
    return MapBlocks() || r;
}

// One line for a socket however many early blocks are bad; a socket the
// framework's checks failed already is left alone. The table must also hold
// the socket's list below the CRC.
bool BBMgr_Skip_PalmOne::MapBlocks() {
    const u16 active = kit::ActiveLanes();
    bool noneLeft = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const kit::LaneList list = kit::Listed(*this, i);
        m_bad_count[i] = list.count;
        if ((active & (1u << i)) && list.BadIn(0, kEarlyBlocks - 1) > kEarlyBadMax)
            noneLeft =
                kit::LaneFailf(*this, i, "Too many early bad blocks on Skt%d", kit::LaneNumber(kit::LABEL_SOCKET, i)) ||
                noneLeft;
    }
    kit::TableFits(*this, ListMax(), noneLeft);
    return noneLeft;
}

void BBMgr_Skip_PalmOne::TableBuild(int lane) {
    u8* page = m_table_pages.Lane(lane);
    kit::PageWriter w(page, m_page_sz_bytes, 8);
    w.Fill(0, w.Size(), 0xFF);
    const kit::LaneList list = kit::Listed(*this, lane);
    // A list too long for the page is cut; its socket has been failed.
    const u32 n = m_bad_count[lane] < ListMax() ? m_bad_count[lane] : ListMax();
    w.Le32(0, m_magic_head);
    w.Le32(4, m_bad_count[lane]);
    for (u32 k = 0; k < n; ++k) w.Le32(8 + 4 * k, list[k]);
    w.Le32(8 + 4 * n, m_magic_tail);
    w.Le32(CrcAt(), CrcPalmOne(page, m_page_size));
    BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, static_cast<u8>(m_bus_width));
}

int BBMgr_Skip_PalmOne::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk != 0 || page != kTablePage) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) TableBuild(i);
    m_table_pages.Serve(mode, data);
    return 0;
}

BB_SCHEME_REGISTER(0x27, "Skip PalmOne", "..\\BBMgr_Skip_PalmOne.cpp", BBMgr_Skip_PalmOne::Construct);
