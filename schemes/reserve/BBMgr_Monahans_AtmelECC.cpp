// "Monahans with AtmelECC": "Monahans BBM" with the table page protected by
// the 3-byte Hamming code per 256 bytes (ECC_Monahans_2_3BByte), stored in
// plain order on a 16-bit bus under "ECC Byte Swap Enable".
#include "schemes/reserve/MonahansFamily.h"

namespace {
constexpr mon::FamilyRules kRules = {
    .origin = KIT_ORIGIN,
    .className = "BBMgr_Monahans_AtmelECC",
    .code = mon::CODE_ATMEL,
};
}

class BBMgr_Monahans_AtmelECC : public mon::FamilyScheme {
public:
    explicit BBMgr_Monahans_AtmelECC(BB_CTOR_ARGS) : FamilyScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Monahans_AtmelECC, p); }
};

BB_SCHEME_REGISTER(0xC9, "Monahans with AtmelECC", "..\\BBMgr_Monahans_AtmelECC.cpp",
                   BBMgr_Monahans_AtmelECC::Construct);
