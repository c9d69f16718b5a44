// "Skip with Partition style" and the SMP partition rules its variants
// share. The settings "SMP Partition n Start/End/Length" (pages) cut the
// device into partitions; the image keeps a device-without-bad-blocks
// layout, and each socket places a partition's data on the partition's good
// blocks from its first block on, skipping the bad blocks inside it only.
// Blocks outside the partitions and a partition's blocks beyond its data
// (its spare) are not programmed; a socket with more bad blocks in a
// partition than the partition's spare is failed.
//
// A variant derives from BBMgr_SkipMPF and runs the steps of Initialize it
// needs (PartitionsRead with its own partition count, SparesDeselect,
// OutsideDeselect, MapsAlloc, MarkTableBuild); MapBlocks serves all.
#pragma once
#include "bbm/BBMgr_Skip.h"

class BBMgr_SkipMPF : public BBMgr_Skip {
public:
    explicit BBMgr_SkipMPF(BB_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    int Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    // The lane's map: no range check (0xFFFFFFFF = not mapped).
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override;
    // A scheme without a table (or before it is built) scans factory marks.
    bool HasSpecialBBmark() override { return m_mark_table != nullptr; }
    u16* GetSpecialBBmark() override { return m_mark_table; }
    ~BBMgr_SkipMPF() override;

    bool IsPartitionUsed(u32 j) const { return j < kMaxParts && m_part_start[j] != 0xFFFFFFFFu; }

protected:
    static constexpr u32 kMaxParts = 28;
    static constexpr u32 kMarkEntries = 64;

    // "SMP Partition Number" (1 to maxParts) and each partition's settings,
    // in blocks; settings that would not lay out ascending, non-overlapping
    // partitions within the device are refused.
    void PartitionsRead(u32 maxParts);
    // Deselects the spare blocks of partitions from the last down to first.
    void SparesDeselect(u32 first);
    // Deselects every block outside the partitions.
    void OutsideDeselect();
    void MapsAlloc();
    // The mark table, once per object (a later Initialize keeps it).
    void MarkTableBuild();
    // Builds the lane maps; fails sockets lacking spare blocks. True when
    // the host has no socket left.
    bool MapBlocks();

    u32 m_part_start[kMaxParts];
    u32 m_part_end[kMaxParts];
    u32 m_part_length[kMaxParts];
    u32 m_part_size[kMaxParts];
    u32 m_part_bad[MAX_SOCKET_NUM][kMaxParts];
    u32 m_num_parts = 0;
    u16* m_mark_table = nullptr;
    u32 m_part_spare[kMaxParts];
    u32* m_block_map[MAX_SOCKET_NUM] = {};

private:
    [[noreturn]] void SetupError(u16 line, const char* fmt, u32 a, u32 b = 0) const;
};
