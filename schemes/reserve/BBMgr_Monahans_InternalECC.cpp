// "Monahans with InternalECC": "Monahans BBM" with every block written with
// the device's on-chip ECC on, the table page's on-chip ECC bytes left 0xFF.
#include "schemes/reserve/MonahansFamily.h"

namespace {
constexpr mon::FamilyRules kRules = {
    .origin = KIT_ORIGIN,
    .className = "BBMgr_Monahans_InternalECC",
    .code = mon::CODE_ONCHIP,
};
}

class BBMgr_Monahans_InternalECC : public mon::FamilyScheme {
public:
    explicit BBMgr_Monahans_InternalECC(BB_CTOR_ARGS) : FamilyScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Monahans_InternalECC, p); }
};

BB_SCHEME_REGISTER(0xE6, "Monahans with InternalECC", "..\\BBMgr_Monahans_InternalECC.cpp",
                   BBMgr_Monahans_InternalECC::Construct);
