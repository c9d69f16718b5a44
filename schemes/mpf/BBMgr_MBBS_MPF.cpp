// "Multi bad block scheme multi partition style": the family's partitions
// in three runs, "ALG_MBBS: BBS 0 partition" the last of the one-to-one
// run (default 0) and "ALG_MBBS: BBS 1 partition" the last of the pair run
// (default 1), the skip run the rest. The mark table from the mark
// settings. Nothing of the scheme's own is written.
#include "schemes/mpf/MbbsPartitions.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = mbbs::kRules;
    r.origin = KIT_ORIGIN;
    r.marks = {.source = kit::MARKS_FROM_SETTINGS};
    return r;
}();
}

class BBMgr_MBBS_MPF : public mbbs::Scheme {
public:
    explicit BBMgr_MBBS_MPF(BB_CTOR_ARGS) : Scheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MBBS_MPF, p); }
    ~BBMgr_MBBS_MPF() override { kit::Debug("BBMgr_MBBS_MPF: dtor\n"); }

    // The runs index the partitions: in order, each within them; a pair
    // must not reach past its partition's end.
    void PartitionsRead() override {
        Scheme::PartitionsRead();
        const kit::Origin at = KIT_ORIGIN;
        m_last[0] = kit::SettingIn(*this, {"ALG_MBBS: BBS 0 partition", 0, 15, 0}, at);
        m_last[1] = kit::SettingIn(*this, {"ALG_MBBS: BBS 1 partition", 0, 15, 1}, at);
        if (m_last[1] < m_last[0]) kit::Raise(*this, ERR_SETUP, at, "BBS Partition index error.");
        for (u32 j = m_last[0] + 1; j <= m_last[1]; ++j)
            if (m_parts.Used(j) && m_parts.size[j] % 2) kit::Raise(*this, ERR_SETUP, at, "BBS 2 must be aligned to 2.");
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        bool noneLeft = false;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            m_parts.maps.Clear(i);
            noneLeft |= MapRun(i, 0, m_last[0], mbbs::RUN_ONE_TO_ONE);
            noneLeft |= MapRun(i, m_last[0] + 1, m_last[1], mbbs::RUN_PAIRS);
            noneLeft |= MapRun(i, m_last[1] + 1, 15, mbbs::RUN_SKIP);
        }
        return noneLeft;
    }

private:
    u32 m_last[2] = {0, 1};
};

BB_SCHEME_REGISTER(0xF3, "Multi bad block scheme multi partition style", "..\\BBMgr_MBBS_MPF.cpp",
                   BBMgr_MBBS_MPF::Construct);
