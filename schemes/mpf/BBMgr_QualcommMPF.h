// "Qualcomm Multiple Partition style" (0x1A): the QMP partition rules as
// they stand; the base of the schemes that add to them.
#pragma once
#include "schemes/mpf/QmpRules.h"

class BBMgr_QualcommMPF : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_QualcommMPF(BB_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_QualcommMPF, p); }
    ~BBMgr_QualcommMPF() override;

    // The rules of this scheme, for subclasses that differ from it in a field.
    static const kit::PartitionRules kRules;

protected:
    BBMgr_QualcommMPF(BB_CTOR_ARGS, const kit::PartitionRules& rules);
};
