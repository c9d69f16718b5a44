// "Qualcomm Multiple Partition style" under its second number: the QMP
// partition rules with a mark table sized by the main area (16, 64 or 224
// entries for 512, 2048 or 4096 bytes) from the mark settings.
#include "bbm/kit/kit.h"

namespace {
constexpr kit::PartitionRules kRules = {
    .origin = KIT_ORIGIN,
    .prefix = "QMP",
    .shortage = "Not enough blocks in partition %d on SKT %d \n",
    .selection = kit::SELECT_GAPS,
    .commit = kit::COMMIT_EACH,
    .deselectLastTail = true,
    .marks = {.source = kit::MARKS_FROM_SETTINGS, .bySize = {{512, 16}, {2048, 64}, {4096, 224}}},
};
}

class BBMgr_Skip_MPF_OMAP : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_Skip_MPF_OMAP(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_MPF_OMAP, p); }
    ~BBMgr_Skip_MPF_OMAP() override { kit::Debug("BBMgr_Skip_MPF_OMAP: dtor\n"); }
};

BB_SCHEME_REGISTER(0xD9, "Qualcomm Multiple Partition style", "..\\BBMgr_Skip_MPF_OMAP.cpp",
                   BBMgr_Skip_MPF_OMAP::Construct);
