// The FlashFX Pro layouts as the target reads them, written out for the
// tests from the layout's rules: a socket's block map (entry k for block
// D - 1 - k) and page 0 of its two map blocks, byte for byte.
#pragma once
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "support/scheme_bench.h"

namespace ffxref {

constexpr u32 FREE = 0xFFFFFFFFu, RB = 0x7FFFFFFEu, MAP = 0x7FFFFFFFu;
constexpr u32 repl(u32 b) { return 0x80000000u | b; }

// A socket's map: its first R entries (the rest are free), and the block
// of copy 0; nullopt when the reserve has no two adjacent good blocks
// (the lowest pair excepted) for the map.
struct Map {
    std::vector<u32> entries;
    u32 copy0;
};
inline std::optional<Map> mapOf(u32 D, u32 R, std::vector<u32> bad) {
    std::sort(bad.begin(), bad.end());
    Map m{std::vector<u32>(R, FREE), 0};
    for (u32 b : bad)
        if (b >= D - R) m.entries[D - 1 - b] = RB;
    u32 i = 0;
    while (i + 2 < R && !(m.entries[i] == FREE && m.entries[i + 1] == FREE)) ++i;
    if (i + 2 >= R) return std::nullopt;
    m.entries[i] = m.entries[i + 1] = MAP;
    m.copy0 = D - 2 - i;
    u32 c = D - 1;
    for (u32 b : bad) {
        if (b >= D - R) continue;
        while (m.entries[D - 1 - c] != FREE) --c;
        m.entries[D - 1 - c] = repl(b);
        --c;
    }
    return m;
}

// Where user block b of the socket lies.
inline u32 blockOf(const Map& m, u32 D, u32 b) {
    for (u32 k = 0; k < m.entries.size(); ++k)
        if (m.entries[k] == repl(b)) return D - 1 - k;
    return b;
}

// The header values as stored, parity included.
struct Header {
    u32 v1;
    u16 v2, v3;
};

// Page 0 of map block copy (0 or 1), as the device holds it.
inline std::vector<u8> mapPage(const testsupport::Geometry& g, const Header& h, const Map& m, int copy) {
    const u32 main = g.mainWords * g.wordBytes();
    std::vector<u8> s(g.pageBytes(), 0xFF);
    const auto le = [&s](u32 at, u32 v, int n) {
        for (int k = 0; k < n; ++k) s[at + k] = static_cast<u8>(v >> (8 * k));
    };
    const u8 sig[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    std::copy(sig, sig + 8, s.begin());
    le(8, h.v1, 4);
    le(12, h.v2, 2);
    le(14, copy ? 0xFFFF : 0, 2);
    le(16, h.v1, 4);
    le(20, h.v2, 2);
    le(22, main <= 512 ? 0x200 : 0x800, 2);
    le(26, h.v3, 2);
    le(28, h.v3, 2);
    for (u32 k = 0; k < (main - 32) / 4; ++k) le(32 + 4 * k, k < m.entries.size() ? m.entries[k] : FREE, 4);
    if (g.busWidth == 16)
        for (u32 i = 0; i + 1 < s.size(); i += 2) std::swap(s[i], s[i + 1]);
    return s;
}

// The SmartMedia-style code of a 512-byte piece as the FlashFX Pro 4.1 map
// page stores it: the line parities of byte-address bits 4 to 7, of bits 0
// to 3 (each bit pair: over the bytes with that address bit 0, then 1),
// then the column parities CP0..CP5 in bits 2 to 7 over bits 0 and 1 set;
// every parity inverted.
inline std::array<u8, 3> smartMedia(const u8* piece) {
    const auto parity = [](u32 v) { return static_cast<u8>(__builtin_popcount(v) & 1); };
    u8 lp[9][2] = {};
    u8 x = 0;
    for (u32 i = 0; i < 512; ++i) {
        x ^= piece[i];
        for (u32 a = 0; a < 9; ++a) lp[a][(i >> a) & 1] ^= parity(piece[i]);
    }
    const u8 columns[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    u8 b0 = 0, b1 = 0, b2 = 0;
    for (u32 n = 0; n < 4; ++n) {
        b0 |= static_cast<u8>(lp[4 + n][0] << (2 * n) | lp[4 + n][1] << (2 * n + 1));
        b1 |= static_cast<u8>(lp[n][0] << (2 * n) | lp[n][1] << (2 * n + 1));
    }
    for (u32 c = 0; c < 6; ++c) b2 |= static_cast<u8>(parity(x & columns[c]) << (c + 2));
    return {static_cast<u8>(~b0), static_cast<u8>(~b1), static_cast<u8>(~b2 | 3)};
}

}  // namespace ffxref
