// The file-system regions of a MediaTek image (the IM file's disks, the
// WCT layout's FMD5 area): each region begins with a header and an entry
// table that give every data block its physical block and group of spare
// blocks, and carries a mapping table the target reads to find the spares.
//
// Region header, 48 bytes at the start of the region's first block, twelve
// little-endian u32 (structure bytes, as the image reader reads them):
//   0  HeaderBlknum        blocks in front of the mapping-table blocks (the
//                          header and the entry table; not programmed)
//   1  GroupNum            groups of spare blocks (1 to 8: the table keeps
//                          one counter per group)
//   2  PhysicalBlkNum      entries in the entry table
//   3  DataBlknum          data blocks (entries 0 .. DataBlknum - 1)
//   5  RvdBlkStartAddr     first reserved (spare) entry
//   7  mapping_table_size  bytes of the mapping table
//   4, 6, 8..11            not used
// Entry k, the u32 at main-area byte 48 + 4k of the header blocks: bits
// 31..8 the physical block, bits 7..0 its group.
// The region's blocks, from its first: the header blocks, the mapping-
// table blocks, the data blocks; the next region begins right behind.
//
// Mapping table (bytes of the table, little-endian u16): at 2j the ordinal
// of the spare that replaces data block j, at size - 16 + 2g the count of
// spares group g has given (its last ordinal + 1). The ordinal of entry k
// is k / GroupNum. Table byte x lies on page x / M of the mapping-table
// blocks at byte x mod M (M the main-area bytes of a page).
#pragma once
#include <vector>

#include "bbm/kit/kit.h"

namespace mtk {

inline constexpr u32 kRegionHeaderBytes = 48;
inline constexpr u32 kGroupsMost = 8;

struct FsRegion {
    u32 first = 0;  // logical block of the header
    u32 headerBlocks = 0, groups = 0, dataBlocks = 0, reserveFirst = 0, tableBytes = 0;
    u32 tableBlocks = 0;     // blocks the mapping table occupies
    std::vector<u32> entry;  // PhysicalBlkNum entries

    u32 Mapping() const { return first + headerBlocks; }  // first mapping-table block
    u32 Data() const { return Mapping() + tableBlocks; }  // first data block
    u32 End() const { return Data() + dataBlocks; }
    static u32 Phys(u32 e) { return e >> 8; }
    static u32 Group(u32 e) { return e & 0xFF; }
};

// How a layout sizes a region's mapping-table blocks.
enum TableBlocks : u8 {
    TABLE_BY_SIZE,  // as many blocks as mapping_table_size needs
    TABLE_ONE,      // one block, which must hold mapping_table_size
};

// Reads the region whose header lies in logical block `first` of a disk
// ending at `diskEnd`, each value checked: the region inside the disk, the
// entry table inside the header blocks' main areas, every entry a device
// block of a group the header has, the spare entries behind the data
// entries, the table large enough for its entries and counters. The first
// that fails is refused through the reader.
FsRegion RegionRead(kit::ImageReader& im, u32 first, u32 diskEnd, TableBlocks shape);

// A spare that took a data block's place on a lane.
struct Replacement {
    u32 index;    // data block j of the region
    u32 group;    // its group
    u32 ordinal;  // the spare's entry / GroupNum
};

// One lane's placement of a region: data block j on its entry's block when
// that is free, else on the next free spare of its group (from the group's
// cursor, which starts at RvdBlkStartAddr); then the mapping-table blocks
// on the free group-0 entries from the top of the table down, never below
// the group-0 cursor (above it, with tableAboveCursor: the WCT targets
// never take the entry the cursor stands on). used[b] != 0: block b is bad
// or taken. False when a group or the mapping-table blocks run out of
// spares.
bool RegionPlace(const FsRegion& r, const u8* used, u32* map, std::vector<Replacement>& out,
                 bool tableAboveCursor = false);

// Writes the replacements into one page of the region's mapping table:
// page `tablePage` (counted over the mapping-table blocks) held in w.
void RegionTableEdit(const FsRegion& r, const std::vector<Replacement>& edits, u32 tablePage, u32 mainBytes,
                     kit::PageWriter& w);

}  // namespace mtk
