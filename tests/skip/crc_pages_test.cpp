// The skip schemes whose generated page carries a CRC ("Skip PalmOne", "Skip
// HCC EFFS"), through the engine on four sockets with different factory bad
// blocks: each socket's page read back from its device against the target's
// layout written out here byte for byte, its CRC and check word computed
// bit by bit as the target does (pinned to the known check values first);
// the image pages around it; the sockets the schemes refuse.
#include <functional>

#include "skip/table_layout.h"

using namespace tablepages;

namespace {

// --- The targets' codes, bit by bit -------------------------------------------

// The PalmOne target: the register loaded with the complement of the first
// four bytes (most significant first), each further byte shifted in from the
// right, 0x04C11DB7 XORed whenever a one leaves the top; the complement at
// the end.
u32 palmOneCrc(const std::vector<u8>& d) {
    u32 r = ~(u32(d[0]) << 24 | u32(d[1]) << 16 | u32(d[2]) << 8 | d[3]);
    for (std::size_t i = 4; i < d.size(); ++i)
        for (int b = 7; b >= 0; --b) {
            const bool top = r >> 31;
            r = (r << 1) | ((d[i] >> b) & 1u);
            if (top) r ^= 0x04C11DB7u;
        }
    return ~r;
}

// The HCC EFFS list CRC: from 1, each bit least significant first.
u32 hccCrc(const u8* d, std::size_t n) {
    u32 c = 1;
    for (std::size_t i = 0; i < n; ++i)
        for (int b = 0; b < 8; ++b) c = (((d[i] >> b) ^ c) & 1u) ? (c >> 1) ^ 0x84088000u : c >> 1;
    return c;
}

// The HCC EFFS check word: k x 65536 + 65535 - k XORed for every 1 bit k.
u32 hccCheck(const u8* d, std::size_t n) {
    u32 w = 0;
    for (u32 k = 0; k < 8 * n; ++k)
        if ((d[k / 8] >> (k % 8)) & 1u) w ^= k * 65536u + 65535u - k;
    return w;
}

std::vector<u8> filled(std::size_t n, u8 v) { return std::vector<u8>(n, v); }

}  // namespace

TEST(TargetCodes, KnownCheckValues) {
    EXPECT_EQ(palmOneCrc(filled(4, 0)), 0u);
    std::vector<u8> digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0, 0, 0, 0};
    EXPECT_EQ(palmOneCrc(digits), 0xFC891918u);
    EXPECT_EQ(hccCrc(filled(2040, 0xFF).data(), 2040), 0xC84FE713u);
    EXPECT_EQ(hccCheck(filled(2048, 0).data(), 2048), 0u);
    EXPECT_EQ(hccCheck(filled(2048, 0xFF).data(), 2048), 0u);
    std::vector<u8> one = filled(2048, 0);
    one[0] = 1;
    EXPECT_EQ(hccCheck(one.data(), 2048), 0x0000FFFFu);
}

namespace {

// --- The pages ------------------------------------------------------------------

// Page 15 of logical block 0 (main-area words taken as bytes, M = 2048 on
// this device): the two magic words around the count and the listed bad
// blocks, all LE32, 0xFF to byte M - 1, the CRC of bytes 0 to M - 1 at
// crcAt (2049 for M = 2048, past spare byte 0; M rounded down to a multiple
// of 4 otherwise).
std::vector<u8> palmOnePage(const std::vector<u32>& bad, u32 m, u32 crcAt, u32 pageBytes) {
    Layout l(pageBytes);
    const std::vector<u32> list = sorted(bad);
    l.at(0, {0xCE, 0xFA, 0xAD, 0xBA}).le32(4, static_cast<u32>(list.size()));
    u32 at = 8;
    for (u32 b : list) l.le32(at, b), at += 4;
    l.at(at, {0xAF, 0xDE, 0xFE, 0xCA});
    l.le32(crcAt, palmOneCrc(std::vector<u8>(l.b.begin(), l.b.begin() + m)));
    return l.b;
}
std::vector<u8> palmOnePage(const std::vector<u32>& bad) { return palmOnePage(bad, 2048, 2049, kPageBytes); }

// The last page of logical block 0: the head marker, the CRC of bytes 8 to
// 2047, the count and the list (16 bits low byte first), 0xFF, the check word
// of bytes 0 to 2047 at 2052, the tail marker at 2056.
std::vector<u8> hccPage(const std::vector<u32>& bad, u32 pageBytes) {
    Layout l(pageBytes);
    const std::vector<u32> list = sorted(bad);
    l.at(0, {0x42, 0x23, 0x1A, 0xBB}).le16(8, static_cast<u32>(list.size()));
    u32 at = 10;
    for (u32 b : list) l.le16(at, b), at += 2;
    l.le32(4, hccCrc(l.b.data() + 8, 2040));
    l.le32(2052, hccCheck(l.b.data(), 2048));
    l.at(2056, {0x53, 0x74, 0x98, 0x78});
    return l.b;
}
std::vector<u8> hccPage(const std::vector<u32>& bad) { return hccPage(bad, kPageBytes); }

struct CrcScheme {
    const char* name;
    u32 id;
    const char* display;
    u32 tablePage;
    std::vector<u8> (*page)(const std::vector<u32>&);
    u32 listMax;  // listed bad blocks the page holds
};
void PrintTo(const CrcScheme& c, std::ostream* os) { *os << c.name; }

const CrcScheme kPalmOne{"PalmOne", 0x27, "Skip PalmOne", 15, palmOnePage, 509};
const CrcScheme kHcc{"HccEffs", 0xA6, "Skip HCC EFFS", 63, hccPage, 1019};

class CrcPages : public ::testing::TestWithParam<CrcScheme> {};

}  // namespace

// The Parts' own examples, read off the pages as written out above.
TEST(CrcPageLayouts, KnownBytes) {
    const std::vector<u8> p = palmOnePage({});
    EXPECT_EQ(std::vector<u8>(p.begin(), p.begin() + 13),
              (std::vector<u8>{0xCE, 0xFA, 0xAD, 0xBA, 0, 0, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA, 0xFF}));
    const std::vector<u8> h = hccPage({5, 0x123});
    EXPECT_EQ(std::vector<u8>(h.begin() + 8, h.begin() + 15), (std::vector<u8>{2, 0, 5, 0, 0x23, 0x01, 0xFF}));
    const std::vector<u8> empty = hccPage({});
    std::vector<u8> covered = {0, 0};
    covered.resize(2040, 0xFF);
    EXPECT_EQ(empty[4] | empty[5] << 8 | empty[6] << 16 | u32(empty[7]) << 24, hccCrc(covered.data(), 2040));
}

// 2048 blocks, 40 bad allowed: 2008 logical blocks, all image, skipping each
// socket's bad blocks from block 0; one page of logical block 0 is the
// socket's own table.
TEST_P(CrcPages, EachSocketsPageInBlockZero) {
    const CrcScheme& c = GetParam();
    EngineBench e(tableScenario(c.id, {{0, 3}, {2007, 2007}}));
    e.run();
    expectJobPassed(e);
    EXPECT_TRUE(e.logged(std::string("Bad blocking scheme = ") + c.display, true));
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const std::vector<u32> good = goodBlocks(kBad[lane]);
        EXPECT_TRUE(e.logged(summary(lane, kBad[lane]), true));
        ASSERT_EQ(targetView(e.pageRead(lane, good[0], c.tablePage)), c.page(kBad[lane]));
        for (u32 pg = 0; pg < kPages; ++pg)
            if (pg != c.tablePage) {
                EXPECT_EQ(e.imageAt(lane, good[0], pg), (ImagePage{0, pg})) << pg;
            }
        for (u32 log : {1u, 3u, 2007u}) EXPECT_EQ(e.blockAt(lane, good[log]), log) << log;
        EXPECT_FALSE(e.written(lane, good[2008], 0));
        for (u32 b : kBad[lane]) EXPECT_TRUE(e.untouched(lane, b)) << b;
    }
}

// A socket that lists more bad blocks than the page holds fails alone; the
// others get their pages.
TEST_P(CrcPages, AListLongerThanThePageFailsThatSocket) {
    const CrcScheme& c = GetParam();
    Scenario s = tableScenario(c.id, {{0, 1}});
    s.settings = [](sim::Host& h) { h.setValue("BB: max allowed", 1100); };
    s.bad[3].clear();
    for (u32 b = 0; b <= c.listMax; ++b) s.bad[3].push_back(800 + b);
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x8);
    EXPECT_TRUE(e.logged("Too many bad blocks for the table on Skt1: " + std::to_string(c.listMax + 1) + " listed, " +
                             std::to_string(c.listMax) + " fit",
                         true));
    EXPECT_EQ(e.dataPages(3), 0u);
    for (int lane = 0; lane < 3; ++lane)
        EXPECT_EQ(targetView(e.pageRead(lane, goodBlocks(kBad[lane])[0], c.tablePage)), c.page(kBad[lane])) << lane;
}

INSTANTIATE_TEST_SUITE_P(Schemes, CrcPages, ::testing::Values(kPalmOne, kHcc),
                         [](const auto& tc) { return std::string(tc.param.name); });

// --- PalmOne's early bad blocks -----------------------------------------------------

// More than two bad blocks among blocks 0 to 3 fail the socket with one line;
// two (socket 2: blocks 1 and 2) do not. A bad block 0 is the framework's.
TEST(SkipPalmOne, TooManyEarlyBadBlocksFailThatSocket) {
    Scenario s = tableScenario(0x27, {{0, 1}});
    s.bad[0] = {1, 2, 3, 700};
    s.bad[3] = {0, 1, 2, 3};
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x9);
    EXPECT_TRUE(e.logged("Too many early bad blocks on Skt4", true));
    EXPECT_TRUE(e.logged("Block 0 is bad on Skt1", true));
    EXPECT_FALSE(e.logged("Too many early bad blocks on Skt1"));
    std::size_t lines = 0;
    for (const std::string& l : e.host().eventLog()) lines += l == "Too many early bad blocks on Skt4";
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(e.dataPages(0), 0u);
    EXPECT_EQ(e.dataPages(3), 0u);
    for (int lane : {1, 2})
        EXPECT_EQ(targetView(e.pageRead(lane, goodBlocks(kBad[lane])[0], 15)), palmOnePage(kBad[lane])) << lane;
}

// --- Other geometries (scheme bench) ------------------------------------------------

// 8-bit devices hold the page as the target's bytes, nothing exchanged. The
// PalmOne CRC moves with the main area: past spare byte 0 on 2048-byte
// pages, at 512 to 515 on 512-byte pages (spare byte 5, the mark, stays
// 0xFF). The HCC EFFS page is at home on a 2048 + 64-byte page.
struct GeoPage {
    const char* name;
    u32 id;
    Geometry geo;
    u32 tablePage;
    std::function<std::vector<u8>(const std::vector<u32>&, const Geometry&)> page;
};
void PrintTo(const GeoPage& c, std::ostream* os) { *os << c.name; }

class CrcPagesGeometry : public ::testing::TestWithParam<GeoPage> {};

TEST_P(CrcPagesGeometry, EachSocketsPageAsTheTargetReadsIt) {
    const GeoPage& c = GetParam();
    const Geometry& g = c.geo;
    SchemeBench b(g);
    for (int lane = 0; lane < 4; ++lane) b.bad(lane, kBad[lane]);
    b.build(c.id);
    b.powerUp();
    b.program();
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const std::vector<u32> good = goodBlocks(kBad[lane], g.blocks);
        EXPECT_EQ(b.flash(lane).read(good[0], c.tablePage), c.page(kBad[lane], g));
        for (u32 pg = 0; pg < g.pagesPerBlock; ++pg)
            if (pg != c.tablePage) {
                EXPECT_EQ(b.flash(lane).imageAt(good[0], pg), (ImagePage{0, pg})) << pg;
            }
        for (u32 log = 1; log < g.imageBlocks; ++log) EXPECT_EQ(b.flash(lane).blockAt(good[log]), log) << log;
    }
    b.destroy();
}

INSTANTIATE_TEST_SUITE_P(Geometries, CrcPagesGeometry,
                         ::testing::Values(GeoPage{"PalmOneX8", 0x27, Geometry::x8LargePage().image(10), 15,
                                                   [](const std::vector<u32>& bad, const Geometry& g) {
                                                       return palmOnePage(bad, 2048, 2049, g.pageBytes());
                                                   }},
                                           GeoPage{"PalmOneSmallPage", 0x27, Geometry::smallPage().image(10), 15,
                                                   [](const std::vector<u32>& bad, const Geometry& g) {
                                                       return palmOnePage(bad, 512, 512, g.pageBytes());
                                                   }},
                                           GeoPage{"HccEffsX8", 0xA6, Geometry::x8LargePage().image(10), 63,
                                                   [](const std::vector<u32>& bad, const Geometry& g) {
                                                       return hccPage(bad, g.pageBytes());
                                                   }}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The list page's fixed offsets reach byte 2059: a smaller page cannot hold
// it and is refused at Initialize, before anything is written.
TEST(SkipHccEffs, APageTooSmallForTheListIsRefused) {
    SchemeBench b(Geometry::smallPage());
    const auto err = errorOf([&] { b.build(0xA6); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->file, "schemes/skip/BBMgr_Skip_HCC_EFFS.cpp");
    EXPECT_EQ(err->text.value_or(""), "Skip HCC EFFS needs pages of at least 2060 bytes (528 bytes).");
}
