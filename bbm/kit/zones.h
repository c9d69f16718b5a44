// Zones: a bad block skipped inside its own zone only.
#pragma once
#include "bbm/kit/lanes.h"

namespace kit {

// Zones of `blocks` physical blocks each, from block `first` on. Within a
// zone blocks are counted good from its first block: the k-th good block of
// zone z has exactly k good blocks of the zone in front of it (it may lie
// beyond the zone when the zone's bad blocks leave it too few).
struct ZoneGrid {
    u32 first = 0;
    u32 blocks = 1024;

    u32 Start(u32 z) const { return first + blocks * z; }
    u32 Last(u32 z) const { return Start(z) + blocks - 1; }
    u32 Good(const BadBlockMgr& s, int lane, u32 z, u32 k) const;
    u32 BadIn(const LaneList& bad, u32 z) const { return bad.BadIn(Start(z), Last(z)); }
};

// Zones of zoneBlocks physical blocks, each holding `logical` logical blocks
// (the first zone firstExtra more); a bad block is skipped inside its own
// zone only, so each zone's first logical block starts at the zone's first
// good block. The blocks above the last whole zone continue the numbering
// as a partial zone.
struct ZoneRules {
    Origin origin;
    u32 zoneBlocks = 1024;
    u32 logical = 1000;
    u32 firstExtra = 0;
    u32 zoneBadMax = 0;    // a lane failing with more listed in one whole zone; 0 = no limit
    u32 markerOffset = 0;  // "Bad Block Marker Offset" 1 moves the mark there; 0 = not read
    const char* tooMany = "Too many bad blocks in DUT%d (Zone %d: %d blks)";  // lane + 1, zone, count
};

// A zone scheme: translation per zone, the room the zones' spare leaves,
// and a lane failed (one line, for its first zone in trouble) when a zone
// holds more bad blocks than the limit or than its spare can absorb.
class ZoneScheme : public BadBlockMgr {
public:
    ZoneScheme(BB_CTOR_ARGS, const ZoneRules& rules);

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;

protected:
    u32 Zone(u32 log) const;
    u32 Translate(int lane, u32 log) const;
    const ZoneRules& m_zones;
    u16 m_zone_count;
};

}  // namespace kit
