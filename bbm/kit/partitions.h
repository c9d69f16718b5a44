// Partitions: the partition rules of the multi-partition families, as
// data, and PartitionScheme, a family member built on them.
#pragma once
#include <vector>

#include "bbm/kit/maps.h"
#include "bbm/kit/marks.h"

namespace kit {

enum PartUnit : u8 {
    UNIT_BLOCKS,  // Start, End and Length in blocks
    UNIT_PAGES,   // Start and End pages (rounded down to their block),
                  // Length in pages (rounded up to whole blocks)
    UNIT_BYTES,   // bytes of main area: Start rounded down to its block, End
                  // the last byte (the block ending at End + 1, rounded down,
                  // is the one before it), Length rounded up to whole blocks
};

// How the blocks to program are chosen (all end with only the data of the
// used partitions selected; they differ in the host calls they make).
enum PartSelection : u8 {
    // From the last partition down, the blocks between one partition's data
    // and the next partition's start; partitions used from the first on,
    // ascending, without holes.
    SELECT_GAPS,
    // Every block deselected, then each used partition's data selected; the
    // partitions may come in any order, with unused ones between them, and
    // each start and data end is checked against the device.
    SELECT_DATA,
    // From the last partition down, each partition's blocks after its data,
    // then every block outside the partitions; partitions ascending.
    SELECT_SPARES,
    // Block by block from the first, every block outside the used
    // partitions' data deselected (none selected); the partitions may come
    // in any order, with unused ones between them.
    SELECT_OUTSIDE,
};

enum PartCommit : u8 {
    COMMIT_NONE,
    COMMIT_EACH,  // SELECT_GAPS: BlockEnableCommit after each partition
    COMMIT_ONCE,  // BlockEnableCommit once, after the selection
};

// A block order of the target's own, in which its image and the partition
// settings run: the position of device block blk, and the device block at a
// position, for a device of `blocks` blocks of `blockBytes` main-area bytes.
// The partition rules then count and skip bad blocks in that order and
// place each block on its device block. The two must be each other's
// inverse over the device's blocks (a scheme's Initialize is refused on a
// geometry where they are not).
struct BlockOrder {
    u32 (*position)(u32 blk, u32 blockBytes, u32 blocks);
    u32 (*device)(u32 pos, u32 blockBytes, u32 blocks);
};

// A family member's partition rules. Setting names: "<prefix> Partition N
// Start", "... End", "... Length" (all required; Start 0xFFFFFFFF = unused,
// in block units), N counted from firstNumber. A family whose settings are
// named otherwise reads them itself and fills the table (Partitions::Resize,
// Set; PartitionScheme::PartitionsRead).
struct PartitionRules {
    Origin origin;  // named by every error the rules raise
    const char* prefix = "QMP";
    u32 firstNumber = 1;
    u32 partitions = 16;                 // with countSetting: the most it may give (0: the device's blocks)
    const char* countSetting = nullptr;  // the setting that gives the count (1 to partitions)
    const char* countZero = nullptr;     // the text that refuses a count of 0 (null: the range text)
    // The setting that gives the image's offset of the device's block 0, in
    // bus words of the image, a whole number of blocks: device block b then
    // holds image block b + offset. The offset blocks are deselected.
    const char* offsetSetting = nullptr;
    PartUnit unit = UNIT_BLOCKS;
    const char* shortage = nullptr;  // event-log text: partition index from 0, then the lane's number
    LaneLabel label = LABEL_SOCKET;
    PartSelection selection = SELECT_GAPS;
    PartCommit commit = COMMIT_NONE;
    bool deselectLastTail = false;  // SELECT_GAPS: the last partition's blocks after its data
    const char* noMapBuffer = "Not Enough Available Memory., NULL == m_block_map";
    const BlockOrder* order = nullptr;  // null: the device's own order
    MarkShape marks = {};
};

// What makes a rules record impossible, or null. Partitions checks its
// record at every Initialize (553 with the fault, at the record's origin);
// a family's base records are checked at compile time.
constexpr const char* RulesFault(const PartitionRules& r) {
    if (!r.origin.file) return "rules: no origin";
    if (!r.prefix || !r.shortage || !r.noMapBuffer) return "rules: a setting prefix, shortage or buffer text missing";
    if (r.countZero && !r.countSetting) return "rules: a text for a count of 0 without a count setting";
    if (r.partitions == 0 && !r.countSetting) return "rules: no partitions";
    if (r.selection != SELECT_GAPS && (r.commit == COMMIT_EACH || r.deselectLastTail))
        return "rules: a commit per partition or the last tail without SELECT_GAPS";
    return MarkShapeFault(r.marks);
}

// The partition rules at work for one scheme object: the settings and
// their checks, the host's block selection, the lane maps and the shortage
// check at power-up.
class Partitions {
public:
    Partitions(BadBlockMgr& owner, const PartitionRules& rules);

    // Initialize's steps, in this order: RulesCheck, the table (Read, or a
    // family's own reader through Resize and Set), Checked, Select,
    // MapsAllocate.
    // The rules record itself (RulesFault).
    void RulesCheck() const;
    void Read();
    // n partitions, all unused; the data offset 0.
    void Resize(u32 n);
    // Partition j from settings in the rules' unit (start 0xFFFFFFFF in
    // block units: unused); 553 when its end lies beyond the device.
    void Set(u32 j, u32 start, u32 end, u32 length);
    // What the table must be before the selection (the block order, when
    // the rules have one, over this device).
    void Checked() const;
    void Select();
    void MapsAllocate() { maps.Allocate(rules.origin, rules.noMapBuffer); }
    // The lane maps from the lane lists (each used partition's blocks over
    // its own good blocks); fails each lane short of spare blocks in a
    // partition. True when such a failure left the host no socket.
    bool Map();
    // Map's work for one used partition on one lane (after maps.Clear of
    // the lane): its shortage check, then its blocks. True when a failure
    // left the host no socket.
    bool MapPartition(int lane, u32 j);
    // Logical blocks first..last (an even count) placed two at a time in
    // the partition that holds them whole: a pair of physical blocks is
    // taken only when both are good, from wherever the blocks before the
    // range ended. Such a partition fails a lane on which its data's last
    // block lands beyond its end (a bad block in the range costs two),
    // besides the count of its bad blocks. Not with a data offset or a
    // block order.
    void PairsSet(u32 first, u32 last) {
        m_pairFirst = first;
        m_pairLast = last;
    }
    bool Paired(u32 j) const;
    // Partition j's logical blocks begin at logicalFirst rather than at its
    // start block (an image laid out without the gaps the device keeps):
    // logicalFirst .. logicalFirst + size - 1 go to its good blocks from its
    // start. Set after the table, before the maps.
    void Place(u32 j, u32 logicalFirst) { placed[j] = logicalFirst; }
    // Partition j on one lane in place instead (after maps.Clear of the
    // lane): each block one to one, or with pairs each pair of blocks from
    // the partition's start, on itself where all its blocks are good, else
    // on none; nothing reaches past the partition's end or the device's
    // (with the data offset, image block b + offset on block b). Fails nothing:
    // answers the groups of `group` blocks from its start (0: the whole
    // partition as one; the last may be shorter) left without a block, so
    // an empty partition answers 1.
    u32 MapInPlace(int lane, u32 j, bool pairs = false, u32 group = 0);

    u32 Count() const { return static_cast<u32>(start.size()); }
    bool Used(u32 j) const { return start[j] != kNoBlock; }
    // The last used partition (Count(): none).
    u32 Last() const;
    // A used partition without data and without blocks (its end before its
    // start, its length 0): valid, and holds nothing.
    bool Empty(u32 j) const { return length[j] == 0 && end[j] < start[j]; }

    const PartitionRules& rules;
    std::vector<u32> start, end, length, size;  // blocks; size = end - start + 1
    std::vector<u32> gap;                       // SELECT_GAPS: blocks deselected before partition j
    std::vector<u32> spare;                     // SELECT_SPARES: blocks after partition j's data
    std::vector<u32> bad[MAX_SOCKET_NUM];       // bad blocks inside partition j on lane i
    std::vector<u32> placed;                    // Place: partition j's first logical block (kNoBlock: its start)
    u32 offset = 0;                             // offsetSetting, in blocks
    // SELECT_DATA, set by the scheme before Select: the last used partition
    // holds its data at its top. Its Length blocks from End downward are
    // selected, and its logical blocks End, End - 1, ... go to its good
    // blocks from End downward (never below its Start).
    bool lastDown = false;
    LaneMaps maps;

private:
    [[noreturn]] void Refuse(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void Check() const;
    void SelectGaps();
    void SelectData();
    void SelectSpares();
    void SelectOutside();
    void Deselect(u32 lo, u32 hi);  // [lo, hi), from hi - 1 down
    void OrderCheck() const;
    LaneList Lane(int lane) const;  // the lane's bad blocks, in the rules' order
    void PairedMap(int lane, u32 j);
    u32 m_pairFirst = kNoBlock, m_pairLast = kNoBlock;
    std::vector<BadBlkTable> m_inOrder[MAX_SOCKET_NUM];
    u32 DataEnd(u32 j) const;  // start + length, at most the device's blocks
    // The last used partition before j that holds blocks (j: none).
    u32 Before(u32 j) const;
    // Its DataEnd (0: none).
    u32 DataEndBefore(u32 j) const;
    BadBlockMgr& m_owner;
};

// A scheme of a partition family over the base the family names
// (BBMgr_Skip, BBMgr_Qualcomm): Initialize reads, selects, allocates and
// builds the mark table; the power-up maps; translation is the lane maps.
template <class Base>
class PartitionScheme : public MappedScheme<Base> {
public:
    PartitionScheme(BB_CTOR_ARGS, const PartitionRules& rules)
        : MappedScheme<Base>(BB_CTOR_PASS), m_parts(*this, rules), m_marks(*this) {}

    int Initialize() override {
        BadBlockMgr::Initialize();
        m_parts.RulesCheck();
        PartitionsRead();
        m_parts.Checked();
        m_parts.Select();
        m_parts.MapsAllocate();
        m_marks.Build(m_parts.rules.marks, m_parts.rules.origin);
        return 0;
    }
    u32 NumBlocksProgGet() override { return this->m_dev_blocks; }
    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        return m_parts.Map();
    }
    bool HasSpecialBBmark() override { return m_marks.HandedOut(); }
    u16* GetSpecialBBmark() override { return m_marks.Table(); }

    bool IsPartitionUsed(u32 j) const { return j < m_parts.Count() && m_parts.Used(j); }

protected:
    // The partition table from the settings: the rules' own names by default.
    virtual void PartitionsRead() { m_parts.Read(); }
    const LaneMaps& Maps() const override { return m_parts.maps; }
    Partitions m_parts;
    MarkTable m_marks;
};

}  // namespace kit
