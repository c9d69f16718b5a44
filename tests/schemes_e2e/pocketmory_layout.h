// Test support for "Samsung PocketMory Filesystem": its partition settings,
// and what a socket's device must hold, written out here as the target
// reads it: the block map, the VFL context page, the flag page and their
// spare areas.
#pragma once
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/codes/codes.h"
#include "sim/host/Host.h"

namespace pmtest {

struct Part {
    u32 start, end, length;
};
using Parts = std::array<Part, 7>;

// The layout of these tests on a bank of n blocks: the boot block, the TOC
// (2-9, one block of data), 8 blocks of pairs (10-25), partition 4 (26 to
// n/2 - 25, all but 8 of it data), the 8 context blocks, a reserve of 16,
// partition 7 in the upper half (all but 16 of it data).
inline Parts layoutOf(u32 n) {
    return {{{0, 1, 1},
             {2, 9, 1},
             {10, 25, 8},
             {26, n / 2 - 25, n / 2 - 58},
             {n / 2 - 24, n / 2 - 17, 1},
             {n / 2 - 16, n / 2 - 1, 0},
             {n / 2, n - 1, n / 2 - 16}}};
}

// The 28 settings (Options 2 to 7 are not used), but for `except`.
inline void settings(sim::Host& h, const Parts& p, u32 option = 0, const std::string& except = "") {
    for (u32 j = 0; j < 7; ++j) {
        const std::string n = "PocketMory " + std::to_string(j + 1);
        const u32 values[4] = {p[j].start, p[j].end, p[j].length, j == 0 ? option : 0x55u};
        const char* kinds[4] = {" Start", " End", " Length", " Option"};
        for (int k = 0; k < 4; ++k)
            if (n + kinds[k] != except) h.setValue(n + kinds[k], values[k]);
    }
}

inline bool has(const std::vector<u32>& v, u32 x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// One bank of one lane, as the target sees it (a = 1).
struct Bank {
    Parts p;
    u32 bankBlocks;        // the device's blocks over the banks
    u32 base;              // its first physical block (and in these tests its first logical block)
    std::vector<u32> bad;  // the lane's listed blocks

    bool isBad(u32 x) const { return has(bad, base + x); }
    // The bad blocks the context lists: partition 4's, then from S7 on.
    std::vector<u32> list() const {
        std::vector<u32> l;
        for (u32 x = p[3].start; x < p[4].start; ++x)
            if (isBad(x)) l.push_back(x);
        for (u32 x = p[6].start; x < bankBlocks; ++x)
            if (isBad(x)) l.push_back(x);
        return l;
    }
    // The first slot (blocks S5 + 2k, S5 + 2k + 1) without a bad block.
    u32 slot() const {
        for (u32 k = 0; k < 4; ++k)
            if (!isBad(p[4].start + 2 * k) && !isBad(p[4].start + 2 * k + 1)) return k;
        return 4;
    }
    // Where the bank's block x goes.
    u32 phys(u32 x) const {
        if (x == p[1].start)
            for (u32 t = p[1].start;; ++t)
                if (!isBad(t)) return base + t;
        if (x >= p[2].start && x < p[2].start + p[2].length) {
            // The (x - S3) / 2-th pair of good blocks from S3 on.
            u32 idx = (x - p[2].start) / 2, pair = p[2].start;
            for (;; pair += 2) {
                while (isBad(pair) || isBad(pair + 1)) pair += 2;
                if (idx-- == 0) break;
            }
            return base + pair + (x - p[2].start) % 2;
        }
        const bool data4 = x >= p[3].start && x < p[3].start + p[3].length;
        const bool data7 = x >= p[6].start && x < p[6].start + p[6].length;
        if ((data4 || data7) && isBad(x)) {
            const std::vector<u32> l = list();
            return base + p[5].start + static_cast<u32>(std::find(l.begin(), l.end(), x) - l.begin());
        }
        if (x == p[4].start) return base + p[4].start + 2 * slot();
        return base + x;
    }
};

// The spare area of a generated page of 4096 main-area bytes: FF 00 FF FF,
// the work block's first 84 bytes (the kind at its byte 4, the 8 sectors'
// codes and a 0x00 at 20 + 8 s), its code and 0x00, twice.
inline void spareOf(std::vector<u8>& page, u32 mainBytes, bool context) {
    u8* spare = page.data() + mainBytes;
    spare[0] = 0xFF, spare[1] = 0x00, spare[2] = 0xFF, spare[3] = 0xFF;
    std::vector<u8> w(512, 0xFF);
    w[4] = context ? 0x00 : 0xFF;
    for (u32 s = 0; s < 8; ++s) {
        BchPocketMoryCode(page.data() + 512 * s, 512, &w[20 + 8 * s]);
        w[27 + 8 * s] = 0x00;
    }
    std::copy(w.begin(), w.begin() + 84, spare + 4);
    BchPocketMoryCode(w.data(), 512, spare + 88);
    spare[95] = 0x00;
    std::copy(spare + 88, spare + 96, spare + 96);
}

inline void put16(std::vector<u8>& p, u32 at, u32 v) {
    p[at] = static_cast<u8>(v), p[at + 1] = static_cast<u8>(v >> 8);
}
inline void put32(std::vector<u8>& p, u32 at, u32 v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<u8>(v >> (8 * i));
}

// The four slot flags of the bank: 1 where a block of the slot is bad.
inline std::array<u8, 4> slotFlags(const Bank& b) {
    std::array<u8, 4> f{};
    for (u32 k = 0; k < 4; ++k) f[k] = b.isBad(b.p[4].start + 2 * k) || b.isBad(b.p[4].start + 2 * k + 1);
    return f;
}

// The VFL context page of the bank (bank index `index`).
inline std::vector<u8> contextPage(const Bank& b, u32 index, u32 mainBytes, u32 pageBytes) {
    std::vector<u8> pg(pageBytes, 0xFF);
    std::fill(pg.begin(), pg.begin() + mainBytes, 0x00);
    put32(pg, 0, index);
    for (u32 k = 0; k < 10; ++k) put16(pg, 4 + 2 * k, b.p[6].start + k);
    std::fill(pg.begin() + 24, pg.begin() + 134, 0xFF);
    put32(pg, 136, 0xFFFFFFFFu);
    put32(pg, 140, (b.slot() + 3) % 4);
    u32 count = 0;
    for (u32 x = b.p[5].start; x < b.p[6].start; ++x)
        if (b.isBad(x)) put16(pg, 152 + 2 * (x - b.p[5].start), 0xFFFF), ++count;
    std::fill(pg.begin() + 1752, pg.begin() + 2008, 0xFF);
    const std::vector<u32> l = b.list();
    for (u32 k = 0; k < l.size(); ++k) {
        put16(pg, 152 + 2 * k, l[k]);
        pg[1752 + l[k] / 64] &= static_cast<u8>(~(0x80u >> ((l[k] / 8) % 8)));
    }
    count += static_cast<u32>(l.size());
    for (u32 x = b.p[4].start; x < b.p[5].start; ++x) count += b.isBad(x);
    put16(pg, 144, count);
    put16(pg, 150, count);
    const std::array<u8, 4> f = slotFlags(b);
    std::copy(f.begin(), f.end(), pg.begin() + 2008);
    spareOf(pg, mainBytes, true);
    return pg;
}

// The flag page: 0xFF, the slot flags in bytes 0 to 3.
inline std::vector<u8> flagPage(const Bank& b, u32 mainBytes, u32 pageBytes) {
    std::vector<u8> pg(pageBytes, 0xFF);
    const std::array<u8, 4> f = slotFlags(b);
    std::copy(f.begin(), f.end(), pg.begin());
    spareOf(pg, mainBytes, false);
    return pg;
}

}  // namespace pmtest
