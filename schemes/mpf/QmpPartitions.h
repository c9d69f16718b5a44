// The QMP partition rules, once, for every scheme of the family.
//
// The image is laid out as on a device without bad blocks: partition j's
// data lies at its start block and runs for its data length. On each socket
// that data goes to the good blocks of the partition from its start upward,
// skipping bad blocks inside the partition only, so every partition keeps
// its start block whatever lies before it. Blocks without partition data are
// deselected for programming. A socket on which a partition has more bad
// blocks than spare blocks (size - length) fails; the others go on.
//
// A scheme of the family states how it differs in a QmpRules record:
//
//   const QmpRules kRules = {
//       __FILE__,                                        // named in its errors
//       "QMP", 1,                                        // "QMP Partition 1 Start" ...
//       "Not enough blocks in partition %d on SKT %d \n",
//       QMP_SELECT_GAPS, true, true,                     // selection, commits, tail
//       {QMP_MARKS_FROM_SETTINGS, 0, {}, {}, QMP_MARKS_ALWAYS},
//   };
//   class BBMgr_X : public BBMgr_QmpPartitions {
//   public:
//       explicit BBMgr_X(BB_CTOR_ARGS) : BBMgr_QmpPartitions(BB_CTOR_PASS, kRules) {}
//       ...
//   };
//
// Settings: "<prefix> Partition N Start", "... End", "... Length" for the
// partitions (all required; Start 0xFFFFFFFF = unused), and with
// QMP_MARKS_FROM_SETTINGS "Special BB Mark Valid", "Bad Block Marker
// Offset", "Bad Block Mark Masks" (default 0).
//
// Partition numbers in setting names and errors count from firstNumber; the
// shortage text shows the index from 0 and the socket label 4 - lane.
#pragma once
#include <vector>

#include "bbm/BBMgr_Qualcomm.h"

// How the blocks to program are chosen from the partitions.
enum QmpSelection : u8 {
    // Partitions used from the first on, ascending, without holes; from the
    // last partition down, the blocks between one partition's data and the
    // next partition's start are deselected (BlockEnableCommit after each).
    QMP_SELECT_GAPS,
    // Every block deselected, then each used partition's data selected; the
    // partitions may be in any order and have unused ones between them. Also
    // checks each start and data end against the device.
    QMP_SELECT_DATA,
};

enum QmpMarkKind : u8 {
    QMP_MARKS_NONE,           // no mark table
    QMP_MARKS_FROM_SETTINGS,  // spare word 0 (and 5 on small pages), the marker offset, the masks
    QMP_MARKS_FIXED,          // fixed positions per bus width
};

// When the engine gets the table (HasSpecialBBmark).
enum QmpMarkUse : u8 {
    QMP_MARKS_ALWAYS,
    QMP_MARKS_SMALL_PAGES,  // main area of at most 512 words
    QMP_MARKS_LARGE_PAGES,  // main area of more than 512 words
};

// Fixed mark positions of one bus width: whole-word (16-bit) or low-byte
// (8-bit) erased tests at at[0 .. count - 1], the end code at `end`.
struct QmpFixedMarks {
    u8 count;
    u16 at[3];
    u16 end;
};

struct QmpMarkShape {
    QmpMarkKind kind;
    u32 entries;  // table length; 0 = one entry per spare-area byte
    QmpFixedMarks x8, x16;
    QmpMarkUse use;
};

struct QmpRules {
    const char* file;         // the scheme's source file, as its errors name it
    const char* prefix;       // setting names: "<prefix> Partition %u Start"
    u32 firstNumber;          // the number of the first partition's settings
    const char* shortage;     // event-log text: partition index from 0, socket label
    QmpSelection selection;
    bool commitEachGap;       // QMP_SELECT_GAPS: BlockEnableCommit after each partition
    bool deselectLastTail;    // QMP_SELECT_GAPS: the last partition's blocks after its data
    QmpMarkShape marks;
    u32 partitions = 16;
};

// The mark code table of a shape for a device, from BufferAlloc (the caller
// frees it). Raises 553 for a bus width other than 8 or 16, a marker offset
// outside the spare area, or no buffer.
u16* QmpMarkTableBuild(const QmpMarkShape& shape, FlashProgAPI* api, const char* file, u32 mainWords,
                       u32 spareWords, u32 busWidthBits);

class BBMgr_QmpPartitions : public BBMgr_Qualcomm {
public:
    BBMgr_QmpPartitions(BB_CTOR_ARGS, const QmpRules& rules);

    int Initialize() override;
    // Lane i's map entry of log; 0xFFFFFFFF where the block carries no
    // partition (or would lie beyond the device).
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override { return HasSpecialBBmark() ? m_mark_table : nullptr; }
    ~BBMgr_QmpPartitions() override;

    bool IsPartitionUsed(u32 j) const { return m_part_start[j] != 0xFFFFFFFFu; }

protected:
    // The steps of Initialize, for schemes that add their own between them.
    void PartitionsRead();
    void BlocksSelect();
    void MapsAllocate();
    void MarkTableBuild();
    // The four lane maps from the lane lists; answers true when a socket
    // failed for a shortage and the host has no socket left.
    bool MapBlocks();

    [[noreturn]] void RaiseSetup(u16 line, const char* text) const { Raise(ERR_SETUP, line, m_rules.file, text); }

    const QmpRules& m_rules;
    std::vector<u32> m_part_start, m_part_end, m_part_length, m_part_size;
    std::vector<u32> m_part_bad[MAX_SOCKET_NUM];  // bad blocks inside partition j on lane i
    std::vector<u32> m_part_gap;                  // blocks deselected in front of partition j
    u16* m_mark_table = nullptr;
    u32* m_block_map[MAX_SOCKET_NUM] = {};

private:
    void SelectGaps();
    void SelectData();
    void CheckPartitions();
    void Deselect(u32 lo, u32 hi);  // [lo, hi), from hi - 1 down
    char m_text[160];
};
