// The FlashFX Pro 3.0 layouts whose map pair sits below the bad blocks
// running down from the device's top, written out for the tests block by
// block: where each block goes and the map that tells the target so (entry
// k for block D - 1 - k); the map page itself is ffxref::mapPage. And the
// TI layout's boot images below the file system, skipped in their regions.
#pragma once
#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "schemes_e2e/ffx_reference.h"

namespace ffxwalk {

using ffxref::FREE;
using ffxref::MAP;
using ffxref::Map;
using ffxref::RB;

inline u32 oddParity31(u32 v) { return __builtin_popcount(v) % 2 ? v : v | 0x80000000u; }

// The map of a socket with these bad blocks and a reserve of R blocks at
// the top; the bad blocks from `first` below the reserve are replaced,
// their entries relative to `first` with odd parity when relative. nullopt
// when the socket needs a block below the reserve.
struct Walked {
    Map map;
    std::vector<std::pair<u32, u32>> repl;  // bad block, its replacement
};
inline std::optional<Walked> walkOf(u32 D, u32 R, std::vector<u32> bad, u32 first = 0, bool relative = false) {
    const std::set<u32> listed(bad.begin(), bad.end());
    Walked w{{{}, 0}, {}};
    std::vector<u32>& e = w.map.entries;
    // Down from the top: a bad top block is passed over, a bad block just
    // below a good top block takes that good one with it.
    u32 t = D - 1;
    while (t >= D - R) {
        if (listed.count(t))
            e.push_back(RB), t -= 1;
        else if (listed.count(t - 1))
            e.push_back(RB), e.push_back(RB), t -= 2;
        else
            break;
    }
    if (t < D - R + 1) return std::nullopt;
    e.push_back(MAP), e.push_back(MAP);
    w.map.copy0 = t - 1;
    // The blocks below the pair, one after the other.
    u32 c = t - 2;
    for (u32 b : listed) {
        if (b < first) continue;
        if (b > D - R) break;
        while (c >= D - R && listed.count(c)) e.push_back(RB), --c;
        if (b == D - R) break;
        if (c < D - R) return std::nullopt;
        w.repl.push_back({b, c});
        e.push_back(relative ? oddParity31(b - first) : ffxref::repl(b));
        --c;
    }
    e.resize(std::max<std::size_t>(e.size(), R), FREE);
    return w;
}

inline u32 replOf(const Walked& w, u32 b) {
    for (const auto& [bad, r] : w.repl)
        if (bad == b) return r;
    return b;
}

// The TI layout's regions: S1, N1, S2, N2, FS.
struct Regions {
    u32 s1, n1, s2, n2, fs;
};
// Where logical blocks 0 .. FS - 1 go (FREE: padding, no block); nullopt
// when a run leaves its region (into the next image, or the file system).
inline std::optional<std::vector<u32>> imagesOf(const Regions& r, const std::vector<u32>& bad) {
    const std::set<u32> listed(bad.begin(), bad.end());
    std::vector<u32> at(r.fs, FREE);
    u32 b = 0;
    const auto run = [&](u32 from, u32 to) {
        for (u32 log = from; log < to; ++log, ++b) {
            while (listed.count(b)) ++b;
            at[log] = b;
        }
    };
    run(0, r.s1);
    b = std::max(b, r.s1);
    run(r.s1, r.s1 + r.n1);
    if (b > r.s2) return std::nullopt;
    b = r.s2;
    run(r.s2, r.s2 + r.n2);
    if (b > r.fs) return std::nullopt;
    return at;
}

// Whether the paddings hold the images' bad blocks as the target counts
// them: those up to image 2's first block against image 1's padding, those
// above it up to the file system's first block against image 2's.
inline bool padsHold(const Regions& r, const std::vector<u32>& bad) {
    const auto in = [&bad](u32 lo, u32 hi) {
        return static_cast<u32>(std::count_if(bad.begin(), bad.end(), [&](u32 b) { return b >= lo && b <= hi; }));
    };
    return in(0, r.s2) <= r.s2 - r.s1 - r.n1 && in(r.s2 + 1, r.fs) <= r.fs - r.s2 - r.n2;
}

}  // namespace ffxwalk
