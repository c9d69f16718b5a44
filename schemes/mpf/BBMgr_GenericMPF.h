// "Generic Multiple Partition" (0x74): the QMP partition rules with the
// blocks to program chosen the other way round (all deselected, each
// partition's data selected), start and length checked, shortage text per
// "DUT"; a fixed mark table handed out on small pages only. The base of
// "X-Loader Skip" and "NFC MPF".
#pragma once
#include "schemes/mpf/QmpRules.h"

class BBMgr_GenericMPF : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_GenericMPF(BB_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_GenericMPF, p); }
    ~BBMgr_GenericMPF() override;

protected:
    BBMgr_GenericMPF(BB_CTOR_ARGS, const kit::PartitionRules& rules);
};
