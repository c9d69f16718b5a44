#include "bbm/codes/hamming.h"

namespace {
int parity16(u32 v) {
    v ^= v >> 8;
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return static_cast<int>(v & 1);
}

// Line and column parities of n words; indexBits line pairs.
u32 wordHamming(const u16* w, u32 n, int indexBits) {
    u32 line = 0;
    u32 cols = 0;  // XOR of all words: the parity of every bit position
    for (u32 i = 0; i < n; ++i) {
        cols ^= w[i];
        if (!parity16(w[i])) continue;
        for (int k = 0; k < indexBits; ++k) line ^= 1u << (2 * k + ((i >> k) & 1));
    }
    u32 col = 0;
    for (int pos = 0; pos < 16; ++pos) {
        if (!((cols >> pos) & 1)) continue;
        for (int k = 0; k < 4; ++k) col ^= 1u << (2 * k + ((pos >> k) & 1));
    }
    return col << (2 * indexBits) | line;
}
}

u32 make_ecc_256word(const u16* words) { return ~wordHamming(words, 256, 8) & 0xFFFFFFu; }

u32 make_ecc_512byte(const u8* data) {
    u16 w[256];
    for (int k = 0; k < 256; ++k) w[k] = static_cast<u16>(data[2 * k] | (data[2 * k + 1] << 8));
    return make_ecc_256word(w);
}

u16 make_ecc_3byte(const u8* spare) {
    const u16 w[2] = {static_cast<u16>(spare[0] | (spare[1] << 8)), spare[2]};
    return static_cast<u16>(~wordHamming(w, 2, 1) & 0x3FFu);
}
