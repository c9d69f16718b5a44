#include "bbm/codes/mtk_ecc.h"

#include <initializer_list>

#include "bbm/codes/ecc.h"
#include "bbm/codes/hamming.h"

namespace {
constexpr u32 kSector = 512;
constexpr u32 kSegment = 16;  // spare bytes per sector on a large page

// Terms into a byte, the first at bit 0.
u8 bits(std::initializer_list<u8> terms) {
    u8 b = 0, k = 0;
    for (u8 t : terms) b |= static_cast<u8>((t & 1) << k++);
    return b;
}
}

void GetECCVal(const u8* data, u8* ecc) {
    const LineColumnParity p = LineColumnParityOf(data, kSector);
    ecc[0] = bits({p.CP(0), p.CP(2), p.CP(4), p.E(0), p.E(1), p.E(2), p.E(3), p.E(4)});
    ecc[1] = bits({p.E(5), p.E(6), p.E(7), p.E(8)});
    ecc[2] = bits({p.CP(1), p.CP(3), p.CP(5), p.O(0), p.O(1), p.O(2), p.O(3), p.O(4)});
    ecc[3] = bits({p.O(5), p.O(6), p.O(7), p.O(8)});
}

// Version 2 stores every term complemented: the bytes are built from the
// plain terms, constant bits given as their complements, and inverted.
void make_ecc_256_ECC2(u8* ecc, const u8* data) {
    const LineColumnParity p = LineColumnParityOf(data, 256);
    ecc[0] = static_cast<u8>(~bits({p.E(1), p.E(2), p.E(3), p.E(4), p.E(5), p.E(6), p.E(7), 1}));
    ecc[1] = static_cast<u8>(~bits({p.O(5), p.O(6), p.O(7), 1, p.CP(0), p.CP(2), p.CP(4), p.E(0)}));
    ecc[2] = static_cast<u8>(~bits({p.CP(1), p.CP(3), p.CP(5), p.O(0), p.O(1), p.O(2), p.O(3), p.O(4)}));
}

void make_ecc_8_ECC2(u8* ecc, const u8* data) {
    const LineColumnParity p = LineColumnParityOf(data, 8);
    ecc[0] = static_cast<u8>(~bits({p.CP(0), p.CP(2), p.CP(4), p.E(0), p.E(1), p.E(2), p.total, 1}));
    ecc[1] = static_cast<u8>(~bits({p.CP(1), p.CP(3), p.CP(5), p.O(0), p.O(1), p.O(2), 0, 1}));
}

const char* MtkSpare::Problem() const {
    const MtkSpareLayout& l = m_layout;
    if (l.sectors == 0 || l.tableSectors == 0) return "MTK spare ECC: no sector to protect";
    if (!l.large && (l.sectors != 1 || l.tableSectors != 1)) return "MTK spare ECC: a small page protects one sector";
    const u64 most = l.sectors > l.tableSectors ? l.sectors : l.tableSectors;
    if (most * kSector > m_main_bytes) return "MTK spare ECC: sectors beyond the main area";
    if (m_spare_bytes % 2) return "MTK spare ECC: spare area of an odd number of bytes";
    // Large: version 2 and version-1 table pages fill a segment per sector;
    // an ordinary version-1 page needs its ECC clear of the checksum.
    const u64 segments = kSegment * most, ordinary = 44 + 4 * u64(l.sectors) + 2;
    const u64 need = !l.large ? kSegment : (segments > ordinary ? segments : ordinary);
    if (need > m_spare_bytes) return "MTK spare ECC: spare area too small for the layout";
    return nullptr;
}

void MtkSpare::SetSpareAreaValues(const u8* main, u8* spare, bool table, u32 value) const {
    const MtkSpareLayout& l = m_layout;
    if (table) {
        for (u32 s = 0; s < l.tableSectors; ++s)
            GetECCVal(main + kSector * s, spare + (l.large ? kSegment * s + 8 : 0));
        if (l.tableValue) EccStoreLowFirst(spare + (l.large ? 4 : 12), value, 4);
        return;
    }
    for (u32 s = 0; s < l.sectors; ++s) GetECCVal(main + kSector * s, spare + (l.large ? 44 + 4 * s : 8));
    u32 sum = 0;
    for (u32 i = 0; i + 2 < m_spare_bytes; i += 2) sum += spare[i] | (spare[i + 1] << 8);
    EccStoreLowFirst(spare + m_spare_bytes - 2, sum & 0xFFFF, 2);
}

void MtkSpare::SetSpareAreaValues_Ver2(const u8* main, u8* spare, bool table, u32) const {
    const MtkSpareLayout& l = m_layout;
    for (u32 s = 0; s < (table ? l.tableSectors : l.sectors); ++s) {
        u8* segment = spare + (l.large ? kSegment * s : 0);
        make_ecc_256_ECC2(segment + 8, main + kSector * s);
        make_ecc_256_ECC2(segment + 11, main + kSector * s + 256);
        if (table) make_ecc_8_ECC2(segment + 14, segment);
    }
}
