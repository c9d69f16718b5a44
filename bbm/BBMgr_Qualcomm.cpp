#include "bbm/BBMgr_Qualcomm.h"

#include "platform/ose/ose.h"

BBMgr_Qualcomm::BBMgr_Qualcomm(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) {}

BadBlockMgr* BBMgr_Qualcomm::Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Qualcomm, p); }

BBMgr_Qualcomm::~BBMgr_Qualcomm() { dbgprintf("BBMgr_Qualcomm: dtor\n"); }

BB_SCHEME_REGISTER(0x6, "Qualcomm MSM6100 style", "..\\BBMgr_Qualcomm.cpp", BBMgr_Qualcomm::Construct);
