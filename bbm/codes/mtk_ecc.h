// The spare-area ECC that MediaTek targets check on the pages the MediaTek
// schemes generate, in two versions, and where each puts it in the spare
// area. Terms E(k), O(k), CPn as LineColumnParity (ecc.h) defines them over
// the block named; version 2 stores every term complemented (E'k = 1 ^ E(k)).
//
// Version 1, GetECCVal: 4 bytes over a 512-byte sector, bit 0 first
//   byte 0: CP0 CP2 CP4 E0 E1 E2 E3 E4
//   byte 1: E5 E6 E7 E8 0 0 0 0
//   byte 2: CP1 CP3 CP5 O0 O1 O2 O3 O4
//   byte 3: O5 O6 O7 O8 0 0 0 0                 (00 00 00 00 for 0x00 or 0xFF)
// Version 2, make_ecc_256_ECC2: 3 bytes over 256 bytes
//   byte 0: E'1 E'2 E'3 E'4 E'5 E'6 E'7 0
//   byte 1: O'5 O'6 O'7 0 CP'0 CP'2 CP'4 E'0
//   byte 2: CP'1 CP'3 CP'5 O'0 O'1 O'2 O'3 O'4  (7F F7 FF for 0x00 or 0xFF)
// Version 2, make_ecc_8_ECC2: 2 bytes over 8 spare bytes, P' = 1 ^ the
// parity of all 8 bytes
//   byte 0: CP'0 CP'2 CP'4 E'0 E'1 E'2 P' 0
//   byte 1: CP'1 CP'3 CP'5 O'0 O'1 O'2 1 0      (7F 7F for 0x00 or 0xFF)
//
// Spare area, offsets in bytes of the spare area; sector s = main bytes
// 512s .. 512s + 511; S = the spare area's length in bytes; only the bytes
// named are written, every other keeps what the buffer held:
//   version 1, ordinary page (table false)
//     large: ECC of sector s at 44 + 4s; small: ECC of sector 0 at 8..11;
//     then the checksum: the sum mod 65536 of bytes 0 .. S - 3 read as
//     little-endian 16-bit words, at S - 2 (low byte), S - 1 (high byte)
//   version 1, table page (table true)
//     large: ECC of sector s at 16s + 8 .. 16s + 11, the value word at 4..7;
//     small: ECC of sector 0 at 0..3, the value word at 12..15;
//     the value little-endian, when the layout carries one; no checksum
//   version 2 (no value word, no checksum), large: segment s = spare bytes
//     16s .. 16s + 15, small: the one segment at 0..15
//     the 256-byte ECCs of sector s's halves at segment bytes 8..10, 11..13;
//     table page: then the 8-byte ECC of segment bytes 0..7 at 14..15
// How many sectors get ECC, on ordinary and on table pages, and whether the
// large or the small offsets apply is what the target's driver reads: the
// scheme states it in a MtkSpareLayout.
//
// The codes read and write bytes only: they give the same bytes on any host.
// The areas hold the page as the target reads it (structure byte i at byte
// i); a scheme whose buffers hold 16-bit bus words high byte first exchanges
// the pairs around the call (PairsExchange, pairs.h).
#pragma once
#include "types.h"

void GetECCVal(const u8* data, u8* ecc);
void make_ecc_256_ECC2(u8* ecc, const u8* data);
void make_ecc_8_ECC2(u8* ecc, const u8* data);

// What the target reads of a page's spare area.
struct MtkSpareLayout {
    bool large;        // the large-page offsets (16 spare bytes per sector), else the small-page ones
    u32 sectors;       // 512-byte sectors of an ordinary page that get ECC (small: 1)
    u32 tableSectors;  // those of a table page (small: 1)
    bool tableValue;   // a version-1 table page carries the value word

    // The layouts of the file-transfer and FDM 4.5 targets: a large page
    // protects sectors 0..3, a table page sectors 0 and 1.
    static constexpr MtkSpareLayout Large() { return {true, 4, 2, true}; }
    static constexpr MtkSpareLayout Small() { return {false, 1, 1, true}; }
};

// The spare-area operations over pages of one geometry, as the scheme holds
// it: main-area and spare-area bus words per page and bytes per bus word.
class MtkSpare {
public:
    MtkSpare() = default;
    MtkSpare(u32 mainWords, u32 spareWords, u32 wordBytes, MtkSpareLayout layout)
        : m_main_bytes(mainWords * wordBytes), m_spare_bytes(spareWords * wordBytes), m_layout(layout) {}

    // Null when the layout fits the page; else why not. A scheme checks
    // this once, before it generates pages: the operations trust it.
    const char* Problem() const;

    // Version 1 into spare; value is the table page's value word.
    void SetSpareAreaValues(const u8* main, u8* spare, bool table, u32 value) const;
    // Version 2 into spare; value is accepted and not used.
    void SetSpareAreaValues_Ver2(const u8* main, u8* spare, bool table, u32 value) const;

private:
    u32 m_main_bytes = 0;
    u32 m_spare_bytes = 0;
    MtkSpareLayout m_layout = MtkSpareLayout::Small();
};
