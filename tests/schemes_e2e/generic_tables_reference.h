// Test support for the GMPF table schemes: what each socket's device must
// hold, written out from the layout's own words (the partitions, the table
// page byte by byte, its codes bit by bit) and not from the module's
// encoders; the codes are checked against the layout's known answers first.
#pragma once
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "mpf/qmp_settings.h"
#include "schemes_e2e/layout_check.h"

namespace gmpfref {

using Bytes = std::vector<u8>;

inline u32 bit(u32 v, u32 k) { return (v >> k) & 1u; }
inline u32 parity8(u32 b) { return static_cast<u32>(__builtin_popcount(b & 0xFF) & 1); }

// The table family's 512-byte Hamming code: column parities CP0..CP5 and
// line parities LP(m, v), all starting at 1, over each byte t and its bits.
inline u32 hamming(const u8* d, u32 n, u32 lines) {
    u32 cp[6] = {1, 1, 1, 1, 1, 1}, lp[9][2];
    for (auto& l : lp) l[0] = l[1] = 1;
    for (u32 t = 0; t < n; ++t) {
        const u32 b = d[t], p = parity8(b);
        cp[0] ^= bit(b, 0) ^ bit(b, 2) ^ bit(b, 4) ^ bit(b, 6);
        cp[1] ^= bit(b, 1) ^ bit(b, 3) ^ bit(b, 5) ^ bit(b, 7);
        cp[2] ^= bit(b, 0) ^ bit(b, 1) ^ bit(b, 4) ^ bit(b, 5);
        cp[3] ^= bit(b, 2) ^ bit(b, 3) ^ bit(b, 6) ^ bit(b, 7);
        cp[4] ^= bit(b, 0) ^ bit(b, 1) ^ bit(b, 2) ^ bit(b, 3);
        cp[5] ^= bit(b, 4) ^ bit(b, 5) ^ bit(b, 6) ^ bit(b, 7);
        for (u32 m = 0; m < lines; ++m) lp[m][bit(t, m)] ^= p;
    }
    u32 r = 0, at = 0;
    for (u32 m = 1; m < lines; ++m, at += 2) r |= lp[m][0] << at | lp[m][1] << (at + 1);
    for (u32 k = 0; k < 6; ++k) r |= cp[k] << at++;
    return r | lp[0][0] << at | lp[0][1] << (at + 1);
}
inline u32 hamming512(const u8* d) { return hamming(d, 512, 9); }
inline u32 hamming3(const u8* d) { return hamming(d, 3, 2); }

// ECC_V1: column parities of the XOR of all bytes, row parities LE(k) and
// LO(k) over the bytes whose index has bit k clear or set; the odd and the
// even 12-bit words, complemented.
inline std::array<u8, 4> eccV1(const u8* d) {
    u32 x = 0, le[9] = {}, lo[9] = {};
    for (u32 t = 0; t < 512; ++t) {
        x ^= d[t];
        for (u32 k = 0; k < 9; ++k) (bit(t, k) ? lo : le)[k] ^= parity8(d[t]);
    }
    const u32 cp[6] = {parity8(x & 0x55), parity8(x & 0xAA), parity8(x & 0x33),
                       parity8(x & 0xCC), parity8(x & 0x0F), parity8(x & 0xF0)};
    u32 odd = cp[1] | cp[3] << 1 | cp[5] << 2, even = cp[0] | cp[2] << 1 | cp[4] << 2;
    for (u32 k = 0; k < 9; ++k) odd |= lo[k] << (3 + k), even |= le[k] << (3 + k);
    return {static_cast<u8>(~(odd >> 8)), static_cast<u8>(~odd), static_cast<u8>(~(even >> 8)), static_cast<u8>(~even)};
}

// The 9-bit Reed-Solomon spare code of a 528-byte sector: GF(2^9) of
// x^9 + x^4 + 1, generator logarithms 36, 427, 227, 130, 112, 121, 209, 400;
// the complemented bytes 0-518 as 9-bit symbols from bit 0 up, the division
// register bb[0..7], its symbols bb[7] first as one bit string,
// complemented.
inline std::array<u8, 9> rs9(const u8* sector) {
    u32 alpha[512], index[512] = {};
    u32 v = 1;
    for (u32 i = 0; i < 511; ++i) {
        alpha[i] = v;
        index[v] = i;
        v <<= 1;
        if (v & 0x200) v ^= 0x211;
    }
    alpha[511] = 1;
    const u32 g[8] = {36, 427, 227, 130, 112, 121, 209, 400};
    auto msgBit = [&](u32 i) { return i < 519 * 8 ? bit(static_cast<u8>(~sector[i / 8]), i % 8) : 0u; };
    u32 bb[8] = {};
    for (u32 j = 0; j < 462; ++j) {
        u32 s = 0;
        for (u32 k = 0; k < 9; ++k) s |= msgBit(9 * j + k) << k;
        const u32 f = s ^ bb[7];
        if (f == 0) {
            for (u32 k = 7; k > 0; --k) bb[k] = bb[k - 1];
            bb[0] = 0;
            continue;
        }
        const u32 e = index[f];
        for (u32 k = 7; k > 0; --k) bb[k] = bb[k - 1] ^ alpha[(g[k] + e) % 511];
        bb[0] = alpha[(g[0] + e) % 511];
    }
    std::array<u8, 9> out{};
    for (u32 i = 0; i < 72; ++i)
        if (bit(bb[7 - i / 9], i % 9)) out[i / 8] = static_cast<u8>(out[i / 8] | 1u << (i % 8));
    for (u8& b : out) b = static_cast<u8>(~b);
    return out;
}

// Which table a member writes.
enum class Table {
    IMAGE,  // the image's page, the table at byte 0, the tag at A, Hamming codes after it
    RS,     // built whole, two sectors, the tag at 512, Reed-Solomon parity
    V1,     // as RS with ECC_V1
    NONE,   // no table
};

constexpr u8 MAIN_TAG[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
constexpr u8 MIRROR_TAG[6] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF};

// A lane's table copy as its device holds it.
inline Bytes tablePage(Table t, const testsupport::Geometry& g, const std::vector<u32>& bad, bool mirror,
                       const Bytes& image) {
    const u32 bytes = g.pageBytes();
    Bytes p = t == Table::IMAGE ? image : Bytes(bytes, 0xFF);
    const u32 a = t == Table::IMAGE ? g.mainWords / 4 : 512;
    if (t == Table::IMAGE) std::fill(p.begin(), p.begin() + a, 0xFF);
    std::memcpy(p.data() + a, mirror ? MIRROR_TAG : MAIN_TAG, 6);
    for (u32 b : bad) {
        const u32 at = b / 4 + (t != Table::IMAGE && b > 2047 ? 16 : 0);
        p[at] = static_cast<u8>(p[at] & ~(3u << (2 * (b % 4))));
    }
    if (g.busWidth == 16)
        for (u32 k = 0; k + 1 < bytes; k += 2) std::swap(p[k], p[k + 1]);
    if (t == Table::IMAGE) {
        const u32 e = hamming512(p.data()), f = hamming3(p.data() + a);
        for (u32 k = 0; k < 3; ++k) p[a + 6 + k] = static_cast<u8>(e >> (8 * k));
        p[a + 9] = static_cast<u8>(f), p[a + 10] = static_cast<u8>(f >> 8);
    } else {
        for (u32 s = 0; s < 2; ++s) {
            const u8* sector = p.data() + 528 * s;
            u8* at = p.data() + 528 * s + 519;
            if (t == Table::RS) {
                const auto r = rs9(sector);
                std::copy(r.begin(), r.end(), at);
            } else {
                const auto r = eccV1(sector);
                std::copy(r.begin(), r.end(), at);
            }
        }
    }
    return p;
}

// Where a lane's logical blocks go, and whether the lane fails: each
// partition's data on its own good blocks, upward from its start, or (top)
// the last partition's from its end downward; a partition with more bad
// blocks than spare ones fails the lane, as does a bad block 0 (the
// framework's rule for every scheme).
struct Placement {
    std::map<u32, u32> phys;  // programmed logical block -> physical block
    bool fails = false;
};
inline Placement placement(const std::vector<mpftest::Part>& parts, const std::vector<u32>& bad, bool top) {
    Placement pl;
    auto isBad = [&](u32 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
    pl.fails = isBad(0);
    for (std::size_t j = 0; j < parts.size(); ++j) {
        const mpftest::Part& p = parts[j];
        u32 n = 0;
        for (u32 b = p.start; b <= p.end; ++b) n += isBad(b);
        if (n > p.end - p.start + 1 - p.length) pl.fails = true;
        if (top && j + 1 == parts.size()) {
            u32 phys = p.end + 1;
            for (u32 k = 0; k < p.length; ++k) {
                while (phys > p.start && isBad(phys - 1)) --phys;
                if (phys > p.start) pl.phys[p.end - k] = --phys;
            }
        } else {
            u32 phys = p.start;
            for (u32 k = 0; k < p.length; ++k, ++phys) {
                while (isBad(phys)) ++phys;
                pl.phys[p.start + k] = phys;
            }
        }
    }
    return pl;
}

}  // namespace gmpfref
