// "1000 Logical Block Skip": zones of 1024 physical blocks hold 1000 logical
// blocks each (zone 0 holds 1001: logical 0 to 1000); a bad block is skipped
// inside its own zone only, so every zone's first logical block starts at
// the zone's first good block. At most 22 bad blocks per zone and socket;
// "Bad Block Marker Offset" 1 moves the factory mark to spare word 53.
#include "bbm/kit/kit.h"

namespace {
constexpr kit::ZoneRules kZones = {
    .origin = KIT_ORIGIN,
    .firstExtra = 1,
    .zoneBadMax = 22,
    .markerOffset = 53,
};
}

class BBMgr_1000_Logical_Block_Skip : public kit::ZoneScheme {
public:
    explicit BBMgr_1000_Logical_Block_Skip(BB_CTOR_ARGS) : ZoneScheme(BB_CTOR_PASS, kZones) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_1000_Logical_Block_Skip, p); }
    ~BBMgr_1000_Logical_Block_Skip() override { kit::Debug("BBMgr_1000_Logical_Block_Skip: dtor\n"); }
};

BB_SCHEME_REGISTER(0x15, "1000 Logical Block Skip", "..\\BBMgr_1000_Logical_Block_Skip.cpp",
                   BBMgr_1000_Logical_Block_Skip::Construct);
