// The MediaTek WCT schemes in feature mode 1 ("MTK WCT/SE2/CS5 Style",
// 0xB2, and its V306 form, 0xB9) as jobs on four sockets of 560 blocks of
// 4 pages, on this device's pages (x16, 4096 + 128 bytes) and on an 8-bit
// device of 2048 + 64-byte pages: each socket's blocks and generated pages
// (boot, ex-header, list header, space, list, block-table and mapping-table
// pages, their spare ECC) byte for byte against a reference from the
// layout's rules; single bad blocks swept over the blocks the layout
// depends on; the code-image rules refused before anything is written.
#include "schemes_e2e/mtk_reference.h"
#include "support/capture.h"

using namespace mtkref;

namespace {

constexpr u32 WCT = 0xB2, V306 = 0xB9;

// Partitions: 0 boot, 1 the ex-header's (two copies, blocks 2 and 3), 2 the
// tables, 3 five good blocks in front of it, 4 a block table and a reserve
// of 6, 5 and 6 the code images (0xB2: 6 a U-image; 0xB9: 5 a U-image, 6 a
// B-image whose first block of the map table serves its last); then, under
// FMD5, the file-system partition: one region, header 16, mapping table 17,
// data 18..23. Blocks 14 and 15 hold the FMD5 map table (never programmed).
struct Span {
    u32 start, size, attr, max;
};
constexpr u32 EX0 = 2, EX1 = 3, TABLES = 4, FS1 = 16, MAP = 14;
inline u32 table5(u32 i) { return i < 8 ? i : i + 4; }  // entry i of the map table

struct Geo {
    const char* name;
    u32 main, spare, bus;
    u32 page() const { return main + spare; }
    u32 x() const { return bus == 16 ? 1 : 0; }  // structure byte i at buffer byte i ^ x
};
const Geo X16{"X16", MAIN, SPARE, 16};
const Geo X8{"X8", 2048, 64, 8};

struct Mode1 {
    const char* name;
    u32 scheme;
    bool fmd5;
    u32 ecc;
    Geo geo;
    bool exEndsAtPage;           // the ex-header ends at its page's end (else it crosses into the next)
    std::vector<u32> attr = {};  // partitions 4, 5, 6; empty: the scheme's own
    std::vector<Span> parts() const {
        std::vector<u32> a = attr;
        if (a.empty()) a = scheme == V306 ? std::vector<u32>{0x40, 0x10, 0x80} : std::vector<u32>{0x01, 0, 0x10};
        std::vector<Span> p = {{0, 2, 0, 0},    {2, 2, 0, 0},     {4, 1, 0, 0},    {5, 2, 0, 0},
                               {7, 3, a[0], 6}, {10, 2, a[1], 0}, {12, 2, a[2], 0}};
        if (fmd5) p.push_back({FS1, 8, 0x04, 0});
        return p;
    }
    u32 exAddr() const { return exEndsAtPage ? 2 * geo.main - 128 : 2 * geo.main - 64; }
    u32 block() const { return PAGES * geo.page(); }
};

sim::NandGeometry mode1Device(const Geo& g) {
    sim::NandGeometry d = g.bus == 8 ? sim::NandGeometry::x8LargePage() : sim::NandGeometry{};
    d.blocks = BLOCKS, d.pagesPerBlock = PAGES;
    return d;
}
Geometry imageGeo(const Geo& g) {
    return {BLOCKS, BLOCKS, PAGES, g.main / (g.bus / 8), g.spare / (g.bus / 8), static_cast<u8>(g.bus), 40};
}

void mode1Settings(sim::Host& h, const Mode1& m) {
    const std::vector<Span> parts = m.parts();
    h.setValue("FMD Version", m.fmd5 ? 0x500 : 0x400);
    h.setValue("ECC Version", m.ecc);
    h.setValue("Feature set", 1);
    h.setValue("Map Table Offset", MAP * PAGES * m.geo.main);  // counted over main areas
    h.setValue("Ex-Header Block", EX1 << 16 | EX0);
    h.setValue("Ex-Header Addr", m.exAddr());
    h.setValue("Max Partitions", static_cast<u32>(parts.size()));
    for (u32 i = 0; i < parts.size(); ++i) {
        const std::string n = "MTK Partition " + std::to_string(i);
        h.setValue(n + " Start", parts[i].start);
        h.setValue(n + " Size", parts[i].size);
        h.setValue(n + " Attribute", parts[i].attr);
        h.setValue(n + " Max Blks", parts[i].max);
    }
}

std::function<void(u32, u32, u8*)> mode1Image(const Mode1& m) {
    return [m](u32 blk, u32 page, u8* bytes) {
        defaultImagePage(imageGeo(m.geo), blk, page, bytes);
        if (!m.fmd5) return;
        if (blk == FS1 && page == 0) Fmd5Region::header(bytes, m.geo.x());
        // The map table's entries from main byte MAP x block + 4 on, counted over main areas.
        const u64 first = u64(MAP) * PAGES * m.geo.main + 4;
        for (u32 i = 0; i < 64; ++i) {
            const u64 o = first + 4 * i, at = o / m.geo.main * m.geo.page() + o % m.geo.main;
            if (at / m.block() != blk || at % m.block() / m.geo.page() != page) continue;
            for (u32 k = 0; k < 4; ++k)
                bytes[(at % m.geo.page() + k) ^ m.geo.x()] = static_cast<u8>(table5(i) >> (8 * k));
        }
    };
}

Scenario mode1Scenario(const Mode1& m, const std::array<std::vector<u32>, 4>& bad) {
    Scenario s;
    s.scheme = m.scheme;
    s.imageBlocks = m.fmd5 ? FS1 + 8 : FS1;
    s.device = mode1Device(m.geo);
    s.settings = [m](sim::Host& h) { mode1Settings(h, m); };
    s.image = mode1Image(m);
    s.bad = bad;
    return s;
}

// What the layout's rules give one socket.
struct Mode1Ref {
    Mode1 m;
    std::vector<Span> P;
    std::vector<u32> bad;
    std::map<u32, u32> phys, index;
    std::optional<Fmd5Region> region;
    u32 N = 7;
    int u = -1;  // the U-image in front of a B-image (0xB9)

    Mode1Ref(const Mode1& cfg, std::vector<u32> b) : m(cfg), P(cfg.parts()), bad(std::move(b)) {
        if (m.scheme == V306 && (P[N - 1].attr & 0x80))
            for (u32 k = 0; k + 1 < N; ++k)
                if (P[k].attr & 0x10) u = static_cast<int>(k);
        if (m.fmd5) {
            for (u32 x = 0; x < 2; ++x) phys[x] = good(bad, 0, x);
            u32 idx = 0;
            while (table5(idx) != phys[1]) ++idx;
            ++idx;
            for (u32 p = 1; p < N; ++p) {
                if (p >= 2 && P[p - 1].max) idx = index[P[p - 1].start] + P[p - 1].max;
                if (p == 3) idx += 5;  // five entries left in front of partition 3
                for (u32 x = P[p].start; x < P[p].start + P[p].size; ++x, ++idx) {
                    while (listed(bad, table5(idx))) ++idx;
                    phys[x] = table5(idx), index[x] = idx;
                }
                if (m.scheme == V306 && (P[p].attr & 0x40)) {
                    // The first block's entry serves the last block.
                    const u32 s = P[p].start, e = s + P[p].size - 1;
                    const u32 fp = phys[s], fi = index[s];
                    for (u32 x = s; x < e; ++x) phys[x] = phys[x + 1], index[x] = index[x + 1];
                    phys[e] = fp, index[e] = fi;
                }
            }
            region.emplace(bad, FS1, phys);
            return;
        }
        for (u32 x = 0; x < 5; ++x) phys[x] = good(bad, 0, x);
        for (u32 x = 5; x < 7; ++x) phys[x] = good(bad, 0, x + 5);
        // Partition 4 right behind 3, 5 behind 4's reserve of 6, 6 right behind 5.
        u32 next = phys[6] + 1;
        auto place = [&](u32 from, u32 to) {
            for (u32 x = from; x < to; ++x, ++next) {
                while (listed(bad, next)) ++next;
                phys[x] = next;
            }
        };
        place(7, 10);
        next = phys[7] + 6;
        place(10, 12);
        next = phys[11] + 1;
        place(12, 14);
    }
    u32 at(u32 log) const {
        const auto it = phys.find(log);
        return it == phys.end() ? NONE : it->second;
    }
    u32 entryOf(u32 log) const {
        const auto& from = m.fmd5 ? index : phys;
        const auto it = from.find(log);
        return it == from.end() ? NONE : it->second;
    }
    std::vector<u32> programmed() const {
        std::vector<u32> v;
        for (u32 b = 0; b < 14; ++b) v.push_back(b);
        if (m.fmd5)
            for (u32 b = FS1 + 1; b < FS1 + 2 + DATA5; ++b) v.push_back(b);
        return v;
    }

    // A page of the image in structure order.
    std::vector<u8> imagePage(const EngineBench& e, u32 log, u32 pg) const {
        std::vector<u8> s(m.geo.page());
        e.imagePage(log, pg, s.data());
        if (m.geo.x()) Reference::pairsSwap(s);
        return s;
    }
    // The ex-header as copy `blk` holds it, the socket's entries written in.
    std::vector<u8> exHeader(const EngineBench& e, u32 blk) const {
        const u32 M = m.geo.main, pg0 = m.exAddr() / M, off = m.exAddr() % M;
        std::vector<u8> ex;
        const auto a = imagePage(e, blk, pg0), b = imagePage(e, blk, pg0 + 1);
        for (u32 i = 0; i < 128; ++i) ex.push_back(off + i < M ? a[off + i] : b[off + i - M]);
        auto le32 = [&](u32 i, u32 v) {
            for (u32 k = 0; k < 4; ++k) ex[i + k] = static_cast<u8>(v >> (8 * k));
        };
        le32(0x20, entryOf(2)), le32(0x24, entryOf(3)), le32(0x48, entryOf(3));  // partition 1: blocks 2, 3
        return ex;
    }

    std::optional<std::vector<u8>> generated(const EngineBench& e, u32 log, u32 pg) const {
        std::vector<u8> s = imagePage(e, log, pg);
        const u32 M = m.geo.main;
        auto le16 = [&](u32 i, u32 v) { s[i] = static_cast<u8>(v), s[i + 1] = static_cast<u8>(v >> 8); };
        auto le32 = [&](u32 i, u32 v) { le16(i, v & 0xFFFF), le16(i + 2, v >> 16); };
        auto word = [&](const std::vector<u8>& d, u32 i) {
            return d[i] | d[i + 1] << 8 | d[i + 2] << 16 | u32(d[i + 3]) << 24;
        };
        bool table = false, ecc = true;
        const u32 lastBit = m.scheme == V306 ? 0x80 : 0x10;
        const bool cut = P[N - 1].attr & lastBit;  // the last code image counted out of the tables
        const u32 limit = N - (cut ? 1 : 0);
        const u32 pg0 = m.exAddr() / M, off = m.exAddr() % M;
        const bool ex =
            (log == EX0 || log == EX1) && (pg == pg0 || (pg == pg0 + 1 && (m.scheme == WCT || off + 128 > M)));
        if (log == 0 && pg == 0) {
            const auto h = exHeader(e, EX0);
            u32 x = 0;
            for (u32 i = 0; i < 128; i += 4) x ^= word(h, i);
            for (u32 j = 0; j < 8; ++j) {
                le32(64 * j + 0x18, word(s, 64 * j + 0x18) ^ x);
                le16(64 * j + 0x32, at(1) & 0xFFFF);  // only block 1 lies in front of partition 1
                for (u32 i = 2; i <= 6; ++i) le16(64 * j + 0x32 + 2 * (i - 1), 0);
            }
        } else if (ex) {
            // 0xB2 writes copy 0's ex-header into both copies, 0xB9 each copy's own.
            const auto h = exHeader(e, m.scheme == WCT ? EX0 : log);
            for (u32 i = 0; i < 128; ++i) {
                const u64 b = u64(pg0) * M + off + i;
                if (b / M == pg) s[b % M] = h[i];
            }
        } else if (log == TABLES && pg == 0) {
            std::memcpy(&s[0], "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
            ecc = false;
        } else if (log == TABLES && pg == 1) {
            const bool out = u > 0 && static_cast<u32>(u) < limit;
            for (u32 i = 8; i < 268; ++i) s[i] = i >= 128 && i < 144 ? 0xFF : 0x00;
            le32(4, N - 3 - (cut ? 1 : 0) - (out ? 1 : 0));
            for (u32 k = 3; k < limit; ++k) {
                if (out && k == static_cast<u32>(u)) continue;
                const u32 i = k - 3, o = 8 + 12 * i + (i >= 10 ? 16 : 0);
                const u32 first = entryOf(P[k].start), last = entryOf(P[k].start + P[k].size - 1);
                le32(o, first), le32(o + 4, last), le32(o + 8, P[k].max ? first + P[k].max - 1 : last);
            }
            auto pair = [&](u32 o, u32 k) {
                le32(o, entryOf(P[k].start)), le32(o + 4, entryOf(P[k].start + P[k].size - 1));
            };
            if (m.scheme == WCT && (P[N - 1].attr & 0x10)) pair(128, N - 1);
            if (m.scheme == V306 && out) pair(128, static_cast<u32>(u));
            if (m.scheme == V306 && (P[N - 1].attr & 0x80)) pair(136, N - 1);
            u32 sum = 0;
            for (u32 i = 0; i < 268; i += 4) sum += word(s, i);
            le32(268, sum);
        } else if (log == TABLES && pg == 2) {
            const bool out = u > 0 && static_cast<u32>(u) < limit;
            for (u32 k = 2; k < 12; ++k) {
                if (out && k == static_cast<u32>(u)) continue;  // the U-image's entry keeps the image's bytes
                const u32 o = 16 * (k - 2), attr = k < P.size() ? P[k].attr : 0;
                le32(o + 8, k > 2 && k < limit ? entryOf(P[k].start) : 0);
                if (attr & 1) std::memcpy(&s[o + 12], "ENFB", 4);
            }
            le32(160, N - 2 - (cut ? 1 : 0) - (out ? 1 : 0));
        } else if (log == 7 && pg == 0) {
            for (u32 k = 0; k < 3; ++k) le32(4 * k, entryOf(8 + k));  // one past partition 4's first block
        } else if (m.fmd5 && log == FS1 + 1 && pg == 0) {
            region->table(s);
            table = true;
        } else {
            return std::nullopt;
        }
        if (ecc) spareOf(s.data(), M, m.geo.spare, m.ecc, table, 0, false);
        if (m.geo.x()) Reference::pairsSwap(s);
        return s;
    }
};

void expectMode1(const EngineBench& e, int lane, const Mode1Ref& ref) { expectPages(e, lane, ref, ref.programmed()); }

const std::array<std::vector<u32>, 4> BAD1 = {
    std::vector<u32>{1, 30},  // partition 0's last block; a data block (FMD5: replaced from group 0)
    {9, 46},                  // partition 4; the mapping-table block
    {16, 31, 40},             // FMD4: the code area's room; FMD5: a map-table entry, a data block, a spare
    {},
};

const Mode1 JOBS[] = {
    {"Wct", WCT, true, 1, X16, false},
    {"WctX8", WCT, true, 2, X8, true},
    {"V306", V306, true, 2, X16, false},
    {"V306X8", V306, true, 1, X8, true},
    {"V306ExHeaderAtPageEnd", V306, true, 1, X16, true},
    {"V306Fmd4", V306, false, 1, X16, false},
    {"V306Fmd4X8", V306, false, 2, X8, false},
    // A U-image that is the last code partition is listed as any other.
    {"V306UImageLast", V306, true, 1, X16, false, {0x40, 0, 0x10}},
};
class Mode1Job : public ::testing::TestWithParam<Mode1> {};

}  // namespace

// Each socket's blocks and generated pages, ECC included.
TEST_P(Mode1Job, EachSocketHoldsItsLayout) {
    const Mode1& m = GetParam();
    EngineBench e(mode1Scenario(m, BAD1));
    e.run(JOB);
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) expectMode1(e, lane, Mode1Ref(m, BAD1[lane]));
}

INSTANTIATE_TEST_SUITE_P(Configurations, Mode1Job, ::testing::ValuesIn(JOBS),
                         [](const auto& i) { return std::string(i.param.name); });

// --- One bad block on socket 3 (lane 1) at each block the layout depends on --

namespace {
struct Position {
    Mode1 m;
    u32 blk;
};
class Mode1Sweep : public ::testing::TestWithParam<Position> {};
std::vector<Position> mode1Sweep() {
    std::vector<Position> v;
    // FMD5: the partitions' edges, the ex-header copies, the tables' block,
    // the map table's entries behind each partition and the five left free,
    // data, spare and mapping-table blocks.
    for (u32 b : {1u, 2u, 3u, 4u, 5u, 7u, 11u, 12u, 14u, 15u, 16u, 18u, 20u, 23u, 25u, 30u, 35u, 40u, 46u, 47u})
        v.push_back({JOBS[2], b});
    for (u32 b : {1u, 3u, 9u, 16u, 46u}) v.push_back({JOBS[0], b});
    // FMD4: the edges, the five blocks left free, partition 4's reserve.
    for (u32 b : {1u, 4u, 5u, 9u, 10u, 11u, 12u, 14u, 15u, 17u, 18u, 19u}) v.push_back({JOBS[5], b});
    return v;
}
}  // namespace

TEST_P(Mode1Sweep, EachSocketHoldsItsLayout) {
    const Position p = GetParam();
    std::array<std::vector<u32>, 4> bad = BAD1;
    bad[1] = {p.blk};
    EngineBench e(mode1Scenario(p.m, bad));
    e.run(JOB);
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) expectMode1(e, lane, Mode1Ref(p.m, bad[lane]));
}

INSTANTIATE_TEST_SUITE_P(Positions, Mode1Sweep, ::testing::ValuesIn(mode1Sweep()), [](const auto& i) {
    return std::string(i.param.m.name) + "Block" + std::to_string(i.param.blk);
});

// --- Code images in the wrong place, refused before anything is written -------

namespace {
struct Refused {
    const char* name;
    u32 scheme;
    std::vector<u32> attr;  // partitions 4, 5, 6
    const char* text;
};
const Refused REFUSED[] = {
    {"WctUImageBeforeTheLast", WCT, {0x01, 0x10, 0}, "U-Image is not the last code image"},
    {"V306BImageBeforeTheLast", V306, {0, 0x80, 0x80}, "B-Image is not the last code image"},
    {"V306UImageNotInFrontOfABImage", V306, {0, 0x10, 0}, "U-Image is not the last code image"},
    {"V306UImageInFrontOfAUImage", V306, {0, 0x10, 0x10}, "U-Image is not the last code image"},
};
class Mode1Refused : public ::testing::TestWithParam<Refused> {};
}  // namespace

TEST_P(Mode1Refused, EndsTheJobBeforeAnySocketIsWritten) {
    const Refused& r = GetParam();
    Mode1 m{"", r.scheme, true, 1, X16, false, r.attr};
    EngineBench e(mode1Scenario(m, BAD1));
    e.run(JOB);
    ASSERT_TRUE(e.error());
    EXPECT_EQ(e.error()->code, 553u);
    EXPECT_EQ(e.error()->text.value_or(""), r.text);
    EXPECT_NE(e.error()->file.find(r.scheme == V306 ? "BBMgr_MTK_WCT_V306" : "BBMgr_MTK_WCT.cpp"), std::string::npos);
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u) << "lane " << lane;
}

INSTANTIATE_TEST_SUITE_P(Cases, Mode1Refused, ::testing::ValuesIn(REFUSED),
                         [](const auto& i) { return std::string(i.param.name); });

// 0xB9 prints nothing on the debug channel; 0xB2 its lines.
TEST(Mode1Debug, OnlyTheFirstFormPrints) {
    for (const u32 scheme : {WCT, V306}) {
        EngineBench e(mode1Scenario({"", scheme, true, 1, X16, false}, BAD1));
        DebugCapture debug;  // takes the channel from the bench's own
        e.run(JOB);
        expectJobPassed(e);
        EXPECT_EQ(debug.contains("m_Feature = "), scheme == WCT) << std::hex << scheme;
        EXPECT_EQ(debug.contains("BBMgr_MTK_WCT: ctor"), scheme == WCT) << std::hex << scheme;
    }
}

// FMD4 has no file-system partitions: with one, every socket fails with
// the text that says so (not a file-system start it never read).
TEST(Mode1Fmd4, FileSystemPartitionFailsEverySocket) {
    for (const u32 scheme : {WCT, V306}) {
        SCOPED_TRACE(scheme);
        Mode1 m{"", scheme, false, 1, X16, false};
        Scenario s = mode1Scenario(m, BAD1);
        s.settings = [m](sim::Host& h) {
            mode1Settings(h, m);
            h.setValue("Max Partitions", 8);
            h.setValue("MTK Partition 7 Start", FS1);
            h.setValue("MTK Partition 7 Size", 8);
            h.setValue("MTK Partition 7 Attribute", 0x04);
        };
        EngineBench e(s);
        e.run(JOB);
        EXPECT_EQ(logCount(e, "Format 3 does not use FMD4x \n"), 4);
        expectReports(e, {laneFailed(0), laneFailed(1), laneFailed(2), laneFailed(3)});
        for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u) << "lane " << lane;
    }
}
