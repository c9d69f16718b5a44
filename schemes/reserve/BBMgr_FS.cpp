// "File System style": every good block of the user area (blocks 0 to
// D - R - 1, R the bad-block allowance) keeps its own number; each bad
// block is replaced by a block of the reserved area D - R .. D - 1 at the
// top of the device, counted from its bottom, the reserve's own bad blocks
// stepped over. The k-th listed bad block (lowest first) gets the k-th good
// reserve block; a bad block of the reserve is listed and paired too. The
// target's file system learns the pairs from page 0 of block 0, one page
// per socket:
//   bytes 0-7                 the image's (block 0, page 0)
//   bytes 8 + 4k .. 11 + 4k   entry k, in list order: u16 bad block, u16
//                             replacement (each cut to 16 bits), low byte
//                             first; on a 16-bit bus whose image words come
//                             low byte first (the host's word order 0), high
//                             byte first, so that the bus word carries it
//   the rest, spare included  0xFF (the target reads 0xFFFF as the end)
// Block 0 must be good. A socket whose reserve has too few good blocks for
// its bad blocks fails alone (its map could not name a replacement for
// each).
#include <cstdio>
#include <cstring>

#include "bbm/kit/kit.h"

namespace {
constexpr kit::ReplaceRules kRepl = {
    .origin = KIT_ORIGIN,
    .shortage = "Not enough good blocks in the reserved area for %d bad blocks on DUT%d (%d reserved blocks)\n",
    .label = kit::LABEL_LANE,
    .reserveBlocksPaired = true,
};
}  // namespace

class BBMgrFS : public BadBlockMgr {
public:
    explicit BBMgrFS(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS), m_repl(*this, kRepl), m_map(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgrFS, p); }
    ~BBMgrFS() override { kit::Debug("BBMgrFS: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override {
        m_repl.Translate(log, phys);
        return 0;
    }
    u32 NumBlocksProgGet() override {
        const u32 user = m_dev_blocks - m_usRBABlkAmount;
        return m_img_blocks < user ? m_img_blocks : user;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // A read stores the device's map page into the image, as any other page
    // (the framework's PageDataGetRead).
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;

private:
    bool BMPBufferGenerate();

    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_dwFSPageBytes = 0;
    kit::ReplacementMap m_repl;
    kit::LanePages m_map;
};

int BBMgrFS::Initialize() {
    m_prog_api_p->EvtLogPost("No image page get.\n");
    m_usRBABlkAmount = m_blk_bad_max;
    BadBlockMgr::Initialize();
    m_dwFSPageBytes = (m_page_size + m_spare_size) * m_dev_word_size;
    m_map.Allocate(m_dwFSPageBytes, KIT_ORIGIN, "Allocation of FS map Failed.");
    // Block 0 holds the map.
    m_needed_good_blk_start = 0;
    m_needed_good_blk_size = 1;
    for (u32& n : m_bb_listed) n = 0;

    m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
    char line[96];
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
                  static_cast<int>(m_usRBABlkAmount));
    m_prog_api_p->EvtLogPost(line);
    m_prog_api_p->EvtLogPost("m_usUBAStartNo=0");
    if (m_img_blocks > m_dev_blocks) kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "Image blks exceed device blks");
    if (m_dev_blocks == 0) kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "UBA area exceeds device size.");
    if (m_usRBABlkAmount > m_dev_blocks) kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "RBA area exceeds device size.");
    if (m_usRBAStartNo == 0) kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "UBA start block is in RBA area.");
    m_repl.pool.Set(m_usRBAStartNo, m_usRBABlkAmount, false);

    const u64 most = static_cast<u64>(m_dwFSPageBytes) * (m_dev_blocks - m_usRBABlkAmount) * m_pages_per_blk;
    const u32 maxBytes = most > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(most);
    std::snprintf(line, sizeof line, "Max user data size = %u bytes", static_cast<unsigned>(maxBytes));
    m_prog_api_p->EvtLogPost(line);
    UserDataSizeCheck(maxBytes);
    return 0;
}

bool BBMgrFS::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return BMPBufferGenerate();
}

bool BBMgrFS::BMPBufferGenerate() {
    bool noneLeft = false;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        if (!kit::Listed(*this, lane).Has(0)) continue;
        char line[64];
        std::snprintf(line, sizeof line, "Block 0 for map table is bad on DUT%d.",
                      kit::LaneNumber(kit::LABEL_LANE, lane));
        noneLeft |= kit::LaneFail(*this, lane, line, 0);
    }
    return m_repl.Build(NumBlocksProgGet()) || noneLeft;
}

int BBMgrFS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk != 0 || page != 0) return 0;
    const u8* image = data[0];
    const bool highFirst = m_bus_width == 16 && m_prog_api_p->InfoValueGet(HOST_INFO_WORD_ORDER) == 0;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        u8* map = m_map.Lane(lane);
        std::memset(map, 0xFF, m_dwFSPageBytes);
        std::memcpy(map, image, 8);
        u32 at = 8;
        for (const BadBlkTable& e : m_repl.Pairs(lane)) {
            if (at + 4 > m_dwFSPageBytes) break;
            for (const u32 v : {e.bad_blk, e.repl_blk}) {
                map[at + (highFirst ? 1 : 0)] = static_cast<u8>(v);
                map[at + (highFirst ? 0 : 1)] = static_cast<u8>(v >> 8);
                at += 2;
            }
        }
    }
    m_map.Serve(mode, data);
    return 0;
}

BB_SCHEME_REGISTER(0x0B, "File System style", "..\\BBMgr_FS.cpp", BBMgrFS::Construct);
