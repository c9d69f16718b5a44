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

extern u8 ecc_gen[3];

void EccGen3(const u8* data, bool invert);
void make_ecc_512(u8* data);
