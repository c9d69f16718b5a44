// The GBBM and XSR control units (their layout in GbbmUnits.h).
#include "schemes/vendorfs/GbbmUnits.h"

#include <cstring>

namespace gbbm {
namespace {
void Le16(u8* p, u32 v) { p[0] = static_cast<u8>(v), p[1] = static_cast<u8>(v >> 8); }
}  // namespace

void PcbHeader(u8* unit, const char tag[8], u32 block) {
    std::memset(unit, 0xFF, kUnitBytes);
    std::memcpy(unit, tag, 8);
    Le16(unit + 8, 1);
    Le16(unit + 10, block);
    std::memset(unit + 12, 0x00, 8);
}

void PartitionPage(u8* unit, u32 version, const Partition* parts, u32 n) {
    std::memset(unit, 0xFF, kUnitBytes);
    std::memcpy(unit, "XSRPARTI", 8);
    kit::Le32Put(unit + 8, version);
    kit::Le32Put(unit + 12, n);
    for (u32 i = 0; i < n && i < kMaxPartitions; ++i) {
        u8* e = unit + 16 + 16 * i;
        kit::Le32Put(e, parts[i].id);
        kit::Le32Put(e + 4, parts[i].attribute);
        kit::Le32Put(e + 8, parts[i].start);
        kit::Le32Put(e + 12, parts[i].length);
    }
}

void EpiaPage(u8* unit, u32 id, u32 size, const u8 info[2 * kEpiaText]) {
    kit::Le32Put(unit, id);
    kit::Le32Put(unit + 4, size);
    std::memcpy(unit + 8, info, 2 * kEpiaText);
}

u32 MapSectors(u8* unit, u32 sectors, const kit::LaneList& list, const Areas& a, bool locked) {
    for (u32 k = 0; k < sectors; ++k) EmptySector(unit + kUnitBytes * k);
    u32 n = 0;
    for (const kit::BadBlkTable& e : list) {
        if (locked ? !a.Locked(e.bad_blk) : !a.Unlocked(e.bad_blk)) continue;
        if (n < sectors * kSectorEntries) {
            u8* p = unit + kUnitBytes * (n / kSectorEntries) + 4 + 4 * (n % kSectorEntries);
            Le16(p, e.bad_blk);
            Le16(p + 2, e.repl_blk - a.rbaStart);
        }
        ++n;
    }
    return n;
}

u32 SmallSparePage(u8 unitNo, const Areas& a, u32 pagesPerBlock) {
    switch (unitNo) {
    case UNIT_UPCB: return a.rbaStart * pagesPerBlock;
    case UNIT_LPCB: return (a.blocks - 1) * pagesPerBlock;
    case UNIT_UNLOCKED_MAP: return a.rbaStart * pagesPerBlock + 2;
    default: return 0;
    }
}

void SmallSpare(const u8* unit, u8* spare, u8 unitNo, u32 pageNumber) {
    if (unitNo == UNIT_PARTITION) return;
    EccGen3(unit, false);
    u8 ecc[3];
    std::memcpy(ecc, ecc_gen, 3);
    std::memset(spare, 0xFF, kSpareEntry);
    u32 at = 0;
    if (unitNo == UNIT_UPCB || unitNo == UNIT_LPCB || unitNo == UNIT_UNLOCKED_MAP) {
        for (u32 k = 0; k < 3; ++k) spare[k] = static_cast<u8>(pageNumber >> (8 * k));
        at = 3;
    }
    spare[at] = 0xFE;
    std::memcpy(spare + at + 3, ecc, 3);
    spare[at + 6] = spare[at + 7] = 0x00;
}

void LargeSpare(u8* spare) {
    std::memset(spare, 0xFF, 8);
    spare[5] = 0xFE;
}

void SwapPairs(u8* buf, u32 length) {
    for (u32 i = 0; i + 1 < length; i += 2) {
        const u8 t = buf[i];
        buf[i] = buf[i + 1];
        buf[i + 1] = t;
    }
}

void LargeHalf(u8* page, u32 spareAt, u32 which, const Half& x) {
    u8 ecc[3] = {};
    if (x.ecc) {
        EccGen3(x.main, true);
        std::memcpy(ecc, ecc_gen, 3);
    }
    for (u32 copy = 0; copy < 2; ++copy) {
        std::memmove(page + 0x400 * which + 0x200 * copy, x.main, kUnitBytes);
        u8* e = page + spareAt + 0x20 * which + kSpareEntry * copy;
        if (x.spare) std::memmove(e, x.spare, kSpareEntry);
        if (x.ecc) std::memcpy(e + 8, ecc, 3);
    }
}

void LargePage(u8* page, u32 spareAt, const Half& a, const Half& b) {
    LargeHalf(page, spareAt, 0, a);
    LargeHalf(page, spareAt, 1, b);
}

void EmptySector(u8* sector) {
    std::memset(sector, 0xFF, kUnitBytes);
    sector[0] = 0xFE, sector[1] = 0xFC, sector[2] = 0x01, sector[3] = 0x00;
}

void AreasRefuse(const BadBlockMgr& s, kit::Origin at, u32 imgBlocks, u32 ubaStart, u32 rbaBlocks, const Areas& a) {
    const u64 rbaEnd = static_cast<u64>(a.rbaStart) + rbaBlocks;
    const u32 uba = ubaStart, D = a.blocks;
    auto refuse = [&](bool bad, const char* why) {
        if (bad) kit::Raise(s, ERR_SETUP, at, why);
    };
    refuse(imgBlocks > D, "Image blks exceed device blks");
    refuse(uba >= D, "UBA area exceeds device size.");
    refuse(rbaEnd > D, "RBA area exceeds device size.");
    refuse(rbaEnd != D, "RBA area is not at the end of the device");
    refuse(a.rbaStart <= uba && uba <= rbaEnd, "UBA start block is in RBA area.");
    refuse(a.unlockedStart < uba, "Start of second partition is below UBA start");
    refuse(a.unlockedStart >= a.rbaStart, "Start of second partition overlaps with RBA area");
}

void RbaBlocksRefuse(const BadBlockMgr& s, kit::Origin at, u32 rbaBlocks, u32 specials, u32 devBlocks) {
    if (rbaBlocks < specials || rbaBlocks > devBlocks)
        kit::Raisef(s, ERR_SETUP, at, "\"RBA area: Number of blocks\" %u lies outside %u to %u",
                    static_cast<unsigned>(rbaBlocks), static_cast<unsigned>(specials),
                    static_cast<unsigned>(devBlocks));
}

}  // namespace gbbm
