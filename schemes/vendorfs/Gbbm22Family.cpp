// The GBBM 2.2 targets (Gbbm22Family.h).
#include "schemes/vendorfs/Gbbm22Family.h"

#include <cstdio>
#include <cstring>

namespace gbbm {

// Builds the seven control units of each lane and serves them as pages of the special blocks.
// Initialize reads the settings, refuses page layouts it does not know and only then takes its
// buffers. UnitsClear and UnitsBuild run for a lane from PCBBufferGenerate, after its special
// blocks and replacements are chosen, because the headers and maps are made from them. PageDataGet
// leaves data blocks to BadBlockMgr and answers for the blocks above them from the units. Pages
// composed by Out and OutSmall16 share one buffer per lane, so the next one composed overwrites
// the last.
Gbbm22Scheme::Gbbm22Scheme(BB_CTOR_ARGS, kit::Origin at, bool rebuildAtStart)
    : GbbmScheme(BB_CTOR_PASS, FamilyRules{at, 4, 2, 254, " m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n"}),
      m_rebuild(rebuildAtStart), m_ws(*this) {
    std::memset(m_EPIA_info, 0xFF, sizeof m_EPIA_info);
}

int Gbbm22Scheme::Initialize() {
    const kit::Origin at = m_rules.origin;
    SFValueGetPrivate("NumOfPartEntry", &m_num_part, at.line, at.file);
    // m_part holds kMaxPartitions entries, so the count is checked before the loop fills it. The
    // setting names count from 1: entry 0 comes from "Partition 1 ID" and its three companions.
    if (m_num_part > kMaxPartitions)
        kit::Raisef(*this, ERR_SETUP, at, "\"NumOfPartEntry\" %u lies outside 0 to %u",
                    static_cast<unsigned>(m_num_part), static_cast<unsigned>(kMaxPartitions));
    static const char* const kField[4] = {"ID", "Attribute", "Start", "Length"};
    for (u32 i = 0; i < m_num_part; ++i) {
        u32 v[4];
        for (u32 f = 0; f < 4; ++f) {
            char name[40];
            std::snprintf(name, sizeof name, "Partition %u %s", static_cast<unsigned>(i + 1), kField[f]);
            SFValueGetPrivate(name, &v[f], at.line, at.file);
        }
        m_part[i] = {v[0], v[1], v[2], v[3]};
    }
    // Sets m_page_bytes, by which the work space and the page buffers below are sized, so it has
    // to come before both.
    AreasRead();
    // The page layouts this family knows, checked before anything is written.
    const bool large = m_page_size == 1024 || m_page_size == 2048;
    if (m_page_size == 512 && m_bus_bits != 8 && m_bus_bits != 16) PageSizeUnknown();
    if (m_page_size != 512 && !large) PageSizeUnknown();
    if (large && (m_mainarea_sz_bytes < 4 * kUnitBytes || m_spare_sz_bytes < 4 * kSpareEntry))
        kit::Raise(*this, ERR_UNSUPPORTED, at, "Not defined spare area.");
    // Seven units per lane in the host's work space.
    m_ws.Take(28, m_page_bytes, at);
    for (u32 k = 0; k < 28; ++k) m_ws.Fill(k, 0xFF);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_out_page[i] = PageAlloc();
    m_ff_page = PageAlloc();
    m_sectors = m_mainarea_sz_bytes / kUnitBytes < 4 ? m_mainarea_sz_bytes / kUnitBytes : 4;

    SFValueGetPrivate("EPIAID", &m_EPIA_id, at.line, at.file);
    SFValueGetPrivate("EPIASize", &m_EPIA_size, at.line, at.file);
    std::memset(m_EPIA_info, 0xFF, sizeof m_EPIA_info);
    const char* const texts[2] = {"EPIAInf1", "EPIAInf2"};
    for (u32 k = 0; k < 2; ++k) {
        char* text = nullptr;
        // A text that is not set leaves its part of m_EPIA_info at 0xFF. A short one is copied
        // without its terminator, so the 0xFF filling follows it directly; a long one is cut at
        // kEpiaText bytes.
        if (!m_prog_api_p->SFStringGet(texts[k], &text) || !text) continue;
        const std::size_t n = std::strlen(text);
        std::memcpy(m_EPIA_info + kEpiaText * k, text, n < kEpiaText ? n : kEpiaText);
    }
    AreasCheck();
    SpecialsSelect();
    return 0;
}

void Gbbm22Scheme::UnitsBuild(int n) {
    const u32 S = m_mainarea_sz_bytes;
    // The index given to Special is the s of PageDataGet, so the order in which
    // CalculateReplacementBlks fills m_special decides which block each header names.
    PcbHeader(Unit(UNIT_UPCB, n), "ULOCKPCH", Special(n, 3));
    PartitionPage(Unit(UNIT_PARTITION, n), 0x00011000, m_part, m_num_part);
    PcbHeader(Unit(UNIT_LPCB, n), "LOCKPCHD", Special(n, 5));
    MapSectors(Unit(UNIT_UNLOCKED_MAP, n), m_sectors, kit::Listed(*this, n), m_areas, false);
    MapSectors(Unit(UNIT_LOCKED_MAP, n), m_sectors, kit::Listed(*this, n), m_areas, true);
    PcbHeader(Unit(UNIT_UPCB_2, n), "ULOCKPCH", Special(n, 2));
    EpiaPage(Unit(UNIT_EPIA, n), m_EPIA_id, m_EPIA_size, m_EPIA_info);
    for (u8 u = 0; u < 7; ++u) {
        u8* unit = Unit(u, n);
        if (m_page_size != 512) {
            LargeSpare(unit + S);
        } else if (m_bus_bits == 8) {
            SmallSpare(unit, unit + S, u, SmallSparePage(u, m_areas, m_pages_per_blk));
        } else {
            std::memset(unit + S, 0xFF, 32);
            // Set in stream order: when the pairs are exchanged below, the two 0xFE bytes end up
            // at S + 4 and S + 20.
            unit[S + 5] = unit[S + 21] = 0xFE;
        }
        // Comes last and covers main and spare area together, because everything above writes in
        // stream order.
        if (Exchanged()) SwapPairs(unit, m_page_bytes);
    }
}

void Gbbm22Scheme::UnitsClear(int n) {
    // A lane with more than 254 bad blocks gets no further than this step, so its maps stay erased
    // rather than showing an earlier list.
    for (u32 u : {UNIT_PARTITION, UNIT_UNLOCKED_MAP, UNIT_LOCKED_MAP, UNIT_EPIA})
        std::memset(Unit(u, n), 0xFF, m_page_bytes);
}

u8* Gbbm22Scheme::Out(int lane, const Half& a, const Half& b) const {
    u8* out = m_out_page[lane];
    // Whatever the two halves do not cover stays erased.
    std::memset(out, 0xFF, m_page_bytes);
    LargePage(out, m_mainarea_sz_bytes, a, b);
    return out;
}

u8* Gbbm22Scheme::OutSmall16(int lane, u32 unit) const {
    u8* out = m_out_page[lane];
    // 0x420 is a whole page of 512 words: 1024 main bytes and 32 spare bytes. The second copy then
    // lays the unit's first sector over what came from its second.
    std::memcpy(out, Unit(unit, lane), 0x420);
    std::memcpy(out + 0x200, Unit(unit, lane), kUnitBytes);
    return out;
}

int Gbbm22Scheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const kit::Origin at = m_rules.origin;
    if (blk > NumBlocksProgGet() || page >= m_pages_per_blk) kit::Raise(*this, ERR_ADDR_RANGE, at, nullptr);
    // Chooses the special blocks and replacements again as well, not only the units.
    if (m_rebuild && blk == 0 && page == 0) PCBBufferGenerate();
    if (blk < m_data_blks) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    // With 1000 data blocks, logical block 1002 gives s = 2, the first UPCB, while 1006 gives s =
    // 6 and is refused.
    const u32 s = blk - m_data_blks;
    if (s >= Specials()) kit::Raise(*this, ERR_ADDR_RANGE, at, nullptr);
    if (blk == 511) kit::Debug("block_num = 511, blk_num = %d\n", static_cast<int>(s));

    // The erased page, shared, is the answer unless a lane below gets a page of its own. Lanes
    // that are inactive or not served keep the erased page even then.
    mode = DATA_MODE_SHARED;
    for (int n = 0; n < MAX_SOCKET_NUM; ++n) data[n] = m_ff_page;
    const bool upcb1 = s == 2, upcb2 = s == 3, lpcb1 = s == 4;
    if (!upcb1 && !upcb2 && !lpcb1) return 0;
    const u32 S = m_mainarea_sz_bytes;
    const u16 active = kit::ActiveLanes();
    bool any = false;  // a lane's page the schedule names
    for (int n = 0; n < MAX_SOCKET_NUM; ++n) {
        if (!(active & (1u << n)) || !Served(n)) continue;
        const auto unit = [&](u32 u) { return Unit(u, n); };
        u8* p = nullptr;
        if (m_page_size == 512 && m_bus_bits == 8) {
            if (upcb1) p = page < 2 ? unit(UNIT_UPCB) : page >= 4 ? unit(UNIT_UNLOCKED_MAP) : nullptr;
            if (lpcb1) p = unit(page < 2 ? UNIT_LPCB : page < 4 ? UNIT_PARTITION : UNIT_LOCKED_MAP);
        } else if (m_page_size == 512) {
            if (upcb1 && page != 1 && page < 4) p = OutSmall16(n, page == 0 ? UNIT_UPCB : UNIT_UNLOCKED_MAP);
            if (lpcb1 && page < 4)
                p = OutSmall16(n, page == 0 ? UNIT_LPCB : page == 1 ? UNIT_PARTITION : UNIT_LOCKED_MAP);
        } else if (page == 1 && (upcb1 || (upcb2 && m_page_size == 2048) || lpcb1)) {
            // Half A takes the map's sector 0 and half B its sector 1; both use the spare bytes of
            // the same map unit.
            u8* map = unit(lpcb1 ? UNIT_LOCKED_MAP : UNIT_UNLOCKED_MAP);
            p = Out(n, {map, map + S, true}, {map + kUnitBytes, map + S, true});
        } else if (page == 0 && lpcb1) {
            p = Out(n, {unit(UNIT_LPCB), unit(UNIT_LPCB) + S, true},
                    {unit(UNIT_PARTITION), unit(UNIT_PARTITION) + S, true});
        } else if (page == 0 && m_page_size == 1024 && upcb1) {
            p = Out(n, {unit(UNIT_UPCB), unit(UNIT_UPCB) + S, true}, {m_ff_page, m_ff_page + S, false});
        } else if (page == 0 && m_page_size == 2048) {
            // Both UPCBs take all four entries from unit 0.
            u8* a = unit(upcb1 ? UNIT_UPCB : UNIT_UPCB_2);
            p = Out(n, {a, unit(UNIT_UPCB) + S, true}, {unit(UNIT_EPIA), unit(UNIT_UPCB) + S, true});
        }
        if (p) data[n] = p, any = true;
    }
    // One lane with its own page is enough, since the four pointers can then differ.
    if (any) mode = DATA_MODE_PER_SOCKET;
    return 0;
}

}  // namespace gbbm
