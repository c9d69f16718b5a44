// "1000 Logical Block Skip": zones of 1024 physical blocks hold 1000 logical
// blocks each (zone 0 holds 1001: logical 0 to 1000); a bad block is skipped
// inside its own zone only, so every zone's first logical block starts at
// the zone's first good block. At most 22 bad blocks per zone and socket.
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/ose/ose.h"

class BBMgr_1000_Logical_Block_Skip : public BadBlockMgr {
public:
    explicit BBMgr_1000_Logical_Block_Skip(BB_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_1000_Logical_Block_Skip, p); }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    ~BBMgr_1000_Logical_Block_Skip() override { dbgprintf("BBMgr_1000_Logical_Block_Skip: dtor\n"); }

private:
    static constexpr u32 kZoneBlocks = 1024;
    static constexpr u32 kZoneSpare = 24;
    static constexpr u32 kZoneBadMax = 22;
    u16 m_zone_count;
};

BBMgr_1000_Logical_Block_Skip::BBMgr_1000_Logical_Block_Skip(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS) {
    m_zone_count = static_cast<u16>(m_dev_blocks >> 10);
    // Large-page devices whose marks sit at spare word 53.
    u32 v = 0;
    if (m_prog_api_p->SFValueGet("Bad Block Marker Offset", &v) && v == 1) {
        if (m_page_size != 2048) Raise(ERR_SETUP, __LINE__, __FILE__, "Invalid setting for \"BB Marker Offset\"");
        m_bb_mark_offset = 53;
    }
}

int BBMgr_1000_Logical_Block_Skip::Initialize() {
    if ((m_dev_blocks >> 10) == 0)
        Raise(ERR_SETUP, __LINE__, __FILE__, "Device does not contain the correct number of blocks for this method");
    return BadBlockMgr::Initialize();
}

// Zone 0 keeps one logical block more, so its spare is 23 blocks.
u32 BBMgr_1000_Logical_Block_Skip::NumBlocksProgGet() {
    const u32 room = m_dev_blocks - (kZoneSpare * m_zone_count - 1);
    return m_img_blocks < room ? m_img_blocks : room;
}

int BBMgr_1000_Logical_Block_Skip::BlockNumTranslate(u32 log, u32 phys[4]) {
    const u32 z = log == 0 ? 0 : (log - 1) / 1000;
    const u32 base = z == 0 ? log : log + kZoneSpare * z - 1;
    // A socket failed for its bad blocks is not programmed; only the active
    // ones must stay on the device.
    const u16 active = ActiveDUTMaskGet();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = SkipWalk(i, base, kZoneBlocks * z);
        if (phys[i] >= m_dev_blocks && (active & (1u << i))) Raise(ERR_ADDR_RANGE, __LINE__, __FILE__, nullptr);
    }
    return 0;
}

bool BBMgr_1000_Logical_Block_Skip::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool none = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 j = 0; j < m_zone_count; ++j) {
            u32 count = 0;
            for (u32 e = 0; e < m_bb_listed[i]; ++e) {
                const u32 b = m_bb_list_p[i][e].bad_blk;
                if (b >= kZoneBlocks * j && b < kZoneBlocks * (j + 1)) ++count;
            }
            if (count <= kZoneBadMax) continue;
            char text[80];
            std::snprintf(text, sizeof text, "Too many bad blocks in DUT%d (Zone %d: %d blks)", i + 1,
                          static_cast<int>(j), static_cast<int>(count));
            m_prog_api_p->EvtLogPost(text);
            if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0) none = true;
            break;
        }
    }
    return none;
}

BB_SCHEME_REGISTER(0x15, "1000 Logical Block Skip", "..\\BBMgr_1000_Logical_Block_Skip.cpp",
                   BBMgr_1000_Logical_Block_Skip::Construct);
