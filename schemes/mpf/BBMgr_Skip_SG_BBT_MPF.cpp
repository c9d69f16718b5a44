// "Skip_SG_BBT_MPF": the QMP partitions, every block deselected but each
// used partition's data ("QMP Partition N Attribute" required, kept), with
// the two-copy BBT table (SgBbt.h) in logical blocks D - 1 and D - 2 (D the
// device's blocks), which no partition's data may reach.
#include "schemes/mpf/QmpRules.h"
#include "schemes/mpf/SgBbt.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kDataOnly;
    r.origin = KIT_ORIGIN;
    return r;
}();
}

class BBMgr_SG_BBT_MPF : public sgbbt::Scheme<kit::PartitionScheme<BBMgr_Skip>> {
public:
    explicit BBMgr_SG_BBT_MPF(BB_CTOR_ARGS) : Scheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_SG_BBT_MPF, p); }
    ~BBMgr_SG_BBT_MPF() override { kit::Debug("BBMgr_SG_BBT_MPF: dtor\n"); }

    int Initialize() override {
        PartitionScheme::Initialize();
        TablesBegin(KIT_ORIGIN);
        return 0;
    }

protected:
    void PartitionsRead() override {
        m_parts.Read();
        qmp::AttributesRead(*this, m_parts.Count(), m_part_attribute, KIT_ORIGIN);
        for (u32 j = 0; j < m_parts.Count(); ++j) {
            // The two table blocks are the target's: no data of a partition there.
            if (m_parts.Used(j) && static_cast<u64>(m_parts.start[j]) + m_parts.length[j] + 2 > m_dev_blocks &&
                m_parts.length[j])
                kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN,
                            "QMP Partition %u data reaches the BB-Table blocks %u and %u.",
                            static_cast<unsigned>(j + 1), static_cast<unsigned>(m_dev_blocks - 2),
                            static_cast<unsigned>(m_dev_blocks - 1));
        }
    }
    bool MapData() override { return m_parts.Map(); }
    bool IsData(u32 log) const override {
        for (u32 j = 0; j < m_parts.Count(); ++j)
            if (m_parts.Used(j) && log >= m_parts.start[j] && log - m_parts.start[j] < m_parts.length[j]) return true;
        return false;
    }
    kit::LaneMaps& TableMaps() override { return m_parts.maps; }

private:
    u32 m_part_attribute[16] = {};
};

BB_SCHEME_REGISTER(0xF4, "Skip_SG_BBT_MPF", "..\\BBMgr_Skip_SG_BBT_MPF.cpp", BBMgr_SG_BBT_MPF::Construct);
