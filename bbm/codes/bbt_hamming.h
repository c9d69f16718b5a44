// The 16-bit Hamming code of 256 bytes that the two-copy BBT tables keep
// in their pages' spare areas. Bit position p = 8k + b names bit b (0 = the
// least significant) of byte k; the code is the XOR, over every set bit,
// of the word with
//   bits 0-10  p
//   bit 12     1 when bit 0 of p is 0
//   bit 13     1 when bit 1 of p is 0
//   bit 15     1 when bits 2-10 of p hold an even number of ones
//   bits 11, 14  0
// (256 bytes 00 or FF: 0x0000; only bit 0 of byte 0 set: 0xB000; only bit
// 7 of byte 255: 0x07FF). Stored low byte first.
#pragma once
#include "types.h"

u16 BbtHamming256(const u8* data);
