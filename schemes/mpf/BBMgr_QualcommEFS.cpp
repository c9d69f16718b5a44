#include "schemes/mpf/BBMgr_QualcommEFS.h"

namespace {
constexpr kit::EfsRules kRules = {
    .origin = KIT_ORIGIN,
    .startMustBeGood = true,
    .shortage = kit::EFS_BAD_TO_START,
    .shortageText =
        "There are too many bad blocks before the FS start on the device need:%d blocks of padding on DUT%d \n",
};
}

BBMgr_QualcommEFS::BBMgr_QualcommEFS(BB_CTOR_ARGS) : EfsScheme(BB_CTOR_PASS, kRules) {}

BBMgr_QualcommEFS::BBMgr_QualcommEFS(BB_CTOR_ARGS, const kit::EfsRules& rules) : EfsScheme(BB_CTOR_PASS, rules) {}

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() { kit::Debug("BBMgr_QualcommEFS: dtor\n"); }

BB_SCHEME_REGISTER(0x9, "Qualcomm MSM6100 EFS style", "..\\BBMgr_QualcommEFS.cpp", BBMgr_QualcommEFS::Construct);
