// The FlashFX Pro 3.0 block-map page.
#include "schemes/vendorfs/FFXBMPPage.h"

#include <bit>
#include <cstring>

namespace ffx {
namespace {
// Lays out one copy of the map page in a caller's buffer: MapPageBuild fills it with 0xFF, codes
// the block size, adds parity to the header values and writes signature, header and map entries at
// fixed offsets.
const u8 kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};

// The given bit is cleared, then set if needed to make the count of ones odd (parity 1) or even
// (otherwise). For 839 (0x347, six ones) with parity 1 and bit 31 the result is 0x80000347.
u32 WithParity(u32 value, int parity, int bit) {
    const u32 others = static_cast<u32>(std::popcount(value & ~(1u << bit)));
    value &= ~(1u << bit);
    const bool set = parity == 1 ? others % 2 == 0 : others % 2 == 1;
    return set ? value | (1u << bit) : value;
}
}  // namespace

void InsertParityBit(const BadBlockMgr& s, u16& value, int parity, int bit) {
    if (bit < 0 || bit > 15) kit::Raise(s, ERR_SETUP, KIT_ORIGIN, "parity bit location invalid");
    value = static_cast<u16>(WithParity(value, parity, bit));
}

void InsertParityBit(const BadBlockMgr& s, u32& value, int parity, int bit) {
    if (bit < 0 || bit > 31) kit::Raise(s, ERR_SETUP, KIT_ORIGIN, "parity bit location invalid");
    value = WithParity(value, parity, bit);
}

// Powers of two from 0x8000 to 0x200000 become their exponent, so 0x20000 gives 17; other sizes
// come back unchanged.
u32 BlockSizeCode(u32 blockBytes) {
    if (blockBytes < 0x8000u) return blockBytes;
    for (u32 log2 = 15; log2 <= 21; ++log2)
        if (blockBytes == 1u << log2) return log2;
    return blockBytes;
}

void MapPageBuild(const BadBlockMgr& s, u8* page, u32 pageBytes, u32 mainBytes, u32 busWidthBits, const MapHeader& h,
                  int copy, const u32* map) {
    std::memset(page, 0xFF, pageBytes);
    kit::PageWriter w(page, pageBytes, busWidthBits);
    u32 v1 = h.below, v2 = BlockSizeCode(h.blockBytes);
    u16 v3 = static_cast<u16>(h.reserved);
    InsertParityBit(s, v1, 1, 31);
    InsertParityBit(s, v2, 1, 15);
    InsertParityBit(s, v3, 1, 15);
    w.Bytes(0, kSignature, 8);
    w.Le32(8, v1);
    w.Le16(12, static_cast<u16>(v2));
    w.Le16(14, copy == 0 ? 0x0000 : 0xFFFF);
    w.Le32(16, v1);
    w.Le16(20, static_cast<u16>(v2));
    w.Le16(22, mainBytes <= 512 ? 0x0200 : 0x0800);
    w.Le16(26, v3);
    w.Le16(28, v3);
    // Entries are written as they stand, so the caller must have put their parity in already.
    for (u32 k = 0; k < MapEntries(mainBytes); ++k) w.Le32(32 + 4 * k, map[k]);
}

}  // namespace ffx
