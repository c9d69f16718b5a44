// The Monahans family's on-flash formats written out from their rules, bit
// by bit, independently of the module's codes: the relocation table page of
// a socket, where its bad blocks go, and the two Hamming codes of the table
// page.
#pragma once
#include <algorithm>
#include <array>
#include <vector>

#include "types.h"

namespace monref {

using Ecc6 = std::array<u8, 6>;

// The 6-byte code of a 512-byte sector: word i (as the target reads it)
// bit b is in half b mod 2 at address (b >> 1) | (i << 3); bit 22s + 2a + h
// of the code is the parity of the half's bits whose address bit a is s.
inline Ecc6 ecc6(const u8* d, int wordSize) {
    u8 p[2][11][2] = {};
    for (u32 i = 0; i < 256; ++i) {
        const u32 w = wordSize == 2 ? (d[2 * i] << 8 | d[2 * i + 1]) : (d[2 * i] | d[2 * i + 1] << 8);
        for (u32 b = 0; b < 16; ++b) {
            if (!((w >> b) & 1)) continue;
            const u32 addr = (b >> 1) | (i << 3);
            for (u32 a = 0; a < 11; ++a) p[b % 2][a][(addr >> a) & 1] ^= 1;
        }
    }
    Ecc6 e{};
    for (u32 s = 0; s < 2; ++s)
        for (u32 a = 0; a < 11; ++a)
            for (u32 h = 0; h < 2; ++h) {
                const u32 bit = 22 * s + 2 * a + h;
                e[bit / 8] |= static_cast<u8>(p[h][a][s] << (bit % 8));
            }
    return e;
}

// The 3-byte code of 256 bytes, step by step as its target computes it.
inline std::array<u8, 3> code256(const u8* d) {
    u8 col = 0, lineOdd = 0, lineEven = 0, colOdd = 0, colEven = 0;
    for (u32 i = 0; i < 256; ++i) {
        col ^= d[i];
        if (__builtin_popcount(d[i]) & 1) {
            lineOdd ^= static_cast<u8>(i);
            lineEven ^= static_cast<u8>(255 - i);
        }
    }
    for (u8 b = 0; b < 8; ++b)
        if (col & (1u << b)) {
            colOdd ^= b;
            colEven ^= static_cast<u8>(7 - b);
        }
    const auto bit = [](u8 v, int k) { return (v >> k) & 1; };
    u8 c0 = 0, c1 = 0, c2 = 0;
    for (int n = 0; n < 4; ++n) {
        c0 |= static_cast<u8>(bit(lineOdd, 7 - n) << (7 - 2 * n) | bit(lineEven, 7 - n) << (6 - 2 * n));
        c1 |= static_cast<u8>(bit(lineOdd, 3 - n) << (7 - 2 * n) | bit(lineEven, 3 - n) << (6 - 2 * n));
    }
    for (int n = 0; n < 3; ++n)
        c2 |= static_cast<u8>(bit(colOdd, 2 - n) << (7 - 2 * n) | bit(colEven, 2 - n) << (6 - 2 * n));
    return {static_cast<u8>(~c0), static_cast<u8>(~c1), static_cast<u8>(~c2)};
}

// Both halves of a sector, each with its byte pairs exchanged first.
inline Ecc6 atmelEcc(const u8* d) {
    Ecc6 e{};
    for (int h = 0; h < 2; ++h) {
        u8 half[256];
        for (int k = 0; k < 256; ++k) half[k] = d[256 * h + (k ^ 1)];
        const auto c = code256(half);
        std::copy(c.begin(), c.end(), e.begin() + 3 * h);
    }
    return e;
}

// A socket's reserve: replacements counted down from N - 1 or up from S,
// and the blocks its table shows without one (at or above N - R).
struct Reserve {
    u32 size;   // R
    u32 next;   // N
    u32 start;  // S, for upward counting
    bool down = true;
};

// The replacement of list entry b: the k-th block of the reserve's order
// that is not bad, k its rank among the socket's bad blocks.
inline u32 replacementOf(const std::vector<u32>& bad, u32 b, const Reserve& r) {
    const u32 k = static_cast<u32>(std::count_if(bad.begin(), bad.end(), [b](u32 x) { return x <= b; }));
    const auto inRange = [&bad](u32 lo, u32 hi) {
        return static_cast<u32>(std::count_if(bad.begin(), bad.end(), [=](u32 x) { return x >= lo && x <= hi; }));
    };
    u32 e = r.down ? r.next - k : r.start + k - 1;
    for (;;) {
        const u32 f = r.down ? r.next - k - inRange(e, r.next - 1) : r.start + k - 1 + inRange(r.start, e);
        if (f == e) return e;
        e = f;
    }
}

// The table's bytes as the target reads them: "NR", the count, the entries
// in list order, 0xFF to byte 4R + 3.
inline std::vector<u8> table(std::vector<u32> bad, const Reserve& r) {
    std::sort(bad.begin(), bad.end());  // the order the power-up lists them
    std::vector<u8> t(4 + 4 * r.size, 0xFF);
    t[0] = 'N', t[1] = 'R';
    t[2] = static_cast<u8>(bad.size()), t[3] = static_cast<u8>(bad.size() >> 8);
    for (size_t j = 0; j < bad.size(); ++j) {
        const u32 repl = bad[j] >= r.next - r.size ? 0xFFFF : replacementOf(bad, bad[j], r);
        t[4 + 4 * j] = static_cast<u8>(bad[j]), t[5 + 4 * j] = static_cast<u8>(bad[j] >> 8);
        t[6 + 4 * j] = static_cast<u8>(repl), t[7 + 4 * j] = static_cast<u8>(repl >> 8);
    }
    return t;
}

}  // namespace monref
