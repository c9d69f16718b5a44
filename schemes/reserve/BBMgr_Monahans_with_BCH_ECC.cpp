// "Monahans with BCH ECC": "Monahans BBM" with the table page protected by
// the boot ROM's 30-byte BCH parity (CalBootRomEcc).
#include "schemes/reserve/MonahansFamily.h"

namespace {
constexpr mon::FamilyRules kRules = {
    .origin = KIT_ORIGIN,
    .className = "BBMgr_Monahans",  // its debug lines are those of "Monahans BBM",
    .code = mon::CODE_BCH,
};
}

class BBMgr_Monahans_with_BCH_ECC : public mon::FamilyScheme {
public:
    explicit BBMgr_Monahans_with_BCH_ECC(BB_CTOR_ARGS) : FamilyScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Monahans_with_BCH_ECC, p); }
};

BB_SCHEME_REGISTER(0xF8, "Monahans with BCH ECC", "..\\BBMgr_Monahans_with_BCH_ECC.cpp",
                   BBMgr_Monahans_with_BCH_ECC::Construct);
