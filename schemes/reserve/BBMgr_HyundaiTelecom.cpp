// "HYUNDAI": a target that replaces bad blocks from a reserved block area
// (RBA) below two table blocks at the device's top, and finds the
// replacements in a bad-block table page. D blocks (1024 or more), R = 20
// blocks per 1024 device blocks:
//   0 .. D - R - 3        user area, programmed block for block; each bad
//                         block (lowest first) takes the next good RBA
//                         block counted down from D - 3
//   D - R - 2 .. D - 3    the RBA: erased, never programmed (its lowest
//                         block is never handed out)
//   D - 2, D - 1          the table blocks: page 0 the socket's table page,
//                         the other pages the image's (erased beyond it)
//
// Table page, byte by byte as the target reads it (on a 16-bit bus byte i
// is buffer byte i ^ 1); M main bytes, every byte not named 0xFF:
//   0, 1          0x81 0x7E
//   2, 3          the RBA blocks the socket used (replacements given and bad
//                 RBA blocks passed over), little-endian
//   4 + 4k ..     entry k, one per listed block below D - 2 in list order:
//                 the bad block, then its replacement (0: none, a block of
//                 the RBA), little-endian 16 bits each; each listed table
//                 block leaves FF FF FF FF after them
//   M + 6 .. 8    the 3-byte Hamming ECC of bytes 0 .. 511: bits 2k, 2k + 1
//                 the parities of the bytes whose index has bit k clear,
//                 set (k = 0 .. 8); then the column parities; complemented
// A socket whose bad user blocks outnumber the RBA's good blocks, or whose
// table block is bad, fails alone; the others go on.
#include <cstdio>
#include <cstring>

#include "bbm/kit/kit.h"

namespace {
constexpr kit::ReplaceRules kRules = {
    .origin = KIT_ORIGIN,
    .shortage = "Not enough blocks in reserved area for %d bad blocks on DUT%d, it holds %d \n",
    .reserveBlocksTake = false,
    .blocksAboveTake = false,
};
constexpr u32 kMaxBlocks = 65536;  // table entries hold 16-bit block numbers
}  // namespace

class BBMgrHYUNDAI : public BadBlockMgr {
public:
    explicit BBMgrHYUNDAI(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS), m_repl(*this, kRules), m_pages(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgrHYUNDAI, p); }
    ~BBMgrHYUNDAI() override { kit::Debug("BBMgrHYUNDAI: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // A read lands in the image: a table block past a shorter image has
    // no place to land.
    int PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override {
        out = nullptr;
        return blk < m_img_blocks ? BadBlockMgr::PageDataGetRead(blk, page, out, info) : 0;
    }
    bool BadBlocksReadNotify() override;

private:
    bool TableBlock(u32 blk) const { return blk == m_BBTBlock1 || blk == m_BBTBlock2; }
    bool TablesCheck();
    void BMPBufferGenerate(int lane);

    u32 m_usRBAStart = 0, m_RBABlks = 0, m_UBAStart = 0;
    u32 m_BBTBlock1 = 0, m_BBTBlock2 = 0;
    u16 m_tableOut = 0;  // lanes failed for a bad table block
    kit::ReplacementMap m_repl;
    kit::LanePages m_pages;  // lanes 0-3: table pages; Lane(0) + page: an erased page
};

int BBMgrHYUNDAI::Initialize() {
    const kit::Origin at = KIT_ORIGIN;
    const u32 D = m_dev_blocks;
    if (D < 1024) kit::Raisef(*this, ERR_UNSUPPORTED, at, "Devices of %u blocks hold no reserved area", D);
    if (D > kMaxBlocks) kit::Raisef(*this, ERR_UNSUPPORTED, at, "Devices of %u blocks exceed the table", D);
    m_RBABlks = 20 * (D / 1024);
    m_usRBAStart = D - m_RBABlks - 2;
    m_BBTBlock1 = D - 2;
    m_BBTBlock2 = D - 1;
    m_UBAStart = 0;
    char text[80];
    std::snprintf(text, sizeof text, "Device Total Blocks=%d, Reserved Area Blocks = %d", static_cast<int>(D),
                  static_cast<int>(m_RBABlks));
    m_prog_api_p->EvtLogPost(text);
    std::snprintf(text, sizeof text, "User Block Start=%d", static_cast<int>(m_UBAStart));
    m_prog_api_p->EvtLogPost(text);
    kit::Debug("%d , %d \n", static_cast<int>(m_BBTBlock1), static_cast<int>(m_BBTBlock2));
    if (m_img_blocks > D) kit::Raise(*this, ERR_SETUP, at, "Image blks exceed device blks");
    // The table page: its entries and the ECC's 512 bytes in the main area,
    // the ECC in the spare area.
    const u32 main = m_mainarea_sz_bytes;
    if (main < 512 || main < 4 + 4 * m_RBABlks || m_spare_sz_bytes < 9)
        kit::Raisef(*this, ERR_UNSUPPORTED, at, "Pages of %u + %u bytes hold no bad block table", main,
                    static_cast<unsigned>(m_spare_sz_bytes));

    if (m_blk_bad_max > m_RBABlks) m_blk_bad_max = m_RBABlks;
    BadBlockMgr::Initialize();
    // The RBA's lowest block is never handed out.
    m_repl.pool.Set(m_usRBAStart + 1, m_RBABlks - 1, true);
    m_pages.Allocate(2 * m_page_sz_bytes, at, "Unable to allocate BBT page memory");
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) std::memset(m_pages.Lane(lane), 0xFF, m_pages.Bytes());

    for (u32 b : {m_BBTBlock1, m_BBTBlock2}) {
        m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
        kit::Debug("%d devices set enabled for BBT program\n", static_cast<int>(b));
    }
    m_prog_api_p->BlockEnableCommit();
    for (u32 b = m_usRBAStart; b < D - 2; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    m_prog_api_p->BlockEnableCommit();
    return 0;
}

bool BBMgrHYUNDAI::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    kit::Debug("MapBlocks()\n");
    bool noneLeft = m_repl.Build(m_usRBAStart);
    noneLeft |= TablesCheck();
    kit::Debug("BBMgrRBA4LGE::BMPBufferGenerate()\n");
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) BMPBufferGenerate(lane);
    return noneLeft;
}

// A bad table block fails its socket: the target finds no table.
bool BBMgrHYUNDAI::TablesCheck() {
    m_tableOut = 0;
    bool noneLeft = false;
    const u16 active = kit::ActiveLanes();
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        const kit::LaneList bad = kit::Listed(*this, lane);
        for (u32 t : {m_BBTBlock1, m_BBTBlock2}) {
            if (!(active & (1u << lane)) || m_repl.Out(lane) || (m_tableOut >> lane & 1u) || !bad.Has(t)) continue;
            m_tableOut |= static_cast<u16>(1u << lane);
            noneLeft |= kit::LaneFailf(*this, lane, "Not enough blocks for bad block table area %d on DUT%d \n",
                                       static_cast<int>(t), kit::LaneNumber(kit::LABEL_SOCKET, lane));
        }
    }
    return noneLeft;
}

void BBMgrHYUNDAI::BMPBufferGenerate(int lane) {
    u8* buf = m_pages.Lane(lane);
    std::memset(buf, 0xFF, m_page_sz_bytes);
    kit::PageWriter page(buf, m_page_sz_bytes, m_bus_width);
    page.Byte(0, 0x81);
    page.Byte(1, 0x7E);
    page.Le16(2, static_cast<u16>(m_repl.Used(lane)));
    u32 at = 4;
    for (const BadBlkTable& e : m_repl.Pairs(lane)) {
        if (e.bad_blk >= m_BBTBlock1) continue;
        page.Le16(at, static_cast<u16>(e.bad_blk));
        page.Le16(at + 2, static_cast<u16>(e.repl_blk == kit::kNoBlock ? 0 : e.repl_blk));
        at += 4;
    }
    u8 sector[512];
    for (u32 i = 0; i < 512; ++i) sector[i] = page.ByteGet(i);
    EccGen3(sector, true);
    page.Bytes(m_mainarea_sz_bytes + 6, ecc_gen, 3);
}

int BBMgrHYUNDAI::BlockNumTranslate(u32 log, u32 phys[4]) {
    m_repl.Translate(log, phys);
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane)
        if (m_tableOut >> lane & 1u) phys[lane] = kit::kNoBlock;
    return 0;
}

int BBMgrHYUNDAI::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (!TableBlock(blk) || blk < m_img_blocks) BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (!TableBlock(blk)) return 0;
    if (page >= m_pages_per_blk) kit::Raise(*this, ERR_ADDR_RANGE, KIT_ORIGIN, nullptr);
    if (page == 0) {
        kit::Debug("Map Block = %d\n", static_cast<int>(blk));
        m_pages.Serve(mode, data);
    } else if (blk >= m_img_blocks) {
        // A table block beyond a shorter image: its other pages stay erased.
        mode = DATA_MODE_SHARED;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_pages.Lane(0) + m_page_sz_bytes;
        kit::ErasedPageLeft(*this, blk, page, data);
    }
    return 0;
}

BB_SCHEME_REGISTER(0xDA, "HYUNDAI", "..\\BBMgr_HyundaiTelecom.cpp", BBMgrHYUNDAI::Construct);
