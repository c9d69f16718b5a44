// "Qualcomm Multiple Partition v2.1": the QMP partition rules with the
// number of partitions a setting ("QMP Max Partitions"), the partitions
// numbered from 0, and an image that may begin with whole blocks the device
// does not hold ("QMP Data Offset", in bus words): device block b holds
// image block b + offset. Every block outside the partitions' data is
// deselected, block by block, and committed once. The mark table has 64
// entries: spare word 0 (byte 5 on 8-bit 512-byte pages) and the word that
// holds "BB Mark position", a spare-area byte; a block marked in either is
// bad (a factory mark stays at word 0 whatever the target's position).
#include "schemes/mpf/QmpRules.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kRules21;
    r.origin = KIT_ORIGIN;
    return r;
}();
}

class BBMgr_QualcommMPF_21 : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_QualcommMPF_21(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_QualcommMPF_21, p); }
    ~BBMgr_QualcommMPF_21() override { kit::Debug("BBMgr_QualcommMPF_21: dtor\n"); }
};

BB_SCHEME_REGISTER(0x73, "Qualcomm Multiple Partition v2.1", "..\\BBMgr_QualcommMPF_21.cpp",
                   BBMgr_QualcommMPF_21::Construct);
