// The GBBM2 targets (Gbbm2Family.h).
#include "schemes/vendorfs/Gbbm2Family.h"

#include <cstdio>
#include <cstring>

namespace gbbm {

// Builds a header and a one-sector map for each kind of control block, per lane, and lays them
// into the pages of the three special blocks, in places over the image's own data. Initialize has
// to run first, as it sizes and allocates the buffers; UnitsBuild then fills them each time
// PCBBufferGenerate runs. PageDataGet picks the unit by special block and page and fetches an
// image page first where one belongs underneath. With m_upcb set, PageDataGetExtra can take the
// LPCB's image page from the last block instead of logical block data + 2.
Gbbm2Scheme::Gbbm2Scheme(BB_CTOR_ARGS, kit::Origin at, bool upcb)
    : GbbmScheme(BB_CTOR_PASS, FamilyRules{at, 2, 1, 127, nullptr}), m_upcb(upcb) {}

int Gbbm2Scheme::Initialize() {
    const kit::Origin at = m_rules.origin;
    AreasRead();
    u32 unused = 0;
    SFValueGetPrivate("OS: Start block", &unused, at.line, at.file);
    SFValueGetPrivate("OS: Number of blocks", &unused, at.line, at.file);
    if (m_upcb) {
        SFValueGetPrivate("LPCB location in image file", &m_LPCB_Location, at.line, at.file);
        static const char* const kTexts[3] = {"m_LPCB_Location=0, Next block after UPCB#2",
                                              "m_LPCB_Location=1, Last block of device image",
                                              "m_LPCB_Location=2, Last block of device image (DLL handle)"};
        // A location out of range is logged and taken as 0 instead of stopping the setup. The test
        // also keeps the index into kTexts within its three entries.
        if (m_LPCB_Location > 2) {
            char line[64];
            std::snprintf(line, sizeof line, "Error: m_LPCB_Location = %d is larger than 2",
                          static_cast<int>(m_LPCB_Location));
            m_prog_api_p->EvtLogPost(line);
            m_LPCB_Location = 0;
        } else {
            m_prog_api_p->EvtLogPost(kTexts[m_LPCB_Location]);
        }
    }
    // The page layouts this target knows, checked before anything is
    // erased: GBBM2 builds no 2048-word control page.
    const bool large = m_page_size == 1024 || m_page_size == 2048;
    if (m_page_size == 2048 && !m_upcb) kit::Raise(*this, ERR_UNSUPPORTED, at, "Under development.");
    if (m_page_size != 512 && !large) PageSizeUnknown();
    if (large && (m_mainarea_sz_bytes < 4 * kUnitBytes || m_spare_sz_bytes < 4 * kSpareEntry))
        kit::Raise(*this, ERR_UNSUPPORTED, at, "Not defined spare area.");
    // Five units for four lanes make 20 pages; with the four output pages, the erased page and
    // m_extra that is up to 26 calls of PageAlloc, which m_heap must have slots for.
    for (auto& unit : m_pcb_buf)
        for (u8*& lane : unit) lane = PageAlloc();
    for (u8*& out : m_out_page) out = PageAlloc();
    m_ff_page = PageAlloc();
    if (m_upcb) m_extra = PageAlloc();
    AreasCheck();
    SpecialsSelect();
    return 0;
}

void Gbbm2Scheme::UnitsBuild(int n) {
    const u32 S = m_mainarea_sz_bytes;
    // Indices follow the logical order: 0 and 1 are the UPCBs, 2 is the LPCB. One unit serves both
    // UPCBs, so it names the second, and PageDataGet changes the number in the second block's own
    // copy.
    PcbHeader(m_pcb_buf[UNIT_UPCB][n], "ULOCKPCH", Special(n, 1));
    PcbHeader(m_pcb_buf[UNIT_LPCB][n], "LOCKPCHD", Special(n, 2));
    MapSectors(m_pcb_buf[UNIT_UNLOCKED_MAP][n], 1, kit::Listed(*this, n), m_areas, false);
    MapSectors(m_pcb_buf[UNIT_LOCKED_MAP][n], 1, kit::Listed(*this, n), m_areas, true);
    for (u8 u : {UNIT_UPCB, UNIT_LPCB, UNIT_UNLOCKED_MAP, UNIT_LOCKED_MAP}) {
        u8* unit = m_pcb_buf[u][n];
        // The 16-bit bus with small pages differs by target: GBBM2_UPCB gets the same spare bytes
        // as on an 8-bit bus, GBBM2 an erased spare area.
        if (m_page_size != 512)
            LargeSpare(unit + S);
        else if (m_bus_bits == 8 || m_upcb)
            SmallSpare(unit, unit + S, u, SmallSparePage(u, m_areas, m_pages_per_blk));
        else
            std::memset(unit + S, 0xFF, m_spare_sz_bytes);
        // Has to follow the spare bytes, which are made from the unit in stream order. From here
        // on the unit is in the order the host buffer needs, and PageDataGet copies it without
        // another exchange.
        if (Exchanged()) SwapPairs(unit, m_page_bytes);
    }
}

void Gbbm2Scheme::UnitsClear(int n) {
    // Runs before the list is checked against the 127 entries a map takes, so a lane refused there
    // is left with erased maps.
    for (u32 u : {UNIT_UNLOCKED_MAP, UNIT_LOCKED_MAP}) std::memset(m_pcb_buf[u][n], 0xFF, m_page_bytes);
}

// A map page: A the map's sector, B an empty sector with the map's
// signature as the unit holds it; all four entries the map's.
u8* Gbbm2Scheme::LargeMap(int n, u32 unit) {
    const u8* map = m_pcb_buf[unit][n];
    // One scratch sector serves all lanes, so it is filled again for each page and must be used up
    // before the next call.
    std::memset(m_empty, 0xFF, sizeof m_empty);
    // Taken from the finished unit, so the four bytes are already exchanged where the bus calls
    // for it.
    std::memcpy(m_empty, map, 4);
    u8* out = m_out_page[n];
    std::memset(out, 0xFF, m_page_bytes);
    LargePage(out, m_mainarea_sz_bytes, {map, map + m_mainarea_sz_bytes, false},
              {m_empty, map + m_mainarea_sz_bytes, false});
    return out;
}

// An image page with the unit laid over its first two sectors and first
// two spare entries.
u8* Gbbm2Scheme::UnderImage(int n, const u8* image, u32 unit) {
    u8* out = m_out_page[n];
    // The whole image page goes in first; the half laid over it then replaces only its own sectors
    // and spare entries, and the rest of the image's data remains.
    std::memcpy(out, image, m_page_bytes);
    const u8* u = m_pcb_buf[unit][n];
    LargeHalf(out, m_mainarea_sz_bytes, 0, {u, u + m_mainarea_sz_bytes, false});
    return out;
}

int Gbbm2Scheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const kit::Origin at = m_rules.origin;
    if (blk > NumBlocksProgGet() || page >= m_pages_per_blk) kit::Raise(*this, ERR_ADDR_RANGE, at, nullptr);
    if (blk < m_data_blks) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    const u32 s = blk - m_data_blks;
    if (s >= Specials()) kit::Raise(*this, ERR_ADDR_RANGE, at, nullptr);

    // The image's page under a control unit (the LPCB's pages 2 and 3 of
    // small pages, page 0 of the large ones).
    u8* image = nullptr;
    const bool large = m_page_size != 512;
    // This condition has to cover each case below that uses image, or UnderImage would copy from a
    // null pointer. Small pages need it for the LPCB alone, large ones for page 0 of the UPCBs too
    // when m_upcb is set.
    if ((s == 2 && (large ? page == 0 : page == 2 || page == 3)) || (m_upcb && large && page == 0)) {
        DATA_MODE_E m;
        u8* d[4];
        // Counted by the device's blocks, not the image's: with 1024 device blocks it asks for
        // block 1023, and PageDataGetExtra raises if the image is shorter than that.
        if (m_upcb && s == 2 && m_LPCB_Location != 0)
            PageDataGetExtra(m_dev_blocks - 1, page, m, d, info);
        else
            BadBlockMgr::PageDataGet(blk, page, m, d, info);
        image = d[0];
    }
    mode = DATA_MODE_SHARED;
    for (int n = 0; n < MAX_SOCKET_NUM; ++n) data[n] = m_ff_page;
    bool any = false;
    const u16 active = kit::ActiveLanes();
    for (int n = 0; n < MAX_SOCKET_NUM; ++n) {
        if (!(active & (1u << n)) || !Served(n)) continue;
        u8* p = nullptr;
        if (!large) {
            // On small pages the second UPCB, s = 1, matches neither line and stays erased.
            if (s == 0) p = page < 2 ? m_pcb_buf[UNIT_UPCB][n] : page >= 4 ? m_pcb_buf[UNIT_UNLOCKED_MAP][n] : nullptr;
            if (s == 2) p = page < 2 ? m_pcb_buf[UNIT_LPCB][n] : page < 4 ? image : m_pcb_buf[UNIT_LOCKED_MAP][n];
        } else if (page == 1 && (s == 0 || s == 2 || m_upcb)) {
            p = LargeMap(n, s == 2 ? UNIT_LOCKED_MAP : UNIT_UNLOCKED_MAP);
        } else if (page == 0 && s == 2) {
            p = UnderImage(n, image, UNIT_LPCB);
        } else if (page == 0 && m_upcb) {
            p = UnderImage(n, image, UNIT_UPCB);
            if (s == 1) {
                // The second UPCB names the first, in the unit's byte order.
                const u32 first = Special(n, 0);
                const u32 lo = Exchanged() ? 1 : 0;
                for (u32 at2 : {0x0Au, 0x20Au}) {
                    p[at2 + lo] = static_cast<u8>(first);
                    p[at2 + (lo ^ 1)] = static_cast<u8>(first >> 8);
                }
            }
        } else if (page == 0 && s == 0) {
            u8* out = m_out_page[n];
            std::memset(out, 0xFF, m_page_bytes);
            const u8* u = m_pcb_buf[UNIT_UPCB][n];
            LargePage(out, m_mainarea_sz_bytes, {u, u + m_mainarea_sz_bytes, false},
                      {m_ff_page, m_ff_page + m_mainarea_sz_bytes, false});
            p = out;
        }
        if (p) data[n] = p, any = true;
    }
    if (any) mode = DATA_MODE_PER_SOCKET;
    return 0;
}

int Gbbm2Scheme::PageDataGetExtra(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const kit::Origin at = m_rules.origin;
    // Widened to 64 bits before multiplying, so large images do not wrap. Block 2, page 3 with 64
    // pages per block is page 131; at 2112 bytes a page it starts at 276672.
    const u64 offset = (static_cast<u64>(blk) * m_pages_per_blk + page) * m_page_sz_bytes;
    const u64 imageBytes = static_cast<u64>(m_img_blocks) * m_pages_per_blk * m_page_sz_bytes;
    if (offset >= imageBytes || page >= m_pages_per_blk) kit::Raise(*this, ERR_ADDR_RANGE, at, nullptr);
    mode = DATA_MODE_SHARED;
    const u64 windowAt = (static_cast<u64>(info.img_offset_hi) << 32) | info.img_offset;
    // end_data_p points at the last byte, not past it, hence the + 1. A missing or reversed window
    // counts as empty, which sends the request to the host.
    const u64 windowBytes = info.beg_data_p && info.end_data_p >= info.beg_data_p
                                ? static_cast<u64>(info.end_data_p - info.beg_data_p) + 1
                                : 0;
    u8* p = nullptr;
    // The page must lie in the window entirely, and the first test keeps the subtraction from
    // wrapping. For a window of 8192 bytes at 4096 and pages of 2048, offset 10240 still fits
    // (6144 + 2048), 12288 does not.
    if (offset >= windowAt && offset - windowAt + m_page_sz_bytes <= windowBytes) {
        p = info.beg_data_p + (offset - windowAt);
    } else {
        void* dst = m_extra;
        // ImageBufGet takes a 32-bit offset, so a larger one is refused rather than cut. m_extra
        // is allocated only when m_upcb is set, and the next copy overwrites it.
        if (offset > 0xFFFFFFFFu || m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &dst, m_page_sz_bytes) == 0)
            kit::Raise(*this, ERR_ADDR_RANGE, at, nullptr);
        p = m_extra;
    }
    for (int n = 0; n < MAX_SOCKET_NUM; ++n) data[n] = p;
    return 0;
}

int Gbbm2Scheme::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
    // Only location 1 reads the LPCB back from the last block. Location 2 programs from there too,
    // but reads through the base class.
    if (m_upcb && m_LPCB_Location == 1 && blk == m_data_blks + 2) {
        DATA_MODE_E mode;
        u8* d[4];
        PageDataGetExtra(m_dev_blocks - 1, page, mode, d, info);
        out = d[0];
        return 0;
    }
    return BadBlockMgr::PageDataGetRead(blk, page, out, info);
}

}  // namespace gbbm
