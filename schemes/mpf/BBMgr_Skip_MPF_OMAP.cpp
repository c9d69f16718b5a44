// "Qualcomm Multiple Partition style" under its second number: the QMP
// partition rules with a mark table sized by the main area (16, 64 or 224
// entries for 512, 2048 or 4096 bytes) from the mark settings.
#include "schemes/mpf/QmpRules.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kRules;
    r.origin = KIT_ORIGIN;
    r.marks.bySize[0] = {512, 16};
    r.marks.bySize[1] = {2048, 64};
    r.marks.bySize[2] = {4096, 224};
    return r;
}();
}

class BBMgr_Skip_MPF_OMAP : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_Skip_MPF_OMAP(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_MPF_OMAP, p); }
    ~BBMgr_Skip_MPF_OMAP() override { kit::Debug("BBMgr_Skip_MPF_OMAP: dtor\n"); }
};

BB_SCHEME_REGISTER(0xD9, "Qualcomm Multiple Partition style", "..\\BBMgr_Skip_MPF_OMAP.cpp",
                   BBMgr_Skip_MPF_OMAP::Construct);
