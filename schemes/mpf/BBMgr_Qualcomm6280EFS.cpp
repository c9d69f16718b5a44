// "Qualcomm MSM6280 EFS style": "Qualcomm MSM6100 EFS style" whose padding
// must hold every bad block of the socket, wherever it lies; a bad FS start
// block is stepped over like any other.
#include "schemes/mpf/BBMgr_QualcommEFS.h"

namespace {
constexpr kit::EfsRules kRules = {
    .origin = KIT_ORIGIN,
    .shortage = kit::EFS_BAD_ANYWHERE,
    .shortageText = "Reserved block array too small, need:%d blocks on DUT%d \n",
};
}

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    explicit BBMgr_Qualcomm6280EFS(BB_CTOR_ARGS) : BBMgr_QualcommEFS(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Qualcomm6280EFS, p); }
    ~BBMgr_Qualcomm6280EFS() override { kit::Debug("BBMgr_Qualcomm6280EFS: dtor\n"); }
};

BB_SCHEME_REGISTER(0x38, "Qualcomm MSM6280 EFS style", "..\\BBMgr_Qualcomm6280EFS.cpp",
                   BBMgr_Qualcomm6280EFS::Construct);
