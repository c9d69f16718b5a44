// "WSP NAND Training": bad user blocks replaced by blocks of a reserve at
// the device's top, the result in two table blocks. D blocks, S = "Bad Block
// Table Size" (bytes of the list, and the bad blocks a socket may have), K =
// "Bit Mask Table Size" (bytes of the mask), M main bytes per page:
//   0 .. U - 1        user blocks (U = the image's blocks, at most D - S - 2):
//                     in place, or on their replacement
//   D - S - 2 .. D - 3   the reserve: erased, never programmed but through
//                     replacements; each bad user block, in list order,
//                     takes the next good block counted up from D - S - 2
//   logical D - 1, D - 2   the table blocks: the highest good block and the
//                     next good one below it, both with the same pages
// Table block pages (the image's page, or an erased one past the image,
// with bytes replaced, numbered as the target reads them: on a 16-bit bus
// byte i is buffer byte i ^ 1):
//   page 0            bytes 12, 13: the reserve block after the last one
//                     given out, little-endian
//   page 3            bytes 0 .. K - 1: the mask, bit b % 8 of byte b / 8 for
//                     block b (bit 0 least significant), 1 good, 0 replaced
//   page 4 + n        bytes 0 .. min(M / 2, S - n M / 2) - 1: the list from
//                     byte n M / 2 on: the replaced user blocks in list order,
//                     little-endian 16 bits each, then 0xFF
// Pages 0, 3 and the list pages of pages over 512 words then carry the ECC
// of their first 2048 bytes, eight chunks of 256: for chunk c, bit i (0 ..
// 10) of A the parity of the chunk's bits whose index 8 x byte + bit has bit
// i set, of B those with bit i clear; A and B little-endian at spare bytes
// 16 (c / 2) + 4 (c % 2) + 8 .. + 11.
// The list pages carry the list's first S bytes (S / 2 entries); the mask
// marks every replaced block. Nothing is built beyond what is written.
#include <cstring>

#include "bbm/kit/kit.h"

namespace {
constexpr kit::ReplaceRules kRules = {
    .origin = KIT_ORIGIN,
    .shortage = "Not enough blocks in reserved area on Skt%d\n",
    .args = kit::ARGS_LANE,
    .reserveBlocksTake = false,
};
constexpr u32 kMaxBlocks = 65536;  // the tables hold 16-bit block numbers
constexpr u32 kEccBytes = 2048;    // the chunks the ECC covers
constexpr u32 kEccSpare = 64;      // the spare bytes it reaches

// A and B of one 256-byte chunk: bit positions 0 - 2 of a bit's index are
// its place in the byte (the column parities), 3 - 10 the byte's index.
void ChunkEcc(const u8* chunk, u16& a, u16& b) {
    const LineColumnParity p = LineColumnParityOf(chunk, 256);
    a = b = 0;
    for (int i = 0; i < 3; ++i) {
        a = static_cast<u16>(a | p.CP(2 * i + 1) << i);
        b = static_cast<u16>(b | p.CP(2 * i) << i);
    }
    for (int i = 3; i < 11; ++i) {
        a = static_cast<u16>(a | p.O(i - 3) << i);
        b = static_cast<u16>(b | p.E(i - 3) << i);
    }
}
}  // namespace

class BBMgr_MTK_WSP : public BadBlockMgr {
public:
    explicit BBMgr_MTK_WSP(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS), m_repl(*this, kRules), m_pages(*this) {
        kit::Debug("BBMgr_MTK_WSP::ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MTK_WSP, p); }
    ~BBMgr_MTK_WSP() override { kit::Debug("BBMgr_MTK_WSP: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return m_dev_blocks; }
    u32 NumWordsProgPerPageGet(u32 blk, u32) override {
        return m_page_size + (m_spare_prog != 0 || blk >= m_dwUBABlocks ? m_spare_size : 0);
    }
    u32 NumWordsReadPerPageGet(u32, u32) override { return m_page_size + (m_spare_prog == 1 ? m_spare_size : 0); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    int PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}

private:
    u32 ListPages() const { return (m_usBBTSize + M() / 2 - 1) / (M() / 2); }
    u32 M() const { return m_mainarea_sz_bytes; }
    bool Generated(u32 page) const { return page == 0 || page == 3 || (page >= 4 && page - 4 < ListPages()); }
    void TablePageBuild(int lane, u32 page, const u8* image);
    void UpdateECCLargeBlk(kit::PageWriter& page);

    u32 m_usBBTSize = 0, m_usBitMaskSize = 0;
    u32 m_dwRBAStart = 0, m_dwRBABlocks = 0, m_dwUBAStart = 0, m_dwUBABlocks = 0;
    u32 m_dwTableBlk[MAX_SOCKET_NUM][2] = {};
    kit::ReplacementMap m_repl;
    kit::LanePages m_pages;  // lanes 0-3: table pages; Lane(0) + page: an erased page
};

int BBMgr_MTK_WSP::Initialize() {
    const kit::Origin at = KIT_ORIGIN;
    u32 bbt = 0, mask = 0;
    SFValueGetPrivate("Bad Block Table Size", &bbt, at.line, at.file);
    SFValueGetPrivate("Bit Mask Table Size", &mask, at.line, at.file);
    kit::Debug("m_usBBTSize = %d\n", static_cast<int>(bbt));
    kit::Debug("m_usBitMaskSize = %d\n", static_cast<int>(mask));
    const u32 D = m_dev_blocks, P = m_pages_per_blk;
    if (D > kMaxBlocks) kit::Raisef(*this, ERR_UNSUPPORTED, at, "Devices of %u blocks exceed the tables", D);
    if (D < 3 || P < 4)
        kit::Raisef(*this, ERR_UNSUPPORTED, at, "Devices of %u blocks of %u pages hold no tables", D, P);
    if (m_page_size > 512 && (M() < kEccBytes || m_spare_sz_bytes < kEccSpare))
        kit::Raisef(*this, ERR_UNSUPPORTED, at, "Pages of %u + %u bytes hold no table ECC", M(),
                    static_cast<unsigned>(m_spare_sz_bytes));
    if (m_img_blocks > D) kit::Raise(*this, ERR_SETUP, at, "Image blks exceed device blks");
    // The reserve leaves a user block, and the list fits the table block's pages.
    const u32 listMax = (P - 4) * (M() / 2);
    m_usBBTSize = kit::InRange(*this, "Bad Block Table Size", bbt, 0, D - 3 < listMax ? D - 3 : listMax, at);
    m_dwRBABlocks = m_usBBTSize + 2;
    m_dwRBAStart = D - m_dwRBABlocks;
    m_dwUBAStart = 0;
    // The image's blocks below the reserve are user blocks (all of them but
    // the reserve's share when the image covers the device).
    m_dwUBABlocks = m_img_blocks < m_dwRBAStart ? m_img_blocks : m_dwRBAStart;
    // A bit for every user block, inside page 3's main area.
    m_usBitMaskSize = kit::InRange(*this, "Bit Mask Table Size", mask, (m_dwUBABlocks + 7) / 8, M(), at);

    m_blk_bad_max = m_usBBTSize;
    BadBlockMgr::Initialize();
    m_repl.pool.Set(m_dwRBAStart, m_dwRBABlocks, false);
    m_pages.Allocate(2 * m_page_sz_bytes, at, "Unable to allocate table page memory");
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) std::memset(m_pages.Lane(lane), 0xFF, m_pages.Bytes());

    for (u32 b = m_dwRBAStart; b < D - 2; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    for (u32 b = D - 2; b < D; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
    m_prog_api_p->BlockEnableCommit();
    return 0;
}

bool BBMgr_MTK_WSP::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        const kit::LaneList bad = kit::Listed(*this, lane);
        m_dwTableBlk[lane][0] = kit::TopDown(bad, m_dev_blocks, 1);
        m_dwTableBlk[lane][1] = kit::TopDown(bad, m_dev_blocks, 2);
    }
    return m_repl.Build(m_dwUBABlocks);
}

int BBMgr_MTK_WSP::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (log >= NumBlocksProgGet()) kit::Raise(*this, ERR_ADDR_RANGE, KIT_ORIGIN, nullptr);
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        u32& p = phys[lane];
        if (m_repl.Out(lane))
            p = kit::kNoBlock;
        else if (log < m_dwUBABlocks)
            p = m_repl.Translate(lane, log);
        else if (log >= m_dev_blocks - 2)
            p = m_dwTableBlk[lane][m_dev_blocks - 1 - log];
        else
            p = kit::kNoBlock;  // the reserve holds no logical block of its own
    }
    return 0;
}

int BBMgr_MTK_WSP::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) kit::Raise(*this, ERR_ADDR_RANGE, KIT_ORIGIN, nullptr);
    if (blk < m_dwUBABlocks) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    mode = DATA_MODE_SHARED;
    if (blk < m_dev_blocks - 2) {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = nullptr;
        return 0;
    }
    if (blk < m_img_blocks) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    } else {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_pages.Lane(0) + m_page_sz_bytes;
    }
    if (!Generated(page)) {
        if (blk >= m_img_blocks) kit::ErasedPageLeft(*this, blk, page, data);
        return 0;
    }
    const u8* image = data[0];
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) TablePageBuild(lane, page, image);
    if (page == 3) kit::Debug("Make BitMaskTable : blk = %d, page = %d\n", static_cast<int>(blk), 3);
    if (page >= 4)
        kit::Debug("Make BadBlkTable : blk = %d, page = %d\n", static_cast<int>(blk), static_cast<int>(page));
    m_pages.Serve(mode, data);
    return 0;
}

// A read lands in the image: the reserve has nothing to give, and a table
// block past a shorter image no place to land.
int BBMgr_MTK_WSP::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) kit::Raise(*this, ERR_ADDR_RANGE, KIT_ORIGIN, nullptr);
    out = nullptr;
    if (blk < m_dwUBABlocks || (blk >= m_dev_blocks - 2 && blk < m_img_blocks))
        return BadBlockMgr::PageDataGetRead(blk, page, out, info);
    return 0;
}

void BBMgr_MTK_WSP::TablePageBuild(int lane, u32 page, const u8* image) {
    u8* buf = m_pages.Lane(lane);
    std::memcpy(buf, image, m_page_sz_bytes);
    kit::PageWriter w(buf, m_page_sz_bytes, m_bus_width);
    const kit::LaneList pairs = m_repl.Pairs(lane);
    if (page == 0) {
        w.Le16(12, static_cast<u16>(m_dwRBAStart + m_repl.Used(lane)));
    } else if (page == 3) {
        w.Fill(0, m_usBitMaskSize, 0xFF);
        for (const BadBlkTable& e : pairs)
            if (e.repl_blk != kit::kNoBlock)
                w.Byte(e.bad_blk / 8, static_cast<u8>(w.ByteGet(e.bad_blk / 8) & ~(1u << (e.bad_blk % 8))));
    } else {
        const u32 from = (page - 4) * (M() / 2), n = m_usBBTSize - from < M() / 2 ? m_usBBTSize - from : M() / 2;
        w.Fill(0, n, 0xFF);
        u32 k = 0;  // the entry's place in the list
        for (const BadBlkTable& e : pairs) {
            if (e.repl_blk == kit::kNoBlock) continue;
            for (u32 j = 0; j < 2; ++j) {
                const u32 at = 2 * k + j;
                if (at >= from && at - from < n) w.Byte(at - from, static_cast<u8>(e.bad_blk >> (8 * j)));
            }
            ++k;
        }
    }
    if (m_page_size > 512) UpdateECCLargeBlk(w);
}

void BBMgr_MTK_WSP::UpdateECCLargeBlk(kit::PageWriter& page) {
    u8 chunk[256];
    for (u32 c = 0; c < kEccBytes / 256; ++c) {
        for (u32 i = 0; i < 256; ++i) chunk[i] = page.ByteGet(256 * c + i);
        u16 a = 0, b = 0;
        ChunkEcc(chunk, a, b);
        const u32 at = M() + 16 * (c / 2) + 4 * (c % 2) + 8;
        page.Le16(at, a);
        page.Le16(at + 2, b);
    }
}

BB_SCHEME_REGISTER(0x94, "WSP NAND Training", "..\\BBMgr_MTK_WSP.cpp", BBMgr_MTK_WSP::Construct);
