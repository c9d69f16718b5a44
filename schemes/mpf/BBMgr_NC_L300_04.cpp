// "NComputing L300 0.4": "Qualcomm Multiple Partition v2.1" whose partition
// 0 is laid out one to one (a bad block there leaves its block out on that
// socket, and fails nothing), whose other partitions each fail a socket on
// which block 7 is bad (one line per partition in use), and whose mark
// table takes "BB Mark position" as the entry itself.
#include "schemes/mpf/QmpRules.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kRules21;
    r.origin = KIT_ORIGIN;
    r.marks.positionInBytes = false;
    return r;
}();
constexpr u32 kMustBeGood = 7;
}

class BBMgr_NC_L300_04 : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_NC_L300_04(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_NC_L300_04, p); }
    ~BBMgr_NC_L300_04() override { kit::Debug("BBMgr_NC_L300_04: dtor\n"); }

    // Partition 0's blocks, its end block included, each on its own block
    // where that is good; image block b + offset on device block b.
    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        bool noneLeft = false;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            m_parts.maps.Clear(i);
            const kit::LaneList list = kit::Listed(*this, i);
            if (m_parts.Used(0) && !m_parts.Empty(0)) m_parts.MapInPlace(i, 0);
            for (u32 j = 1; j < m_parts.Count(); ++j) {
                m_parts.bad[i][j] = 0;
                if (!m_parts.Used(j)) continue;
                if (m_parts.MapPartition(i, j)) noneLeft = true;
                if (list.Has(kMustBeGood) &&
                    kit::LaneFailf(*this, i, "Block#7 is bad on DUT%d \n", kit::LaneNumber(kit::LABEL_SOCKET, i)))
                    noneLeft = true;
            }
        }
        return noneLeft;
    }
};

BB_SCHEME_REGISTER(0xB6, "NComputing L300 0.4", "..\\BBMgr_NC_L300_04.cpp", BBMgr_NC_L300_04::Construct);
