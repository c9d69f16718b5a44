// The scheme kit: what a scheme file includes, and all it includes.
//
// A scheme is mostly a record of how it differs from its family; the
// mechanisms the families share live here once:
//   - lanes: a lane's listed bad blocks, failing one lane with its
//     event-log line, the socket numbers texts show, the board's active
//     lanes and debug channel, the "Bad Block Marker Offset" rule;
//   - LaneMaps: one logical-to-physical map per lane, and RangeMap, the
//     walk that fills a range of it over the lane's good blocks;
//   - MarkShape / MarkTable: the mark code table handed to the engine;
//   - MappedScheme: translation and page data served from the lane maps;
//   - PartitionRules / Partitions / PartitionScheme: the partition rules
//     of the multi-partition families, as data;
//   - EfsRules / EfsAreas / EfsScheme: a boot/code partition and a
//     file-system area at a fixed block (the EFS family);
//   - LanePages / PageWriter: pages generated per lane, and the byte
//     order of the structures written into them;
//   - ReservePool: replacement blocks from a reserved area;
//   - Member: a registered scheme serving a range of blocks for a
//     composite scheme;
//   - skip.h: Skip Bad Blocks under another name, with pages left
//     unprogrammed, with a required-good area, with a mark table.
// Everything a scheme reaches of the framework comes through this header:
// scheme files include neither the board services nor the kernel shim.
//
// A scheme of the QMP family, whole:
//
//   namespace {
//   constexpr kit::PartitionRules kRules = {
//       .origin = KIT_ORIGIN,
//       .prefix = "QMP",
//       .shortage = "Not enough blocks in partition %d on SKT %d \n",
//       .selection = kit::SELECT_GAPS,
//       .commit = kit::COMMIT_EACH,
//       .deselectLastTail = true,
//       .marks = {.source = kit::MARKS_FROM_SETTINGS},
//   };
//   }
//   class BBMgr_X : public kit::PartitionScheme<BBMgr_Qualcomm> {
//   public:
//       explicit BBMgr_X(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
//       static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_X, p); }
//       ~BBMgr_X() override { kit::Debug("BBMgr_X: dtor\n"); }
//   };
//   BB_SCHEME_REGISTER(0x99, "X", "..\\BBMgr_X.cpp", BBMgr_X::Construct);
#pragma once
#include <vector>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/BBMgr_Skip.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/codes/codes.h"

namespace kit {

using BadBlkTable = BadBlockMgr::BadBlkTable;

// A map entry, or a translation, without a block.
inline constexpr u32 kNoBlock = 0xFFFFFFFFu;

// Where an error raised on a scheme's behalf points: the scheme's own file
// and a line in it (KIT_ORIGIN where the scheme states its rules), so the
// operator's error names one place whichever part of the kit raised it.
struct Origin {
    const char* file;
    u16 line;
};
#define KIT_ORIGIN (::kit::Origin{__FILE__, static_cast<u16>(__LINE__)})

[[noreturn]] void Raise(const BadBlockMgr& s, u32 code, Origin at, const char* text);
// printf-style text, at most 160 characters.
[[noreturn]] void Raisef(const BadBlockMgr& s, u32 code, Origin at, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

// ===== Lanes ==============================================================

// The number a text shows for a lane.
enum LaneLabel : u8 {
    LABEL_SOCKET,  // the operator's socket, 4 - lane ("Skt%d", most "DUT%d")
    LABEL_LANE,    // the lane index plus one (some schemes' "DUT%d")
};
inline int LaneNumber(LaneLabel label, int lane) { return label == LABEL_SOCKET ? 4 - lane : lane + 1; }

// The board's active lanes (bit i = lane i).
u16 ActiveLanes();
// A line on the board's debug channel.
void Debug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A lane's listed bad blocks, in list order (ascending as the engine reports
// them; nothing here relies on it unless it says so).
struct LaneList {
    const BadBlkTable* entries = nullptr;
    u32 count = 0;

    const BadBlkTable* begin() const { return entries; }
    const BadBlkTable* end() const { return entries + count; }
    u32 operator[](u32 k) const { return entries[k].bad_blk; }
    // Listed blocks b with lo <= b <= hi.
    u32 BadIn(u32 lo, u32 hi) const;
    bool Has(u32 blk) const { return BadIn(blk, blk) != 0; }
};
LaneList Listed(const BadBlockMgr& s, int lane);

// Fails one lane for a bad-block reason, the way every scheme does: the
// text as one event-log line, then SocketFailReport (READ, the lane's bit,
// address, data). True when the host has no socket left.
bool LaneFail(BadBlockMgr& s, int lane, const char* text, u32 data = 1, u32 address = 0);
// The same with a printf-style text (at most 160 characters).
bool LaneFailf(BadBlockMgr& s, int lane, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// "Bad Block Marker Offset" 1 moves the engine's mark to spare word
// `offset` on devices of 2048 main words; on any other page it is refused
// with 553 "Invalid setting for \"BB Marker Offset\"". Other values and a
// missing setting leave the offset alone.
void MarkerOffsetApply(BadBlockMgr& s, u32 offset, Origin at);

// The k-th good block (k = 1 for the last) counted down from the device's
// last block, on a lane whose list is ascending.
u32 TopDown(const LaneList& bad, u32 devBlocks, u32 k);

// ===== Per-lane block maps ================================================

// One map per lane of the device's blocks, logical to physical (kNoBlock:
// not mapped), in host buffers owned here and freed by the destructor.
class LaneMaps {
public:
    explicit LaneMaps(BadBlockMgr& owner);
    ~LaneMaps();
    LaneMaps(const LaneMaps&) = delete;
    LaneMaps& operator=(const LaneMaps&) = delete;

    // Allocates the maps not there yet (all kNoBlock); 553 with noBuffer
    // when the host has no buffer.
    void Allocate(Origin at, const char* noBuffer);
    bool Ready() const { return m_map[0] != nullptr; }
    void Clear(int lane);
    u32* Lane(int lane) { return m_map[lane]; }
    // kNoBlock for a block beyond the maps or before they exist.
    u32 At(int lane, u32 log) const { return m_map[lane] && log < m_blocks ? m_map[lane][log] : kNoBlock; }
    void Translate(u32 log, u32 phys[4]) const {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = At(i, log);
    }
    // Narrows the page data of logical block log to the lanes that have a
    // block for it: a lane without one takes no part, so it is never
    // programmed or compared at a block the map does not name.
    void Restrict(u32 log, BadBlockMgr::DATA_MODE_E& mode, u8* data[4]) const;
    // Whether every active lane has a block for log: a read of the block
    // reports data only then.
    bool Placed(u32 log) const;

private:
    BadBlockMgr& m_owner;
    u32 m_blocks;
    u32* m_map[MAX_SOCKET_NUM] = {};
};

// The range-skip walk: logical blocks first..last (inclusive) go in order
// to the good blocks from `from` upward, a run of bad blocks stepped over at
// once; with pairs, blocks are taken two at a time (an even block and the
// next), a pair used only when both are good (first and from even). Entries
// that would lie at or beyond the device stay kNoBlock. The list need not
// be sorted. Answers the number of listed blocks in [first, last].
struct RangeWalk {
    u32 first, last, from;
    bool pairs = false;
};
u32 RangeMap(const LaneList& bad, u32 devBlocks, const RangeWalk& w, u32* map);

// ===== Mark code tables ===================================================

enum MarkSource : u8 {
    MARKS_NONE,           // no table: the engine scans its own way
    MARKS_FIXED,          // the positions of the bus width (x8, x16)
    MARKS_FROM_SETTINGS,  // spare word 0, word 5 on 512-byte main areas, and
                          // with "Special BB Mark Valid" the word at "Bad
                          // Block Marker Offset"; on a 16-bit bus, with the
                          // valid setting, "Bad Block Mark Masks" 1 tests the
                          // low bytes, 2 the high bytes
    MARKS_POSITION,       // the target's mark at its default position (spare
                          // byte 5 on an 8-bit bus with 512-byte main areas,
                          // else 0) and at the position positionSetting gives
};

// When the engine gets the table.
enum MarkUse : u8 {
    MARKS_ALWAYS,
    MARKS_SMALL_PAGES,  // main area of at most 512 words
    MARKS_LARGE_PAGES,  // main area of more than 512 words
};

// How the positions decide (the engine ANDs odd codes and ORs even ones).
enum MarkRule : u8 {
    MARK_ALL,  // bad only when every position is marked ("erased" codes)
    MARK_ANY,  // bad when any position is marked ("not erased" codes)
};

struct MarkPositions {
    u8 count = 0;
    u16 at[3] = {};
    u16 end = 0;  // where the end code goes
};

// Which part of a 16-bit bus word a fixed table's codes test (an 8-bit bus
// always tests its byte, the low one).
enum MarkPart : u8 {
    PART_WORD,
    PART_LOW,
    PART_HIGH,
};

// A table length for one main-area size.
struct MarkEntries {
    u32 mainBytes = 0, entries = 0;
};

struct MarkShape {
    MarkSource source = MARKS_NONE;
    u32 entries = 0;             // table length; 0 = one entry per spare-area byte (at least 7)
    MarkEntries bySize[3] = {};  // lengths by main-area size, where one matches (before entries)
    // MARKS_POSITION: the setting (a spare-area byte, optional) and whether
    // on a 16-bit bus its entry is the word that holds the byte (else the
    // position is the entry itself).
    const char* positionSetting = nullptr;
    bool positionInBytes = true;
    MarkPositions x8 = {}, x16 = {};
    MarkUse use = MARKS_ALWAYS;
    MarkRule rule = MARK_ALL;
    MarkPart part16 = PART_WORD;     // MARKS_FIXED
    const char* noBuffer = nullptr;  // null: "Not Enough Available Memory., NULL == m_mark_table"
};

// The table of a shape, once per scheme object (a second Initialize keeps
// the first), in a host buffer freed by the destructor. Whole-word codes on
// a 16-bit bus, low-byte codes on an 8-bit bus. Raises 553 for a bus of
// another width, a marker offset outside the table, or no buffer.
class MarkTable {
public:
    explicit MarkTable(BadBlockMgr& owner) : m_owner(owner) {}
    ~MarkTable();
    MarkTable(const MarkTable&) = delete;
    MarkTable& operator=(const MarkTable&) = delete;

    void Build(const MarkShape& shape, Origin at);
    // What HasSpecialBBmark answers: built and meant for this page size.
    bool HandedOut() const { return m_table && m_handed; }
    u16* Table() const { return HandedOut() ? m_table : nullptr; }
    // The table whether handed out or not (tests, schemes that keep two).
    u16* Built() const { return m_table; }

private:
    BadBlockMgr& m_owner;
    u16* m_table = nullptr;
    bool m_handed = false;
};

// ===== Partitions =========================================================

enum PartUnit : u8 {
    UNIT_BLOCKS,  // Start, End and Length in blocks
    UNIT_PAGES,   // Start and End pages (rounded down to their block),
                  // Length in pages (rounded up to whole blocks)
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
// in block units), N counted from firstNumber.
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

// The partition rules at work for one scheme object: the settings and
// their checks, the host's block selection, the lane maps and the shortage
// check at power-up.
class Partitions {
public:
    Partitions(BadBlockMgr& owner, const PartitionRules& rules);

    // Initialize's steps, in this order.
    void Read();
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

    u32 Count() const { return static_cast<u32>(start.size()); }
    bool Used(u32 j) const { return start[j] != kNoBlock; }
    // A used partition without data and without blocks (its end before its
    // start, its length 0): valid, and holds nothing.
    bool Empty(u32 j) const { return length[j] == 0 && end[j] < start[j]; }

    const PartitionRules& rules;
    std::vector<u32> start, end, length, size;  // blocks; size = end - start + 1
    std::vector<u32> gap;                       // SELECT_GAPS: blocks deselected before partition j
    std::vector<u32> spare;                     // SELECT_SPARES: blocks after partition j's data
    std::vector<u32> bad[MAX_SOCKET_NUM];       // bad blocks inside partition j on lane i
    u32 offset = 0;                             // offsetSetting, in blocks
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
    std::vector<BadBlkTable> m_inOrder[MAX_SOCKET_NUM];
    u32 DataEnd(u32 j) const;  // start + length, at most the device's blocks
    BadBlockMgr& m_owner;
};

// A scheme whose translation is its lane maps, over the base it names:
// each lane's entry of a logical block, and the image page of that block
// for the lanes that have a block for it (a read reports data only when
// every active lane has one). Maps() names the scheme's maps.
template <class Base>
class MappedScheme : public Base {
public:
    using Base::Base;

    // kNoBlock where the lane has no block for log (or it would lie beyond
    // the device).
    int BlockNumTranslate(u32 log, u32 phys[4]) override {
        Maps().Translate(log, phys);
        return 0;
    }
    using Base::BlockNumTranslate;
    int PageDataGet(u32 blk, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        Base::PageDataGet(blk, page, mode, data, info);
        Maps().Restrict(blk, mode, data);
        return 0;
    }
    int PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override {
        Base::PageDataGetRead(blk, page, out, info);
        if (!Maps().Placed(blk)) out = nullptr;
        return 0;
    }

protected:
    virtual const LaneMaps& Maps() const = 0;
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
        m_parts.Read();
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
    const LaneMaps& Maps() const override { return m_parts.maps; }
    Partitions m_parts;
    MarkTable m_marks;
};

// ===== Zones =============================================================

// Zones of zoneBlocks physical blocks, each holding `logical` logical blocks
// (the first zone firstExtra more); a bad block is skipped inside its own
// zone only, so each zone's first logical block starts at the zone's first
// good block. The blocks above the last whole zone continue the numbering
// as a partial zone.
struct ZoneRules {
    Origin origin;
    u32 zoneBlocks = 1024;
    u32 logical = 1000;
    u32 firstExtra = 0;
    u32 zoneBadMax = 0;    // a lane failing with more listed in one whole zone; 0 = no limit
    u32 markerOffset = 0;  // "Bad Block Marker Offset" 1 moves the mark there; 0 = not read
    const char* tooMany = "Too many bad blocks in DUT%d (Zone %d: %d blks)";  // lane + 1, zone, count
};

// A zone scheme: translation per zone, the room the zones' spare leaves,
// and a lane failed (one line, for its first zone in trouble) when a zone
// holds more bad blocks than the limit or than its spare can absorb.
class ZoneScheme : public BadBlockMgr {
public:
    ZoneScheme(BB_CTOR_ARGS, const ZoneRules& rules);

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;

protected:
    u32 Zone(u32 log) const;
    u32 Translate(int lane, u32 log) const;
    const ZoneRules& m_zones;
    u16 m_zone_count;
};

// ===== Boot/code partition and file-system area ===========================

// The image of the EFS family: a boot/code partition at image blocks 0 to
// boot size - 1, padding up to the image's FS start (never programmed), and
// the file-system area from there. On each socket the boot/code partition
// goes to the good blocks from block 0 and the FS area to the good blocks
// from the device's FS start; the blocks between absorb the boot/code
// partition's bad blocks.
enum EfsShortage : u8 {
    EFS_BAD_TO_START,  // the lane's bad blocks up to the device's FS start, against the padding
    EFS_BAD_ANYWHERE,  // all the lane's bad blocks, against the padding
};

struct EfsRules {
    Origin origin;                 // named by every error the rules raise
    bool startMustBeGood = false;  // a bad device FS start block fails the socket
    EfsShortage shortage = EFS_BAD_TO_START;
    const char* shortageText = nullptr;  // %d: the padding (EFS_BAD_TO_START) or the bad-block count; the socket
    bool paddingMapped = false;          // the padding continues the boot/code partition's walk
};

// The EFS rules at work for one scheme object. Settings (optional):
// "EFS: Device Start block" (1023), "EFS: Image Start block" (1023), "EFS:
// Boot/Code Partition Size" (900).
class EfsAreas {
public:
    EfsAreas(BadBlockMgr& owner, const EfsRules& rules);

    // Initialize's steps: the settings and their checks; the padding's
    // image blocks deselected (no commit).
    void Read();
    void Select();
    // After the base checks of a power-up: each lane's FS start and padding
    // checks, then, with a socket left, the lane maps of the logical blocks
    // below progBlocks. True when the host has no socket left.
    bool Map(u32 progBlocks);

    const EfsRules& rules;
    u32 imageStart = 1023, deviceStart = 1023, bootSize = 900;
    u32 padding = 0;  // device FS start - boot size
    LaneMaps maps;

private:
    bool MapLane(int lane, u32 progBlocks, bool check);
    BadBlockMgr& m_owner;
};

// A scheme of the EFS family over the base it names.
template <class Base>
class EfsScheme : public MappedScheme<Base> {
public:
    EfsScheme(BB_CTOR_ARGS, const EfsRules& rules) : MappedScheme<Base>(BB_CTOR_PASS), m_efs(*this, rules) {}

    int Initialize() override {
        BadBlockMgr::Initialize();
        m_efs.Read();
        m_efs.maps.Allocate(m_efs.rules.origin, "Not Enough Available Memory., NULL == m_block_map");
        m_efs.Select();
        return 0;
    }
    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        return m_efs.Map(this->NumBlocksProgGet());
    }

protected:
    const LaneMaps& Maps() const override { return m_efs.maps; }
    EfsAreas m_efs;
};

// ===== Generated pages ====================================================

// One buffer per lane for pages a scheme builds for each socket (tables,
// records, patched image pages), owned here and freed by the destructor;
// the host's image window is never written.
class LanePages {
public:
    explicit LanePages(BadBlockMgr& owner) : m_owner(owner) {}
    ~LanePages();
    LanePages(const LanePages&) = delete;
    LanePages& operator=(const LanePages&) = delete;

    // Each lane's buffer of `bytes` (kept when already that large); 553
    // with noBuffer when the host has none.
    void Allocate(u32 bytes, Origin at, const char* noBuffer);
    bool Ready() const { return m_buf[0] != nullptr; }
    u32 Bytes() const { return m_bytes; }
    u8* Lane(int lane) const { return m_buf[lane]; }
    // Hands the lanes' buffers (from `offset` on) to the engine for a page.
    void Serve(BadBlockMgr::DATA_MODE_E& mode, u8* data[4], u32 offset = 0) const;

private:
    BadBlockMgr& m_owner;
    u32 m_bytes = 0;
    u8* m_buf[MAX_SOCKET_NUM] = {};
};

// Writes a target's structure into a page buffer. Structures are defined as
// an 8-bit device holds them, byte by byte; on a 16-bit bus the module's
// page buffers hold bus word k in bytes 2k (high) and 2k + 1 (low), and the
// target reads each word low byte first, so structure byte i lies at buffer
// byte i ^ 1. The image reaches the module in this order whatever order the
// host's file keeps, so only the bus width matters here.
class PageWriter {
public:
    PageWriter(u8* page, u32 bytes, u32 busWidthBits) : m_page(page), m_bytes(bytes), m_x16(busWidthBits == 16) {}

    u32 At(u32 i) const { return m_x16 ? i ^ 1u : i; }
    void Byte(u32 i, u8 v) { m_page[At(i)] = v; }
    u8 ByteGet(u32 i) const { return m_page[At(i)]; }
    void Fill(u32 i, u32 n, u8 v) {
        for (u32 k = 0; k < n; ++k) Byte(i + k, v);
    }
    void Bytes(u32 i, const void* src, u32 n) {
        for (u32 k = 0; k < n; ++k) Byte(i + k, static_cast<const u8*>(src)[k]);
    }
    void Le16(u32 i, u16 v) { Byte(i, static_cast<u8>(v)), Byte(i + 1, static_cast<u8>(v >> 8)); }
    void Le32(u32 i, u32 v) {
        for (u32 k = 0; k < 4; ++k) Byte(i + k, static_cast<u8>(v >> (8 * k)));
    }
    void Be16(u32 i, u16 v) { Byte(i, static_cast<u8>(v >> 8)), Byte(i + 1, static_cast<u8>(v)); }
    void Be32(u32 i, u32 v) {
        for (u32 k = 0; k < 4; ++k) Byte(i + k, static_cast<u8>(v >> (24 - 8 * k)));
    }
    u32 Le32Get(u32 i) const {
        u32 v = 0;
        for (u32 k = 0; k < 4; ++k) v |= u32(ByteGet(i + k)) << (8 * k);
        return v;
    }
    u32 Size() const { return m_bytes; }

private:
    u8* m_page;
    u32 m_bytes;
    bool m_x16;
};

// Little-endian 32-bit values at a byte address (records defined in bytes).
inline u32 Le32Get(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }
inline void Le32Put(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

// ===== Reserve blocks =====================================================

// A reserved area [first, first + count) handed out per lane as
// replacement blocks, from the top down or from the bottom up, stepping
// over the lane's listed bad blocks.
class ReservePool {
public:
    ReservePool() = default;
    ReservePool(u32 first, u32 count, bool topDown) { Set(first, count, topDown); }
    void Set(u32 first, u32 count, bool topDown);
    // Every lane starts again from the area's first end.
    void Reset();
    // The next good block of the area on this lane; kNoBlock when used up.
    u32 Take(const LaneList& bad, int lane);
    bool Inside(u32 blk) const { return blk >= m_first && blk - m_first < m_count; }
    u32 First() const { return m_first; }
    u32 Count() const { return m_count; }

private:
    u32 m_first = 0, m_count = 0;
    bool m_topDown = true;
    u32 m_used[MAX_SOCKET_NUM] = {};  // blocks of the area passed, per lane
};

// ===== Delegation by block range ==========================================

// The record a scheme's own construction function got, from its fields.
BadBlockMgr::BB_SCHEME_PARAMS ParamsOf(const BadBlockMgr& s);

// A registered scheme built by number for a composite scheme, serving the
// composite's blocks [first, first + blocks) as its own 0 .. blocks - 1.
// It comes from the pool after the composite; Release (the composite's
// destructor, latest member first) gives it back.
class Member {
public:
    Member() = default;
    ~Member() = default;  // the composite releases its members explicitly, in pool order
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;

    // Builds scheme `id` with p (its dev_blocks and img_blocks as the member
    // should see them), posting "Bad blocking scheme = <name>"; 553 "Unsupported
    // ID=0x%2X" for an unknown number, 553 failText when it cannot be built.
    void Build(BadBlockMgr& owner, u32 id, BadBlockMgr::BB_SCHEME_PARAMS p, u32 first, Origin at, const char* failText);
    void Release();

    BadBlockMgr* operator->() const { return m_s; }
    BadBlockMgr* Get() const { return m_s; }
    bool Has(u32 blk) const { return m_s && blk >= m_first && blk - m_first < m_blocks; }
    u32 First() const { return m_first; }
    // The member's translation of the composite's block, in the composite's numbering.
    int Translate(u32 log, u32 phys[4]) const;
    // Passes a report of a composite block on when it lies in the range.
    int Report(u16 lanes, u32 blk) const;

private:
    BadBlockMgr* m_s = nullptr;
    u32 m_first = 0, m_blocks = 0;
};

// ===== Room for a scheme's blocks =========================================

// A generated table that holds at most `most` of a lane's listed bad
// blocks: every active lane that lists more fails with "Too many bad blocks
// for the table on Skt%d: %u listed, %u fit" rather than getting a table cut
// short. Answers the lanes failed (bit i = lane i); noneLeft is set when the
// host has no socket left.
u16 TableFits(BadBlockMgr& s, u32 most, bool& noneLeft);

// Skip translation for schemes whose blocks (image, tables, an appended
// block) a socket's bad blocks may leave no room for: such a socket fails
// alone at power-up, with its line, rather than with an error that ends the
// whole job, and is translated nowhere afterwards.
class LaneRoom {
public:
    explicit LaneRoom(BadBlockMgr& owner) : m_owner(owner) {}

    // Every lane in again: at the start of each power-up report.
    void Reset() { m_out = 0; }
    // At power-up, after the framework's checks: every active lane whose
    // good block `highest` (counted from block 0) does not lie below
    // `limit` fails with text (one %d: the socket). True when the host has
    // no socket left.
    bool Check(u32 highest, u32 limit, const char* text);
    // Fails one more lane for the scheme's own reason (printf-style text).
    bool Fail(int lane, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    // TableFits, the lanes it fails counted out.
    bool Fits(u32 most);
    bool Out(int lane) const { return (m_out >> lane) & 1u; }
    // The x-th good block of every lane counted from startBlk (blocks below
    // it counting as good); kNoBlock on a lane that is out or that runs past
    // the device after it failed; error 40 at `at` when an active lane runs
    // past the device.
    void Translate(u32 x, u32 phys[4], u32 startBlk, Origin at) const;

private:
    BadBlockMgr& m_owner;
    u16 m_out = 0;
};

}  // namespace kit

// The skip family's shapes (Skip Bad Blocks plus one rule, as data).
#include "bbm/kit/skip.h"
// Tables read back from the devices, the replacement map, work-space
// copies, the image reader and range members of composites.
#include "bbm/kit/readback.h"
#include "bbm/kit/replace.h"
#include "bbm/kit/workspace.h"
#include "bbm/kit/image.h"
#include "bbm/kit/composite.h"
