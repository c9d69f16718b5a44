#include "bbm/codes/ecc.h"

u8 ecc_gen[3];

namespace {
constexpr u8 parity8(u8 v) {
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1;
}
// XOR of the bit positions (0..7) of the set bits of v.
constexpr u8 bitIndexXor(u8 v) {
    u8 x = 0;
    for (u8 j = 0; j < 8; ++j)
        if (v & (1u << j)) x ^= j;
    return x;
}
struct Tables {
    u8 parity[256];
    u8 index[256];
    constexpr Tables() : parity{}, index{} {
        for (int v = 0; v < 256; ++v) {
            parity[v] = parity8(static_cast<u8>(v));
            index[v] = bitIndexXor(static_cast<u8>(v));
        }
    }
};
constexpr Tables T;

// Interleaves E(k) and O(k) of address bits [first, first + 4) into a byte.
u8 pairs(u32 odd, u32 total, int first) {
    u8 b = 0;
    for (int n = 0; n < 4; ++n) {
        const u32 o = (odd >> (first + n)) & 1;
        b |= static_cast<u8>(((o ^ total) << (2 * n)) | (o << (2 * n + 1)));
    }
    return b;
}
}

u8 LineColumnParity::CP(int n) const {
    // CP(2m) takes the bits whose position has bit m clear, CP(2m + 1) those with it set.
    static constexpr u8 kColumns[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    return T.parity[x & kColumns[n]];
}

// One pass: the XOR of the indices of the odd-parity bytes gives every O(k);
// E(k) is O(k) XOR the parity of the whole block.
LineColumnParity LineColumnParityOf(const u8* data, u32 n) {
    LineColumnParity p;
    for (u32 i = 0; i < n; ++i) {
        const u8 v = data[i];
        p.x ^= v;
        if (T.parity[v]) {
            p.odd ^= i;
            p.total ^= 1;
        }
    }
    return p;
}

void EccGen3(const u8* data, bool invert) {
    const LineColumnParity p = LineColumnParityOf(data, 512);
    const u32 o8 = p.O(8);
    u8 e[3];
    e[0] = pairs(p.odd, p.total, 0);
    e[1] = pairs(p.odd, p.total, 4);
    e[2] = static_cast<u8>((o8 ^ p.total) | (o8 << 1) | (p.CP(0) << 2) | (p.CP(1) << 3) | (p.CP(2) << 4) |
                           (p.CP(3) << 5) | (p.CP(4) << 6) | (p.CP(5) << 7));
    for (int k = 0; k < 3; ++k) ecc_gen[k] = invert ? static_cast<u8>(~e[k]) : e[k];
}

// The XOR of the addresses of all set bits gives every O(An); E(An) is O(An)
// XOR the parity of the whole sector.
void make_ecc_512(u8* data) {
    u32 addr = 0, total = 0;
    for (u32 i = 0; i < 512; ++i) {
        const u8 v = data[i];
        if (!v) continue;
        if (T.parity[v]) {
            const u32 wordBits = (3 - (i % 4)) * 8;  // A3, A4: the byte's place in its word
            addr ^= wordBits | (((i >> 2) & 1) << 5) | ((i >> 3) << 6);
            total ^= 1;
        }
        addr ^= T.index[v];  // A0..A2: the bit in its byte
    }
    ecc_gen[0] = pairs(addr, total, 3);
    ecc_gen[1] = pairs(addr, total, 7);
    const u32 o11 = (addr >> 11) & 1;
    const u8 low = pairs(addr, total, 0);  // E0 O0 E1 O1 E2 O2 (E3 O3 dropped)
    ecc_gen[2] = static_cast<u8>((o11 ^ total) | (o11 << 1) | ((low & 0x3F) << 2));
}

u32 DclEccGenerate(const u8* data, u32 n) {
    const LineColumnParity p = LineColumnParityOf(data, n);
    u32 e = 0;
    for (int k = 0; k < 6; ++k) e |= static_cast<u32>(p.CP(k)) << k;
    for (int k = 0; k < 13; ++k) e |= static_cast<u32>(p.E(k)) << (6 + 2 * k) | static_cast<u32>(p.O(k)) << (7 + 2 * k);
    return ~e;
}
