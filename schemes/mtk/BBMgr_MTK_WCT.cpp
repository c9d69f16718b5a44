// "MTK WCT/SE2/CS5 Style": the MediaTek WCT layout (WctLayout.h) as it
// stands, the FMD4 and FMD5 forms of the target's translation layer.
#include "schemes/mtk/WctLayout.h"

namespace {
constexpr mtk::WctRules kRules = [] {
    mtk::WctRules r = mtk::kWctRules;
    r.origin = KIT_ORIGIN;
    return r;
}();
}  // namespace

class BBMgr_MTK_WCT : public mtk::WctScheme {
public:
    explicit BBMgr_MTK_WCT(BB_CTOR_ARGS) : WctScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MTK_WCT, p); }
};

BB_SCHEME_REGISTER(0xB2, "MTK WCT/SE2/CS5 Style", "..\\BBMgr_MTK_WCT.cpp", BBMgr_MTK_WCT::Construct);
