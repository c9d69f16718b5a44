// 3-byte Hamming ECC of a 512-byte sector, as target systems expect it in
// the spare area. Both functions leave their result in ecc_gen; copy it
// before the next call (not reentrant).
//
// EccGen3 layout, bit 0 first (E(k)/O(k): parity of the bytes whose index
// has bit k clear/set; CPn: column parities of the XOR of all bytes):
//   byte 0: E0 O0 E1 O1 E2 O2 E3 O3
//   byte 1: E4 O4 E5 O5 E6 O6 E7 O7
//   byte 2: E8 O8 CP0 CP1 CP2 CP3 CP4 CP5     (all complemented when invert)
// make_ecc_512 gives each data bit the 12-bit address A0..A4 = bit position
// in its big-endian 32-bit word, A5 = which word of an 8-byte row, A6..A11 =
// the row; E(An)/O(An) = parity of the bits whose address has An clear/set:
//   byte 0: E3 O3 E4 O4 E5 O5 E6 O6
//   byte 1: E7 O7 E8 O8 E9 O9 E10 O10
//   byte 2: E11 O11 E0 O0 E1 O1 E2 O2
#pragma once
#include "types.h"

// The line and column parity terms of n bytes d[0..n-1], that the byte-wise
// Hamming codes here and in mtk_ecc.h arrange each in their own order:
//   X = the XOR of all n bytes, x0..x7 its bits; column parities
//     CP0 = x0^x2^x4^x6  CP1 = x1^x3^x5^x7  CP2 = x0^x1^x4^x5
//     CP3 = x2^x3^x6^x7  CP4 = x0^x1^x2^x3  CP5 = x4^x5^x6^x7
//   p(i) = the parity of byte d[i]; line parities E(k) / O(k) = the XOR of
//     p(i) over the i whose bit k is clear / set.
// One flipped data bit (byte i, bit b) flips exactly one of E(k), O(k) for
// every k (O(k) when bit k of i is set) and one of CP(2m), CP(2m + 1) for
// every m (CP(2m + 1) when bit m of b is set).
struct LineColumnParity {
    u32 odd = 0;   // XOR of the indices of the odd-parity bytes: bit k is O(k)
    u8 total = 0;  // parity of all n bytes: E(k) XOR O(k)
    u8 x = 0;      // X
    u8 O(int k) const { return static_cast<u8>((odd >> k) & 1); }
    u8 E(int k) const { return static_cast<u8>(O(k) ^ total); }
    u8 CP(int n) const;
};
LineColumnParity LineColumnParityOf(const u8* data, u32 n);

// The SmartMedia-style code of n bytes in one 32-bit word, every bit
// inverted: bits 0-5 CP0..CP5, then for k = 0..12 bit 6 + 2k E(k) and bit
// 7 + 2k O(k) (the FlashFX Pro 4.1 map page keeps three bytes of it).
u32 DclEccGenerate(const u8* data, u32 n);

extern u8 ecc_gen[3];

void EccGen3(const u8* data, bool invert);
void make_ecc_512(u8* data);
