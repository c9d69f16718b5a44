// The two bytes of each 16-bit word exchanged in place: bytes 2k and 2k + 1
// of the first `count` bytes, for every whole pair (an odd last byte stays).
// The byte services of the framework, the table codecs and the schemes
// that put a structure in a 16-bit bus's order share it.
#pragma once
#include "types.h"

inline void PairsExchange(u8* bytes, u32 count) {
    for (u32 k = 0; k + 1 < count; k += 2) {
        const u8 a = bytes[k];
        bytes[k] = bytes[k + 1];
        bytes[k + 1] = a;
    }
}
