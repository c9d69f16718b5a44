#include "bbm/codes/bbt0.h"

#include <cstring>

#include "bbm/codes/pairs.h"

Bbt0Table::Bbt0Table(u8* page, u32 pageBytes, Layout layout, u32 offset, u32 bytes, u32 firstBlock)
    : m_page(page), m_layout(layout), m_offset(offset), m_bytes(0), m_first(firstBlock) {
    if (offset >= pageBytes) return;
    const u32 room = pageBytes - offset;
    u32 most;
    if (layout == LINEAR) {
        most = room;
    } else {
        // Whole sectors only: their spare bytes must stay the writer's.
        most = room / SECTOR_BYTES * SECTOR_DATA;
        if (room % SECTOR_BYTES >= SECTOR_DATA) most += SECTOR_DATA;
    }
    m_bytes = bytes && bytes < most ? bytes : most;
}

u32 Bbt0Table::PageByte(u32 i) const {
    if (m_layout == LINEAR) return m_offset + i;
    return m_offset + i / SECTOR_DATA * SECTOR_BYTES + i % SECTOR_DATA;
}

void Bbt0Table::Clear() {
    if (m_layout == LINEAR) {
        std::memset(m_page + m_offset, 0xFF, m_bytes);
        return;
    }
    for (u32 i = 0; i < m_bytes; i += SECTOR_DATA) {
        const u32 n = m_bytes - i < SECTOR_DATA ? m_bytes - i : SECTOR_DATA;
        std::memset(m_page + PageByte(i), 0xFF, n);
    }
}

bool Bbt0Table::MarkBad(u32 blk) {
    if (blk < m_first || blk - m_first >= Capacity()) return false;
    const u32 e = blk - m_first;
    m_page[PageByte(e / 4)] &= static_cast<u8>(~(3u << (2 * (e % 4))));
    return true;
}

u32 Bbt0Table::Build(const BadBlockMgr::BadBlkTable* list, u32 count) {
    Clear();
    u32 outside = 0;
    for (u32 k = 0; k < count; ++k)
        if (!MarkBad(list[k].bad_blk)) ++outside;
    return outside;
}

u8 Bbt0Table::Entry(u32 blk) const {
    if (blk < m_first || blk - m_first >= Capacity()) return 3;
    const u32 e = blk - m_first;
    return static_cast<u8>((m_page[PageByte(e / 4)] >> (2 * (e % 4))) & 3);
}

bool Bbt0Table::IsBad(u32 blk, BadIf rule) const {
    const u8 e = Entry(blk);
    return rule == BAD_IF_00 ? e == 0 : e != 3;
}

void Bbt0Table::PutTag(u8* at, Copy copy, bool withVersion) {
    std::memcpy(at, copy == COPY_MIRROR ? TAG_MIRROR : TAG_MAIN, 4);
    if (withVersion) at[4] = VERSION;
}

Bbt0Table::Copy Bbt0Table::TagAt(const u8* at) {
    if (std::memcmp(at, TAG_MAIN, 4) == 0) return COPY_MAIN;
    if (std::memcmp(at, TAG_MIRROR, 4) == 0) return COPY_MIRROR;
    return COPY_NONE;
}

void Bbt0Table::Exchange16(u8* bytes, u32 count) { PairsExchange(bytes, count); }
