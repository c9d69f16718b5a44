// Test support for the MediaTek IM-file scheme: IM files built from a
// description (the header, the region, image and control tables in page 0
// of block 0; each file-system region's header and entries in page 0 of
// its first block; every other page the bench's page), and a reference of
// what each socket must hold, computed from the layout's rules: where each
// block goes, the generated pages, the sector layout and its 4-bit BCH
// parity (a bit-serial division by the generator as its coefficients
// read).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/engine_bench.h"

namespace imfile {

using namespace testsupport;

constexpr u32 SCHEME = 0xE8;
constexpr u32 NONE = 0xFFFFFFFFu;

struct Entry {
    u32 start, size, attr, reserve;
};
struct Region {
    u32 header = 1, groups = 1, data = 0, reserveFirst = 0, tableBytes = 0;
    std::vector<u32> entries;  // block << 8 | group
};
struct Disk {
    u32 start;
    std::vector<Region> regions;
    u32 size = 0;  // 0: the regions' blocks
};

// What an IM file says; the header words can be spoiled one by one.
struct Spec {
    Geometry geo;
    std::vector<Entry> regions, code;
    std::vector<Disk> disks;
    std::vector<u32> ctrl;
    u32 regionAt = 64, imageAt = 0, ctrlAt = 0;  // 0: behind the table before
    u32 word[12] = {};                           // set by Words(); tests may change one after
    bool wordsSet = false;
    u32 ctrlSize = NONE;  // NONE: ctrl.size()

    u32 mainBytes() const { return geo.mainWords * geo.wordBytes(); }
    u32 pageBytes() const { return geo.pageBytes(); }
    u32 imageCount() const { return static_cast<u32>(code.size() + disks.size()); }
    u32 imageTable() const { return imageAt ? imageAt : regionAt + 16 * static_cast<u32>(regions.size()); }
    u32 ctrlTable() const { return ctrlAt ? ctrlAt : imageTable() + 16 * imageCount(); }
    u32 diskSize(const Disk& d) const {
        if (d.size) return d.size;
        u32 n = 0;
        for (const Region& r : d.regions) n += r.header + tableBlocks(r) + r.data;
        return n;
    }
    u32 tableBlocks(const Region& r) const {
        const u32 mb = mainBytes() * geo.pagesPerBlock;
        return (r.tableBytes + mb - 1) / mb;
    }
    void Words() {
        const u32 kb = geo.pagesPerBlock * mainBytes() / 1024;
        const u32 w[12] = {kb << 16 | mainBytes(),
                           0,
                           geo.busWidth,
                           3u << 16 | 0x500,
                           1,
                           0,
                           0,
                           0,
                           regionAt,
                           imageTable(),
                           ctrlTable(),
                           imageCount() << 16 | static_cast<u32>(regions.size())};
        std::copy(w, w + 12, word);
        wordsSet = true;
    }
};

// Structure byte i of a page in the image (byte i ^ 1 on a 16-bit bus).
inline void put8(const Geometry& g, u8* page, u32 i, u8 v) { page[g.busWidth == 16 ? i ^ 1 : i] = v; }
inline u8 get8(const Geometry& g, const u8* page, u32 i) { return page[g.busWidth == 16 ? i ^ 1 : i]; }
inline void put32(const Geometry& g, u8* page, u32 i, u32 v) {
    for (u32 k = 0; k < 4; ++k) put8(g, page, i + k, static_cast<u8>(v >> (8 * k)));
}
inline u32 get32(const Geometry& g, const u8* page, u32 i) {
    u32 v = 0;
    for (u32 k = 0; k < 4; ++k) v |= u32(get8(g, page, i + k)) << (8 * k);
    return v;
}

// The image of a spec: pages as the bench lays them out, but for the
// file's own blocks (block 0 and each region's first block), whose main
// areas hold the file's structures as one run of bytes (0xFF where nothing
// is written; a table that reaches the end of a page's main area goes on
// at the next page's) and whose spare areas are erased.
inline std::function<void(u32, u32, u8*)> imageOf(Spec spec) {
    if (!spec.wordsSet) spec.Words();
    const Geometry& g = spec.geo;
    const u32 M = spec.mainBytes();
    std::map<u32, std::vector<u8>> runs;  // block -> its main areas' bytes
    auto run = [&](u32 blk) -> std::vector<u8>& {
        auto& v = runs[blk];
        if (v.empty()) v.assign(static_cast<std::size_t>(M) * g.pagesPerBlock, 0xFF);
        return v;
    };
    auto put = [](std::vector<u8>& v, u32 at, u32 x) {
        for (u32 k = 0; k < 4; ++k)
            if (at + k < v.size()) v[at + k] = static_cast<u8>(x >> (8 * k));
    };
    // An image offset as an offset into the main areas' run (one inside a
    // spare area: the next page's main area).
    auto mainAt = [&](u32 at) {
        const u32 page = at / g.pageBytes(), off = at % g.pageBytes();
        return off < M ? page * M + off : (page + 1) * M;
    };
    std::vector<u8>& b0 = run(0);
    for (u32 k = 0; k < 12; ++k) put(b0, 4 * k, spec.word[k]);
    auto table = [&](u32 at, const std::vector<Entry>& v) {
        for (const Entry& e : v) {
            put(b0, at, e.start), put(b0, at + 4, e.size), put(b0, at + 8, e.attr), put(b0, at + 12, e.reserve);
            at += 16;
        }
    };
    table(mainAt(spec.regionAt), spec.regions);
    std::vector<Entry> images = spec.code;
    for (const Disk& d : spec.disks) images.push_back({d.start, spec.diskSize(d), 0x04, 0});
    table(mainAt(spec.imageTable()), images);
    const u32 c = mainAt(spec.ctrlTable());
    put(b0, c, spec.ctrlSize == NONE ? static_cast<u32>(spec.ctrl.size()) : spec.ctrlSize);
    for (u32 q = 0; q < spec.ctrl.size(); ++q) put(b0, c + 4 + 4 * q, spec.ctrl[q]);
    for (const Disk& d : spec.disks) {
        u32 b = d.start;
        for (const Region& r : d.regions) {
            std::vector<u8>& h = run(b);
            const u32 w[12] = {r.header,
                               r.groups,
                               static_cast<u32>(r.entries.size()),
                               r.data,
                               0,
                               r.reserveFirst,
                               0,
                               r.tableBytes,
                               0,
                               0,
                               0,
                               0};
            for (u32 k = 0; k < 12; ++k) put(h, 4 * k, w[k]);
            for (u32 k = 0; k < r.entries.size(); ++k) put(h, 48 + 4 * k, r.entries[k]);
            b += r.header + spec.tableBlocks(r) + r.data;
        }
    }
    return [g, M, runs](u32 blk, u32 page, u8* bytes) {
        defaultImagePage(g, blk, page, bytes);
        const auto it = runs.find(blk);
        if (it == runs.end()) return;
        std::memset(bytes, 0xFF, g.pageBytes());
        for (u32 i = 0; i < M; ++i) put8(g, bytes, i, it->second[static_cast<std::size_t>(page) * M + i]);
    };
}

// --- The 4-bit BCH, bit by bit --------------------------------------------------

// g(x) from x^52 down, as the code's description gives it.
inline const char* const GENERATOR = "10100010100100011000001000011101010111000011010101011";

// Parity of a 528-byte sector in place: message bytes 0..519 from bit 0 up
// (the first the highest power), remainder x^51..x^0 into bytes 520.. from
// bit 0 up; bits 4..7 of byte 526 and byte 527 kept.
inline void bchSector(u8* s) {
    std::vector<int> r(52, 0);  // r[k]: coefficient of x^k
    for (u32 i = 0; i < 520 * 8; ++i) {
        const int bit = (s[i / 8] >> (i % 8)) & 1;
        const int fb = bit ^ r[51];
        for (int k = 51; k > 0; --k) r[k] = r[k - 1] ^ (fb & (GENERATOR[52 - k] - '0'));
        r[0] = fb & (GENERATOR[52] - '0');
    }
    for (u32 j = 0; j < 52; ++j) {
        const u32 at = 520 * 8 + j;
        const u8 m = static_cast<u8>(1u << (at % 8));
        s[at / 8] = static_cast<u8>(r[51 - j] ? s[at / 8] | m : s[at / 8] & ~m);
    }
}

// --- The reference -----------------------------------------------------------------

struct Record {
    u32 start = 0, reserveEnd = 0, usedEnd = 0;
};
struct Edit {
    u32 disk, region, index, group, ordinal;
};

// One socket's placement, from the layout's rules; ok false: the socket fails.
struct Lane {
    bool ok = true;
    std::vector<u32> map, pos;
    std::vector<Record> boot, code;
    u32 bootNext = 0, bootEnd = 0, codeStart = 0, codeEnd = 0;
    std::vector<Edit> edits;

    Lane(const Spec& s, std::vector<u32> bad) {
        const u32 dev = s.geo.blocks, ppb = s.geo.pagesPerBlock;
        std::vector<u8> used(dev, 0);
        for (u32 b : bad) used[b] = 1;
        ok = !used[0];  // a bad block 0 fails the socket first
        map.assign(dev, NONE), pos.assign(dev, NONE);
        u32 top = dev - 1;
        while (used[top]) --top;
        used[top] = 1, map[0] = top;
        auto over = [&](const Entry& e) {
            u32 n = 0;
            for (u32 b = e.start; b < e.start + e.size; ++b) n += used[b];
            return e.reserve && n > e.reserve;
        };
        const auto& c = s.ctrl;
        u32 p = 0;
        for (u32 i = 0; i < s.regions.size() && ok; ++i) {
            const Entry& r = s.regions[i];
            if (over(r)) ok = false;
            for (u32 k = r.start; k < r.start + r.size && ok; ++k) {
                if (i == 0) {
                    while (used[p]) ++p;
                    map[k] = p;
                } else {
                    while (p < c.size() && used[c[p]]) ++p;
                    if (p >= c.size()) ok = false;
                    if (ok) map[k] = c[p];
                }
                pos[k] = p++;
            }
            if (i == 0 && r.size) {
                const auto it = std::find(c.begin(), c.end(), map[r.start + r.size - 1]);
                if (it != c.end()) p = static_cast<u32>(it - c.begin()) + 1;
            }
            Record rec;
            rec.start = ppb * (i == 0 ? r.start : pos[r.start]);
            rec.usedEnd = p * ppb - 1;
            rec.reserveEnd = r.reserve ? rec.start + r.reserve * ppb : p * ppb;
            p = rec.reserveEnd / ppb;
            boot.push_back(rec);
        }
        bootNext = boot.size() > 1 ? boot[1].start : 0;
        bootEnd = boot.empty() ? 0 : boot.back().reserveEnd;
        codeStart = bootEnd / ppb;
        p = codeStart;
        for (u32 j = 0; j < s.code.size() && ok; ++j) {
            const Entry& e = s.code[j];
            if (over(e)) ok = false;
            u32 spare = p + s.code[0].size;
            for (u32 k = e.start; k < e.start + e.size && ok; ++k) {
                if (j == 0) {
                    if (used[c[p]]) {
                        while (spare < c.size() && used[c[spare]]) ++spare;
                        ok = spare < c.size();
                        if (ok) map[k] = c[spare++];
                    } else {
                        map[k] = c[p];
                    }
                } else {
                    while (p < c.size() && used[c[p]]) ++p;
                    ok = p < c.size();
                    if (ok) map[k] = c[p];
                }
                pos[k] = p++;
                if ((e.attr & 0x40) && k > e.start) std::swap(map[e.start], map[k]), std::swap(pos[e.start], pos[k]);
            }
            Record rec;
            rec.start = j == 0 ? codeStart * ppb : code.back().reserveEnd + 1;
            if (j == 0) p = spare;
            rec.usedEnd = p * ppb - 1;
            rec.reserveEnd = e.reserve ? rec.start + e.reserve * ppb - 1 : p * ppb - 1;
            p = (rec.reserveEnd + 1) / ppb;
            code.push_back(rec);
        }
        if (!s.code.empty() && ok)
            codeEnd = s.code[0].reserve ? codeStart + s.code[0].reserve - 1 : code[0].reserveEnd / ppb;
        for (u32 d = 0; d < s.disks.size() && ok; ++d) {
            u32 rs = s.disks[d].start;
            for (u32 ri = 0; ri < s.disks[d].regions.size() && ok; ++ri) {
                const Region& h = s.disks[d].regions[ri];
                const auto& E = h.entries;
                const u32 T = rs + h.header, nT = s.tableBlocks(h), D0 = T + nT;
                std::vector<u32> cursor(h.groups, h.reserveFirst);
                for (u32 j = 0; j < h.data && ok; ++j) {
                    if (!used[E[j] >> 8]) {
                        map[D0 + j] = E[j] >> 8;
                        continue;
                    }
                    const u32 g = E[j] & 0xFF;
                    u32 k = cursor[g];
                    while (k < E.size() && ((E[k] & 0xFF) != g || used[E[k] >> 8])) ++k;
                    ok = k < E.size();
                    if (!ok) break;
                    map[D0 + j] = E[k] >> 8;
                    edits.push_back({d, ri, j, g, k / h.groups});
                    cursor[g] = k + 1;
                }
                int q = static_cast<int>(E.size()) - 1;
                for (u32 m = 0; m < nT && ok; ++m) {
                    while (q >= static_cast<int>(cursor[0]) && ((E[q] & 0xFF) != 0 || used[E[q] >> 8])) --q;
                    ok = q >= static_cast<int>(cursor[0]);
                    if (ok) map[T + m] = E[q--] >> 8;
                }
                rs = D0 + h.data;
            }
        }
        // Two logical blocks on one block: the socket fails.
        std::vector<u8> seen(dev, 0);
        for (u32 b : map)
            if (b != NONE && ok) ok = !seen[b]++;
    }
};

// Where each region's mapping-table blocks lie.
struct TableAt {
    u32 disk, region, first, blocks, bytes;
};
inline std::vector<TableAt> tablesOf(const Spec& s) {
    std::vector<TableAt> v;
    for (u32 d = 0; d < s.disks.size(); ++d) {
        u32 rs = s.disks[d].start;
        for (u32 r = 0; r < s.disks[d].regions.size(); ++r) {
            const Region& h = s.disks[d].regions[r];
            v.push_back({d, r, rs + h.header, s.tableBlocks(h), h.tableBytes});
            rs += h.header + s.tableBlocks(h) + h.data;
        }
    }
    return v;
}

// The remarked value and text the job uses.
struct Remark {
    std::string text = "REMARKED BLOCK";
    u16 bi = 0x1234;
};

// The page a lane must hold at the physical block of logical block log:
// gen says whether the page is generated on this lane (before the carry
// from the lanes in front).
inline std::vector<u8> devicePage(const std::function<void(u32, u32, u8*)>& image, const Spec& s, const Lane& l,
                                  u32 log, u32 pg, bool& gen, const Remark& rm = {}) {
    const Geometry& g = s.geo;
    const u32 M = s.mainBytes(), ppb = g.pagesPerBlock;
    std::vector<u8> img(g.pageBytes());
    image(log, pg, img.data());
    if (log == 0) {
        std::vector<u8> r(g.pageBytes(), 0xFF);
        if (pg == 0) {
            for (u32 k = 0; k < rm.text.size(); ++k) put8(g, r.data(), k, static_cast<u8>(rm.text[k]));
            put8(g, r.data(), 512, static_cast<u8>(rm.bi)), put8(g, r.data(), 513, static_cast<u8>(rm.bi >> 8));
        }
        gen = false;
        return r;
    }
    u8* p = img.data();
    auto w32 = [&](u32 i, u32 v) { put32(g, p, i, v); };
    bool own = false;
    if (!s.regions.empty() && s.regions[0].size && log == s.regions[0].start && pg == 1) {
        w32(12, l.bootNext), w32(16, l.bootEnd);
        for (u32 i = 1; i < s.regions.size(); ++i)
            w32(20 * i + 8, l.boot[i].start), w32(20 * i + 12, l.boot[i].reserveEnd);
        own = true;
    }
    const u32 n = static_cast<u32>(s.code.size());
    const bool lastB = n && (s.code[n - 1].attr & 0x80);
    int u = -1;
    for (u32 i = 0; i < n; ++i)
        if (s.code[i].attr & 0x10) u = static_cast<int>(i);
    if (n && s.code[0].size && log == s.code[0].start) {
        if (pg == 0) w32(64, l.codeStart), own = true;
        if (pg == 2) {
            w32(20, l.codeStart - 1), w32(24, l.codeStart), w32(28, l.codeEnd);
            for (u32 j = 1; j < n - (lastB ? 1 : 0); ++j)
                if (static_cast<int>(j) != u) w32(16 * j + 36, l.code[j].start), w32(16 * j + 40, l.code[j].reserveEnd);
            own = true;
        }
        if (pg == 3) {
            for (u32 i = 1; i < n && i <= 20; ++i) {
                if (static_cast<int>(i) == u || (lastB && i == n - 1)) continue;
                const u32 at = i <= 10 ? 8 + 12 * (i - 1) : 144 + 12 * (i - 11);
                w32(at, l.code[i].start / ppb), w32(at + 4, l.code[i].usedEnd / ppb);
                w32(at + 8,
                    s.code[i].reserve ? l.code[i].start / ppb + s.code[i].reserve - 1 : l.code[i].usedEnd / ppb);
            }
            w32(128, u < 0 ? NONE : l.code[u].start / ppb), w32(132, u < 0 ? NONE : l.code[u].usedEnd / ppb);
            w32(136, lastB ? l.code[n - 1].start / ppb : NONE), w32(140, lastB ? l.code[n - 1].usedEnd / ppb : NONE);
            u32 sum = 0;
            for (u32 i = 0; i < 268; i += 4) sum += get32(g, p, i);
            w32(268, sum);
            own = true;
        }
    }
    for (u32 k = 1; k < n; ++k) {
        const Entry& c = s.code[k];
        if (!(c.attr & 0x41) || c.start != log) continue;
        const u32 late = (c.attr & 0x20) ? 1 : 0;
        own = false;
        if (pg < late || (pg - late) * (M / 4) >= c.size) continue;
        const u32 from = (pg - late) * (M / 4);
        for (u32 x = from; x < c.size && x < from + M / 4; ++x) w32(4 * (x - from), l.pos[c.start + 1 + x]);
        own = true;
    }
    for (const TableAt& t : tablesOf(s)) {
        if (log < t.first || log >= t.first + t.blocks) continue;
        const u32 tp = (log - t.first) * ppb + pg;
        bool any = false;
        for (const Edit& ed : l.edits) {
            if (ed.disk != t.disk || ed.region != t.region) continue;
            any = true;
            auto u16at = [&](u32 x, u32 v) {
                for (u32 k = 0; k < 2; ++k)
                    if ((x + k) / M == tp) put8(g, p, (x + k) % M, static_cast<u8>(v >> (8 * k)));
            };
            u16at(2 * ed.index, ed.ordinal);
            u16at(t.bytes - 16 + 2 * ed.group, ed.ordinal + 1);
        }
        if (any && tp * M < t.bytes) own = true;
    }
    gen = own || gen;
    // The sector layout: sector s's 512 bytes, then spare bytes 16s..16s + 15.
    std::vector<u8> out(g.pageBytes());
    for (u32 sec = 0; sec < M / 512; ++sec) {
        std::memcpy(&out[528 * sec], &img[512 * sec], 512);
        std::memcpy(&out[528 * sec + 512], &img[M + 16 * sec], 16);
    }
    if (gen) {
        auto swap = [&] {
            if (g.busWidth == 16)
                for (u32 k = 0; k + 1 < out.size(); k += 2) std::swap(out[k], out[k + 1]);
        };
        swap();
        for (u32 sec = 0; sec < M / 512; ++sec) bchSector(&out[528 * sec]);
        swap();
    }
    return out;
}

// Every lane holds the reference's blocks and pages, byte for byte, and
// nothing else beyond its factory-bad blocks.
// With targetMarked, the factory-bad blocks carry the target's own mark
// too (0 in bytes 512 and 513 of page 0, as markByTarget leaves them).
inline void expectLanes(const EngineBench& e, const Spec& s, const std::array<std::vector<u32>, 4>& bad, u8 failed = 0,
                        const Remark& rm = {}, bool targetMarked = false) {
    std::vector<u32> programmed{0};
    for (const Entry& r : s.regions)
        for (u32 b = r.start; b < r.start + r.size; ++b) programmed.push_back(b);
    for (const Entry& c : s.code)
        for (u32 b = c.start; b < c.start + c.size; ++b) programmed.push_back(b);
    for (const TableAt& t : tablesOf(s)) {
        const Region& h = s.disks[t.disk].regions[t.region];
        for (u32 b = t.first; b < t.first + t.blocks + h.data; ++b) programmed.push_back(b);
    }
    std::vector<Lane> lanes;
    for (int i = 0; i < 4; ++i) lanes.emplace_back(s, bad[i]);
    const u32 pages = s.geo.pagesPerBlock;
    std::vector<std::vector<bool>> carry(programmed.size(), std::vector<bool>(pages, false));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("lane " + std::to_string(i));
        const Lane& l = lanes[i];
        if (failed & (1u << i)) {
            ASSERT_FALSE(l.ok) << "the reference places the layout on a failed socket";
            EXPECT_EQ(e.dataPages(i), 0u) << "a failed socket was written";
            continue;
        }
        ASSERT_TRUE(l.ok) << "the reference fails this socket";
        std::vector<bool> mine(s.geo.blocks, false);
        for (std::size_t k = 0; k < programmed.size(); ++k) {
            const u32 log = programmed[k], phys = l.map[log];
            ASSERT_NE(phys, NONE) << "logical " << log;
            mine[phys] = true;
            for (u32 pg = 0; pg < pages; ++pg) {
                bool gen = carry[k][pg];
                const std::vector<u8> want =
                    devicePage([&e](u32 b, u32 p, u8* bytes) { e.imagePage(b, p, bytes); }, s, l, log, pg, gen, rm);
                carry[k][pg] = gen;
                ASSERT_EQ(e.pageRead(i, phys, pg), want) << "logical " << log << " on " << phys << " page " << pg;
            }
        }
        for (u32 b = 0; b < s.geo.blocks; ++b) {
            if (mine[b]) continue;
            if (e.factoryBad(i, b)) {
                for (u32 pg = 0; pg < pages; ++pg) {
                    std::vector<u8> want = e.factoryPage(i, b, pg);
                    if (targetMarked && pg == 0) want[512] = want[513] = 0;
                    EXPECT_EQ(e.pageRead(i, b, pg), want) << "bad block " << b << " page " << pg << " was written";
                }
            } else
                for (u32 pg = 0; pg < pages; ++pg) EXPECT_FALSE(e.written(i, b, pg)) << "block " << b << " page " << pg;
        }
    }
}

// What a target leaves on the blocks it found bad: its indicator (bytes
// 512 and 513 of page 0) cleared.
inline void markByTarget(EngineBench& e, int lane, u32 blk) {
    std::vector<u8> page = e.pageRead(lane, blk, 0);
    page[512] = page[513] = 0;
    e.lane(lane).pageWriteRaw(blk, 0, page);
}

}  // namespace imfile
