// The Marvell Monahans boot loader's on-flash conventions: its relocation
// table and the Hamming codes that protect the table's page.
//
// NRTable, the relocation table at the start of a page, for a reserve of R
// blocks (4R + 4 bytes), byte by byte as an 8-bit device holds it:
//   0       'N' (0x4E)
//   1       'R' (0x52)
//   2, 3    n, the bad blocks listed (those inside the reserve too), LE
//   4 + 4j  the bad block of entry j (j = 0 .. n - 1), LE u16
//   6 + 4j  its replacement, LE u16; 0xFFFF for a block of the reserve
//           itself (or one without a replacement)
//   4 + 4n .. 3 + 4R   0xFF
// On a 16-bit bus the target reads each bus word low byte first, so table
// byte i lies at buffer byte i ^ 1 (the buffer holds word k in bytes 2k
// (high) and 2k + 1 (low)): the page begins 'R', 'N' in the buffer.
//
// ECC_Monahans_6BYTE: two 22-bit Hamming parities over a 512-byte sector
// taken as 256 16-bit words w0 .. w255 as the target sees them (wordSize 1:
// w_i = d[2i] | d[2i + 1] << 8; wordSize 2, a buffer of bus words: w_i =
// d[2i] << 8 | d[2i + 1]). Data bit b of word i belongs to half h = b mod 2
// and has the 11-bit address A = (b >> 1) | (i << 3); P[h][a][s] is the
// parity of the bits of half h whose address bit a is s. Bit 22s + 2a + h
// of the 48-bit value E (ecc[0] its bits 0-7, ecc[5] bits 40-47) is
// P[h][a][s]; bits 44-47 are 0; nothing is inverted.
//   only d[0] = 0x01: 55 55 15 00 00 00 (word size 1), 45 55 15 04 00 00 (2)
//
// Compute256: a 22-bit Hamming code over 256 bytes, stored inverted
// (LineColumnParity's terms, ecc.h):
//   code[0], bit 7 first: O7 E7 O6 E6 O5 E5 O4 E4
//   code[1], bit 7 first: O3 E3 O2 E2 O1 E1 O0 E0
//   code[2], bit 7 first: CP5 CP4 CP3 CP2 CP1 CP0 0 0
// ECC_Monahans_2_3BByte: Compute256 of each 256-byte half of a sector, the
// two bytes of every pair (2k, 2k + 1) of the half exchanged first (the
// sector itself is left as it is); half h gives ecc[3h .. 3h + 2].
//   only d[0] = 0x01: AA A9 AB FF FF FF
#pragma once
#include "bbm/BadBlockMgr.h"
#include "types.h"

struct NRTable {
    static constexpr u8 TAG[2] = {0x4E, 0x52};  // "NR"
    static constexpr u16 NO_REPLACEMENT = 0xFFFF;
    // The table's bytes for a reserve of `reserve` blocks.
    static constexpr u64 Bytes(u64 reserve) { return 4 + 4 * reserve; }
    // Writes the table into page[0, Bytes(reserve)): the tag, the count and
    // the n entries of list (n <= reserve) in list order, each bad block at
    // or above reserveFirst (and each without a replacement, repl_blk
    // 0xFFFFFFFF) with 0xFFFF, then 0xFF to the table's end.
    static void Write(u8* page, bool x16, u32 reserve, const BadBlockMgr::BadBlkTable* list, u32 n, u32 reserveFirst);
};

void ECC_Monahans_6BYTE(const u8* data, u8 ecc[6], u8 wordSize);
void Compute256(const u8* data, u8 code[3]);
void ECC_Monahans_2_3BByte(const u8* data, u8 ecc[6]);
