// What a GBBM target expects on each socket, written out from its layout
// for the end-to-end tests: the special blocks and replacements a lane's
// bad blocks give (counted here block by block), and the control units
// byte for byte (tags, fields, sectors and spare bytes at their offsets).
// The units are laid out as the module's buffers hold them when the host
// keeps 16-bit words in the processor's order (InfoValueGet(8) answers 1:
// no pair exchange).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bbm/codes/ecc.h"
#include "schemes_e2e/layout_check.h"

namespace gbbmref {

using Bytes = std::vector<u8>;
using testsupport::Geometry;

struct Areas {
    Geometry geo;
    u32 rbaStart, rbaBlocks, uba, unlocked;
    u32 mainBytes() const { return geo.mainWords * geo.wordBytes(); }
    u32 spareBytes() const { return geo.spareWords * geo.wordBytes(); }
};

// One lane: its special blocks (upward from the RBA start, then downward
// from the last block), its replacements, the entries of its two maps.
struct Lane {
    bool fails = false;
    std::vector<u32> up, down;
    std::map<u32, u32> repl;
    std::vector<std::pair<u32, u32>> locked, unlocked;  // {bad, repl - RBA start}
};

inline Lane laneOf(const Areas& s, std::vector<u32> bad, u32 up, u32 down) {
    std::sort(bad.begin(), bad.end());
    const auto listed = [&bad](u32 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
    Lane l;
    if (bad.size() > s.rbaBlocks - up - down) return l.fails = true, l;
    long t = s.geo.blocks - 1, u = s.rbaStart;
    const auto takeDown = [&] {
        while (listed(static_cast<u32>(t))) --t;
        return static_cast<u32>(t--);
    };
    const auto takeUp = [&] {
        while (listed(static_cast<u32>(u))) ++u;
        return static_cast<u32>(u++);
    };
    for (u32 k = 0; k < down; ++k) l.down.push_back(takeDown());
    for (u32 k = 0; k < up; ++k) l.up.push_back(takeUp());
    for (u32 b : bad) {
        if (b >= s.rbaStart) continue;
        const bool locked = b < s.unlocked;
        const u32 r = locked ? takeDown() : takeUp();
        l.repl[b] = r;
        (locked ? l.locked : l.unlocked).push_back({b, r - s.rbaStart});
    }
    if (u > t + 1) l.fails = true;
    return l;
}

inline void le16(Bytes& v, u32 at, u32 x) { v[at] = static_cast<u8>(x), v[at + 1] = static_cast<u8>(x >> 8); }
inline void le32(Bytes& v, u32 at, u32 x) {
    for (u32 k = 0; k < 4; ++k) v[at + k] = static_cast<u8>(x >> (8 * k));
}

inline Bytes header(const char* tag, u32 blk) {
    Bytes v(512, 0xFF);
    std::memcpy(v.data(), tag, 8);
    le16(v, 8, 1);
    le16(v, 10, blk);
    std::fill(v.begin() + 12, v.begin() + 20, 0x00);
    return v;
}
struct Part {
    u32 id, attr, start, len;
};
inline Bytes partitions(const std::vector<Part>& parts) {
    Bytes v(512, 0xFF);
    std::memcpy(v.data(), "XSRPARTI", 8);
    le32(v, 8, 0x00011000);
    le32(v, 12, static_cast<u32>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const u32 at = 16 + 16 * static_cast<u32>(i);
        le32(v, at, parts[i].id), le32(v, at + 4, parts[i].attr), le32(v, at + 8, parts[i].start),
            le32(v, at + 12, parts[i].len);
    }
    return v;
}
// Sector k of a map: its signature and entries 127k .. 127k + 126.
inline Bytes sector(const std::vector<std::pair<u32, u32>>& entries, u32 k) {
    Bytes v(512, 0xFF);
    v[0] = 0xFE, v[1] = 0xFC, v[2] = 0x01, v[3] = 0x00;
    for (u32 j = 0; j < 127 && 127 * k + j < entries.size(); ++j) {
        le16(v, 4 + 4 * j, entries[127 * k + j].first);
        le16(v, 6 + 4 * j, entries[127 * k + j].second);
    }
    return v;
}
inline Bytes epia(u32 id, u32 size, const std::string& t1, const std::string& t2) {
    Bytes v(512, 0xFF);
    le32(v, 0, id), le32(v, 4, size);
    std::memcpy(v.data() + 8, t1.data(), std::min<std::size_t>(t1.size(), 252));
    std::memcpy(v.data() + 260, t2.data(), std::min<std::size_t>(t2.size(), 252));
    return v;
}

inline std::array<u8, 3> ecc(const Bytes& unit, bool invert) {
    EccGen3(unit.data(), invert);
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

// A page of 512 bytes and 16 spare bytes on an 8-bit bus: the unit, then
// (with a page number) the 3-byte page number, FE, FF FF, the ECC, 00 00;
// (without) FE, FF FF, the ECC, 00 00; FF to the end.
inline Bytes smallPage(const Bytes& unit, std::optional<u32> pageNo) {
    Bytes v = unit;
    Bytes sp(16, 0xFF);
    u32 at = 0;
    if (pageNo)
        sp[0] = static_cast<u8>(*pageNo), sp[1] = static_cast<u8>(*pageNo >> 8), sp[2] = static_cast<u8>(*pageNo >> 16),
        at = 3;
    const auto e = ecc(unit, false);
    sp[at] = 0xFE;
    sp[at + 3] = e[0], sp[at + 4] = e[1], sp[at + 5] = e[2];
    sp[at + 6] = sp[at + 7] = 0x00;
    v.insert(v.end(), sp.begin(), sp.end());
    return v;
}

// One half of a large control page: 512 bytes, its two spare entries.
struct Half {
    Bytes main;
    Bytes entry;  // 16 bytes, before the ECC
    bool ecc;
};
inline Bytes largeEntry() {
    Bytes e(16, 0xFF);
    e[5] = 0xFE;
    return e;
}
// The page: A twice at 0 and 0x200, B twice at 0x400 and 0x600, the
// entries at the spare area's start, each with its ECC at bytes 8-10 when
// asked; `under` the page the halves are laid over (erased: null).
inline Bytes largePage(const Areas& s, const std::optional<Half>& a, const std::optional<Half>& b,
                       const Bytes* under = nullptr) {
    Bytes v = under ? *under : Bytes(s.geo.pageBytes(), 0xFF);
    const u32 S = s.mainBytes();
    const std::optional<Half>* halves[2] = {&a, &b};
    for (u32 h = 0; h < 2; ++h) {
        if (!*halves[h]) continue;
        const Half& x = **halves[h];
        for (u32 c = 0; c < 2; ++c) {
            std::copy(x.main.begin(), x.main.end(), v.begin() + 0x400 * h + 0x200 * c);
            Bytes e = x.entry;
            if (x.ecc) {
                const auto k = ecc(x.main, true);
                e[8] = k[0], e[9] = k[1], e[10] = k[2];
            }
            std::copy(e.begin(), e.end(), v.begin() + S + 0x20 * h + 0x10 * c);
        }
    }
    return v;
}

}  // namespace gbbmref
