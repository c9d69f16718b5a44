// The FlashFX Pro 3.0 block-map page, FFXBMPPage: page 0 of each of the
// two map blocks of a socket. Composed as a little-endian byte stream (on
// a 16-bit bus the buffer holds stream bytes 2k and 2k + 1 exchanged, as
// the target reads each word low byte first):
//   0   8   signature DB C0 95 77 7A 5C F7 2C
//   8   4   V1, the blocks below the reserved area, odd parity in bit 31
//   12  2   V2, the block-size code, odd parity in bit 15
//   14  2   copy marker: 00 00 in copy 0, FF FF in copy 1
//   16  4   V1 again
//   20  2   V2 again
//   22  2   page-size code: 0x0200 for main areas up to 512 bytes, else 0x0800
//   24  2   FF FF
//   26  2   V3, the reserved blocks, odd parity in bit 15
//   28  2   V3 again
//   30  2   FF FF
//   32  4N  the block map, N = (main bytes - 32) / 4 entries of 32 bits,
//           entry k for block D - 1 - k (the device's top block first)
//   main    the spare area: 0xFF
// Block-size code: the main-area bytes of a block below 0x8000 as they are;
// 0x8000 to 0x200000, powers of two, as their base-2 logarithm (15 to 21);
// anything else of 0x8000 or more as it is; the parity then inserted at
// bit 15 of the 32-bit value and its low 16 bits kept.
#pragma once
#include "bbm/kit/kit.h"

namespace ffx {

// Block-map entries.
inline constexpr u32 kFree = 0xFFFFFFFFu;        // a free reserved block, or beyond the reserve
inline constexpr u32 kReserveBad = 0x7FFFFFFEu;  // a bad block of the reserve
inline constexpr u32 kMapBlock = 0x7FFFFFFFu;    // one of the two map blocks
inline constexpr u32 kReplaces = 0x80000000u;    // | b: replaces user block b

// Bit `bit` of value set or cleared so that the value has an odd number of
// 1 bits (parity 1) or an even number (any other parity); 553 "parity bit
// location invalid" beyond the value's width.
void InsertParityBit(const BadBlockMgr& s, u16& value, int parity, int bit);
void InsertParityBit(const BadBlockMgr& s, u32& value, int parity, int bit);

// The code of a block of blockBytes main-area bytes, before its parity.
u32 BlockSizeCode(u32 blockBytes);
// Entries a map page of mainBytes main-area bytes holds.
inline u32 MapEntries(u32 mainBytes) { return mainBytes > 32 ? (mainBytes - 32) / 4 : 0; }

// What a map page states besides its map.
struct MapHeader {
    u32 below;       // V1 before its parity
    u32 blockBytes;  // main-area bytes of one block
    u32 reserved;    // V3 before its parity
};

// Writes copy 0 or 1 of the page into page (pageBytes of it: main area and
// spare area), the map's first MapEntries(mainBytes) entries.
void MapPageBuild(const BadBlockMgr& s, u8* page, u32 pageBytes, u32 mainBytes, u32 busWidthBits, const MapHeader& h,
                  int copy, const u32* map);

}  // namespace ffx
