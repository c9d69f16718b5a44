// "Mixed style Multiple Partition" (0x9C): up to 16 partitions, each with a
// bad-block style of its own ("QMP Partition N Attribute", bits 0-6):
//   0 None         image block on the same block of every socket; a socket
//                  on which that block is bad gets nothing for it
//   1 skip bb      skipped upward over the socket's bad blocks from the
//                  partition's start
//   2 BB map skip  the partition's last blocks, skipped downward from its
//                  end; every page that reaches a table entry carries the
//                  socket's bad-block table
//   3 BB map none  as style 0, its pages carrying the table as style 2
// Bit 7 ("no padding"): the image leaves out the partition's blocks beyond
// its data, so the image blocks of every partition above it lie lower by
// that many (their data file start). Bits 16-31: the bad blocks the
// partition may hold per socket (by default as many as it has spare).
// While programming, logical block 0 and the highest block of a BB map
// partition exchange places, so the table block is programmed first. The
// power-up scan ("bad block detection") reads the tables back.
//
// Table page: the image page with, in the page as an 8-bit device holds it
// (sector s = bytes 528s .. 528s + 527, 512 data bytes then 16 spare):
//   sector data bytes   two bits per block, 11b good, 00b bad: page p of a
//                       table block holds blocks p x 4 x (main-area bytes)
//                       on, sector s the 2048 blocks after 2048 s more
//   bytes 514-517       "Bbt0" (42 62 74 30) in the block that is the
//                       device's last before the downward skip, else
//                       "1tbB" (31 74 62 42)
//   byte 1040           0x01, the version (sector 1 spare byte 0)
//   sector spare 6-15   the 10-bit Reed-Solomon parity of the sector's data
//                       (RsMixedSector)
// every other spare byte as the image page has it. On a 16-bit bus the
// page is built with each bus word's bytes exchanged (byte i at i ^ 1).
#include <cstdio>
#include <cstring>

#include "bbm/kit/kit.h"

namespace {
constexpr u32 kParts = 16;
constexpr u32 kNone = kParts;  // no partition
constexpr u32 kTagAt = 514;
constexpr u32 kVersionAt = 1040;
constexpr u32 kParityAt = 518;  // in each sector

enum Style : u32 { STYLE_NONE, STYLE_SKIP, STYLE_MAP_SKIP, STYLE_MAP_NONE };

constexpr kit::TableRules kReadFirst = {
    .origin = KIT_ORIGIN,
    .name = "BB map",
    .tags = {"Bbt0", "1tbB"},
    .tagAt = kTagAt,
    .tagBytes = 4,
};
// A table over several pages of each block: every page read must be sound.
constexpr kit::TableRules kReadAll = [] {
    kit::TableRules r = kReadFirst;
    r.copies = kit::COPIES_ALL;
    return r;
}();

u32 TablePagesPerBlock(u32 devBlocks, u32 mainBytes) { return (devBlocks + 4 * mainBytes - 1) / (4 * mainBytes); }
}  // namespace

class BBMgr_MixedStyleMPF : public kit::ReadBackScheme<BadBlockMgr> {
public:
    explicit BBMgr_MixedStyleMPF(BB_CTOR_ARGS)
        : ReadBackScheme(BB_CTOR_PASS,
                         TablePagesPerBlock(devBlocks, mainWords * (busWidthBits / 8u ? busWidthBits / 8u : 1u)) > 1
                             ? kReadAll
                             : kReadFirst,
                         m_codec),
          m_codec(*this), m_pages(*this) {
        kit::Debug("BBMgr_MixedStyleMPF: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MixedStyleMPF, p); }
    ~BBMgr_MixedStyleMPF() override {
        kit::Debug("BBMgr_MixedStyleMPF: dtor\n");
        if (m_swap_page_p) m_prog_api_p->BufferFree(m_swap_page_p);
    }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    int PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override {
        return BadBlockMgr::PageDataGetRead(blk, page, out, info);
    }
    bool BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override { return m_disturb; }
    BBMARK_STYLE_E BB_QueryStyle() override { return m_map != kNone ? BBMARK_TABLE : BBMARK_DEFAULT; }

private:
    struct Part {
        u32 start = kit::kNoBlock, end = kit::kNoBlock, length = 0;
        u32 style = STYLE_SKIP, maxbb = 0;
        u32 datafile = kit::kNoBlock;  // image block of the partition's start
        bool noPadding = false;
        u32 first = 0;  // the first logical (image) block of its data
        bool used() const { return start != kit::kNoBlock && length != 0 && length != kit::kNoBlock; }
        bool map() const { return style == STYLE_MAP_SKIP || style == STYLE_MAP_NONE; }
        u32 size() const { return end - start + 1; }
    };

    // The table format as the reader checks it.
    class Codec : public kit::TableCodec {
    public:
        explicit Codec(const BBMgr_MixedStyleMPF& s) : m_s(s) {}
        u32 Places() const override { return m_s.m_table_pages; }
        kit::TablePlace Place(u32 k) const override {
            const Part& p = m_s.m_part[m_s.m_map];
            return {p.first + k / m_s.m_pages_per_table, k % m_s.m_pages_per_table};
        }
        void Decode(const kit::TablePage& page, kit::TableEntries& out) const override { DecodeAt(page, 0, out); }
        const char* CheckAt(const kit::TablePage& page, u32 k) const override;
        void DecodeAt(const kit::TablePage& page, u32 k, kit::TableEntries& out) const override;

    private:
        const BBMgr_MixedStyleMPF& m_s;
    };

    void PartitionsRead();
    void PartitionsCheck();
    void PartitionsPost();
    u32 FindPartition(u32 blk) const;
    // The block of the partition a logical block stands for, before any skip.
    u32 DeviceBlock(const Part& p, u32 blk) const;
    // The block a logical block exchanges places with while programming.
    u32 Exchanged(u32 blk) const;
    // The bad blocks partition j may hold on a socket: its maximum, and for
    // the skipping styles no more than leave its data room inside it.
    u32 Allowed(const Part& p) const;
    void TableBuild(int lane, u32 e, u32 page, const u8* image);
    // The table's first block on page `page` of a table block.
    u32 PageFirst(u32 page) const { return page * 4 * m_mainarea_sz_bytes; }
    u32 Sectors() const { return m_page_sz_bytes / Bbt0Table::SECTOR_BYTES; }

    Codec m_codec;
    kit::LanePages m_pages;
    Part m_part[kParts];
    u32 m_map = kNone;  // the first used BB map partition
    u32 m_bbmap_block = kit::kNoBlock;
    u32 m_pages_per_table = 1, m_table_pages = 0;
    bool m_disturb = false;
    u8* m_swap_page_p = nullptr;
};

int BBMgr_MixedStyleMPF::Initialize() {
    kit::Debug("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    BadBlockMgr::Initialize();
    m_bbmap_block = kit::kNoBlock;
    m_pages.Allocate(m_page_sz_bytes, kReadFirst.origin, "No Enough memory allocated\n");
    if (!m_swap_page_p) m_swap_page_p = static_cast<u8*>(m_prog_api_p->BufferAlloc(m_page_sz_bytes));
    if (!m_swap_page_p) kit::Raise(*this, ERR_SETUP, kReadFirst.origin, "No Enough memory allocated\n");

    PartitionsRead();
    PartitionsCheck();
    PartitionsPost();

    for (u32 b = 0; b < NumBlocksProgGet(); ++b) {
        const u32 p = FindPartition(b);
        if (p == kNone) {
            m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
            m_prog_api_p->BlockEnableCommit();
        } else if (m_part[p].map()) {
            m_bbmap_block = b;
            kit::Debug("Found BBMAP block, setting program flag for block #%d\n", static_cast<int>(b));
            m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
            m_prog_api_p->BlockEnableCommit();
        }
    }

    m_pages_per_table = TablePagesPerBlock(m_dev_blocks, m_mainarea_sz_bytes);
    m_table_pages = m_map != kNone ? m_pages_per_table * m_part[m_map].length : 0;
    if (m_map != kNone) m_table.Begin();

    if (m_dev_word_size == 2)
        m_prog_api_p->EvtLogPost(
            "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function "
            "under 16bit mode.\n");
    kit::Debug("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", static_cast<int>(m_pages_per_table),
               static_cast<int>(m_table_pages));
    const u32 location = Sectors() * Bbt0Table::SECTOR_BYTES - 15;
    char text[96];
    std::snprintf(text, sizeof text, "BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                  static_cast<int>((location - m_mainarea_sz_bytes) / m_dev_word_size), 0xFF00u);
    m_prog_api_p->EvtLogPost(text);
    return 0;
}

void BBMgr_MixedStyleMPF::PartitionsRead() {
    m_map = kNone;
    m_disturb = false;
    for (u32 j = 0; j < kParts; ++j) {
        Part& p = m_part[j];
        p = Part{};
        char name[64];
        auto get = [&](const char* what, u32* v) {
            std::snprintf(name, sizeof name, "QMP Partition %u %s", static_cast<unsigned>(j + 1), what);
            return m_prog_api_p->SFValueGet(name, v);
        };
        get("Start", &p.start);
        get("End", &p.end);
        get("Length", &p.length);
        // An explicit 0xFFFFFFFF in "Style" or "maxBB" stands; any other
        // value leaves the Attribute to decide.
        u32 style = 0, maxbb = 0, attr = 0;
        const bool styleAll = get("Style", &style) && style == 0xFFFFFFFF;
        const bool maxAll = get("maxBB", &maxbb) && maxbb == 0xFFFFFFFF;
        const bool attrSet = get("Attribute", &attr);
        if (styleAll) {
            p.style = 0xFFFFFFFF;
        } else if (attrSet && (attr & 0xFF) != 0xFF) {
            p.style = attr & 0x7F;
            p.noPadding = (attr & 0x80) != 0;
        }
        if (maxAll)
            p.maxbb = 0xFFFFFFFF;
        else if (attrSet && attr < 0xFFFF0000)
            p.maxbb = attr >> 16;
        else if (p.style == STYLE_NONE)
            p.maxbb = p.end - p.start;
        else if (p.style == STYLE_MAP_NONE)
            p.maxbb = p.end == p.start ? 0 : p.end - p.start - 1;
        else
            p.maxbb = p.end - p.start - p.length + 1;
        p.datafile = p.start;
    }
    // Without padding the image leaves out a partition's blocks beyond its
    // data: every partition above it starts that much lower in the image.
    for (u32 j = 0; j < kParts; ++j) {
        const Part& a = m_part[j];
        if (!a.used() || !a.noPadding) continue;
        for (Part& b : m_part)
            if (b.used() && a.start < b.start) b.datafile -= a.end - a.start - a.length + 1;
    }
}

// Every value a partition's blocks are found and placed by: its blocks on
// the device, its data inside them, its style, and where its image blocks
// lie, no two partitions sharing a block or an image block.
void BBMgr_MixedStyleMPF::PartitionsCheck() {
    auto refuse = [this](const char* fmt, u32 a, u32 b = 0) {
        kit::Raisef(*this, ERR_SETUP, kReadFirst.origin, fmt, static_cast<unsigned>(a), static_cast<unsigned>(b));
    };
    for (u32 j = 0; j < kParts; ++j) {
        Part& p = m_part[j];
        if (!p.used()) continue;
        if (p.end >= m_dev_blocks) refuse("Partition End Address exceeds device size.", 0);
        if (p.start > p.end) refuse("QMP Partition %u Start lies above its End.", j + 1);
        if (p.length > p.size()) refuse("QMP Partition %u Length exceeds its %u blocks.", j + 1, p.size());
        if (p.style > STYLE_MAP_NONE) refuse("QMP Partition %u style 0x%X is not supported.", j + 1, p.style);
        if (p.datafile > p.start)
            refuse("QMP Partition %u lies below the image the partitions under it leave out.", j + 1);
        // The data's image blocks: a BB map skip partition's at its top,
        // unless the image leaves out the blocks below them.
        p.first = p.datafile + (p.style == STYLE_MAP_SKIP && !p.noPadding ? p.size() - p.length : 0);
        if (p.map() && m_map == kNone) m_map = j;
        if (p.style == STYLE_NONE || p.style == STYLE_MAP_NONE) m_disturb = true;
    }
    for (u32 j = 0; j < kParts; ++j)
        for (u32 k = 0; k < j; ++k) {
            const Part &a = m_part[k], &b = m_part[j];
            if (!a.used() || !b.used()) continue;
            if (a.start <= b.end && b.start <= a.end)
                refuse("QMP Partition %u overlaps QMP Partition %u.", j + 1, k + 1);
            if (a.first < b.first + b.length && b.first < a.first + a.length)
                refuse("QMP Partition %u's image blocks overlap those of QMP Partition %u.", j + 1, k + 1);
        }
}

void BBMgr_MixedStyleMPF::PartitionsPost() {
    for (u32 j = 0; j < kParts; ++j) {
        const Part& p = m_part[j];
        if (!p.used()) continue;
        char text[200];
        std::snprintf(text, sizeof text,
                      "Partition#%d: start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) %sstyle = 0x%X, "
                      "maxBB = #%d [IN BLOCK]\n",
                      static_cast<int>(j), static_cast<unsigned>(p.start), static_cast<unsigned>(p.end),
                      static_cast<unsigned>(p.length), static_cast<int>(p.datafile), p.noPadding ? "NO PADDING " : "",
                      static_cast<unsigned>(p.style), static_cast<int>(p.maxbb));
        m_prog_api_p->EvtLogPost(text);
    }
    m_prog_api_p->EvtLogPost(
        "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n");
}

u32 BBMgr_MixedStyleMPF::FindPartition(u32 blk) const {
    for (u32 j = 0; j < kParts; ++j) {
        const Part& p = m_part[j];
        if (p.used() && blk >= p.first && blk - p.first < p.length) return j;
    }
    return kNone;
}

u32 BBMgr_MixedStyleMPF::DeviceBlock(const Part& p, u32 blk) const {
    const u32 k = blk - p.first;
    return p.style == STYLE_MAP_SKIP ? p.end - p.length + 1 + k : p.start + k;
}

// Only while the host programs, and only when block 0 has a place of its
// own and both blocks are to be programmed: each carries the other's data,
// so one programmed without the other would lose a block of the image.
u32 BBMgr_MixedStyleMPF::Exchanged(u32 blk) const {
    if (m_bbmap_block == kit::kNoBlock || (blk != 0 && blk != m_bbmap_block)) return blk;
    const u32 op = m_prog_api_p->CurrentOpGet()->op;
    if (op != HOST_OP_PROGRAM && op != HOST_OP_PROG_VERIFY) return blk;
    if (FindPartition(0) == kNone || !m_prog_api_p->BlockEnableGet(BLOCK_OP_PROGRAM, 0) ||
        !m_prog_api_p->BlockEnableGet(BLOCK_OP_PROGRAM, m_bbmap_block))
        return blk;
    return blk == 0 ? m_bbmap_block : 0;
}

u32 BBMgr_MixedStyleMPF::Allowed(const Part& p) const {
    if (p.style != STYLE_SKIP && p.style != STYLE_MAP_SKIP) return p.maxbb;
    const u32 room = p.size() - p.length;
    return p.maxbb < room ? p.maxbb : room;
}

int BBMgr_MixedStyleMPF::BlockNumTranslate(u32 log, u32 phys[4]) {
    const u32 blk = Exchanged(log);
    const u32 j = FindPartition(blk);
    // A block of no partition (never selected for programming) is read
    // where it lies, as style 0.
    const u32 e = j == kNone ? blk : DeviceBlock(m_part[j], blk);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = e;
    if (j == kNone) return 0;
    const Part& p = m_part[j];
    if (p.style == STYLE_SKIP) return BlockNumTranslate_Skip(e, phys, p.start);
    if (p.style == STYLE_MAP_SKIP) {
        const u16 active = kit::ActiveLanes();
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            phys[i] = kit::SkipDown(kit::Listed(*this, i), e, p.end);
            if (phys[i] >= m_dev_blocks && (active & (1u << i))) kit::Raise(*this, ERR_ADDR_RANGE, KIT_ORIGIN, nullptr);
        }
    }
    return 0;
}

int BBMgr_MixedStyleMPF::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const u32 src = Exchanged(blk);
    if (src != blk) {
        // The other block's image page, wherever the host's window lies.
        mode = DATA_MODE_SHARED;
        std::memset(m_swap_page_p, 0xFF, m_page_sz_bytes);
        void* to = m_swap_page_p;
        m_prog_api_p->ImageBufGet((page + src * m_pages_per_blk) * m_page_sz_bytes, &to, m_page_sz_bytes);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_swap_page_p;
        blk = src;
    } else {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    }
    const u32 j = FindPartition(blk);
    const u32 e = j == kNone ? blk : DeviceBlock(m_part[j], blk);
    const bool none = j == kNone || m_part[j].style == STYLE_NONE || m_part[j].style == STYLE_MAP_NONE;
    // A table page only where the table has entries.
    const bool table = j != kNone && m_part[j].map() && PageFirst(page) < m_dev_blocks;
    if (!none && !table) return 0;
    mode = DATA_MODE_PER_SOCKET;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (none && kit::Listed(*this, i).Has(e)) data[i] = nullptr;
        if (table && data[i]) {
            TableBuild(i, e, page, data[i]);
            data[i] = m_pages.Lane(i);
        }
    }
    return 0;
}

void BBMgr_MixedStyleMPF::TableBuild(int lane, u32 e, u32 page, const u8* image) {
    u8* b = m_pages.Lane(lane);
    const u32 bytes = m_page_sz_bytes;
    std::memcpy(b, image, bytes);
    if (m_bus_width == 16) PairsExchange(b, bytes);
    Bbt0Table::PutTag(b + kTagAt, e == m_dev_blocks - 1 ? Bbt0Table::COPY_MAIN : Bbt0Table::COPY_MIRROR, false);
    Bbt0Table table(b, bytes, Bbt0Table::SECTORS, 0, 0, PageFirst(page));
    const kit::LaneList bad = kit::Listed(*this, lane);
    table.Build(bad.entries, bad.count);
    if (Sectors() > 1) b[kVersionAt] = Bbt0Table::VERSION;
    for (u32 s = 0; s < Sectors(); ++s) {
        u8* sector = b + s * Bbt0Table::SECTOR_BYTES;
        RsMixedSector(sector, sector + kParityAt);
    }
    if (m_bus_width == 16) PairsExchange(b, bytes);
}

// Each sector that holds entries of the device's blocks must carry its
// parity; the tag (checked by the reader) lies in sector 0 alone.
const char* BBMgr_MixedStyleMPF::Codec::CheckAt(const kit::TablePage& page, u32 k) const {
    const u32 first = m_s.PageFirst(k % m_s.m_pages_per_table);
    u8 data[Bbt0Table::SECTOR_DATA], parity[10];
    for (u32 s = 0; s < page.Size() / Bbt0Table::SECTOR_BYTES; ++s) {
        if (first + s * Bbt0Table::ENTRIES_PER_SECTOR >= m_s.m_dev_blocks) break;
        const u32 v = s * Bbt0Table::SECTOR_BYTES;
        page.Bytes(v, data, sizeof data);
        RsMixedSector(data, parity);
        for (u32 i = 0; i < sizeof parity; ++i)
            if (page.Byte(v + kParityAt + i) != parity[i]) return "ECC check error";
    }
    return nullptr;
}

// Any entry but 11b is a bad block.
void BBMgr_MixedStyleMPF::Codec::DecodeAt(const kit::TablePage& page, u32 k, kit::TableEntries& out) const {
    const u32 first = m_s.PageFirst(k % m_s.m_pages_per_table);
    for (u32 s = 0; s < page.Size() / Bbt0Table::SECTOR_BYTES; ++s) {
        const u32 g = first + s * Bbt0Table::ENTRIES_PER_SECTOR;
        if (g >= m_s.m_dev_blocks) break;
        for (u32 t = 0; t < Bbt0Table::SECTOR_DATA; ++t) {
            const u8 v = page.Byte(s * Bbt0Table::SECTOR_BYTES + t);
            for (u32 pair = 0; pair < 4 && v != 0xFF; ++pair) {
                const u32 b = g + 4 * t + pair;
                if (((v >> (2 * pair)) & 3) != 3 && b < m_s.m_dev_blocks && !out.Bad(b)) return;
            }
        }
    }
}

bool BBMgr_MixedStyleMPF::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const u16 active = kit::ActiveLanes();
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        if (!(active & (1u << lane))) continue;
        const kit::LaneList bad = kit::Listed(*this, lane);
        for (u32 j = 0; j < kParts; ++j) {
            const Part& p = m_part[j];
            if (!p.used()) continue;
            // Each bad block counts in the first partition that holds it.
            u32 count = 0;
            for (const BadBlkTable& t : bad) {
                u32 first = kNone;
                for (u32 k = 0; k < kParts && first == kNone; ++k)
                    if (m_part[k].used() && t.bad_blk >= m_part[k].start && t.bad_blk <= m_part[k].end) first = k;
                if (first == j) ++count;
            }
            if (count <= Allowed(p)) continue;
            char text[160];
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n",
                          static_cast<int>(count), static_cast<int>(j), lane, static_cast<int>(Allowed(p)));
            m_prog_api_p->EvtLogPost(text);
            if (!m_prog_api_p->SocketFailReport(AlgorithmTypes::BADBLOCK_CHECK, static_cast<u8>(1u << lane), 0, 1))
                return true;
            break;
        }
    }
    return false;
}

BB_SCHEME_REGISTER(0x9C, "Mixed style Multiple Partition", "..\\BBMgr_MixedStyleMPF.cpp",
                   BBMgr_MixedStyleMPF::Construct);
