// Hamming codes over 16-bit words, as boot loaders of the DPS family expect
// them in the spare area of their record pages.
//
// make_ecc_256word: 256 words w[0..255] of a 512-byte sector.
//   line parity L (16 bits): bit 2k   = parity of the words whose index has bit k clear,
//                            bit 2k+1 = parity of the words whose index has bit k set (k = 0..7)
//   column parity C (8 bits): bit 2k   = parity of bit positions 0..15 (all words)
//                                        whose position has bit k clear,
//                             bit 2k+1 = those whose position has bit k set (k = 0..3)
//   result = ~(C << 16 | L) over 24 bits, stored low byte first
//   (all-0x00 or all-0xFF sector: FF FF FF; only bit 0 of word 0 set: AA AA AA).
// make_ecc_512byte: the same code over 512 bytes taken as little-endian
//   words (w[k] = b[2k] | b[2k+1] << 8), whatever the host's byte order.
// make_ecc_3byte: the same construction over three spare bytes taken as two
//   words (b0 | b1 << 8, and b2): bits 0-1 the line pair, bits 2k+2 and 2k+3
//   the column pairs; result = ~value over 10 bits, stored low byte first
//   (all-zero or all-0xFF bytes: FF 03).
#pragma once
#include "types.h"

u32 make_ecc_256word(const u16* words);
u32 make_ecc_512byte(const u8* data);
u16 make_ecc_3byte(const u8* spare);

// Stores the low n bytes of a code, low byte first.
inline void EccStoreLowFirst(u8* dst, u32 code, int n) {
    for (int i = 0; i < n; ++i) dst[i] = static_cast<u8>(code >> (8 * i));
}
