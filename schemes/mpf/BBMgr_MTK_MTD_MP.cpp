// "MTK_MTD_MP" (0xD5): up to 32 partitions, each at a physical start the
// target's flash driver gives it ("Partition N Physical Start", a byte
// address counting main-area bytes, N from 0), their data back to back in
// the image without padding ("Partition N Data Size", bytes of main area,
// whole blocks counted). Each partition's data goes to the device from its
// start with the skip translation counted from block 0, so every bad block
// below a block moves it, whichever partition it lies in. Image blocks that
// belong to no partition are deselected.
//
// Partitions are checked at Initialize: each must lie on the device, and
// no two may share a block (the translation keeps their order, so blocks
// apart before the bad blocks stay apart). A socket whose bad blocks push a
// partition's last programmed block past the device fails alone at
// power-up.
#include <cstdio>

#include "bbm/kit/kit.h"

namespace {
constexpr kit::Origin kAt = KIT_ORIGIN;
constexpr u32 kParts = 32;
}

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
public:
    explicit BBMgr_MTK_MTD_MP(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS), m_room(*this) {
        kit::Debug("BBMgr_MTK_MTD_MP: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MTK_MTD_MP, p); }
    ~BBMgr_MTK_MTD_MP() override { kit::Debug("BBMgr_MTK_MTD_MP: dtor\n"); }

    int Initialize() override;
    bool BadBlocksReadNotify() override;
    // The image's blocks up to the end of the partitions' data: a block
    // after it holds no partition's data.
    u32 NumBlocksProgGet() override {
        const u32 n = m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
        return n < m_data_end ? n : m_data_end;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // A block of no partition's data has no block on any socket.
    int BlockNumTranslate(u32 log, u32 phys[4]) override {
        const u32 j = PartitionOf(log);
        if (j == kParts) {
            kit::Debug("blk = #%d, doesn't belongs to any partition!\n", static_cast<int>(log));
            for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = kit::kNoBlock;
            return 0;
        }
        m_room.Translate(log - m_data_start[j] + m_phys_start[j], phys, 0, kAt);
        return 0;
    }

    bool IsPartitionUsed(u32 j) const { return j < kParts && m_phys_start[j] != kit::kNoBlock; }

private:
    u32 PartitionOf(u32 log) const {
        for (u32 j = 0; j < kParts; ++j)
            if (IsPartitionUsed(j) && log - m_data_start[j] < m_data_blocks[j]) return j;
        return kParts;
    }

    u32 m_phys_start[kParts] = {};
    u32 m_data_start[kParts] = {};
    u32 m_data_blocks[kParts] = {};
    u32 m_data_end = 0;
    kit::LaneRoom m_room;
};

int BBMgr_MTK_MTD_MP::Initialize() {
    BadBlockMgr::Initialize();
    kit::Debug("BBMgr_MTK_MTD_MP::Initialize()\n");
    const u32 blockBytes = m_mainarea_sz_bytes * m_pages_per_blk;
    for (u32 j = 0; j < kParts; ++j) {
        char name[48];
        u32 v = 0;
        m_data_start[j] = j ? m_data_start[j - 1] + m_data_blocks[j - 1] : 0;
        m_phys_start[j] = kit::kNoBlock;
        std::snprintf(name, sizeof name, "Partition %u Physical Start", static_cast<unsigned>(j));
        if (m_prog_api_p->SFValueGet(name, &v)) m_phys_start[j] = v / blockBytes;
        m_data_blocks[j] = 0;
        std::snprintf(name, sizeof name, "Partition %u Data Size", static_cast<unsigned>(j));
        if (m_prog_api_p->SFValueGet(name, &v)) m_data_blocks[j] = v / blockBytes;
        if (!IsPartitionUsed(j)) {
            m_data_blocks[j] = 0;  // an unused partition adds nothing to the next one's data start
            continue;
        }
        if (static_cast<u64>(m_phys_start[j]) + m_data_blocks[j] > m_dev_blocks)
            kit::Raisef(*this, ERR_SETUP, kAt, "Partition %u (blocks %u to %u) does not fit on the device's %u blocks.",
                        static_cast<unsigned>(j), static_cast<unsigned>(m_phys_start[j]),
                        static_cast<unsigned>(m_phys_start[j] + m_data_blocks[j] - 1),
                        static_cast<unsigned>(m_dev_blocks));
        for (u32 k = 0; k < j; ++k)
            if (IsPartitionUsed(k) && m_data_blocks[k] && m_data_blocks[j] &&
                m_phys_start[k] < m_phys_start[j] + m_data_blocks[j] &&
                m_phys_start[j] < m_phys_start[k] + m_data_blocks[k])
                kit::Raisef(*this, ERR_SETUP, kAt, "Partition %u shares blocks with Partition %u.",
                            static_cast<unsigned>(j), static_cast<unsigned>(k));
        char line[96];
        std::snprintf(line, sizeof line, "Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n",
                      static_cast<int>(j), static_cast<int>(m_phys_start[j]), static_cast<int>(m_data_start[j]),
                      static_cast<int>(m_data_blocks[j]));
        m_prog_api_p->EvtLogPost(line);
    }
    m_data_end = m_data_start[kParts - 1] + m_data_blocks[kParts - 1];
    for (u32 i = 0; i < NumBlocksProgGet(); ++i)
        if (m_prog_api_p->BlockEnableGet(BLOCK_OP_PROGRAM, i) && PartitionOf(i) == kParts)
            m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, i, false);
    m_prog_api_p->BlockEnableCommit();
    m_prog_api_p->EvtLogPost("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
    m_prog_api_p->EvtLogPost("Please note FW >= 5.35.00 required!!!!\n");
    return 0;
}

// Per partition, its last block the host will program.
bool BBMgr_MTK_MTD_MP::BadBlocksReadNotify() {
    m_room.Reset();
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool noneLeft = false;
    const u16 active = kit::ActiveLanes();
    for (u32 j = 0; j < kParts; ++j) {
        if (!IsPartitionUsed(j)) continue;
        u32 n = m_data_blocks[j];
        while (n > 0 && !m_prog_api_p->BlockEnableGet(BLOCK_OP_PROGRAM, m_data_start[j] + n - 1)) --n;
        if (n == 0) continue;
        const u32 last = m_phys_start[j] + n - 1;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (!(active & (1u << i)) || m_room.Out(i) || SkipWalk(i, last, 0) < m_dev_blocks) continue;
            noneLeft = m_room.Fail(i, "Not enough good blocks for partition %u on Skt%d \n", static_cast<unsigned>(j),
                                   kit::LaneNumber(kit::LABEL_SOCKET, i)) ||
                       noneLeft;
        }
    }
    return noneLeft;
}

BB_SCHEME_REGISTER(0xD5, "MTK_MTD_MP", "..\\BBMgr_MTK_MTD_MP.cpp", BBMgr_MTK_MTD_MP::Construct);
