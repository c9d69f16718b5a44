// Test support for the MediaTek layout schemes run end to end: the job's
// settings and image on an x16 device of this page geometry with 560
// blocks of 4 pages, and a reference of what each socket must hold, computed
// from the layout's rules (the ECC bit by bit from its tables).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "schemes_e2e/layout_check.h"

namespace mtkref {

using namespace testsupport;
using namespace e2e;

constexpr u32 MTK = 0x63, FDM45 = 0x9D;
constexpr u32 NONE = 0xFFFFFFFFu;
constexpr u32 BLOCKS = 560, PAGES = 4;
constexpr u32 MAIN = 4096, SPARE = 128, PAGE = MAIN + SPARE;

// Partition N (index N - 1): start, size, code flag, flag (MFlag or
// MRFlag), Max blocks.
struct Part {
    u32 start, size, code, flag, max = 0;
};
// 1: boot (block 0's records); 2: block lists and the partition page in
// block 4; 3: flagged 2, nothing generated, a reserve of 10 blocks; 4: a
// block list in block 18; 5: the file system from block 24, two regions,
// 30 blocks; the blocks 20 to 23 between them are the code area's room for
// bad blocks.
const std::vector<Part> PARTS = {{0, 4, 1, 0}, {4, 6, 1, 1}, {10, 8, 1, 2, 10}, {18, 2, 1, 1}, {24, 512, 0, 30, 30}};
constexpr u32 FS = 24, L = 30, R = 2, CODE_END = 20;
constexpr u32 PATTERN = FS + L, TABLE = FS + L + R;  // logical blocks

// What the FDM 4.5 scheme adds.
struct Fdm {
    bool on = false;
    u32 version = 1;
    u32 featureSet = 1;
    bool reserves() const { return on && !(featureSet & 1); }
};

// Every setting but `left`.
inline void setParts(sim::Host& h, const std::vector<Part>& parts, const Fdm& fdm = {}, const std::string& left = "") {
    for (u32 j = 0; j < 16; ++j) {
        const Part p = j < parts.size() ? parts[j] : Part{NONE, 0, 0, 0};
        const std::string n = "MTK Partition " + std::to_string(j + 1);
        std::vector<std::pair<std::string, u32>> values = {{" Start", p.start},
                                                           {" Size", p.size},
                                                           {" CodeFlag", p.code},
                                                           {fdm.on ? " MRFlag" : " MFlag", p.flag}};
        if (fdm.on) values.push_back({" Max blocks", p.max});
        for (const auto& [what, v] : values)
            if (n + what != left) h.setValue(n + what, v);
    }
    if (!fdm.on) return;
    if (left != "Version") h.setValue("Version", fdm.version);
    if (left != "Feature set") h.setValue("Feature set", fdm.featureSet);
}

// Slots of the file-system blocks: 0 to 19 in region 0, 20 to 29 from slot
// 244 on, in region 1.
inline u32 slotOf(u32 k) { return k < 20 ? k : 244 + (k - 20); }

// Structure byte i of a page lies at buffer byte i ^ 1 on this bus.
inline void putLe32(u8* page, u32 i, u32 v) {
    for (u32 k = 0; k < 4; ++k) page[(i + k) ^ 1] = static_cast<u8>(v >> (8 * k));
}

// The bench's image, and the region table in page 0 of its block.
inline std::function<void(u32, u32, u8*)> imageWith(std::function<u32(u32)> slot, u32 tableBlock = TABLE,
                                                    u32 count = L) {
    return [slot, tableBlock, count](u32 blk, u32 page, u8* bytes) {
        defaultImagePage(Geometry::thisDevice(), blk, page, bytes);
        if (blk == tableBlock && page == 0)
            for (u32 k = 0; k < count; ++k) putLe32(bytes, 4 * k, slot(k));
    };
}

inline Scenario mtkScenario(const std::array<std::vector<u32>, 4>& bad, const Fdm& fdm = {}) {
    Scenario s;
    s.scheme = fdm.on ? FDM45 : MTK;
    s.imageBlocks = TABLE + 1;
    s.device = sim::NandGeometry{};
    s.device->blocks = BLOCKS;
    s.device->pagesPerBlock = PAGES;
    s.settings = [fdm](sim::Host& h) { setParts(h, PARTS, fdm); };
    s.image = imageWith(slotOf);
    s.bad = bad;
    return s;
}

inline const std::vector<sim::Step> JOB = {sim::Step::Erase, sim::Step::BlankCheck, sim::Step::Program,
                                           sim::Step::Verify};

// --- The reference, from the layout's rules ---------------------------------

inline bool listed(const std::vector<u32>& bad, u32 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); }

// The block with exactly x good blocks in front of it from lo on.
inline u32 good(const std::vector<u32>& bad, u32 lo, u32 x) {
    for (u32 b = lo;; ++b) {
        if (listed(bad, b)) continue;
        if (x-- == 0) return b;
    }
}

// The parity terms of n bytes: column parities CP0..CP5, line parities
// E(k) and O(k) over the byte index's bits, and the parity of all bytes.
struct Terms {
    u32 cp[6] = {}, e[9] = {}, o[9] = {}, total = 0;
};
inline Terms termsOf(const u8* d, u32 n) {
    Terms t;
    u8 x = 0;
    for (u32 i = 0; i < n; ++i) {
        x ^= d[i];
        const u32 p = static_cast<u32>(__builtin_popcount(d[i]) & 1);
        t.total ^= p;
        for (u32 k = 0; k < 9; ++k) ((i >> k) & 1 ? t.o : t.e)[k] ^= p;
    }
    auto bit = [x](u32 b) { return (x >> b) & 1u; };
    const u32 cp[6] = {bit(0) ^ bit(2) ^ bit(4) ^ bit(6), bit(1) ^ bit(3) ^ bit(5) ^ bit(7),
                       bit(0) ^ bit(1) ^ bit(4) ^ bit(5), bit(2) ^ bit(3) ^ bit(6) ^ bit(7),
                       bit(0) ^ bit(1) ^ bit(2) ^ bit(3), bit(4) ^ bit(5) ^ bit(6) ^ bit(7)};
    std::copy(cp, cp + 6, t.cp);
    return t;
}
// A byte of terms, the first at bit 0.
inline u8 pack(std::initializer_list<u32> t) {
    u8 b = 0, k = 0;
    for (u32 v : t) b = static_cast<u8>(b | ((v & 1) << k++));
    return b;
}

// Version 1 over 512 bytes: CP0 CP2 CP4 E0..E4 | E5..E8 | CP1 CP3 CP5 O0..O4 | O5..O8.
inline std::array<u8, 4> eccV1(const u8* d) {
    const Terms t = termsOf(d, 512);
    return {pack({t.cp[0], t.cp[2], t.cp[4], t.e[0], t.e[1], t.e[2], t.e[3], t.e[4]}),
            pack({t.e[5], t.e[6], t.e[7], t.e[8]}),
            pack({t.cp[1], t.cp[3], t.cp[5], t.o[0], t.o[1], t.o[2], t.o[3], t.o[4]}),
            pack({t.o[5], t.o[6], t.o[7], t.o[8]})};
}
// Version 2 over 256 bytes, every term inverted: E'1..E'7 0 | O'5 O'6 O'7 0
// CP'0 CP'2 CP'4 E'0 | CP'1 CP'3 CP'5 O'0..O'4.
inline std::array<u8, 3> eccV2(const u8* d) {
    const Terms t = termsOf(d, 256);
    auto n = [](u32 v) { return 1 ^ v; };
    return {pack({n(t.e[1]), n(t.e[2]), n(t.e[3]), n(t.e[4]), n(t.e[5]), n(t.e[6]), n(t.e[7]), 0}),
            pack({n(t.o[5]), n(t.o[6]), n(t.o[7]), 0, n(t.cp[0]), n(t.cp[2]), n(t.cp[4]), n(t.e[0])}),
            pack({n(t.cp[1]), n(t.cp[3]), n(t.cp[5]), n(t.o[0]), n(t.o[1]), n(t.o[2]), n(t.o[3]), n(t.o[4])})};
}
// Version 2 over 8 bytes: CP'0 CP'2 CP'4 E'0 E'1 E'2 P' 0 | CP'1 CP'3 CP'5 O'0 O'1 O'2 1 0.
inline std::array<u8, 2> eccV2of8(const u8* d) {
    const Terms t = termsOf(d, 8);
    auto n = [](u32 v) { return 1 ^ v; };
    return {pack({n(t.cp[0]), n(t.cp[2]), n(t.cp[4]), n(t.e[0]), n(t.e[1]), n(t.e[2]), n(t.total), 0}),
            pack({n(t.cp[1]), n(t.cp[3]), n(t.cp[5]), n(t.o[0]), n(t.o[1]), n(t.o[2]), 1, 0})};
}

// The spare area of a generated page of `main` + `spare` bytes, in
// structure order: the target reads main / 512 sectors of this page (2048
// or 4096 bytes), sector s with spare segment 16s..16s + 15.
// Version 1 ordinary: ECC of sector s at 44 + 4s, the checksum of bytes
// 0..spare - 3 at spare - 2; table: ECC of sector s at 16s + 8, the value
// at 4. Version 2: the halves' ECC at 16s + 8 and 16s + 11; table: the ECC
// of segment bytes 0..7 at 16s + 14. valueWord false: a table page without
// the value word.
inline void spareOf(u8* s, u32 main, u32 spare, u32 version, bool table, u32 value, bool valueWord = true) {
    u8* sp = s + main;
    for (u32 sec = 0; sec < main / 512; ++sec) {
        if (version == 2) {
            u8* seg = sp + 16 * sec;
            const auto a = eccV2(s + 512 * sec), b = eccV2(s + 512 * sec + 256);
            std::memcpy(seg + 8, a.data(), 3), std::memcpy(seg + 11, b.data(), 3);
            if (table) {
                const auto c = eccV2of8(seg);
                std::memcpy(seg + 14, c.data(), 2);
            }
            continue;
        }
        const auto ecc = eccV1(s + 512 * sec);
        std::memcpy(sp + (table ? 16 * sec + 8 : 44 + 4 * sec), ecc.data(), 4);
    }
    if (version == 2) return;
    if (table) {
        for (u32 k = 0; k < 4 && valueWord; ++k) sp[4 + k] = static_cast<u8>(value >> (8 * k));
        return;
    }
    u32 sum = 0;
    for (u32 i = 0; i < spare - 2; i += 2) sum += sp[i] | sp[i + 1] << 8;
    sp[spare - 2] = static_cast<u8>(sum), sp[spare - 1] = static_cast<u8>(sum >> 8);
}
// This bench's pages.
inline void spareOf(u8* s, u32 version, bool table, u32 value, bool valueWord = true) {
    spareOf(s, MAIN, SPARE, version, table, value, valueWord);
}

// An FMD5 file-system region of the WCT benches: DATA5 data blocks on
// physical 30 + j (group j % 2), SPARES5 reserved entries on 40 + k (group
// k % 2), one group-0 entry of them the mapping-table block. What the
// layout's rules give a socket with these bad blocks: each logical block's
// physical block and the replacements the mapping table records.
constexpr u32 DATA5 = 6, SPARES5 = 8, TABLE_BYTES = 16 + 2 * DATA5;
struct Fmd5Region {
    struct Rec {
        u32 j, g, ordinal;
    };
    std::vector<Rec> recs;

    // Header block `header`: the mapping-table block behind it, then the data.
    Fmd5Region(const std::vector<u32>& bad, u32 header, std::map<u32, u32>& phys) {
        u32 cursor[2] = {DATA5, DATA5};
        auto entry = [](u32 k) { return k < DATA5 ? 30 + k : 40 + (k - DATA5); };
        auto group = [](u32 k) { return k < DATA5 ? k % 2 : (k - DATA5) % 2; };
        for (u32 j = 0; j < DATA5; ++j) {
            u32 at = entry(j);
            if (listed(bad, at)) {
                u32 k = cursor[j % 2];
                while (group(k) != j % 2 || listed(bad, entry(k))) ++k;
                at = entry(k);
                recs.push_back({j, j % 2, k / 2});
                cursor[j % 2] = k + 1;
            }
            phys[header + 2 + j] = at;
        }
        u32 q = DATA5 + SPARES5 - 1;
        while (group(q) != 0 || listed(bad, entry(q))) --q;
        phys[header + 1] = entry(q);
    }
    // The region's header and entries into page 0 of its header block
    // (structure byte i at buffer byte i ^ x).
    static void header(u8* bytes, u32 x) {
        auto put = [&](u32 i, u32 v) {
            for (u32 k = 0; k < 4; ++k) bytes[(i + k) ^ x] = static_cast<u8>(v >> (8 * k));
        };
        const u32 words[12] = {1, 2, DATA5 + SPARES5, DATA5, 0, DATA5, 0, TABLE_BYTES, 0, 0, 0, 0};
        for (u32 k = 0; k < 12; ++k) put(4 * k, words[k]);
        for (u32 j = 0; j < DATA5; ++j) put(48 + 4 * j, (30 + j) << 8 | j % 2);
        for (u32 k = 0; k < SPARES5; ++k) put(48 + 4 * (DATA5 + k), (40 + k) << 8 | k % 2);
    }
    // The mapping-table page (structure order).
    void table(std::vector<u8>& s) const {
        auto le16 = [&](u32 i, u32 v) { s[i] = static_cast<u8>(v), s[i + 1] = static_cast<u8>(v >> 8); };
        for (const Rec& r : recs) le16(2 * r.j, r.ordinal), le16(TABLE_BYTES - 16 + 2 * r.g, r.ordinal + 1);
    }
};

struct Reference {
    std::vector<u32> bad;
    Fdm fdm;
    std::map<u32, u32> phys;  // logical -> physical
    u32 regionBad[R] = {};

    explicit Reference(std::vector<u32> b, const Fdm& f = {}, std::function<u32(u32)> slot = slotOf,
                       bool pattern0 = true)
        : bad(std::move(b)), fdm(f) {
        if (fdm.reserves()) {
            // Partition 3 (index 2) is the first with Max blocks: the blocks
            // before it skip-mapped, it right behind partition 2, partition
            // 4 right behind partition 3's reserve of 10.
            for (u32 x = 0; x < 10; ++x) phys[x] = good(bad, 0, x);
            u32 next = phys[9] + 1;
            for (u32 x = 10; x < 18; ++x, ++next) {
                while (listed(bad, next)) ++next;
                phys[x] = next;
            }
            next = phys[10] + 10;
            for (u32 x = 18; x < 20; ++x, ++next) {
                while (listed(bad, next)) ++next;
                phys[x] = next;
            }
        } else {
            for (u32 x = 0; x < FS; ++x) phys[x] = good(bad, 0, x);
        }
        for (u32 q = 0; q < R; ++q)
            regionBad[q] = static_cast<u32>(std::count_if(bad.begin(), bad.end(), [q](u32 v) {
                return v >= FS + 256 * q && v < FS + 256 * (q + 1);
            }));
        u32 inRegion[R] = {};
        for (u32 k = 0; k < L; ++k) {
            const u32 r = slot(k) < 244 - regionBad[0] ? 0 : 1;
            phys[FS + k] = good(bad, FS + 256 * r, ++inRegion[r]);
        }
        for (u32 q = pattern0 ? 0 : 1; q < R; ++q) phys[PATTERN + q] = good(bad, FS + 256 * q, 0);
    }
    // All ones: logical block log has no block (the code blocks behind a
    // fixed reserve's last partition).
    u32 at(u32 log) const {
        const auto it = phys.find(log);
        return it == phys.end() ? NONE : it->second;
    }

    // The page the lane must hold for logical block log, page pg; nullopt:
    // the image page as it is.
    std::optional<std::vector<u8>> generated(const EngineBench& e, u32 log, u32 pg) const {
        std::vector<u8> s(PAGE);
        e.imagePage(log, pg, s.data());
        pairsSwap(s);
        auto le16 = [&](u32 i, u32 v) { s[i] = static_cast<u8>(v), s[i + 1] = static_cast<u8>(v >> 8); };
        auto le32 = [&](u32 i, u32 v) { le16(i, v & 0xFFFF), le16(i + 2, v >> 16); };
        auto flag = [&](u32 i, u32 f) {
            if (f == 1) std::memcpy(&s[i], "ENFB", 4);
            if (f == 2 && fdm.on) std::memcpy(&s[i], "RESB", 4);
        };
        bool table = false, ecc = true;
        u32 value = 0;
        const u32 codeParts = 4;
        if (log == 0 && pg == 0) {
            for (u32 j = 0; j < 8; ++j)
                for (u32 n = 1; n <= 6; ++n) le16(64 * j + 50 + 2 * (n - 1), n < 4 ? at(n) & 0xFFFF : 0);
        } else if (fdm.reserves() && log == 4 && pg == 0) {
            std::memcpy(&s[0], "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
            ecc = false;
        } else if (fdm.reserves() && log == 4 && pg == 1) {
            le32(4, codeParts - 2);
            for (u32 i = 8; i < 268; ++i) s[i] = i >= 128 && i < 144 ? 0xFF : 0x00;
            // Partition 3: its blocks and its reserve of 10; partition 4: no reserve.
            le32(8, at(10)), le32(12, at(17)), le32(16, at(10) + 9);
            le32(20, at(18)), le32(24, at(19)), le32(28, at(19));
            u32 sum = 0;
            for (u32 i = 0; i < 268; i += 4) sum += s[i] | s[i + 1] << 8 | s[i + 2] << 16 | u32(s[i + 3]) << 24;
            le32(268, sum);
        } else if (fdm.reserves() && log == 4 && pg == 2) {
            for (u32 p = 2; p <= 11; ++p) {
                le32(8 + 8 * (p - 2), p < codeParts ? at(PARTS[p].start) : 0);
                if (p < PARTS.size()) flag(8 + 8 * (p - 2) + 4, PARTS[p].flag);
            }
            le32(88, codeParts - 2);
        } else if (!fdm.reserves() && log == 4 && pg == PAGES - 1) {
            for (u32 i = 1; i <= 10; ++i) {
                le32(8 * i, i < codeParts ? at(PARTS[i].start) : 0);
                if (i < PARTS.size()) flag(8 * i + 4, PARTS[i].flag);
            }
            if (fdm.on)
                le32(88, codeParts - 1);
            else
                le16(88, codeParts - 1);
        } else if (log == 4 && pg == 0) {
            for (u32 k = 0; k < 6; ++k) le32(4 * k, at(5 + k));
        } else if (log == 18 && pg == 0) {
            for (u32 k = 0; k < 2; ++k) le32(4 * k, at(19 + k));
        } else if (log >= PATTERN && log < PATTERN + R && pg == 0) {
            value = regionBad[log - PATTERN] + 12;
            le32(64, value), le32(320, value);
            table = true;
        } else {
            return std::nullopt;
        }
        if (ecc) spareOf(s.data(), fdm.on ? fdm.version : 1, table, value);
        pairsSwap(s);
        return s;
    }
    static void pairsSwap(std::vector<u8>& s) {
        for (u32 k = 0; k + 1 < s.size(); k += 2) std::swap(s[k], s[k + 1]);
    }
};

// The lane holds the reference's programmed blocks (ref.at(log)), and each
// page of a block with a generated page (ref.generated) byte for byte.
template <class Ref>
void expectPages(const EngineBench& e, int lane, const Ref& ref, const std::vector<u32>& programmed) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    Layout layout;
    std::vector<u32> own, ownPhys;
    for (u32 log : programmed) {
        layout.push_back({log, ref.at(log), 1});
        for (u32 pg = 0; pg < e.geo.pagesPerBlock; ++pg)
            if (ref.generated(e, log, pg)) {
                own.push_back(log), ownPhys.push_back(ref.at(log));
                break;
            }
    }
    expectLayout(e, lane, layout, {}, ownPhys);
    std::vector<u8> image(e.geo.pageBytes());
    for (u32 log : own)
        for (u32 pg = 0; pg < e.geo.pagesPerBlock; ++pg) {
            const auto want = ref.generated(e, log, pg);
            e.imagePage(log, pg, image.data());
            EXPECT_EQ(e.pageRead(lane, ref.at(log), pg), want ? *want : image)
                << "logical " << log << " page " << pg << (want ? " (generated)" : " (image)");
        }
}

inline void expectMtk(const EngineBench& e, int lane, const Reference& ref, const std::vector<u32>& programmed) {
    expectPages(e, lane, ref, programmed);
}

// The logical blocks the job programs: the code partitions, the file-system
// blocks and the pattern blocks (all but region 0's when it has none).
inline std::vector<u32> programmedBlocks(bool pattern0 = true) {
    std::vector<u32> v;
    for (u32 b = 0; b < CODE_END; ++b) v.push_back(b);
    for (u32 b = FS; b < PATTERN; ++b) v.push_back(b);
    for (u32 q = pattern0 ? 0 : 1; q < R; ++q) v.push_back(PATTERN + q);
    return v;
}

inline const std::array<std::vector<u32>, 4> BAD = {
    std::vector<u32>{2, 30, 300},  // code and both regions
    {24, 280},                     // the first block of each region
    {5, 19, 279},                  // partition 2, the last code block, region 0's last
    {30, 31, 32, 555},             // a run in region 0, one beyond the regions
};

}  // namespace mtkref
