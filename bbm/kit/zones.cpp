// Zone skip: zones of physical blocks, each with its share of logical
// blocks and the rest as its spare.
#include <algorithm>

#include "bbm/kit/internal.h"
#include "bbm/kit/kit.h"

namespace kit {

u32 ZoneGrid::Good(const BadBlockMgr& s, int lane, u32 z, u32 k) const {
    return Access::SkipWalk(s, lane, Start(z) + k, Start(z));
}

ZoneScheme::ZoneScheme(BB_CTOR_ARGS, const ZoneRules& rules)
    : BadBlockMgr(BB_CTOR_PASS), m_zones(rules), m_zone_count(static_cast<u16>(m_dev_blocks / rules.zoneBlocks)) {
    if (rules.markerOffset) MarkerOffsetApply(*this, rules.markerOffset, rules.origin);
}

int ZoneScheme::Initialize() {
    if (m_zone_count == 0)
        kit::Raise(*this, ERR_SETUP, m_zones.origin,
                   "Device does not contain the correct number of blocks for this method");
    return BadBlockMgr::Initialize();
}

u32 ZoneScheme::NumBlocksProgGet() {
    const u32 spare = m_zones.zoneBlocks - m_zones.logical;
    const u32 room = m_dev_blocks - (spare * m_zone_count - m_zones.firstExtra);
    return m_img_blocks < room ? m_img_blocks : room;
}

// The first zone holds logical 0 .. logical + firstExtra - 1.
u32 ZoneScheme::Zone(u32 log) const {
    const u32 x = m_zones.firstExtra;
    return log < x ? 0 : (log - x) / m_zones.logical;
}

// Counted from the zone's first block: blocks below it count as good.
u32 ZoneScheme::Translate(int lane, u32 log) const {
    const u32 z = Zone(log);
    const u32 k = z == 0 ? log : log - m_zones.logical * z - m_zones.firstExtra;
    return ZoneGrid{0, m_zones.zoneBlocks}.Good(*this, lane, z, k);
}

int ZoneScheme::BlockNumTranslate(u32 log, u32 phys[4]) {
    // A socket failed for its bad blocks is not programmed; only the active
    // ones must stay on the device.
    const u16 active = ActiveLanes();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = Translate(i, log);
        if (phys[i] >= m_dev_blocks && (active & (1u << i))) kit::Raise(*this, ERR_ADDR_RANGE, m_zones.origin, nullptr);
    }
    return 0;
}

// After the base checks, per lane and zone: a whole zone over the limit, or
// a zone whose last programmed logical block would leave it (its data would
// land on the next zone's blocks, two logical blocks on one physical block,
// or beyond the device).
bool ZoneScheme::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool none = false;
    const u32 n = NumBlocksProgGet();
    const u32 zb = m_zones.zoneBlocks;
    const u32 dataZones = n ? Zone(n - 1) + 1 : 0;
    const u32 zones = std::max<u32>(dataZones, m_zones.zoneBadMax ? m_zone_count : 0);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const LaneList list = Listed(*this, i);
        for (u32 z = 0; z < zones; ++z) {
            const u32 end = std::min(zb * (z + 1), m_dev_blocks);
            const u32 count = end > zb * z ? list.BadIn(zb * z, end - 1) : 0;
            bool fail = m_zones.zoneBadMax && z < m_zone_count && count > m_zones.zoneBadMax;
            if (!fail && z < dataZones) {
                const u32 zoneEnd = m_zones.logical * (z + 1) + m_zones.firstExtra;  // its logical blocks' end
                const u32 last = std::min(zoneEnd, n) - 1;
                fail = Translate(i, last) >= end;
            }
            if (!fail) continue;
            if (LaneFailf(*this, i, m_zones.tooMany, i + 1, static_cast<int>(z), static_cast<int>(count))) none = true;
            break;
        }
    }
    return none;
}

}  // namespace kit
