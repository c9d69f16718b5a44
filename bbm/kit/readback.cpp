// Tables read back from the devices at power-up.
#include "bbm/kit/readback.h"

#include <cstdio>
#include <cstring>

#include "bbm/kit/access.h"

namespace kit {

bool TablePage::Equals(u32 at, const char* bytes, u32 n) const {
    if (!Has(at, n)) return false;
    for (u32 k = 0; k < n; ++k)
        if (Byte(at + k) != static_cast<u8>(bytes[k])) return false;
    return true;
}

bool TablePage::Erased() const {
    for (u32 k = 0; k < m_bytes; ++k)
        if (m_page[k] != 0xFF) return false;
    return true;
}

void TablePage::Bytes(u32 at, u8* dst, u32 n) const {
    for (u32 k = 0; k < n; ++k) dst[k] = Byte(at + k);
}

bool TableEntries::Count(u32 n, u32 most) {
    if (m_refused) return false;
    if (n <= most) return true;
    std::snprintf(m_why, sizeof m_why, "count %u above %u", static_cast<unsigned>(n), static_cast<unsigned>(most));
    m_refused = true;
    return false;
}

bool TableEntries::Bad(u32 blk) {
    if (m_refused) return false;
    if (blk >= m_blocks) {
        std::snprintf(m_why, sizeof m_why, "block %u beyond the device", static_cast<unsigned>(blk));
        m_refused = true;
        return false;
    }
    if (m_info) m_info[blk] |= m_bit;
    return true;
}

TableReader::TableReader(BadBlockMgr& owner, const TableRules& rules, const TableCodec& codec)
    : m_owner(owner), m_rules(rules), m_codec(codec), m_blocks(Access::DevBlocks(owner)),
      m_x16(Access::BusWidth(owner) == 16) {}

TableReader::~TableReader() {
    FlashProgAPI* api = Access::Api(m_owner);
    if (m_info) api->BufferFree(m_info);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_kept[i]) api->BufferFree(m_kept[i]);
        if (m_read[i]) api->BufferFree(m_read[i]);
    }
}

void TableReader::Begin() {
    m_bytes = (Access::MainWords(m_owner) + Access::SpareWords(m_owner)) * Access::WordBytes(m_owner);
    const TablePage page(nullptr, m_bytes, m_x16);
    if ((m_rules.tags[0] && !page.Has(m_rules.tagAt, m_rules.tagBytes)) ||
        (m_rules.versionAt != kNoField && !page.Has(m_rules.versionAt, 1)))
        Raisef(m_owner, ERR_SETUP, m_rules.origin, "%s: its tag or version lies beyond the page (%u bytes).",
               m_rules.name, static_cast<unsigned>(m_bytes));
    if (m_rules.missing == MISSING_FAIL && !m_rules.missingText)
        Raisef(m_owner, ERR_SETUP, m_rules.origin, "%s: a lane without a table fails, with no text.", m_rules.name);
    if (m_info) return;
    FlashProgAPI* api = Access::Api(m_owner);
    m_info = static_cast<u8*>(api->BufferAlloc(m_blocks));
    if (!m_info) Raise(m_owner, ERR_SETUP, m_rules.origin, "No Enough memory allocated\n");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_kept[i] = static_cast<u8*>(api->BufferAlloc(m_bytes));
        m_read[i] = static_cast<u8*>(api->BufferAlloc(m_bytes));
        if (!m_kept[i] || !m_read[i]) Raise(m_owner, ERR_SETUP, m_rules.origin, "No Enough memory allocated\n");
    }
    ScanStart();
}

void TableReader::ScanStart() {
    if (m_info) std::memset(m_info, 0, m_blocks);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_kept[i]) std::memset(m_kept[i], 0xFF, m_bytes);
        m_version[i] = 0;
        std::snprintf(m_why[i], sizeof m_why[i], "not read");
    }
    m_found = m_out = 0;
}

u32 TableReader::Pages() const {
    const u32 most = Access::PagesPerBlock(m_owner) * m_blocks;
    const u32 n = m_codec.Places();
    return m_info ? (n < most ? n : most) : 0;
}

void TableReader::Place(u32 i, int& blk, int& page) const {
    const TablePlace p = m_codec.Place(i);
    // A place off the device is read nowhere: the engine refuses it.
    if (p.block >= m_blocks || p.page >= Access::PagesPerBlock(m_owner))
        Raisef(m_owner, ERR_SETUP, m_rules.origin, "%s: place %u (block %u page %u) beyond the device.", m_rules.name,
               static_cast<unsigned>(i), static_cast<unsigned>(p.block), static_cast<unsigned>(p.page));
    blk = static_cast<int>(p.block);
    page = static_cast<int>(p.page);
}

const char* TableReader::Judge(const TablePage& page, u32 place) const {
    if (m_rules.tags[0]) {
        bool tagged = false;
        for (const char* tag : m_rules.tags)
            if (tag && page.Equals(m_rules.tagAt, tag, m_rules.tagBytes)) tagged = true;
        if (!tagged) return page.Erased() ? "erased" : "no tag";
    }
    if (m_rules.versionAt != kNoField) {
        const u8 v = page.Byte(m_rules.versionAt);
        if (v < m_rules.versionMin || v > m_rules.versionMax) return "version out of range";
    }
    if (const char* why = m_codec.CheckAt(page, place)) return why;
    return nullptr;
}

bool TableReader::Analyze(u32 i, u16* data[4]) {
    if (!m_info || i >= Pages()) return false;
    const u16 active = ActiveLanes();
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        const u8 bit = static_cast<u8>(1u << lane);
        if (!(active & bit) || !data[lane] || (m_out & bit)) continue;
        if (m_rules.copies == COPIES_FIRST && (m_found & bit)) continue;
        // The engine's words: word k in bytes 2k (high) and 2k + 1 (low);
        // an 8-bit lane's byte is the low one.
        const u8* words = reinterpret_cast<const u8*>(data[lane]);
        u8* buf = m_read[lane];
        if (m_x16)
            std::memcpy(buf, words, m_bytes);
        else
            for (u32 k = 0; k < m_bytes; ++k) buf[k] = words[2 * k + 1];
        const TablePage page(buf, m_bytes, m_x16 && !m_rules.bufferOrder);
        const char* why = Judge(page, i);
        TableEntries check(nullptr, m_blocks, bit);
        if (!why) {
            m_codec.DecodeAt(page, i, check);
            why = check.Refused();
        }
        if (why) {
            // A long reason is cut to the line's room.
            if (std::snprintf(m_why[lane], sizeof m_why[lane], "%s at block %u page %u", why,
                              static_cast<unsigned>(m_codec.Place(i).block),
                              static_cast<unsigned>(m_codec.Place(i).page)) < 0)
                m_why[lane][0] = '\0';
            if (m_rules.copies == COPIES_ALL && (m_found & bit)) {
                // One unsound copy and the lane has no table.
                for (u32 b = 0; b < m_blocks; ++b) m_info[b] &= static_cast<u8>(~bit);
                m_found &= static_cast<u8>(~bit);
                m_out |= bit;
            } else if (m_rules.copies == COPIES_ALL) {
                m_out |= bit;
            }
            continue;
        }
        const u32 version = m_rules.versionAt != kNoField ? page.Byte(m_rules.versionAt) : 0;
        if (m_rules.copies == COPIES_NEWEST && (m_found & bit) && version <= m_version[lane]) continue;
        if (m_rules.copies != COPIES_ALL)
            for (u32 b = 0; b < m_blocks; ++b) m_info[b] &= static_cast<u8>(~bit);
        Take(lane, page, i);
        m_version[lane] = version;
    }
    if (m_rules.copies != COPIES_FIRST) return i + 1 < Pages();
    return (m_found & active & 0xF) != (active & 0xF) && i + 1 < Pages();
}

void TableReader::Take(int lane, const TablePage& page, u32 place) {
    const u8 bit = static_cast<u8>(1u << lane);
    TableEntries take(m_info, m_blocks, bit);
    m_codec.DecodeAt(page, place, take);
    std::memcpy(m_kept[lane], m_read[lane], m_bytes);
    m_found |= bit;
}

TablePage TableReader::Kept(int lane) const {
    return {m_kept[lane], m_kept[lane] ? m_bytes : 0, m_x16 && !m_rules.bufferOrder};
}

bool TableReader::Result(u8* info) {
    if (!m_info) return false;
    const u8 active = static_cast<u8>(ActiveLanes() & 0xF);
    const u8 missing = static_cast<u8>(active & ~m_found);
    FlashProgAPI* api = Access::Api(m_owner);
    char text[160];
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        if (!(missing & (1u << lane))) continue;
        std::snprintf(text, sizeof text, "%s: no valid table on Skt%d (%s)\n", m_rules.name,
                      LaneNumber(m_rules.label, lane), m_why[lane]);
        api->EvtLogPost(text);
    }
    if (missing && (m_rules.missing == MISSING_SCAN || missing == active)) return false;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        if (!(missing & (1u << lane))) continue;
        std::snprintf(text, sizeof text, m_rules.missingText, LaneNumber(m_rules.label, lane));
        if (LaneFail(m_owner, lane, text, 1, m_rules.missingAddress)) return false;
    }
    for (u32 b = 0; b < m_blocks; ++b) info[b] = static_cast<u8>(m_info[b] & m_found & active);
    return true;
}

}  // namespace kit
