// "Mixed style Multiple Partition" (0xCB): the SMP partition rules over two
// fixed areas. Area 0 is blocks 0 to 7 and holds image blocks 0 to 3 (up to
// four bad blocks); area 1 is blocks 8 to the device's end and holds image
// blocks 4 on ("Phoenix FileSystem Partition Length" blocks of them), so
// the image has no gap where the device keeps area 0's spare. Each area's
// data skips the bad blocks inside it only. A socket fails, alone, when an
// area's bad blocks leave its data without room inside the area: area 1 so
// never runs past the device end, whatever the allowance.
#include "schemes/mpf/SmpRules.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = smp::kRules16;
    r.origin = KIT_ORIGIN;
    r.partitions = 2;
    r.countSetting = nullptr;
    r.unit = kit::UNIT_BLOCKS;
    r.shortage = "Not enough blocks in partition %d on skt %d \n";
    return r;
}();
constexpr u32 kArea0Blocks = 8;
constexpr u32 kArea0Data = 4;
}

class BBMgr_PhoenixSkipType : public kit::PartitionScheme<BBMgr_Skip> {
public:
    explicit BBMgr_PhoenixSkipType(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {
        kit::Debug("BBMgr_PhoenixSkipType: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_PhoenixSkipType, p); }
    ~BBMgr_PhoenixSkipType() override { kit::Debug("BBMgr_PhoenixSkipType: dtor\n"); }

    // Image blocks 0 to length + 3 selected, the rest of the device not.
    int Initialize() override {
        BadBlockMgr::Initialize();
        m_parts.RulesCheck();
        if (m_dev_blocks <= kArea0Blocks)
            kit::Raise(*this, ERR_SETUP, kRules.origin, "The device has no blocks after the first 8.");
        const u32 room = m_dev_blocks - kArea0Blocks;
        const u32 fallback = room > m_blk_bad_max ? room - m_blk_bad_max : 0;
        const u32 length =
            kit::SettingIn(*this, {"Phoenix FileSystem Partition Length", 0, room, fallback}, kRules.origin);
        m_parts.Resize(2);
        m_parts.Set(0, 0, kArea0Blocks - 1, kArea0Data);
        m_parts.Set(1, kArea0Blocks, m_dev_blocks - 1, length);
        m_parts.Place(1, kArea0Data);
        m_data_end = length + kArea0Data;
        for (u32 b = 0; b < m_dev_blocks; ++b)
            m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, b < length + kArea0Data);
        m_prog_api_p->BlockEnableCommit();
        m_parts.MapsAllocate();
        if (m_bus_width == 16)
            m_prog_api_p->EvtLogPost(
                "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function "
                "under 16bit mode.\n");
        return 0;
    }
    // The image's blocks up to the end of area 1's data: the blocks after it
    // are never programmed, and the last four have no block at all.
    u32 NumBlocksProgGet() override {
        const u32 n = m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
        return n < m_data_end ? n : m_data_end;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

private:
    u32 m_data_end = 0;
};

BB_SCHEME_REGISTER(0xCB, "Mixed style Multiple Partition", "..\\BBMgr_PhoenixSkipType.cpp",
                   BBMgr_PhoenixSkipType::Construct);
