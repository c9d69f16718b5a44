// Test support for the Voicemate2 layouts run end to end: where each
// socket's blocks go, its management page and its copies of the address
// tables, written out from the layout's own words (not the module's code).
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "schemes_e2e/layout_check.h"

namespace vm2ref {

using namespace testsupport;
using namespace e2e;

// The Hamming code of the target, bit by bit: p(i) the parity of byte i;
// row pair k = (parity over bytes whose index has bit k clear, set);
// column pair m the same over the bits of the XOR of all bytes.
inline u32 ecc(const u8* d, u32 len) {
    const u32 rows = len == 4 ? 2 : 7;
    u32 out = 0;
    u8 all = 0;
    for (u32 i = 0; i < len; ++i) all ^= d[i];
    for (u32 k = 0; k < rows; ++k) {
        u32 even = 0, odd = 0;
        for (u32 i = 0; i < len; ++i) {
            const u32 p = static_cast<u32>(__builtin_popcount(d[i]) & 1);
            if (i & (1u << k))
                odd ^= p;
            else
                even ^= p;
        }
        const u32 bit = k < 4 ? 2 * k : 8 + 2 * (k - 4);
        out |= even << bit | odd << (bit + 1);
    }
    for (u32 m = 0; m < 3; ++m) {
        u32 even = 0, odd = 0;
        for (u32 b = 0; b < 8; ++b) {
            const u32 c = (all >> b) & 1u;
            if (b & (1u << m))
                odd ^= c;
            else
                even ^= c;
        }
        out |= (even << (16 + 2 * m)) | (odd << (17 + 2 * m));
    }
    return out;
}

// A release as the test reads the layout.
struct Release {
    const char* name;
    u32 id;
    u32 groups;
    u32 top;                   // blocks of the skip region above the groups
    std::vector<u32> windows;  // sizes from logical 65
    u32 stretchFirst, stretchLast;
    std::vector<u32> regions;       // skip regions after the stretch, by first block
    std::vector<u32> tableWindows;  // windows whose first two blocks are a table and its ECCs
};
inline const Release kV1{"v1", 0x33, 3, 330, {2, 2, 2, 2, 2, 2, 2, 3}, 82, 192, {193, 449, 513}, {7}};
inline const Release kV2{"v2", 0x41, 4, 0, {1, 2, 2, 2, 2, 2, 2, 2, 4, 4}, 88, 128, {129, 385, 449}, {8, 9}};

inline void PrintTo(const Release* r, std::ostream* os) { *os << r->name; }

inline u32 group(const Release& r, u32 D, u32 g) { return D - r.top - 398 * (r.groups - g); }

// The image: the bench's pages but for erased blocks at the end of every
// skip region (its last two), in the stretch below its last block, and
// address tables in the table blocks: word w of a table block's main
// areas points into one of a few blocks (every fourth word empty).
struct Image {
    const Release* r;
    Geometry geo;
    std::set<u32> erased, tables;
    std::vector<u32> targets;
    u32 blockMain() const { return geo.pagesPerBlock * geo.mainWords * geo.wordBytes(); }
    u32 word(u32 w) const {
        if (w % 4 == 3) return 0xFFFFFFFFu;
        return targets[w % targets.size()] * blockMain() + (4 * w) % blockMain();
    }
    void page(u32 blk, u32 pg, u8* bytes) const {
        const u32 P = geo.pageBytes();
        if (erased.count(blk)) {
            std::fill(bytes, bytes + P, 0xFF);
        } else if (tables.count(blk)) {
            // Main areas only: the spare area keeps the erased marks.
            std::fill(bytes, bytes + P, 0xFF);
            const u32 main = geo.mainWords * geo.wordBytes();
            for (u32 o = 0; o < main; o += 4) {
                const u32 v = word((pg * main + o) / 4);
                for (u32 k = 0; k < 4; ++k) bytes[o + k] = static_cast<u8>(v >> (24 - 8 * k));
            }
        } else {
            defaultImagePage(geo, blk, pg, bytes);
        }
    }
};

inline Image imageOf(const Release& r, const Geometry& geo) {
    Image im{&r, geo, {}, {}, {}};
    const u32 D = geo.blocks;
    std::vector<std::pair<u32, u32>> skips = {{1, 64}};
    for (std::size_t i = 0; i < r.regions.size(); ++i)
        skips.push_back({r.regions[i], i + 1 < r.regions.size() ? r.regions[i + 1] - 1 : group(r, D, 0) - 1});
    for (u32 g = 0; g < r.groups; ++g) {
        const u32 G = group(r, D, g);
        skips.push_back({G + 4, G + 67});
        skips.push_back({G + 68, G + 397});
        for (u32 j : {0u, 1u, 68u}) im.tables.insert(G + j);
        im.targets.push_back(G + 10);
        im.targets.push_back(G + 100);
    }
    if (r.top) skips.push_back({D - r.top, D - 1});
    for (const auto& [a, b] : skips)
        for (u32 x = b - 1; x <= b; ++x) im.erased.insert(x);
    for (u32 b = r.stretchFirst; b < r.stretchLast; ++b) im.erased.insert(b);
    u32 log = 65;
    for (std::size_t k = 0; k < r.windows.size(); log += r.windows[k++])
        for (u32 t : r.tableWindows)
            if (t == k) im.tables.insert(log);
    im.targets.insert(im.targets.end(), {3, r.regions[0] + 7, 66});
    return im;
}

// Where a lane's blocks go: the layout's rules over its bad blocks.
struct Want {
    std::map<u32, u32> phys;  // logical -> physical; missing: no place
    std::vector<u32> win;     // the small windows' first blocks
    std::vector<std::pair<u32, u32>> groupWin;
    bool fails = false;
};

inline Want want(const Release& r, const Image& im, u32 D, const std::vector<u32>& badList) {
    const std::set<u32> bad(badList.begin(), badList.end());
    Want w;
    const auto put = [&](u32 log, std::optional<u32> p) {
        if (p && !bad.count(*p))
            w.phys[log] = *p;
        else if (!im.erased.count(log))
            w.fails = true;
    };
    const auto skip = [&](u32 first, u32 last, u32 end) {
        u32 p = first;
        for (u32 log = first; log <= last; ++log, ++p) {
            while (p < end && bad.count(p)) ++p;
            put(log, p < end ? std::optional<u32>(p) : std::nullopt);
        }
    };
    const auto window = [&](u32 from, u32 n, u32 end) -> std::optional<u32> {
        for (u32 s = from; s + n <= end; ++s) {
            bool ok = true;
            for (u32 b = s; b < s + n; ++b) ok = ok && !bad.count(b);
            if (ok) return s;
        }
        return std::nullopt;
    };
    put(0, 0);
    skip(1, 64, 65);
    u32 log = 65, c = 65;
    for (u32 n : r.windows) {
        const auto s = window(c, n, r.stretchLast);
        if (!s) return w.fails = true, w;
        w.win.push_back(*s);
        for (u32 i = 0; i < n; ++i) w.phys[log + i] = *s + i;
        log += n;
        c = *s + n;
    }
    u32 keeper = r.stretchLast;
    for (u32 b = r.stretchFirst; b <= r.stretchLast; ++b)
        if (!im.erased.count(b)) keeper = b;
    put(keeper, r.stretchLast);
    for (std::size_t i = 0; i < r.regions.size(); ++i) {
        const u32 end = i + 1 < r.regions.size() ? r.regions[i + 1] : group(r, D, 0);
        skip(r.regions[i], end - 1, end);
    }
    for (u32 g = 0; g < r.groups; ++g) {
        const u32 G = group(r, D, g);
        const auto a = window(G, 2, G + 68);
        const auto b = a ? window(*a + 2, 2, G + 68) : std::nullopt;
        if (!b) return w.fails = true, w;
        w.groupWin.push_back({*a, *b});
        for (u32 i = 0; i < 2; ++i) w.phys[G + i] = *a + i, w.phys[G + 2 + i] = *b + i;
        u32 p = *b + 2;
        for (u32 l = G + 4; l <= G + 67; ++l, ++p) {
            while (p < G + 68 && bad.count(p)) ++p;
            put(l, p < G + 68 ? std::optional<u32>(p) : std::nullopt);
        }
        skip(G + 68, G + 397, G + 398);
    }
    if (r.top) skip(D - r.top, D - 1, D);
    return w;
}

inline void be32(std::vector<u8>& v, u32 at, u32 x) {
    for (u32 k = 0; k < 4; ++k) v[at + k] = static_cast<u8>(x >> (24 - 8 * k));
}
inline u32 be32Get(const std::vector<u8>& v, u32 at) {
    return u32(v[at]) << 24 | u32(v[at + 1]) << 16 | u32(v[at + 2]) << 8 | v[at + 3];
}

// Table 1 of a lane, block numbers, entry by entry as the release lists it.
inline std::vector<u32> table1(const Release& r, const Want& w, u32 D, const std::vector<u32>& badList) {
    const std::set<u32> bad(badList.begin(), badList.end());
    const auto good = [&](u32 b) {
        while (bad.count(b)) ++b;
        return b;
    };
    const auto& W = w.win;
    if (r.id == 0x33) {
        std::vector<u32> t = {good(1), 65};
        for (u32 k = 0; k < 7; ++k) t.insert(t.end(), {W[k], W[k] + 2});
        t.insert(t.end(), {W[7], W[7] + 3, W[7] + 3, 193, good(193), 449, good(449), 513, D - 330, D});
        return t;
    }
    std::vector<u32> t = {good(1), 65, W[0]};
    for (u32 k = 1; k <= 7; ++k) t.insert(t.end(), {W[k], W[k] + 2});
    t.insert(t.end(), {W[8], W[8] + 4, W[9], W[9] + 4, W[9] + 4, 129, good(129), 385, good(385), 449});
    return t;
}

// The management page of a lane.
inline std::vector<u8> managementPage(const Release& r, const Want& w, const Geometry& geo,
                                      const std::vector<u32>& badList) {
    const u32 D = geo.blocks, M = geo.pagesPerBlock * geo.mainWords * geo.wordBytes();
    const std::set<u32> bad(badList.begin(), badList.end());
    const auto good = [&](u32 b) {
        while (bad.count(b)) ++b;
        return b;
    };
    std::vector<u8> p(geo.pageBytes(), 0xFF);
    const std::string magic = "Voicemate2";
    std::copy(magic.begin(), magic.end(), p.begin());
    const std::vector<u32> t1 = table1(r, w, D, badList);
    for (std::size_t n = 0; n < t1.size(); ++n) be32(p, 10 + 4 * static_cast<u32>(n), t1[n] * M);
    be32(p, 124, ecc(p.data(), 128));
    for (u32 g = 0; g < r.groups; ++g) {
        const u32 G = group(r, D, g), f = good(G + 68);
        const u32 e[6] = {w.groupWin[g].first, w.groupWin[g].second, G + 68, f, good(f + 1), G + 398};
        for (u32 i = 0; i < 6; ++i) be32(p, 128 + 4 * (6 * g + i), e[i] * M);
    }
    be32(p, 252, ecc(p.data() + 128, 128));
    std::vector<u32> sortedBad(bad.begin(), bad.end());
    for (std::size_t i = 0; i < sortedBad.size(); ++i) be32(p, 256 + 4 * static_cast<u32>(i), sortedBad[i] * M);
    return p;
}

}  // namespace vm2ref
