// "Qualcomm MSM EFS Skip": the EFS layout whose padding blocks continue the
// boot/code partition's walk (short of the FS start); a bad FS start block
// is stepped over like any other.
#include "bbm/kit/kit.h"

namespace {
constexpr kit::EfsRules kRules = {
    .origin = KIT_ORIGIN,
    .shortage = kit::EFS_BAD_TO_START,
    .shortageText =
        "There are too many bad blocks before the FS start on the device need:%d blocks of padding on DUT%d \n",
    .paddingMapped = true,
};
}

class BBMgr_QualcommSkipEFS : public kit::EfsScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_QualcommSkipEFS(BB_CTOR_ARGS) : EfsScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_QualcommSkipEFS, p); }
    ~BBMgr_QualcommSkipEFS() override { kit::Debug("BBMgr_QualcommSkipEFS: dtor\n"); }
};

BB_SCHEME_REGISTER(0x2B, "Qualcomm MSM EFS Skip", "..\\BBMgr_QualcommSkipEFS.cpp", BBMgr_QualcommSkipEFS::Construct);
