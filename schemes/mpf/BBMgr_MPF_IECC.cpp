// "MPF IECC" (0x101): the GMPF family's partitions without a table, every
// partition skipping its bad blocks upward; the blocks from "Internal ECC
// Starting Block #" (default 0) on are programmed with the device's on-chip
// ECC. It keeps no table on the devices, so the power-up scan is the
// factory marks' (the mark table from the mark settings) whatever "bad
// block detection" says.
#include <cstdio>

#include "schemes/mpf/GmpfPartitions.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = gmpf::kRules;
    r.origin = KIT_ORIGIN;
    return r;
}();
}  // namespace

class BBMgr_MPF_IECC : public GmpfPartitions {
public:
    explicit BBMgr_MPF_IECC(BB_CTOR_ARGS) : GmpfPartitions(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MPF_IECC, p); }
    u8 QueryExpOnChipECCState(int blk) override { return blk >= 0 && static_cast<u32>(blk) >= m_iecc_start ? 15 : 0; }

private:
    void OwnSettingsRead() override {
        DebugRead(1);
        m_iecc_start = 0;
        m_prog_api_p->SFValueGet("Internal ECC Starting Block #", &m_iecc_start);
        char line[112];
        std::snprintf(line, sizeof line, "BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d", __DATE__,
                      __TIME__, static_cast<int>(m_iecc_start), static_cast<int>(m_debug));
        m_prog_api_p->EvtLogPost(line);
    }
    u32 m_iecc_start = 0;
};

BB_SCHEME_REGISTER(0x101, "MPF IECC", "..\\BBMgr_MPF_IECC.cpp", BBMgr_MPF_IECC::Construct);
