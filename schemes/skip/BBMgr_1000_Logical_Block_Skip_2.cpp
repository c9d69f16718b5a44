// "1000 Logical Block Skip 2.0": zones of 1024 physical blocks hold logical
// blocks 1000 z to 1000 z + 999; a bad block is skipped inside its own zone
// only. A zone absorbs at most its 24 spare blocks: a socket whose zone
// holds more would place the zone's last logical blocks on blocks of the
// next zone (two logical blocks on one physical block), so it is failed.
#include <algorithm>
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/ose/ose.h"

class BBMgr_2_1000_LogBlock_Skip : public BadBlockMgr {
public:
    explicit BBMgr_2_1000_LogBlock_Skip(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_2_1000_LogBlock_Skip, p); }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    ~BBMgr_2_1000_LogBlock_Skip() override { dbgprintf("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }

private:
    static constexpr u32 kZoneBlocks = 1024;
    static constexpr u32 kZoneLogical = 1000;
    static constexpr u32 kZoneSpare = 24;
    u32 Translate(int lane, u32 log) const;
    u16 m_zone_count = 0;
};

int BBMgr_2_1000_LogBlock_Skip::Initialize() {
    if ((m_dev_blocks >> 10) == 0)
        Raise(ERR_SETUP, __LINE__, __FILE__, "Device does not contain the correct number of blocks for this method");
    m_zone_count = static_cast<u16>(m_dev_blocks >> 10);
    return BadBlockMgr::Initialize();
}

u32 BBMgr_2_1000_LogBlock_Skip::NumBlocksProgGet() {
    const u32 room = m_dev_blocks - kZoneSpare * m_zone_count;
    return m_img_blocks < room ? m_img_blocks : room;
}

u32 BBMgr_2_1000_LogBlock_Skip::Translate(int lane, u32 log) const {
    const u32 z = log / kZoneLogical;
    return SkipWalk(lane, log + kZoneSpare * z, kZoneBlocks * z);
}

int BBMgr_2_1000_LogBlock_Skip::BlockNumTranslate(u32 log, u32 phys[4]) {
    // A socket failed for its bad blocks is not programmed; only the active
    // ones must stay on the device.
    const u16 active = ActiveDUTMaskGet();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = Translate(i, log);
        if (phys[i] >= m_dev_blocks && (active & (1u << i))) Raise(ERR_ADDR_RANGE, __LINE__, __FILE__, nullptr);
    }
    return 0;
}

// After the base checks: each zone's last programmed logical block must stay
// inside the zone (the blocks above the last whole zone count as a zone of
// their own, ending at the device end).
bool BBMgr_2_1000_LogBlock_Skip::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const u32 n = NumBlocksProgGet();
    bool none = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 z = 0; n > 0 && z <= (n - 1) / kZoneLogical; ++z) {
            const u32 last = std::min(kZoneLogical * z + kZoneLogical, n) - 1;
            const u32 end = std::min(kZoneBlocks * (z + 1), m_dev_blocks);
            if (Translate(i, last) < end) continue;
            u32 count = 0;
            for (u32 e = 0; e < m_bb_listed[i]; ++e) {
                const u32 b = m_bb_list_p[i][e].bad_blk;
                if (b >= kZoneBlocks * z && b < end) ++count;
            }
            char text[80];
            std::snprintf(text, sizeof text, "Too many bad blocks in DUT%d (Zone %d: %d blks)", i + 1,
                          static_cast<int>(z), static_cast<int>(count));
            m_prog_api_p->EvtLogPost(text);
            if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0) none = true;
            break;
        }
    }
    return none;
}

BB_SCHEME_REGISTER(0x36, "1000 Logical Block Skip 2.0", "..\\BBMgr_1000_Logical_Block_Skip_2.cpp",
                   BBMgr_2_1000_LogBlock_Skip::Construct);
