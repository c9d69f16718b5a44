// Mark code tables: one u16 code per spare-area bus word from the first
// spare word, ended by BBMARK_END. An "erased" code (odd) counts the block
// good when its word reads erased, so a block is bad only when every such
// word is marked; a "not erased" code (even) counts it bad as soon as its
// word is marked. On a 16-bit bus a code tests the whole word (or, with
// the masks setting, its low or high byte); on an 8-bit bus the low byte.
#include <cstring>

#include "bbm/kit/internal.h"
#include "bbm/kit/kit.h"

namespace kit {

MarkTable::~MarkTable() {
    if (m_table) Access::Api(m_owner)->BufferFree(m_table);
    m_table = nullptr;
}

void MarkTable::Build(const MarkShape& shape, Origin at) {
    if (shape.source == MARKS_NONE) return;
    const u32 mainWords = Access::MainWords(m_owner);
    switch (shape.use) {
    case MARKS_SMALL_PAGES: m_handed = mainWords <= 512; break;
    case MARKS_LARGE_PAGES: m_handed = mainWords > 512; break;
    default: m_handed = true; break;
    }
    // Built once: a second Initialize keeps the table in force. A table the
    // engine never gets is not built.
    if (m_table || !m_handed) return;

    FlashProgAPI* api = Access::Api(m_owner);
    const u32 bus = Access::BusWidth(m_owner);
    if (bus != 8 && bus != 16) Raise(m_owner, ERR_SETUP, at, "device data width specified niether 16 nor 8!?");
    const bool x16 = bus == 16;
    const u32 wordBytes = bus / 8;
    const u32 spareWords = Access::SpareWords(m_owner);

    // Room at least for spare words 0 and 5 and the end code.
    u32 entries = shape.entries ? shape.entries : spareWords * wordBytes;
    if (!shape.entries && entries < 7) entries = 7;
    for (const MarkEntries& e : shape.bySize)
        if (e.mainBytes && e.mainBytes == mainWords * wordBytes) entries = e.entries;
    // What the engine examines: the spare words before the end code.
    const u32 limit = entries - 1 < spareWords ? entries - 1 : spareWords;

    // The target's own position, as a table entry.
    u32 home = 0, position = 0;
    if (shape.source == MARKS_POSITION) {
        home = !x16 && mainWords == 512 ? 5 : 0;
        position = home;
        if (shape.positionSetting) api->SFValueGet(shape.positionSetting, &position);
        const u32 entry = x16 && shape.positionInBytes ? position / 2 : position;
        if (entry >= limit)
            Raisef(m_owner, ERR_SETUP, at,
                   "%s %u lies outside the spare area the mark table covers (entry %u of 0 to %u).",
                   shape.positionSetting, static_cast<unsigned>(position), static_cast<unsigned>(entry),
                   static_cast<unsigned>(limit - 1));
        position = entry;
    }

    u32 valid = 0, offset = 0, masks = 0;
    if (shape.source == MARKS_FROM_SETTINGS) {
        api->SFValueGet("Special BB Mark Valid", &valid);
        api->SFValueGet("Bad Block Marker Offset", &offset);
        api->SFValueGet("Bad Block Mark Masks", &masks);
        // The offset indexes the table: it must name a spare word the
        // engine examines, and not the end code.
        if (valid && offset >= limit)
            Raisef(m_owner, ERR_SETUP, at, "Bad Block Marker Offset %u lies outside the spare area (0 to %u).",
                   static_cast<unsigned>(offset), static_cast<unsigned>(limit - 1));
    }

    u16* t = static_cast<u16*>(api->BufferAlloc(2 * entries));
    // The engine must never be told of a table it cannot read.
    if (!t)
        Raise(m_owner, ERR_SETUP, at,
              shape.noBuffer ? shape.noBuffer : "Not Enough Available Memory., NULL == m_mark_table");
    std::memset(t, 0, 2 * static_cast<std::size_t>(entries));

    u16 code = x16 ? BBMARK_WORD_FF : BBMARK_LOW_FF;
    if (x16 && shape.source == MARKS_FIXED && shape.part16 == PART_LOW) code = BBMARK_LOW_FF;
    if (x16 && shape.source == MARKS_FIXED && shape.part16 == PART_HIGH) code = BBMARK_HIGH_FF;
    // The masks narrow the special mark's test to one byte of each word.
    if (x16 && valid && masks == 1) code = BBMARK_LOW_FF;
    if (x16 && valid && masks == 2) code = BBMARK_HIGH_FF;
    if (shape.rule == MARK_ANY) ++code;

    if (shape.source == MARKS_FIXED) {
        const MarkPositions& m = x16 ? shape.x16 : shape.x8;
        for (u8 k = 0; k < m.count; ++k) t[m.at[k]] = code;
        t[m.end] = BBMARK_END;
    } else if (shape.source == MARKS_POSITION) {
        t[entries - 1] = BBMARK_END;
        t[home] = code;
        t[position] = code;
    } else {
        t[entries - 1] = BBMARK_END;
        const bool small = mainWords * wordBytes == 512;
        if (!(shape.smallX8FiveOnly && !x16 && small)) t[0] = code;
        if (small) t[5] = code;
        if (valid) t[offset] = code;
    }
    m_table = t;
}

void MarkTable::Place(const MarkCode* codes, u32 n, u32 entries, Origin at, const char* noBuffer) {
    m_handed = true;
    if (m_table) return;
    u32 last = 0;
    for (u32 k = 0; k < n; ++k) {
        if (codes[k].at + 1u >= entries)
            Raisef(m_owner, ERR_SETUP, at, "mark code at entry %u lies beyond a table of %u entries",
                   static_cast<unsigned>(codes[k].at), static_cast<unsigned>(entries));
        if (codes[k].at > last) last = codes[k].at;
    }
    u16* t = static_cast<u16*>(Access::Api(m_owner)->BufferAlloc(2 * entries));
    if (!t) Raise(m_owner, ERR_SETUP, at, noBuffer ? noBuffer : "Not Enough Available Memory., NULL == m_mark_table");
    std::memset(t, 0, 2 * static_cast<std::size_t>(entries));
    for (u32 k = 0; k < n; ++k) t[codes[k].at] = codes[k].code;
    for (u32 k = n ? last + 1 : 0; k < entries; ++k) t[k] = BBMARK_END;
    m_table = t;
}

void MarkerOffsetApply(BadBlockMgr& s, const MarkerOffsets& table, Origin at) {
    u32 v = 0;
    if (!Access::Api(s)->SFValueGet(table.setting, &v)) return;
    bool listed = false;
    for (u8 k = 0; k < table.count; ++k) {
        const MarkerOffset& e = table.at[k];
        if (e.value != v) continue;
        listed = true;
        if (e.mainWords != Access::MainWords(s)) continue;
        Access::MarkOffsetSet(s, e.word);
        return;
    }
    if (listed) Raise(s, ERR_SETUP, at, "Invalid setting for \"BB Marker Offset\"");
}

}  // namespace kit
