// "Boot Rom": the relocation table for a boot ROM that checks its page with
// the 30-byte BCH parity, always written; the reserve set by "RBA area:
// Number of blocks", "RBA area: Start block" and "Reserved block direction"
// (MonahansFamily.h).
#include "schemes/reserve/MonahansFamily.h"

namespace {
constexpr mon::FamilyRules kRules = {
    .origin = KIT_ORIGIN,
    .className = "BBMgr_BootRom",
    .code = mon::CODE_BCH,
    .bootRom = true,
};
}

class BBMgr_BootRom : public mon::FamilyScheme {
public:
    explicit BBMgr_BootRom(BB_CTOR_ARGS) : FamilyScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_BootRom, p); }
};

BB_SCHEME_REGISTER(0xE1, "Boot Rom", "..\\BBMgr_BootRom.cpp", BBMgr_BootRom::Construct);
