// The two-bit-per-block bad-block table ("Bbt0" main copy, "1tbB" mirror)
// that several target systems' NAND drivers read at start-up.
//
// Entry: two bits per device block, 11b = good, 00b = bad (writers produce
// nothing else). Entries are packed four to a byte in ascending block order:
// block b lies in table byte b / 4, bits 2(b % 4) (low bit of the pair) and
// 2(b % 4) + 1; block 4k in bits 0-1 of byte k, block 4k + 3 in bits 6-7.
// A writer fills the table area with 0xFF, then clears each bad block's pair
// (AND 0xFC, 0xF3, 0xCF, 0x3F for b % 4 = 0, 1, 2, 3).
//
// Sectors: the page is laid out as the target controller sees a 2048 + 64
// byte page, sector k = page bytes 528k .. 528k + 527, i.e. 512 data bytes
// then 16 spare bytes. A table area is either LINEAR (contiguous bytes from
// an offset) or SECTORS (the data bytes of consecutive sectors, 2048 entries
// each, skipping their spare bytes).
//
// Tag: "Bbt0" = 42 62 74 30 (main), "1tbB" = 31 74 62 42 (mirror); version
// byte 0x01 directly after the tag where a writer has one.
//
// 16-bit bus: the page is built in the byte order of an 8-bit device; the
// writer then exchanges the two bytes of every 16-bit word (Exchange16)
// before the engine gets it, and undoes that on a page read back.
//
// Where a writer puts the tag, version and its ECC is the writer's own; this
// class keeps only what all writers share.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "types.h"

class Bbt0Table {
public:
    enum Layout : u8 { LINEAR, SECTORS };
    enum Copy : u8 { COPY_NONE, COPY_MAIN, COPY_MIRROR };
    // What a reader counts as bad: 00b only, or anything but 11b.
    enum BadIf : u8 { BAD_IF_00, BAD_IF_NOT_11 };

    static constexpr u32 SECTOR_BYTES = 528;
    static constexpr u32 SECTOR_DATA = 512;
    static constexpr u32 SECTOR_SPARE = 16;
    static constexpr u32 ENTRIES_PER_SECTOR = SECTOR_DATA * 4;
    static constexpr u8 TAG_MAIN[4] = {0x42, 0x62, 0x74, 0x30};    // "Bbt0"
    static constexpr u8 TAG_MIRROR[4] = {0x31, 0x74, 0x62, 0x42};  // "1tbB"
    static constexpr u8 VERSION = 0x01;

    // A table over page[0, pageBytes): entries of blocks firstBlock on, from
    // page byte `offset` (LINEAR: `bytes` bytes, 0 = to the page end;
    // SECTORS: offset is a sector start, `bytes` the data bytes to use,
    // 0 = every whole sector's data to the page end). Nothing outside the
    // area is ever written.
    Bbt0Table(u8* page, u32 pageBytes, Layout layout = LINEAR, u32 offset = 0, u32 bytes = 0, u32 firstBlock = 0);

    // Blocks the area holds, from firstBlock.
    u32 Capacity() const { return m_bytes * 4; }
    // The area to 0xFF (every block good).
    void Clear();
    // Clears blk's entry; false when the area does not hold blk.
    bool MarkBad(u32 blk);
    // Clear, then mark every listed block; answers how many listed blocks
    // lie outside the area (0 = the table is complete).
    u32 Build(const BadBlockMgr::BadBlkTable* list, u32 count);
    // The entry of blk (0 to 3); 3 for a block outside the area.
    u8 Entry(u32 blk) const;
    bool IsBad(u32 blk, BadIf rule) const;

    // The page byte that holds area byte i (SECTORS skips the spare bytes).
    u32 PageByte(u32 i) const;

    // Four tag bytes at `at`, then the version byte when withVersion.
    static void PutTag(u8* at, Copy copy, bool withVersion);
    // Which tag the four bytes at `at` are.
    static Copy TagAt(const u8* at);
    // Exchanges the two bytes of every 16-bit word of bytes[0, count).
    static void Exchange16(u8* bytes, u32 count);

private:
    u8* m_page;
    Layout m_layout;
    u32 m_offset;
    u32 m_bytes;
    u32 m_first;
};
