// "Monahans BBM": the image in place, bad blocks replaced from the reserve
// under "MON: Next Block of Reserved Area", the relocation table in the last
// page of block 0, with "Spare area" its ECC_Monahans_6BYTE codes
// (MonahansFamily.h).
#include "schemes/reserve/MonahansFamily.h"

namespace {
constexpr mon::FamilyRules kRules = {
    .origin = KIT_ORIGIN,
    .className = "BBMgr_Monahans",
    .code = mon::CODE_6BYTE,
};
}

class BBMgr_Monahans : public mon::FamilyScheme {
public:
    explicit BBMgr_Monahans(BB_CTOR_ARGS) : FamilyScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Monahans, p); }
};

BB_SCHEME_REGISTER(0x6C, "Monahans BBM", "..\\BBMgr_Monahans.cpp", BBMgr_Monahans::Construct);
