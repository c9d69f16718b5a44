// "Skip BBT": block 0 of each socket holds the socket's block map, the image
// skips the socket's bad blocks from block 1 on (image block k in good
// block k + 1). With N = min(image blocks, device blocks - bad allowed)
// logical blocks, logical block N - 1 is the map block: its image data is
// written nowhere.
//
// Map of a socket, entries of 16 bits, most significant byte first, in the
// byte order of an 8-bit device (on a 16-bit bus the target reads each word
// low byte first):
//   entry 0       0, the map block itself
//   entry j + 1   the physical block of logical block j, for j = 0 to
//                 device blocks - bad allowed - 1 (0xFFFF where the socket
//                 has no good block left for it)
// F = main-area bytes / 2 entries fill each page from page 0 on; the rest
// of the block's pages, and of the last map page, stay 0xFF.
//
// "Special partition end block": blocks from it on are not programmed,
// except the map block.
#include "bbm/kit/kit.h"

class BBMgr_Skip_BBT : public BBMgr_Skip {
public:
    explicit BBMgr_Skip_BBT(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS), m_block_maps(*this), m_map_pages(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_BBT, p); }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override { return BlockNumTranslate(log, phys, 0); }
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_BBT() override { kit::Debug("BBMgr_Skip_BBT: dtor\n"); }
    int BlockNumTranslate(u32 log, u32 phys[4], u32 start) override;

private:
    bool mapblock();

    u32 m_special_end = 0;
    u32 m_map_blocks = 0;
    kit::LaneMaps m_block_maps;  // each socket's logical to physical blocks: map entry j + 1 at j
    kit::LanePages m_map_pages;
};

u32 BBMgr_Skip_BBT::NumBlocksProgGet() { return SkipRoom(); }

int BBMgr_Skip_BBT::Initialize() {
    BadBlockMgr::Initialize();
    m_map_blocks = DeviceRoom();
    u32 end = m_dev_blocks;
    if (m_prog_api_p->SFValueGet("Special partition end block", &end) && end > m_dev_blocks)
        kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN,
                    "\"Special partition end block\" %u lies beyond the device (%u blocks)", end, m_dev_blocks);
    m_special_end = end;
    for (u32 b = m_special_end; b < m_dev_blocks; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, NumBlocksProgGet() - 1, true);
    m_prog_api_p->BlockEnableCommit();
    m_block_maps.Allocate(KIT_ORIGIN, "Not Enough Available Memory for the block maps");
    m_map_pages.Allocate(m_page_sz_bytes, KIT_ORIGIN, "Not Enough Available Memory for the map pages");
    return 0;
}

// The map block is block 0 of every socket; the others skip from start.
int BBMgr_Skip_BBT::BlockNumTranslate(u32 log, u32 phys[4], u32 start) {
    if (log == NumBlocksProgGet() - 1) {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = 0;
        return 0;
    }
    return BBMgr_Skip::BlockNumTranslate(log + 1, phys, start);
}

bool BBMgr_Skip_BBT::BadBlocksReadNotify() {
    const bool r = BadBlockMgr::BadBlocksReadNotify();
    mapblock();
    return r;
}

// Entries past the socket's last good block stay erased: the target has no
// block there, and the job has no image block there either.
bool BBMgr_Skip_BBT::mapblock() {
    const u32 mapBlock = NumBlocksProgGet() - 1;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        u32* map = m_block_maps.Lane(i);
        m_block_maps.Clear(i);
        for (u32 j = 0; j < m_map_blocks; ++j) {
            const u32 phys = j == mapBlock ? 0 : SkipWalk(i, j + 1, 0);
            if (phys < m_dev_blocks) map[j] = phys;
        }
    }
    return true;
}

int BBMgr_Skip_BBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk != NumBlocksProgGet() - 1) return 0;
    const u32 entries = m_map_blocks + 1;
    const u32 perPage = m_mainarea_sz_bytes / 2;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        kit::PageWriter w(m_map_pages.Lane(i), m_page_sz_bytes, m_bus_width);
        w.Fill(0, w.Size(), 0xFF);
        for (u32 t = page * perPage, k = 0; t < entries && k < perPage; ++t, ++k)
            w.Be16(2 * k, t == 0 ? 0 : static_cast<u16>(m_block_maps.At(i, t - 1)));
    }
    m_map_pages.Serve(mode, data);
    return 0;
}

BB_SCHEME_REGISTER(0xF7, "Skip BBT", "..\\BBMgr_Skip_BBT.cpp", BBMgr_Skip_BBT::Construct);
