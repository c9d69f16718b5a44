// "PAN No Map Config style": the PAN boot area (PanBootArea.h) whose limit
// counts only the bad blocks of the boot area, against "# of Allowable Bad
// Blocks in Boot Area" (default: the reserve's size). An allowance above
// the reserve lets a socket pass the limit whose reserve still runs short:
// that socket fails alone with "Too many bad blocks in Device".
#include "schemes/reserve/PanBootArea.h"

namespace {
constexpr pan::PanRules kRules = {
    .origin = KIT_ORIGIN,
    .dtor = "BBMgrPAN_No_Map_Config: dtor\n",
    .bootAreaAllowance = true,
    .limitText = "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)",
};
}  // namespace

class BBMgrPAN_No_Map_Config : public pan::PanBootArea {
public:
    explicit BBMgrPAN_No_Map_Config(BB_CTOR_ARGS) : PanBootArea(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgrPAN_No_Map_Config, p); }
};

BB_SCHEME_REGISTER(0xA9, "PAN No Map Config style", "..\\BBMgr_PAN_No_Map_Config.cpp",
                   BBMgrPAN_No_Map_Config::Construct);
