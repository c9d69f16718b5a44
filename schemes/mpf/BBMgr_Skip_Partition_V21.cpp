// "Skip with Partition V21 style" (0xD7): "Skip with Partition style" whose
// blocks in a paired range ("SWP: Special Range Start Block" to "... End
// Block", an even number of blocks) are placed two at a time in the
// partition that holds the range whole: a pair of physical blocks is taken
// only when both are good. Such a partition also fails a socket on which
// its data's last block lands beyond its end, since a bad block in the
// range costs two blocks.
#include "schemes/mpf/SmpRules.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = smp::kRules;
    r.origin = KIT_ORIGIN;
    return r;
}();
constexpr kit::SettingRange kRangeStart = {"SWP: Special Range Start Block", 0, 0xFFFFFFFEu, 509};
constexpr kit::SettingRange kRangeEnd = {"SWP: Special Range End Block", 0, 0xFFFFFFFEu, 3708};
}

class BBMgr_SkipMPF_V21 : public kit::PartitionScheme<BBMgr_Skip> {
public:
    explicit BBMgr_SkipMPF_V21(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_SkipMPF_V21, p); }
    ~BBMgr_SkipMPF_V21() override { kit::Debug("BBMgr_SkipMPF_V21: dtor\n"); }

protected:
    void PartitionsRead() override {
        const u32 first = kit::SettingIn(*this, kRangeStart, kRules.origin);
        const u32 last = kit::SettingIn(*this, kRangeEnd, kRules.origin);
        if (last < first) kit::Raise(*this, ERR_SETUP, kRules.origin, "The special Range ends before it starts.");
        if ((last - first + 1) % 2)
            kit::Raise(*this, ERR_SETUP, kRules.origin, "The special Range must have even number of blocks!");
        m_parts.PairsSet(first, last);
        m_parts.Read();
    }
};

BB_SCHEME_REGISTER(0xD7, "Skip with Partition V21 style", "..\\BBMgr_Skip_Partition_V21.cpp",
                   BBMgr_SkipMPF_V21::Construct);
