// Tables read back from the devices at power-up: a scheme that keeps its
// own bad-block table on flash names the pages a copy may lie on; the
// engine reads each of them on every lane (the table scan style) and the
// reader checks what it read before anything is indexed by it: the tag,
// the version, the format's own ECC or CRC, every count and every block
// number. A page that fails any check is no table; a lane left without
// one is absent, with one event-log line saying why, and the scheme falls
// back as its rules say (the factory-mark scan, or that lane failed).
//
// A scheme of this style, whole:
//
//   class Format : public kit::TableCodec {
//       u32 Places() const override { return 4; }
//       kit::TablePlace Place(u32 k) const override { return {2047 - k, 0}; }
//       void Decode(const kit::TablePage& p, kit::TableEntries& out) const override {
//           const u32 n = p.Le16(6);
//           if (!out.Count(n, (p.Size() - 8) / 2)) return;
//           for (u32 k = 0; k < n; ++k) out.Bad(p.Le16(8 + 2 * k));
//       }
//   };
//   constexpr kit::TableRules kRules = {.origin = KIT_ORIGIN, .name = "BB-Table",
//                                       .tags = {"Bbt0", "1tbB"}, .tagAt = 0, .tagBytes = 4};
//   class BBMgr_X : public kit::ReadBackScheme<BBMgr_Skip> {
//       ... ReadBackScheme(BB_CTOR_PASS, kRules, m_format) ...
//   };
#pragma once
#include <utility>

#include "bbm/kit/base.h"
#include "bbm/kit/lanes.h"
#include "bbm/kit/pages.h"

namespace kit {

// A page a copy of the table may lie on: a logical block (the engine
// translates it through the scheme) and its page.
struct TablePlace {
    u32 block, page;
};

// A page read back, as the target wrote it: structure byte i as an 8-bit
// device holds it (on a 16-bit bus the target's byte order within each bus
// word, as PageWriter writes it). Every accessor answers 0xFF bytes beyond
// the page; a format asks Has() before it trusts an offset it read.
class TablePage {
public:
    TablePage(const u8* page, u32 bytes, bool x16) : m_page(page), m_bytes(bytes), m_x16(x16) {}
    u32 Size() const { return m_bytes; }
    bool Has(u32 at, u32 n) const { return at <= m_bytes && n <= m_bytes - at; }
    u8 Byte(u32 i) const { return i < m_bytes ? m_page[m_x16 ? i ^ 1u : i] : 0xFF; }
    u16 Le16(u32 i) const { return static_cast<u16>(Byte(i) | Byte(i + 1) << 8); }
    u32 Le32(u32 i) const { return Le16(i) | u32(Le16(i + 2)) << 16; }
    u16 Be16(u32 i) const { return static_cast<u16>(Byte(i) << 8 | Byte(i + 1)); }
    u32 Be32(u32 i) const { return u32(Be16(i)) << 16 | Be16(i + 2); }
    bool Equals(u32 at, const char* bytes, u32 n) const;
    bool Erased() const;
    // Structure bytes [at, at + n) into dst, in order.
    void Bytes(u32 at, u8* dst, u32 n) const;

private:
    const u8* m_page;
    u32 m_bytes;
    bool m_x16;
};

// Where a format's decoding reports what the page records. A count or a
// block number out of range makes the page no table (the reason kept for
// the lane's event-log line); the format stops decoding when told so.
class TableEntries {
public:
    TableEntries(u8* info, u32 blocks, u8 laneBit) : m_info(info), m_blocks(blocks), m_bit(laneBit) {}
    // A count read from the page: false (and the page refused) above most.
    bool Count(u32 n, u32 most);
    // A block the page records as bad: false (and the page refused) at or
    // beyond the device.
    bool Bad(u32 blk);
    const char* Refused() const { return m_refused ? m_why : nullptr; }

private:
    u8* m_info;  // null: checking only
    u32 m_blocks;
    u8 m_bit;
    bool m_refused = false;
    char m_why[64] = {};
};

// What a format says of its own: where its copies lie, what it checks
// beyond the tag and the version, and how its entries read.
class TableCodec {
public:
    virtual ~TableCodec() = default;
    // The pages to read, in order (at most the device's pages).
    virtual u32 Places() const = 0;
    virtual TablePlace Place(u32 k) const = 0;
    // The format's ECC, CRC or layout check of a page whose tag and version
    // passed: null when sound, else why not (a short text).
    virtual const char* Check(const TablePage&) const { return nullptr; }
    // Reports every bad block the page records; only ever called on a page
    // that passed every check, first to check its entries, then to take them.
    virtual void Decode(const TablePage& page, TableEntries& out) const = 0;
    // The same for a table spread over several pages, knowing the place the
    // page was read from (k, as Place(k) named it); by default what the
    // forms without the place say.
    virtual const char* CheckAt(const TablePage& page, u32 k) const { return Check(page); }
    virtual void DecodeAt(const TablePage& page, u32 k, TableEntries& out) const { Decode(page, out); }
};

// Which copy a lane takes when several are sound.
enum TableCopies : u8 {
    COPIES_FIRST,   // the first sound copy in reading order
    COPIES_NEWEST,  // the sound copy of the highest version (the first of equals)
    COPIES_ALL,     // every copy must be sound; their entries together
};

// What the scan takes from the tables when a lane has none.
enum TableMissing : u8 {
    MISSING_SCAN,  // every active lane needs one, else the factory-mark scan decides for all
    // No table on any lane: the factory-mark scan; some lanes with one: the
    // others fail (missingText, with the socket).
    MISSING_FAIL,
};

inline constexpr u32 kNoField = 0xFFFFFFFFu;

struct TableRules {
    Origin origin;
    const char* name = "BB-Table";  // names the table in the event-log line
    const char* tags[2] = {};       // accepted tags (structure bytes); none: no tag
    u32 tagAt = 0, tagBytes = 0;    // where the tag lies, its length
    u32 versionAt = kNoField;       // a version byte there (kNoField: none)
    u8 versionMin = 0, versionMax = 0xFF;
    TableCopies copies = COPIES_FIRST;
    TableMissing missing = MISSING_SCAN;
    const char* missingText = nullptr;  // MISSING_FAIL: one %d, the socket
    LaneLabel label = LABEL_SOCKET;
    u32 missingAddress = 0;  // MISSING_FAIL: the address of the lane's failure report
    // The page as the module's buffers hold it (bus word k in bytes 2k, 2k +
    // 1), for a format written without the 16-bit bus's byte exchange; else
    // the target's order (TablePage).
    bool bufferOrder = false;
};

// The reader at work for one scheme object. Begin at Initialize (buffers,
// the rules checked against the page); then the engine's table scan calls,
// which ReadBackScheme forwards here.
class TableReader {
public:
    TableReader(BadBlockMgr& owner, const TableRules& rules, const TableCodec& codec);
    ~TableReader();
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    // The lanes' page buffers and the block information (once); 553 when a
    // tag or version lies beyond the page, or no buffer.
    void Begin();

    void ScanStart();
    u32 Pages() const;
    void Place(u32 i, int& blk, int& page) const;
    // One page read back on every lane: false when nothing more is needed.
    bool Analyze(u32 i, u16* data[4]);
    // The scan's result: true with info filled (one byte per block, bit i =
    // bad on lane i), false for the factory-mark scan.
    bool Result(u8* info);

    // Whether the lane's table was read, and its page (the copy taken).
    bool Found(int lane) const { return (m_found >> lane) & 1u; }
    TablePage Kept(int lane) const;
    u32 Bytes() const { return m_bytes; }

private:
    const char* Judge(const TablePage& page, u32 place) const;
    void Take(int lane, const TablePage& page, u32 place);

    BadBlockMgr& m_owner;
    const TableRules& m_rules;
    const TableCodec& m_codec;
    u32 m_blocks, m_bytes = 0;
    bool m_x16;
    u8* m_info = nullptr;
    u8* m_kept[MAX_SOCKET_NUM] = {};
    u8* m_read[MAX_SOCKET_NUM] = {};
    u8 m_found = 0, m_out = 0;  // lanes with a table; lanes whose table failed (COPIES_ALL)
    u32 m_version[MAX_SOCKET_NUM] = {};
    char m_why[MAX_SOCKET_NUM][64] = {};
};

// A scheme whose power-up scan reads its table back through a reader.
template <class Base>
class ReadBackScheme : public Base {
public:
    // More arguments go to the base after the framework's (a partition
    // scheme's rules).
    template <class... More>
    ReadBackScheme(BB_CTOR_ARGS, const TableRules& rules, const TableCodec& codec, More&&... more)
        : Base(BB_CTOR_PASS, static_cast<More&&>(more)...), m_table(*this, rules, codec) {}

    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override {
        m_table.ScanStart();
        return 1;
    }
    int BB_TableGetNumPages() override { return static_cast<int>(m_table.Pages()); }
    int BB_TableQueryPage(int i, int& blk, int& page) override {
        m_table.Place(static_cast<u32>(i), blk, page);
        return 1;
    }
    int BB_TableAnalyzeResult(int i, u16** data) override { return m_table.Analyze(static_cast<u32>(i), data); }
    bool BB_GetBadBlockInfo(u8* info) override { return info && m_table.Result(info); }

protected:
    TableReader m_table;
};

}  // namespace kit
