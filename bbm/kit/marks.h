// Mark code tables: the table of codes the engine tests a block's marks
// with, as a shape of data.
#pragma once
#include "bbm/kit/base.h"

namespace kit {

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
    // MARKS_FROM_SETTINGS: on an 8-bit bus with 512-byte main areas the
    // target's mark at spare byte 5 alone (not also at byte 0).
    bool smallX8FiveOnly = false;
};

// What makes a shape impossible, or null: the checks every rules record
// that holds a shape passes.
constexpr const char* MarkShapeFault(const MarkShape& m) {
    if (m.part16 != PART_WORD && m.source != MARKS_FIXED) return "marks: a part of the word without fixed positions";
    if (m.positionSetting && m.source != MARKS_POSITION) return "marks: a position setting without MARKS_POSITION";
    if (m.smallX8FiveOnly && m.source != MARKS_FROM_SETTINGS) return "marks: byte 5 alone without MARKS_FROM_SETTINGS";
    if (m.source != MARKS_FIXED) return nullptr;
    for (const MarkPositions* p : {&m.x8, &m.x16}) {
        if (p->count > 3) return "marks: more than three fixed positions";
        if (!m.entries) continue;
        if (p->end >= m.entries) return "marks: the end code beyond the table";
        for (u8 k = 0; k < p->count; ++k)
            if (p->at[k] >= p->end) return "marks: a fixed position at or after the end code";
    }
    return nullptr;
}

// A code a scheme places itself: entry `at` of its table.
struct MarkCode {
    u16 at, code;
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
    // A table of the scheme's own codes, handed out always (once per object,
    // as Build): `entries` entries, 0 (not examined) but for the codes given,
    // every entry after the last of them the end code. 553 for a code at or
    // beyond the last entry, or (with noBuffer, else Build's text) no buffer.
    void Place(const MarkCode* codes, u32 n, u32 entries, Origin at, const char* noBuffer = nullptr);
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

// ----- Marker offsets -------------------------------------------------------

// Where a setting moves the engine's bad-block mark (the spare word it
// scans and the image's marks are checked at), by page size: value `value`
// of the setting on pages of `mainWords` main-area words moves it to spare
// word `word`.
struct MarkerOffset {
    u32 mainWords, value, word;
};
struct MarkerOffsets {
    const char* setting = "Bad Block Marker Offset";
    u8 count = 0;
    MarkerOffset at[6] = {};
};

// A value the table lists for this page size moves the mark; a value it
// lists for other page sizes only is refused with 553 "Invalid setting for
// \"BB Marker Offset\""; other values and a missing setting leave the
// mark alone.
void MarkerOffsetApply(BadBlockMgr& s, const MarkerOffsets& table, Origin at);
// The common table: value 1 moves the mark to `word` on pages of 2048
// main-area words.
inline void MarkerOffsetApply(BadBlockMgr& s, u32 word, Origin at) {
    MarkerOffsetApply(s, MarkerOffsets{.count = 1, .at = {{2048, 1, word}}}, at);
}

}  // namespace kit
