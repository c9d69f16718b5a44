// "XSR with ADI solution": the XSR layout (XsrScheme.h) for a target that
// boots from blocks 0 to 7. Boot code ("BootCode SizeBlock" blocks) is
// skipped over the boot area's bad blocks, its padding left unprogrammed;
// a socket whose boot area holds more bad blocks than the padding fails.
// Above it logical blocks are physical ones, the image ends at the RBA
// start and the special blocks are served at the RBA's own numbers; the
// locked area runs from block 8; "ULOCKPCH" names UPCB 2, "LOCKPCHD" LPCB
// 2; the partition page's version is 0x00010000 and its entry count the
// partitions read; a large control page carries unit 5, an empty map
// sector, beside each map, with the 3-byte ECC.
#include "schemes/vendorfs/XsrScheme.h"

namespace {
constexpr xsr::Rules kRules = {
    .className = "BBMgr_ADI_XSR",
    .bootArea = true,
    .version = 0x00010000,
    .lpcbNamesSecond = true,
    .countNonZeroStarts = false,
};
}  // namespace

class BBMgr_ADI_XSR : public xsr::XsrScheme {
public:
    explicit BBMgr_ADI_XSR(BB_CTOR_ARGS) : XsrScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_ADI_XSR, p); }
};

BB_SCHEME_REGISTER(0xAC, "XSR with ADI solution", "..\\BBMgr_ADI_XSR", BBMgr_ADI_XSR::Construct);
