// "Samsung GBBM2.2 For PIA File": the XSR layout (XsrScheme.h) for a target
// whose partition table comes from the job's settings. The user area
// starts at "UBA area: Start block" and skips the RBA, which must end at
// the device's last block; image block n goes to user block n; "ULOCKPCH"
// names UPCB 2, "LOCKPCHD" LPCB 1; the partition page's version is
// 0x00011000 and its entry count one more than the partitions read whose
// Start is not 0; large pages carry the 4-byte ECC.
#include "schemes/vendorfs/XsrScheme.h"

namespace {
constexpr xsr::Rules kRules = {
    .className = "BBMgr_GBBM2_PIA_RFS121",
    .bootArea = false,
    .version = 0x00011000,
    .lpcbNamesSecond = false,
    .countNonZeroStarts = true,
};
}  // namespace

class BBMgr_GBBM2_PIA_RFS121 : public xsr::XsrScheme {
public:
    explicit BBMgr_GBBM2_PIA_RFS121(BB_CTOR_ARGS) : XsrScheme(BB_CTOR_PASS, kRules) {
        kit::Debug("BBMgr_GBBM2_PIA_RFS121::ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_GBBM2_PIA_RFS121, p); }
};

BB_SCHEME_REGISTER(0x4D, "Samsung GBBM2.2 For PIA File", "..\\BBMgr_GBBM2_PIA_RFS121",
                   BBMgr_GBBM2_PIA_RFS121::Construct);
