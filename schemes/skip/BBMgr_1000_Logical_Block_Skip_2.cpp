// "1000 Logical Block Skip 2.0": zones of 1024 physical blocks hold logical
// blocks 1000 z to 1000 z + 999; a bad block is skipped inside its own zone
// only. A zone absorbs at most its 24 spare blocks: a socket whose zone
// holds more would place the zone's last logical blocks on blocks of the
// next zone (two logical blocks on one physical block), so it is failed.
#include "bbm/kit/kit.h"

namespace {
constexpr kit::ZoneRules kZones = {.origin = KIT_ORIGIN};
}

class BBMgr_2_1000_LogBlock_Skip : public kit::ZoneScheme {
public:
    explicit BBMgr_2_1000_LogBlock_Skip(BB_CTOR_ARGS) : ZoneScheme(BB_CTOR_PASS, kZones) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_2_1000_LogBlock_Skip, p); }
    ~BBMgr_2_1000_LogBlock_Skip() override { kit::Debug("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }
};

BB_SCHEME_REGISTER(0x36, "1000 Logical Block Skip 2.0", "..\\BBMgr_1000_Logical_Block_Skip_2.cpp",
                   BBMgr_2_1000_LogBlock_Skip::Construct);
