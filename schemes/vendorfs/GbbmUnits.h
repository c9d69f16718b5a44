// The control units of the GBBM and XSR targets, and the terms they are
// written in. The target's flash translation layer keeps a replacement
// block area (RBA) at the device's end; its start-up code reads the control
// pages written into a few special blocks taken from that area. The user
// block area (UBA) below it is split into a locked area (blocks below the
// unlocked-area start) and an unlocked area (from there up to the RBA); a
// partition control block of the unlocked area is a UPCB, one of the locked
// area an LPCB.
//
// Every multi-byte field is little-endian; a block number in 16 bits is the
// low 16 bits of the physical block. A unit is 512 bytes at the start of a
// page-sized buffer (a map up to four 512-byte sectors), its spare bytes at
// the buffer's spare offset (the device's main-area size).
//
// PCB header ("ULOCKPCH" or "LOCKPCHD"):
//   0    8  the tag, 8 ASCII characters, no terminator
//   8    2  u16 1
//   10   2  u16 the control block the header names
//   12   8  0x00
//   20 492  0xFF
// Partition page:
//   0    8  "XSRPARTI"
//   8    4  u32 version
//   12   4  u32 n, entries (at most 31: they fill the 512 bytes)
//   16 + 16i  entry i: u32 ID, Attribute, Start, Length
//   then 0xFF
// Map sector (a map is a run of them; each holds at most 127 entries):
//   0    4  FE FC 01 00
//   4 + 4j  entry j: u16 bad block, u16 (replacement - RBA start)
//   then 0xFF
// EPIA record:
//   0    4  u32 ID
//   4    4  u32 size
//   8  252  the first 252 bytes of the first text (0xFF after a shorter one)
//   260 252 the first 252 bytes of the second text
//
// Spare bytes of a unit on 512-byte main areas of an 8-bit bus (16 bytes):
//   units with a page number (UPCB header 0, LPCB header 2, unlocked map 3):
//     0-2 the 24-bit page number, 3 FE, 4-5 FF, 6-8 the unit's ECC
//     (uncomplemented, bytes 0..511), 9-10 00, 11-15 FF
//   the others: 0 FE, 1-2 FF, 3-5 the ECC, 6-7 00, 8-15 FF
// Large pages (1024 or 2048 bus words): spare bytes FF FF FF FF FF FE FF FF.
//
// The large-page layout: a control page carries two units A and B, each
// twice, and their spare entries, each twice:
//   main 0x000  A        0x200  A        0x400  B        0x600  B
//   spare +0x00 A's 16   +0x10  A's 16   +0x20  B's 16   +0x30  B's 16
// where "spare" is the page's spare offset and each unit's 16 spare bytes
// are read from its own buffer's spare offset (on a 4 KB main area both lie
// at 0x1000, not at 0x800). Where a layout asks for it, bytes 8 to 10 of
// each entry carry the complemented ECC of its unit's 512 bytes.
#pragma once
#include "bbm/kit/kit.h"

namespace gbbm {

// Unit numbers, in the order the schemes build them; the number picks the
// unit's spare layout.
enum Unit : u8 {
    UNIT_UPCB = 0,       // "ULOCKPCH"
    UNIT_PARTITION = 1,  // partition page (an erased unit on the GBBM2 targets)
    UNIT_LPCB = 2,       // "LOCKPCHD"
    UNIT_UNLOCKED_MAP = 3,
    UNIT_LOCKED_MAP = 4,
    UNIT_UPCB_2 = 5,  // the second "ULOCKPCH"
    UNIT_EPIA = 6,
};

inline constexpr u32 kUnitBytes = 512;
inline constexpr u32 kSectorEntries = 127;
inline constexpr u32 kMaxPartitions = 31;
inline constexpr u32 kEpiaText = 252;
inline constexpr u32 kSpareEntry = 16;

// The device's areas.
struct Areas {
    u32 unlockedStart = 0;  // first block of the unlocked area
    u32 rbaStart = 0;       // first block of the RBA
    u32 blocks = 0;         // device blocks; the RBA runs to the last
    u32 lockedStart = 0;    // first block of the locked area (a boot area below it)

    bool Locked(u32 b) const { return b >= lockedStart && b < unlockedStart; }
    bool Unlocked(u32 b) const { return b >= unlockedStart && b < rbaStart; }
    bool InRba(u32 b) const { return b >= rbaStart && b < blocks; }
};

// The settings' checks both families make of the areas (553 with their
// texts), in this order: the image within the device, the UBA start within
// it, the RBA inside the device and ending at its last block, the UBA start
// outside the RBA, the unlocked area from the UBA start up to below the
// RBA. a.blocks is the device's size.
void AreasRefuse(const BadBlockMgr& s, kit::Origin at, u32 imgBlocks, u32 ubaStart, u32 rbaBlocks, const Areas& a);
// "RBA area: Number of blocks" refused (553) unless it holds the special
// blocks and lies within the device.
void RbaBlocksRefuse(const BadBlockMgr& s, kit::Origin at, u32 rbaBlocks, u32 specials, u32 devBlocks);

// A partition entry.
struct Partition {
    u32 id, attribute, start, length;
};

// Each writes its unit's 512 bytes at unit[0 .. 511].
void PcbHeader(u8* unit, const char tag[8], u32 block);
void PartitionPage(u8* unit, u32 version, const Partition* parts, u32 n);
void EpiaPage(u8* unit, u32 id, u32 size, const u8 info[2 * kEpiaText]);
// The map of one area, from the lane's list (in list order, the entries
// whose bad block lies in the area: the locked one, or the unlocked one)
// into `sectors` sectors at unit + 512 k; answers the entries the area
// has (those beyond the last sector are not stored).
u32 MapSectors(u8* unit, u32 sectors, const kit::LaneList& list, const Areas& a, bool locked);

// The 16 spare bytes of a unit on a 512-byte main area of an 8-bit bus;
// the unit's ECC is taken from unit[0 .. 511]. Unit 1 writes nothing.
void SmallSpare(const u8* unit, u8* spare, u8 unitNo, u32 pageNumber);
// The page number the small spare of units 0, 2 and 3 carries: RBA start x
// pages per block (unit 0), (blocks - 1) x pages per block (unit 2), RBA
// start x pages per block + 2 (unit 3).
u32 SmallSparePage(u8 unitNo, const Areas& a, u32 pagesPerBlock);
// The 8 spare bytes of a unit on a large page.
void LargeSpare(u8* spare);
// Exchanges the bytes of buf in pairs over an even length.
void SwapPairs(u8* buf, u32 length);

// One half of a large control page: 512 bytes and the 16 spare bytes of its
// entries (null: the entries are left as the page holds them), with or
// without the complemented ECC of the 512 bytes in bytes 8 to 10 of each.
struct Half {
    const u8* main;
    const u8* spare;
    bool ecc;
};
// Writes the large-page layout into page: main bytes 0 .. 0x7FF and the
// spare entries at spareAt .. spareAt + 0x3F.
void LargePage(u8* page, u32 spareAt, const Half& a, const Half& b);
// One half of it (0: A at 0x000 and 0x200, entries 0 and 1; 1: B at 0x400
// and 0x600, entries 2 and 3), the rest of the page as it is (a control
// unit laid over an image page).
void LargeHalf(u8* page, u32 spareAt, u32 which, const Half& x);
// A map sector without entries: the signature, then 0xFF.
void EmptySector(u8* sector);

}  // namespace gbbm
