// "Monahans with InternalECC V2": blocks below "OMAP ECC Block Cnt" (1 when
// absent) written with the 6-byte code on the table page, the others with
// the device's on-chip ECC.
#include "schemes/reserve/MonahansFamily.h"

namespace {
constexpr mon::FamilyRules kRules = {
    .origin = KIT_ORIGIN,
    .className = "BBMgr_Monahans_InternalECC_V2",
    .code = mon::CODE_ONCHIP_V2,
};
}

class BBMgr_Monahans_InternalECC_V2 : public mon::FamilyScheme {
public:
    explicit BBMgr_Monahans_InternalECC_V2(BB_CTOR_ARGS) : FamilyScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Monahans_InternalECC_V2, p); }
};

BB_SCHEME_REGISTER(0xE9, "Monahans with InternalECC V2", "..\\BBMgr_Monahans_InternalECC_V2.cpp",
                   BBMgr_Monahans_InternalECC_V2::Construct);
