// Qualcomm MSM6100 style: Skip Bad Blocks under another number and name;
// the common base of the multi-partition families.
#pragma once
#include "bbm/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    explicit BBMgr_Qualcomm(BB_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void NewImageDataNotify() override {}
    ~BBMgr_Qualcomm() override;
};
