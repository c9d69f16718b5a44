// "BroadCom XOR Remapping": the QMP partition rules in the target's block
// order, in which the image and the partition settings are laid out. The
// target reaches byte address a of its order at device address
// (a + start offset) XOR 0x1FC00000, the start offset 0x18000000 on devices
// of at most 128 MiB of main area, 0x10000000 on those of at most 256 MiB,
// 0 on larger ones; on a device of 512 MiB the order is the block number
// XOR 0x7F0 (the groups of 16 blocks in reverse). Bad blocks are skipped in
// that order. A device smaller than 128 MiB has no such order: it is
// refused, as is any geometry the order would take outside the device.
#include "schemes/mpf/QmpRules.h"

namespace {
constexpr u64 kXor = 0x1FC00000;
constexpr u64 kSmallest = 0x08000000;  // 128 MiB

u32 StartOffset(u64 deviceBytes) {
    return deviceBytes <= kSmallest ? 0x18000000u : deviceBytes <= 0x10000000 ? 0x10000000u : 0u;
}
u32 Saturate(u64 v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(v); }

u32 Position(u32 blk, u32 blockBytes, u32 blocks) {
    const u64 offset = StartOffset(static_cast<u64>(blockBytes) * blocks);
    const u64 a = (static_cast<u64>(blk) * blockBytes) ^ kXor;
    return a < offset ? kit::kNoBlock : Saturate((a - offset) / blockBytes);
}
u32 Device(u32 pos, u32 blockBytes, u32 blocks) {
    const u64 offset = StartOffset(static_cast<u64>(blockBytes) * blocks);
    return Saturate(((static_cast<u64>(pos) * blockBytes + offset) ^ kXor) / blockBytes);
}

constexpr kit::BlockOrder kOrder = {Position, Device};

constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kRules;
    r.origin = KIT_ORIGIN;
    r.shortage = qmp::kShortageDut;
    r.order = &kOrder;
    r.marks = {};
    return r;
}();
}

class BBMgr_BH200_Broadcom : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_BH200_Broadcom(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_BH200_Broadcom, p); }
    ~BBMgr_BH200_Broadcom() override { kit::Debug("BBMgr_BH200_Broadcom: dtor\n"); }

    int Initialize() override {
        const u64 bytes = static_cast<u64>(m_page_size) * m_dev_word_size * m_pages_per_blk * m_dev_blocks;
        if (bytes < kSmallest)
            kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN,
                        "BroadCom XOR Remapping needs a device of at least 128 MiB of main area; this one has %u KiB.",
                        static_cast<unsigned>(bytes / 1024));
        PartitionScheme::Initialize();
        kit::Debug("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_dev_blocks), StartOffset(bytes));
        return 0;
    }
};

BB_SCHEME_REGISTER(0x56, "BroadCom XOR Remapping", "..\\BBMgr_BH200_Broadcom.cpp", BBMgr_BH200_Broadcom::Construct);
