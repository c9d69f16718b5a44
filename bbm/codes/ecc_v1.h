// The 4-byte Hamming code "ECC_V1" over a 512-byte sector, as the MECC
// targets keep it beside their bad-block table sectors. Terms E(k), O(k) and
// CPn as LineColumnParity (ecc.h) defines them over the 512 bytes:
//   odd word  O (12 bits): bits 0-2 = CP1 CP3 CP5, bits 3-11 = O(0) .. O(8)
//   even word E (12 bits): bits 0-2 = CP0 CP2 CP4, bits 3-11 = E(0) .. E(8)
//   byte 0 = ~(O >> 8), byte 1 = ~O, byte 2 = ~(E >> 8), byte 3 = ~E
//   (low eight bits each; all-0xFF or all-0x00 data: FF FF FF FF).
//
// NANDCalcSwEcc, the software ECC of the Broadcom BCM5892 NAND driver, is
// the same two words as one 24-bit code, O in bits 0-11 and E in bits
// 12-23 (bits 24-31 clear), over count bytes (the index's nine low bits
// count: 512 bytes or fewer). Data of 0xFF or 0x00 bytes gives 0.
#pragma once
#include "types.h"

void EccV1Sector(const u8* data, u8* ecc);
u32 NANDCalcSwEcc(const u8* data, u32 count);
