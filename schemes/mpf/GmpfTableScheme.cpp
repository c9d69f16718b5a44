#include "schemes/mpf/GmpfTableScheme.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr u8 kMain[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};    // "Bbt0", version 1
constexpr u8 kMirror[6] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF};  // "1tbB", version 1

kit::TableRules ReadRules(const kit::PartitionRules& parts, u32 tagAt) {
    kit::TableRules r;
    r.origin = parts.origin;
    r.tags[0] = reinterpret_cast<const char*>(kMain);
    r.tagAt = tagAt;
    r.tagBytes = 6;
    r.missing = kit::MISSING_FAIL;
    r.missingText = "Fresh and Reprogram devices are mixed %x";
    r.missingAddress = 0x4242;
    return r;
}
}  // namespace

GmpfTableScheme::GmpfTableScheme(BB_CTOR_ARGS, const kit::PartitionRules& parts, const GmpfTable& table)
    : ReadBackScheme(BB_CTOR_PASS, m_read, *this, parts), m_format(table),
      m_read(ReadRules(parts, table.fromImage ? mainWords / 4 : 512)), m_pages(*this) {}

int GmpfTableScheme::Initialize() {
    GmpfPartitions::Initialize();
    const kit::Origin at = m_parts.rules.origin;
    // The table must hold every block of the device, and the tag and the
    // ECC must lie in the page.
    const u32 need = m_format.fromImage ? TagAt() + 11 : 2 * Bbt0Table::SECTOR_BYTES;
    if (m_on && (TableBytes() * 4 < m_dev_blocks || m_page_sz_bytes < need || m_page_sz_bytes < 512))
        kit::Raisef(*this, ERR_SETUP, at,
                    "The bad-block table does not fit this device: %u blocks, pages of %u bytes (it holds %u blocks "
                    "and needs pages of %u bytes).",
                    static_cast<unsigned>(m_dev_blocks), static_cast<unsigned>(m_page_sz_bytes),
                    static_cast<unsigned>(TableBytes() * 4), static_cast<unsigned>(need < 512 ? 512 : need));
    m_pages.Allocate(m_page_sz_bytes, at, "Malloc is not successful.");
    m_table.Begin();
    return 0;
}

// A value the family does not know would leave the partitions' selection
// undefined; a missing one the choice of the table.
void GmpfTableScheme::SwitchedSettingsRead(const char* builtLine) {
    const kit::Origin at = m_parts.rules.origin;
    u32 v = 0;
    SFValueGetPrivate("BBT Enabled", &v, at.line, at.file);
    m_on = kit::SettingIn(*this, {"BBT Enabled", 0, 1, 0}, at) == 0;
    DebugRead(1);
    char line[112];
    std::snprintf(line, sizeof line, builtLine, __DATE__, __TIME__, m_on ? 0 : 1, static_cast<int>(m_debug));
    m_prog_api_p->EvtLogPost(line);
}

Bbt0Table GmpfTableScheme::Area(u8* page) const {
    return m_format.fromImage ? Bbt0Table(page, m_page_sz_bytes, Bbt0Table::LINEAR, 0, TableBytes())
                              : Bbt0Table(page, m_page_sz_bytes, Bbt0Table::SECTORS, 0, TableBytes());
}

void GmpfTableScheme::BytesPost(const char* text, const u8* raw, u32 at) const {
    char line[96];
    std::snprintf(line, sizeof line, "%s %X %X %X %X %X %X %X %X %X", text, raw[at], raw[at + 1], raw[at + 2],
                  raw[at + 3], raw[at + 4], raw[at + 5], raw[at + 6], raw[at + 7], raw[at + 8]);
    m_prog_api_p->EvtLogPost(line);
}

void GmpfTableScheme::Build(int lane, const u8* image, bool mirror) {
    u8* page = m_pages.Lane(lane);
    if (m_format.fromImage)
        std::memcpy(page, image, m_page_sz_bytes);
    else
        std::memset(page, 0xFF, m_page_sz_bytes);
    Bbt0Table table = Area(page);
    table.Clear();
    std::memcpy(page + TagAt(), mirror ? kMirror : kMain, sizeof kMain);
    char line[96];
    for (const kit::BadBlkTable& t : kit::Listed(*this, lane)) {
        table.MarkBad(t.bad_blk);
        if (m_debug > 1) {
            const u32 at = table.PageByte(t.bad_blk / 4);
            std::snprintf(line, sizeof line, "Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", 4 - lane,
                          static_cast<unsigned>(mirror ? 2 : 1), static_cast<int>(t.bad_blk), static_cast<unsigned>(at),
                          page[at], static_cast<unsigned>(t.bad_blk % 4));
            m_prog_api_p->EvtLogPost(line);
        }
    }
    if (m_bus_width == 16) Bbt0Table::Exchange16(page, m_page_sz_bytes);
    Seal(page);
    if (m_format.sealLines && m_debug > 1) BytesPost("ecc-tbl0Check", page, 519);
    if (m_format.sealLines && m_debug) BytesPost("ecc-tbl1Check", page, 1047);
}

int GmpfTableScheme::PageDataGet(u32 blk, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    ReadBackScheme::PageDataGet(blk, page, mode, data, info);
    if (page != 0 || blk + m_format.copies < m_dev_blocks) return 0;
    char line[112];
    if (m_format.building && (m_on || m_format.buildingAlways)) {
        std::snprintf(line, sizeof line, m_format.building, static_cast<int>(blk), static_cast<int>(page),
                      static_cast<int>(m_page_sz_bytes), static_cast<unsigned>(!m_on));
        m_prog_api_p->EvtLogPost(line);
    }
    if (!m_on) return 0;
    // The image's page, which the lanes that have a block for it share.
    u8* image = nullptr;
    for (int i = 0; i < MAX_SOCKET_NUM && !image; ++i) image = mode == DATA_MODE_SHARED ? data[0] : data[i];
    if (!image) return 0;
    const bool mirror = blk != m_dev_blocks - 1;
    if (m_format.fromImage && std::memcmp(image, kMain, sizeof kMain) != 0) {
        std::snprintf(line, sizeof line, "BB-TABLE not found in image.bin - %d", static_cast<int>(page));
        m_prog_api_p->EvtLogPost(line);
        kit::Raise(*this, ERR_UNSUPPORTED, m_parts.rules.origin, "Bbt0 Signature not found in image.bin");
    }
    const u16 active = kit::ActiveLanes();
    u8* lanes[4] = {};
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) lanes[i] = mode == DATA_MODE_SHARED ? data[0] : data[i];
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        data[i] = nullptr;
        if (!(active & (1u << i)) || !lanes[i]) continue;
        CopyChecked(mirror);
        Build(i, image, mirror);
        data[i] = m_pages.Lane(i);
    }
    mode = DATA_MODE_PER_SOCKET;
    if (m_format.added && m_debug) {
        const u8* first = nullptr;
        for (int i = 0; i < MAX_SOCKET_NUM && !first; ++i) first = data[i];
        if (first) {
            std::snprintf(line, sizeof line, m_format.added, static_cast<int>(blk), static_cast<int>(page), first[512],
                          first[513]);
            m_prog_api_p->EvtLogPost(line);
        }
    }
    return 0;
}

int GmpfTableScheme::GetPreProgBlock(u32, u32 phys[4]) {
    BlockNumTranslate(m_dev_blocks - 1, phys);
    char line[80];
    std::snprintf(line, sizeof line, m_format.preProgram, static_cast<int>(m_dev_blocks - 1));
    m_prog_api_p->EvtLogPost(line);
    return static_cast<int>(m_dev_blocks - 1);
}

bool GmpfTableScheme::BadBlocksReadNotify() {
    if (ReadBackScheme::BadBlocksReadNotify()) return true;
    if (!m_on) return false;
    const u16 active = kit::ActiveLanes();
    char line[80];
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const u32 at = m_parts.maps.At(i, m_dev_blocks - 1);
        if (!(active & (1u << i)) || at == kit::kNoBlock || at == m_dev_blocks - 1) continue;
        std::snprintf(line, sizeof line, "Mapped socket: %d  BB/PP-table blocks to: %d ", 4 - i, static_cast<int>(at));
        m_prog_api_p->EvtLogPost(line);
    }
    return false;
}

int GmpfTableScheme::BB_TableAnalyzeResult(int i, u16** data) {
    char line[112];
    if (i == 0 && (m_format.searchingAlways || m_debug)) {
        // The image's table names the page size alone.
        if (m_format.fromImage)
            std::snprintf(line, sizeof line, m_format.searching, i, static_cast<unsigned>(m_page_size));
        else
            std::snprintf(line, sizeof line, m_format.searching, i, static_cast<unsigned>(m_dev_blocks - 1 - i),
                          static_cast<unsigned>(m_page_size));
        m_prog_api_p->EvtLogPost(line);
    }
    bool before[MAX_SOCKET_NUM];
    for (int l = 0; l < MAX_SOCKET_NUM; ++l) before[l] = m_table.Found(l);
    const int more = ReadBackScheme::BB_TableAnalyzeResult(i, data);
    for (int l = 0; l < MAX_SOCKET_NUM; ++l) {
        if (before[l] || !m_table.Found(l) || m_debug <= m_format.foundLevel) continue;
        std::snprintf(line, sizeof line, "BB-Signature found in device: %d  block: %d  index: %d", 4 - l,
                      static_cast<int>(m_dev_blocks - 1 - i), i);
        m_prog_api_p->EvtLogPost(line);
    }
    return more;
}

// The page as the engine got it: the structure's bytes, each word's pair
// exchanged on a 16-bit bus.
const char* GmpfTableScheme::Check(const kit::TablePage& page) const {
    std::vector<u8> raw(page.Size());
    page.Bytes(0, raw.data(), page.Size());
    if (m_bus_width == 16) Bbt0Table::Exchange16(raw.data(), page.Size() & ~1u);
    return Sealed(raw.data()) ? nullptr : "ECC mismatch";
}

bool GmpfTableScheme::Sealed(const u8* raw) const {
    std::vector<u8> copy(raw, raw + m_page_sz_bytes);
    Seal(copy.data());
    return std::memcmp(copy.data(), raw, m_page_sz_bytes) == 0;
}

void GmpfTableScheme::Decode(const kit::TablePage& page, kit::TableEntries& out) const {
    std::vector<u8> bytes(page.Size());
    page.Bytes(0, bytes.data(), page.Size());
    const Bbt0Table table = Area(bytes.data());
    for (u32 b = 0; b < m_dev_blocks && b < table.Capacity(); ++b)
        if (table.IsBad(b, Bbt0Table::BAD_IF_00) && !out.Bad(b)) return;
}
