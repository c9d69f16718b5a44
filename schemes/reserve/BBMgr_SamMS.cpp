// "Samsung Windows CE style": the layout of a Windows CE flash driver that
// keeps a replacement table (the BBFI) in the last good block of the
// device. The top M blocks (M the bad-block allowance) are the reserve; the
// table block is its highest good block, and each bad block (lowest first,
// the reserve's own included) takes the next good reserve block counted
// down from just below the table block. The image is one stream of pages:
// its first page is page 0 of the table block, so logical block b, page p
// holds image page b * pages + p + 1. The last logical block, T = D - M - 1,
// is the table block.
//
// The table block, per socket:
//   page 0          image page 0 (block 0, page 0)
//   pages 1 ..      the BBFI, a run of 16-bit slots, each low byte first in
//                   the page buffer, P = main-area words and S = spare-area
//                   words per slot page (a device page on a 16-bit bus):
//                     slot 0                          the reserve blocks used
//                                                     below the table block
//                     slot j + 1 + S * ((j + 1) / P)  device block j: 0xFFFF
//                                                     when good, else its
//                                                     replacement
//                   so each page's main area holds P slots and its spare
//                   area the next S. A page whose main slots are all written
//                   carries in its spare area the image's page-0 spare area,
//                   bytes 8, 9, 10 the 3-byte ECC (make_ecc_512) of the first
//                   512 bytes of its main area as written (the count
//                   included); every other byte is 0xFF.
// A socket whose reserve cannot hold the table block and a replacement for
// every bad block ("Number of bad blocks exceeds maximum on dut%d") fails
// alone.
//
// The power-up scan finds a bad block by the device's factory mark (spare
// word 0 on a 16-bit bus; spare byte 5 of 512-byte pages, else byte 0, on
// an 8-bit bus) and by the target's mark in spare byte 2 (the low byte of
// spare word 1 on a 16-bit bus, as the target reads each word low byte
// first): either marks it bad.
#include <cstring>

#include "bbm/kit/kit.h"

namespace {
constexpr kit::ReplaceRules kRepl = {
    .origin = KIT_ORIGIN,
    .shortage = "Number of bad blocks exceeds maximum on dut%d",
    .args = kit::ARGS_LANE,
    .reserveBlocksPaired = true,
    .ownBlocks = 1,
};
}  // namespace

class BBMgr_SamMS : public BadBlockMgr {
public:
    explicit BBMgr_SamMS(BB_CTOR_ARGS)
        : BadBlockMgr(BB_CTOR_PASS), m_repl(*this, kRepl), m_table(*this), m_marks(*this) {
        m_bb_mark_offset = 2;
        m_dwSpareBytes = m_spare_size * m_dev_word_size;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_SamMS, p); }
    ~BBMgr_SamMS() override;

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override {
        const u32 user = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < user ? m_img_blocks : user;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return m_marks.HandedOut(); }
    u16* GetSpecialBBmark() override { return m_marks.Table(); }

    // The byte of the table buffer at which device block j's slot starts.
    u32 GetPointerToBlockInBBFI(u32 j) const { return 2 * (j + 1 + m_spare_size * ((j + 1) / m_page_size)); }

private:
    u32 TableBlock() const { return m_dev_blocks - m_blk_bad_max - 1; }
    void TableBuild(int lane);
    u8* Owned(u32 bytes);

    u32 m_dwBBFIBlock[MAX_SOCKET_NUM] = {};
    u32 m_dwBBFICount[MAX_SOCKET_NUM] = {};
    u8* m_pImagePage0 = nullptr;
    u8* m_pNextImagePage = nullptr;
    u8* m_pSpareTemplate = nullptr;
    u32 m_dwBBFISize = 0;
    u32 m_dwSpareBytes = 0;
    kit::ReplacementMap m_repl;
    kit::LanePages m_table;
    kit::MarkTable m_marks;
};

BBMgr_SamMS::~BBMgr_SamMS() {
    kit::Debug("BBMgr_SamMS: dtor\n");
    for (u8** p : {&m_pImagePage0, &m_pNextImagePage, &m_pSpareTemplate}) {
        if (*p) m_prog_api_p->BufferFree(*p);
        *p = nullptr;
    }
}

u8* BBMgr_SamMS::Owned(u32 bytes) {
    void* p = m_prog_api_p->BufferAlloc(bytes);
    if (!p) kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "Not Enough Available Memory.");
    return static_cast<u8*>(p);
}

int BBMgr_SamMS::Initialize() {
    if (!m_pImagePage0) m_pImagePage0 = Owned(m_page_sz_bytes);
    if (!m_pNextImagePage) m_pNextImagePage = Owned(m_page_sz_bytes);
    if (!m_pSpareTemplate) m_pSpareTemplate = Owned(m_dwSpareBytes);
    void* at = m_pImagePage0;
    // An image shorter than a page leaves the rest erased.
    std::memset(m_pImagePage0, 0xFF, m_page_sz_bytes);
    m_prog_api_p->ImageBufGet(0, &at, m_page_sz_bytes);
    std::memcpy(m_pSpareTemplate, m_pImagePage0 + m_page_size * m_dev_word_size, m_dwSpareBytes);
    if (m_pages_per_blk < 2) kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "Bad pBFFI");
    m_dwBBFISize = m_page_sz_bytes * (m_pages_per_blk - 1);
    // Every block's slot, and the pages' spare areas, inside the table block.
    if (m_blk_bad_max >= m_dev_blocks || GetPointerToBlockInBBFI(m_dev_blocks - 1) + 2 > m_dwBBFISize)
        kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN, "The replacement table of %u blocks does not fit the table block",
                    static_cast<unsigned>(m_dev_blocks));
    m_table.Allocate(m_dwBBFISize, KIT_ORIGIN, "Not Enough Available Memory.");
    BadBlockMgr::Initialize();
    m_repl.pool.Set(m_dev_blocks - m_blk_bad_max, m_blk_bad_max, true);

    // The factory's mark and the target's, spare byte 2.
    if (m_bus_width == 16) {
        const kit::MarkCode codes[] = {{0, BBMARK_WORD_NOT_FF}, {1, BBMARK_LOW_NOT_FF}};
        m_marks.Place(codes, 2, m_spare_size < 3 ? m_spare_size + 1 : 3, KIT_ORIGIN);
    } else {
        const u16 home = m_page_size == 512 ? 5 : 0;
        const kit::MarkCode codes[] = {{2, BBMARK_LOW_NOT_FF}, {home, BBMARK_LOW_NOT_FF}};
        m_marks.Place(codes, 2, m_spare_size < 7u ? m_spare_size + 1 : 7u, KIT_ORIGIN);
    }
    return 0;
}

bool BBMgr_SamMS::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const bool noneLeft = m_repl.Build(NumBlocksProgGet());
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) TableBuild(lane);
    return noneLeft;
}

void BBMgr_SamMS::TableBuild(int lane) {
    u8* t = m_table.Lane(lane);
    std::memset(t, 0xFF, m_dwBBFISize);
    m_dwBBFIBlock[lane] = m_repl.Own(lane);
    m_dwBBFICount[lane] = 0;
    if (m_repl.Own(lane) == kit::kNoBlock) return;  // the lane failed, or takes no part
    auto put = [t](u32 at, u32 v) {
        t[at] = static_cast<u8>(v);
        t[at + 1] = static_cast<u8>(v >> 8);
    };
    for (u32 j = 0; j < m_dev_blocks; ++j) {
        const u32 r = m_repl.Translate(lane, j);
        put(GetPointerToBlockInBBFI(j), r == j ? 0xFFFF : r);
    }
    m_dwBBFICount[lane] = m_repl.Used(lane) - 1;  // the table block's own place not counted
    put(0, m_dwBBFICount[lane]);
    // Slot pages whose main slots are all written: the image's page-0 spare
    // area with the ECC of the page's first 512 bytes.
    const u32 slotPage = 2 * (m_page_size + m_spare_size);
    const u32 mainBytes = 2 * m_page_size;
    for (u32 q = 0; (q + 1) * m_page_size <= m_dev_blocks + 1 && (q + 1) * slotPage <= m_dwBBFISize; ++q) {
        u8* page = t + q * slotPage;
        std::memcpy(page + mainBytes, m_pSpareTemplate, m_dwSpareBytes);
        if (mainBytes < 512 || m_dwSpareBytes < 11) continue;
        make_ecc_512(page);
        for (u32 k = 0; k < 3; ++k) page[mainBytes + 8 + k] = ecc_gen[k];
    }
}

int BBMgr_SamMS::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (log == TableBlock()) {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = m_repl.Own(i);
        return 0;
    }
    m_repl.Translate(log, phys);
    return 0;
}

int BBMgr_SamMS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    mode = DATA_MODE_SHARED;
    if (blk == TableBlock()) {
        if (page >= m_pages_per_blk) kit::Raise(*this, ERR_ADDR_RANGE, KIT_ORIGIN, nullptr);
        if (page == 0) {
            mode = DATA_MODE_PER_SOCKET;
            for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_pImagePage0;
        } else {
            m_table.Serve(mode, data, (page - 1) * m_page_sz_bytes);
        }
        return 0;
    }
    // The stream's next page.
    if (page + 1 < m_pages_per_blk) return BadBlockMgr::PageDataGet(blk, page + 1, mode, data, info);
    if (blk + 1 < info.first_blk + info.num_blks && blk + 1 < m_img_blocks)
        return BadBlockMgr::PageDataGet(blk + 1, 0, mode, data, info);
    // Beyond the window: the host copies the page; beyond the image nothing
    // follows, and the page is left erased.
    void* at = m_pNextImagePage;
    const u64 offset = static_cast<u64>(blk + 1) * m_pages_per_blk * m_page_sz_bytes;
    const bool got = blk + 1 < m_img_blocks && offset <= 0xFFFFFFFFu &&
                     m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &at, m_page_sz_bytes) == m_page_sz_bytes;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = got ? m_pNextImagePage : nullptr;
    return 0;
}

BB_SCHEME_REGISTER(0x10, "Samsung Windows CE style", "..\\BBMgr_SamMS.cpp", BBMgr_SamMS::Construct);
