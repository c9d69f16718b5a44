// "Qualcomm MSM6100 EFS style" (0x9): a boot/code partition from block 0
// and the EFS area from a fixed device block; a bad FS start block or too
// many bad blocks before it fail the socket. The base of "Qualcomm MSM6280
// EFS style".
#pragma once
#include "bbm/kit/kit.h"

class BBMgr_QualcommEFS : public kit::EfsScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_QualcommEFS(BB_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_QualcommEFS, p); }
    ~BBMgr_QualcommEFS() override;

protected:
    BBMgr_QualcommEFS(BB_CTOR_ARGS, const kit::EfsRules& rules);
};
