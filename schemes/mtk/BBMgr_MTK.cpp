// "MTK File Trans format": the MediaTek code partitions skip-mapped from
// block 0, described in the boot, partition and block-list pages, and the
// file-system regions with their pattern pages (MtkLayout.h), under the
// version-1 spare-area ECC; the partition flags are the "MFlag" settings,
// the file-system partition's MFlag its number of file-system blocks.
//
// The registry names the source file as the target's tools do, "..\" and
// the file's name with its extension; errors raised for the scheme name
// this file as compiled.
#include "schemes/mtk/MtkLayout.h"

namespace {
constexpr mtk::LayoutRules kRules = {
    .origin = KIT_ORIGIN,
    .className = "BBMgr_MTK",
    .flagName = "MFlag",
    .fdm45 = false,
};
}

class BBMgr_MTK : public mtk::LayoutScheme {
public:
    explicit BBMgr_MTK(BB_CTOR_ARGS) : LayoutScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MTK, p); }
};

BB_SCHEME_REGISTER(0x63, "MTK File Trans format", "..\\BBMgr_MTK.cpp", BBMgr_MTK::Construct);
