// "Qualcomm Multiple Partition style" (0x1A): the QMP partition rules as
// they stand; the base of the schemes that add to them.
#pragma once
#include "schemes/mpf/QmpPartitions.h"

class BBMgr_QualcommMPF : public BBMgr_QmpPartitions {
public:
    explicit BBMgr_QualcommMPF(BB_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_QualcommMPF, p); }
    ~BBMgr_QualcommMPF() override;
};
