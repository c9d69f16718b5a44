// "PAN No Map style": the PAN boot area (PanBootArea.h); a socket with more
// bad blocks than the reserve, wherever they lie, fails.
#include "schemes/reserve/PanBootArea.h"

namespace {
constexpr pan::PanRules kRules = {
    .origin = KIT_ORIGIN,
    .dtor = "BBMgrPAN_No_Map: dtor\n",
    .bootAreaAllowance = false,
    .limitText = "Too many bad blocks in SKT%d (%d bad blks)",
};
}  // namespace

class BBMgrPAN_No_Map : public pan::PanBootArea {
public:
    explicit BBMgrPAN_No_Map(BB_CTOR_ARGS) : PanBootArea(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgrPAN_No_Map, p); }
};

BB_SCHEME_REGISTER(0x7F, "PAN No Map style", "..\\BBMgr_PAN_No_Map.cpp", BBMgrPAN_No_Map::Construct);
