// The FlashFX Pro 3.3 schemes through the engine on four sockets with bad
// blocks of their own: "Datalight FlashFX Pro 3.3" (the reserved area at the
// top, replacements from it only, the header page), "FlashFX Pro 3.3 with
// BCM5892" (the header page's spare codes) and "Mixed iMX51 with Tera" (two
// members by block range, the skip translation over both). Each socket's
// device is checked page for page against the layout worked out here from
// the socket's bad blocks, the header and spare bytes built here byte by
// byte; and what the host was told.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "schemes_e2e/layout_check.h"
#include "skip/mx51_geometry.h"
#include "support/engine_bench.h"

using namespace testsupport;

namespace {

constexpr u32 kV33 = 0xCE, kBcm = 0xD0, kTera = 0x102;
constexpr u32 kNone = 0xFFFFFFFFu;

// 64 blocks of 16 pages; "BB: max allowed" 8: the reserved area is blocks
// 56 to 63, the header covers 54 to 63.
constexpr u32 kBlocks = 64, kM = 8;
const Geometry kX8{kBlocks, kBlocks, 16, 2048, 64, 8, kM};
const Geometry kX16{kBlocks, kBlocks, 16, 1024, 32, 16, kM};
const Geometry kSmall{kBlocks, kBlocks, 16, 512, 16, 8, kM};

// CRC-32 of IEEE 802.3, bit by bit.
u32 crc32(const std::vector<u8>& d) {
    u32 r = 0xFFFFFFFFu;
    for (u8 b : d) {
        r ^= b;
        for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    }
    return ~r;
}
void put32(std::vector<u8>& p, u32 at, u32 v) {
    for (u32 k = 0; k < 4; ++k) p[at + k] = static_cast<u8>(v >> (8 * k));
}

// One socket's top area as the layout gives it.
struct Top {
    u32 next = kNone, header = kNone;
    std::map<u32, u32> repl;  // bad block below the area -> its replacement
    bool failed = false;
};
Top topOf(u32 D, u32 M, std::vector<u32> bad) {
    std::sort(bad.begin(), bad.end());
    auto isBad = [&bad](u32 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
    Top t;
    for (u32 b = D; b-- > D - M;) {
        if (isBad(b)) continue;
        if (t.next == kNone)
            t.next = b;
        else if (t.header == kNone)
            t.header = b;
    }
    u32 cand = D;
    for (u32 b : bad) {
        if (b >= D - M) continue;
        do --cand;
        while (cand >= D - M && (cand == t.next || cand == t.header || isBad(cand)));
        if (cand < D - M) t.failed = true;
        t.repl[b] = cand;
    }
    t.failed = t.failed || t.header == kNone;
    return t;
}

// The header in the order the target reads it.
std::vector<u8> headerOf(const Geometry& g, u32 M, const Top& t, const std::vector<u32>& bad, u32 serial = 0) {
    const u32 D = g.blocks, R = M + 2, main = g.mainWords * g.wordBytes();
    std::vector<u8> h(4 * R + 48, 0xFF);
    const u8 tag[8] = {'d', 'B', 'B', 'M', '5', '.', '0', '0'};
    std::copy(tag, tag + 8, h.begin());
    put32(h, 8, serial);
    put32(h, 12, 12);
    h[16] = static_cast<u8>(g.pagesPerBlock), h[17] = static_cast<u8>(g.pagesPerBlock >> 8);
    h[18] = main == 2048 ? 11 : main == 512 ? 9 : 12;
    h[19] = 0;
    h[20] = static_cast<u8>(R), h[21] = static_cast<u8>(R >> 8), h[22] = h[23] = 0;
    put32(h, 24, D - R);
    put32(h, 28, R);
    put32(h, 32, 1);
    put32(h, 36, t.next);
    put32(h, 40, 0);
    put32(h, 44, 0);
    auto entry = [&](u32 blk, u32 v) { put32(h, 44 + 4 * (D - blk), v); };
    for (const auto& [b, r] : t.repl) entry(r, b);
    for (u32 b : bad)
        if (b >= D - M) entry(b, b);
    entry(t.header, 0x10000000u | t.header);
    entry(t.next, 0x10000000u | t.next);
    put32(h, 44, crc32(h));
    return h;
}

// The page as the device holds it: main area from the stream (on a 16-bit
// bus the two bytes of each word exchanged), 0xFF past its end, the image
// page's spare area.
std::vector<u8> headerPage(const EngineBench& e, const std::vector<u8>& header, u32 log, u32 pg) {
    std::vector<u8> p(e.geo.pageBytes());
    e.imagePage(log, pg, p.data());
    const u32 main = e.geo.mainWords * e.geo.wordBytes();
    const u32 flip = e.geo.busWidth == 16 ? 1 : 0;
    for (u32 i = 0; i < main; ++i) {
        const u32 at = pg * main + i;
        p[i ^ flip] = at < header.size() ? header[at] : 0xFF;
    }
    return p;
}

Scenario job(u32 id, const Geometry& g, std::array<std::vector<u32>, 4> bad) {
    Scenario s;
    s.scheme = id;
    s.imageBlocks = g.blocks;
    s.device = deviceOf(g);
    s.deviceBadMax = g.maxBad;
    s.bad = std::move(bad);
    s.settings = [](sim::Host& h) { h.setValue("BB: max allowed", kM); };
    return s;
}

// What a socket of the FlashFX Pro 3.3 layout holds: each image block below
// the area on its own block or its replacement, the header on the header
// block's first pages (the rest of the block image block I - 2), the area's
// other blocks erased.
void expectV33Socket(const EngineBench& e, int lane, u32 M,
                     std::vector<u8> (*spare)(const EngineBench&, std::vector<u8>)) {
    const u32 D = e.geo.blocks, I = e.geo.imageBlocks;
    const std::vector<u32>& bad = e.scenario.bad[lane];
    const Top t = topOf(D, M, bad);
    e2e::Layout data;
    for (u32 log = 0; log < D - M && log < I; ++log) {
        if (log == I - 2) continue;
        const auto r = t.repl.find(log);
        data.push_back({log, r == t.repl.end() ? log : r->second, 1});
    }
    e2e::expectLayout(e, lane, data, {}, {t.header});
    const std::vector<u8> header = headerOf(e.geo, M, t, bad);
    const u32 main = e.geo.mainWords * e.geo.wordBytes();
    for (u32 pg = 0; pg < e.geo.pagesPerBlock; ++pg) {
        std::vector<u8> want(e.geo.pageBytes());
        if (pg <= header.size() / main)
            want = spare(e, headerPage(e, header, I - 2, pg));
        else
            e.imagePage(I - 2, pg, want.data());
        EXPECT_EQ(e.pageRead(lane, t.header, pg), want)
            << "lane " << lane << ": header block " << t.header << " page " << pg;
    }
}
std::vector<u8> asIs(const EngineBench&, std::vector<u8> p) { return p; }

// The four sockets' own bad blocks: user blocks replaced, the last block bad
// (the header moves down), a bad block of the area (its own entry), the
// blocks just below the area and its lowest.
const std::array<std::vector<u32>, 4> kFour = {{{10, 20}, {63}, {5, 57}, {30, 55, 56}}};

}  // namespace

TEST(DatalightRegistry, RegisteredByTheirNumbers) {
    EXPECT_TRUE(registeredAs(kV33, "Datalight FlashFX Pro 3.3", "..\\BBMgr_Datalight_v33.cpp"));
    EXPECT_TRUE(registeredAs(kBcm, "FlashFX Pro 3.3 with BCM5892", "..\\BBMgr_Datalight_v33_BCM5892.cpp"));
    EXPECT_TRUE(registeredAs(kTera, "Mixed iMX51 with Tera", "..\\BBMgr_Mixed_iMX51_with_Tera.cpp"));
}

// ----- "Datalight FlashFX Pro 3.3" -------------------------------------------

// One socket's bad block swept over the blocks the layout turns on (block
// 1, the blocks the header covers below the area, the area's edges, the
// header blocks), the others keeping theirs.
class V33Sweep : public ::testing::TestWithParam<u32> {};

TEST_P(V33Sweep, EverySocketHoldsItsLayoutAndHeader) {
    std::array<std::vector<u32>, 4> bad = kFour;
    bad[1] = {GetParam()};
    EngineBench e(job(kV33, kX8, bad));
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) expectV33Socket(e, lane, kM, asIs);
    EXPECT_TRUE(e.logged(
        "Please note the blocks from #56 to #63 of data file will be truncated as this is bad block reserved area!\n",
        true));
}
INSTANTIATE_TEST_SUITE_P(Blocks, V33Sweep, ::testing::Values(1u, 53u, 54u, 55u, 56u, 57u, 61u, 62u, 63u));

// A 16-bit bus and a header over two pages: 512-byte main areas, 200
// reserved blocks (R = 202, 856 header bytes).
TEST(V33Layout, AHeaderOverTwoPagesOnA16BitBus) {
    const Geometry g{256, 256, 4, 256, 8, 16, 8};
    Scenario s = job(kV33, g, {{{255}, {3}, {100, 254}, {}}});
    s.settings = [](sim::Host& h) { h.setValue("BB: max allowed", 200); };
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) expectV33Socket(e, lane, 200, asIs);
}

// Replacements come from the area only: a socket with seven bad blocks
// below it (the area's eight less the two header blocks leave six) fails,
// as do sockets without a second header block or without any; the others
// go on.
TEST(V33Layout, ASocketShortOfTheAreaFailsAlone) {
    EngineBench e(job(kV33, kX8,
                      {{{56, 57, 58, 59, 60, 61, 62, 63}, {10}, {1, 2, 3, 4, 5, 6, 7}, {57, 58, 59, 60, 61, 62, 63}}}));
    e.run();
    expectJobPassed(e, 0xD);
    e2e::expectReports(e, {e2e::laneFailed(0), e2e::laneFailed(3), e2e::laneFailed(2)});
    EXPECT_TRUE(e.logged("FAILED to found m_HeaderPhyBlockNext at dut0", true));
    EXPECT_TRUE(e.logged("FAILED to found m_HeaderPhyBlock at dut3", true));
    EXPECT_TRUE(e.logged("Not enough good blocks in the reserved area to replace the bad blocks on Skt2\n", true));
    expectV33Socket(e, 1, kM, asIs);
    for (int lane : {0, 2, 3}) EXPECT_EQ(e.dataPages(lane), 0u) << "lane " << lane;
}

// An image smaller than the device: its block I - 2 holds the header, the
// area's blocks below the image's end are still left out.
TEST(V33Layout, AnImageShorterThanTheDevice) {
    SchemeBench b(kX8.image(40));
    b.host.setValue("BB: max allowed", kM);
    b.bad(2, {7, 63});
    b.build(kV33);
    EXPECT_TRUE(b.logged("WARNNING!!!!Only #40 blocks had been supported by the algo while this chips has #64 blocks, "
                         "Please note the block#38th within your data file have to be empty, otherwise this BBM "
                         "CANNOT work properly!\n",
                         true));
    b.powerUp();
    b.program();
    EXPECT_EQ(b.phys(38), lanes(62, 62, 61, 62));
    EXPECT_EQ(b.phys(7), lanes(7, 7, 60, 7));
    EXPECT_FALSE(b.flash(0).written(38, 0));
    EXPECT_EQ(b.flash(2).blockAt(60), 7u);
    const std::vector<u8> page = b.flash(2).read(61, 0);
    EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 8),
              (std::vector<u8>{'d', 'B', 'B', 'M', '5', '.', '0', '0'}));
    EXPECT_EQ(page[36], 62u);
    b.destroy();
}

// This device by default: M = 2048 x 24 / 1024 = 48; the area is left out
// of the program selection but for the header's image block.
TEST(V33Layout, ThisDeviceByDefault) {
    SchemeBench b;
    b.build(kV33);
    EXPECT_TRUE(b.logged("Please note the blocks from #2000 to #2047 of data file will be truncated as this is bad "
                         "block reserved area!\n",
                         true));
    for (u32 blk : {1999u, 2000u, 2045u, 2046u, 2047u})
        EXPECT_EQ(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, blk), blk == 1999 || blk == 2046) << blk;
    EXPECT_EQ(b.blocksProg(), 2048u);
    b.destroy();
}

struct Refusal {
    const char* name;
    Geometry geo;
    u32 maxAllowed;
    const char* text;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
class V33Refused : public ::testing::TestWithParam<Refusal> {};

TEST_P(V33Refused, AtInitializeWithItsText) {
    const Refusal& c = GetParam();
    SchemeBench b(c.geo);
    b.host.setValue("BB: max allowed", c.maxAllowed);
    const auto err = errorOf([&] { b.build(kV33); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>(c.text));
}
INSTANTIATE_TEST_SUITE_P(
    Cases, V33Refused,
    ::testing::Values(
        Refusal{"no_room_for_the_header_blocks", kX8, 1,
                "BB: max allowed = 1: the reserved area must hold 2 to 62 blocks of this device's 64."},
        Refusal{"a_header_wider_than_the_device", kX8, 63,
                "BB: max allowed = 63: the reserved area must hold 2 to 62 blocks of this device's 64."},
        // A value of the device's blocks is ignored: 64 x 24 / 1024 = 1.
        Refusal{"the_device_s_blocks_ignored", kX8, 64,
                "BB: max allowed = 1: the reserved area must hold 2 to 62 blocks of this device's 64."},
        Refusal{"a_header_beyond_its_block", Geometry{2048, 2048, 2, 512, 16, 8, 40}, 2000,
                "BB: max allowed = 2000: the header of 8056 bytes does not fit one block of this device."}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ----- "FlashFX Pro 3.3 with BCM5892" ----------------------------------------

namespace {
// The BCM5892 driver's software ECC, from its definition.
u32 swEcc(const u8* d, u32 n) {
    u32 code = 0;
    for (u32 i = 0; i < n; ++i) {
        auto x = [&](int k) { return (d[i] >> k) & 1u; };
        const u32 p = x(0) ^ x(1) ^ x(2) ^ x(3) ^ x(4) ^ x(5) ^ x(6) ^ x(7);
        code ^= (x(1) ^ x(3) ^ x(5) ^ x(7)) | (x(2) ^ x(3) ^ x(6) ^ x(7)) << 1 | (x(4) ^ x(5) ^ x(6) ^ x(7)) << 2;
        code ^=
            (x(0) ^ x(2) ^ x(4) ^ x(6)) << 12 | (x(0) ^ x(1) ^ x(4) ^ x(5)) << 13 | (x(0) ^ x(1) ^ x(2) ^ x(3)) << 14;
        for (u32 k = 0; k < 9; ++k) code ^= p << ((i >> k & 1) ? 3 + k : 15 + k);
    }
    return code;
}

// The header page with the BCM5892's spare bytes, ECC from spare byte pos.
std::vector<u8> bcmSpare(const Geometry& g, std::vector<u8> p, u32 pos) {
    const u32 main = g.mainWords * g.wordBytes();
    const u32 flip = g.busWidth == 16 ? 1 : 0;
    std::vector<u8> s(p.size());  // stream order
    for (u32 i = 0; i < p.size(); ++i) s[i] = p[i ^ flip];
    u8* spare = s.data() + main;
    const u8 sig[4] = {0x42, 0x64, 0xD9, 0x12};
    const bool large = main == 2048;
    spare[large ? 1 : 4] = 0x0F;
    std::copy(sig, sig + 4, spare + (large ? 2 : 0));
    for (u32 k = 0; k < main / 512; ++k) {
        const u32 e = swEcc(s.data() + 512 * k, 512);
        for (u32 j = 0; j < 3; ++j) spare[pos + 3 * k + j] = static_cast<u8>(~(e >> (8 * j)));
    }
    std::vector<u8> buf(512, 0xFF);
    std::copy(spare, spare + (large ? 32 : 8), buf.begin());
    const u32 f = swEcc(buf.data(), 512);
    const u8 a = static_cast<u8>(~f), b = static_cast<u8>(~(f >> 8)), c = static_cast<u8>(~(f >> 16));
    const u32 q = pos + 3 * (main / 512);
    spare[q] = a;
    spare[q + 1] = static_cast<u8>((b >> 4) | ((c << 4) & 0xF0));
    for (u32 i = 0; i < p.size(); ++i) p[i ^ flip] = s[i];
    return p;
}
std::vector<u8> bcmDefault(const EngineBench& e, std::vector<u8> p) {
    return bcmSpare(e.geo, std::move(p), e.geo.mainWords * e.geo.wordBytes() == 512 ? 8 : 32);
}

class BcmJob : public ::testing::TestWithParam<Geometry> {};
}  // namespace

TEST_P(BcmJob, TheHeaderPageCarriesItsSpareCodes) {
    EngineBench e(job(kBcm, GetParam(), kFour));
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) expectV33Socket(e, lane, kM, bcmDefault);
    EXPECT_TRUE(e.logged(GetParam().mainWords * GetParam().wordBytes() == 512
                             ? "ECC result store from #8 byte of spare area, 0 based.\n"
                             : "ECC result store from #32 byte of spare area, 0 based.\n",
                         true));
}
INSTANTIATE_TEST_SUITE_P(Pages, BcmJob, ::testing::Values(kX8, kX16, kSmall), [](const auto& tc) {
    return tc.index == 0 ? "x8_2048" : tc.index == 1 ? "x16_2048" : "x8_512";
});

// "ECC store from" on 512-byte pages (16 spare bytes, one piece): 11 is the
// last place whose signature code still ends inside the spare area.
struct EccFrom {
    u32 value, pos;
    const char* warning;
};
class BcmEccFrom : public ::testing::TestWithParam<EccFrom> {};
TEST_P(BcmEccFrom, PlacesTheCodesOrWarns) {
    const EccFrom& c = GetParam();
    Scenario s = job(kBcm, kSmall, {{{}, {9}, {}, {}}});
    s.settings = [&c](sim::Host& h) {
        h.setValue("BB: max allowed", kM);
        h.setValue("ECC store from", c.value);
    };
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    if (c.warning) {
        EXPECT_TRUE(e.logged(c.warning, true));
    }
    EXPECT_TRUE(e.logged("ECC result store from #" + std::to_string(c.pos) + " byte of spare area, 0 based.\n", true));
    for (int lane = 0; lane < 4; ++lane) {
        const Top t = topOf(kBlocks, kM, e.scenario.bad[lane]);
        const std::vector<u8> want =
            bcmSpare(e.geo, headerPage(e, headerOf(e.geo, kM, t, e.scenario.bad[lane]), kBlocks - 2, 0), c.pos);
        EXPECT_EQ(e.pageRead(lane, t.header, 0), want) << "lane " << lane;
    }
}
INSTANTIATE_TEST_SUITE_P(Values, BcmEccFrom,
                         ::testing::Values(EccFrom{4, 4, nullptr}, EccFrom{11, 11, nullptr},
                                           EccFrom{12, 8,
                                                   "WARNNING! The value 12 of [ECC store from] is invalid, max #11 "
                                                   "allowed\n"}));

TEST(BcmRefused, ThisDevicesPagesAtInitialize) {
    SchemeBench b;
    const auto err = errorOf([&] { b.build(kBcm); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>("Page size note supported yet!\n"));
}

// ----- "Mixed iMX51 with Tera" -------------------------------------------------

namespace {
// 2048-byte pages; "BB: max allowed" 8 is the composite's allowance too
// (the engine reads it), so it serves logical blocks 0 to 55. The i.MX51
// area: one partition of blocks 0 to 7 with 6 of data, an area of 6
// blocks; the Tera range from block 8.
const Geometry kTeraGeo = mx51test::tablePages(kBlocks, 4);

Scenario teraJob(std::array<std::vector<u32>, 4> bad, u32 teraEnd) {
    Scenario s;
    s.scheme = kTera;
    s.imageBlocks = kBlocks;
    s.device = deviceOf(kTeraGeo);
    s.deviceBadMax = kTeraGeo.maxBad;
    s.bad = std::move(bad);
    s.settings = [teraEnd](sim::Host& h) {
        mx51test::partitions(h, kTeraGeo, {{0, 7, 6}});
        h.setValue("BB: max allowed", kM);
        h.setValue("Tera: Start block", 8);
        if (teraEnd) h.setValue("Tera: End block", teraEnd);
        h.setValue("Tera: iMX51 Length in block", 6);
    };
    return s;
}

// The log-th good block from block 0 (block 0 itself for 0).
u32 skipped(const std::vector<u32>& bad, u32 log) {
    if (log == 0) return 0;
    u32 n = log;
    for (u32 b = 0;; ++b)
        if (std::find(bad.begin(), bad.end(), b) == bad.end() && n-- == 0) return b;
}

// What lands where: the i.MX51 partition's data (0 to 5; 6 and 7 left as
// its room) and the Tera blocks the composite serves, each skipped over the
// socket's bad blocks; the FlashFX member leaves its reserved area (56 on)
// out, the i.MX51 member the blocks after its partition outside the Tera
// range.
void expectTeraSocket(const EngineBench& e, int lane, u32 teraEnd) {
    e2e::Layout data;
    for (u32 log = 0; log < kBlocks - kM; ++log) {
        const bool imx = log <= 5;
        const bool tera = log >= 8 && log <= teraEnd;
        if (imx || tera) data.push_back({log, skipped(e.scenario.bad[lane], log), 1});
    }
    e2e::expectLayout(e, lane, data);
}

struct TeraCase {
    const char* name;
    u32 teraEnd;  // 0: the default, beyond the device
};
class TeraJob : public ::testing::TestWithParam<std::tuple<TeraCase, u32>> {};
}  // namespace

// Lane 1's bad block swept over the area's last block and the Tera range's
// edges, the others keeping theirs: bad blocks at the top, and lane 3's
// last logical block skipped into the top blocks (a skip run over the whole
// device would run past its end and break the erase), in both ranges.
TEST_P(TeraJob, EachRangeLandsWhereTheSkipPutsIt) {
    const auto& [c, swept] = GetParam();
    EngineBench e(teraJob({{{3, 20}, {swept}, {60, 61}, {7, 8, 9}}}, c.teraEnd));
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) expectTeraSocket(e, lane, c.teraEnd ? c.teraEnd : 0xFFFFFFFFu);
    EXPECT_TRUE(e.logged("Bad blocking scheme = Datalight FlashFX Pro 3.3", true));
    EXPECT_TRUE(e.logged("Bad blocking scheme = Skip_iMX51_2Kpage", true));
}
INSTANTIATE_TEST_SUITE_P(Blocks, TeraJob,
                         ::testing::Combine(::testing::Values(TeraCase{"tera_to_the_end", 0},
                                                              TeraCase{"tera_to_49", 49}),
                                            ::testing::Values(1u, 5u, 6u, 7u, 8u, 49u, 50u, 63u)),
                         [](const auto& tc) {
                             return std::string(std::get<0>(tc.param).name) + "_bad_" +
                                    std::to_string(std::get<1>(tc.param));
                         });

// Each member hears of the bad blocks of its own range: the FlashFX
// member's header, on the composite's block for image block I - 2, names
// only the Tera range's (lane 2: 20 replaced by 61, block 3 not named).
TEST(TeraMembers, TheHeaderNamesTheTeraRangesBadBlocks) {
    SchemeBench b(kTeraGeo.image(40));
    mx51test::partitions(b.host, kTeraGeo, {{0, 7, 6}});
    b.host.setValue("BB: max allowed", kM);
    b.host.setValue("Tera: Start block", 8);
    b.host.setValue("Tera: iMX51 Length in block", 6);
    b.bad(2, {3, 20});
    b.build(kTera);
    b.powerUp();
    b.program();
    EXPECT_EQ(b.phys(38), lanes(38, 38, 40, 38));
    const Geometry g{kBlocks, 40, 16, 2048, 64, 8, 4};
    for (int lane : {0, 2}) {
        const std::vector<u32> teraBad = lane == 2 ? std::vector<u32>{20} : std::vector<u32>{};
        const std::vector<u8> header = headerOf(g, kM, topOf(kBlocks, kM, teraBad), teraBad);
        const std::vector<u8> page = b.flash(lane).read(lane == 2 ? 40 : 38, 0);
        EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + header.size()), header) << "lane " << lane;
    }
    b.destroy();
}

// More bad blocks than the composite's lists hold (lane 3), a bad block 0
// (lane 1: the i.MX51 member's to judge), the i.MX51 area pushed into the
// Tera range (lane 0: three bad blocks below block 8 put its last block on
// 8): each of those sockets fails once, alone.
TEST(TeraMembers, SocketsThatCannotBeServedFailAlone) {
    EngineBench e(teraJob({{{1, 2, 3}, {0}, {30}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}}, 0));
    e.run();
    expectJobPassed(e, 0xB);
    e2e::expectReports(e, {e2e::laneFailed(3), e2e::laneFailed(1), e2e::laneFailed(0)});
    EXPECT_EQ(e2e::logCount(e, "To many bad blocks on Skt1, need:10 blocks"), 1);
    EXPECT_EQ(e2e::logCount(e, "Block 0 is bad on Skt3"), 1);
    EXPECT_TRUE(e.logged("The i.MX51 area reaches the Tera range at block 8 on Skt4", true));
    expectTeraSocket(e, 2, 0xFFFFFFFFu);
}

struct TeraRefusal {
    const char* name;
    Geometry geo;
    std::map<std::string, u32> settings;
    u32 code;
    const char* text;
};
void PrintTo(const TeraRefusal& r, std::ostream* os) { *os << r.name; }
class TeraRefused : public ::testing::TestWithParam<TeraRefusal> {};
TEST_P(TeraRefused, AtInitializeWithItsText) {
    const TeraRefusal& c = GetParam();
    SchemeBench b(c.geo);
    mx51test::partitions(b.host, c.geo, {{0, 7, 6}});
    for (const auto& [n, v] : c.settings) b.host.setValue(n, v);
    const auto err = errorOf([&] { b.build(kTera); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, c.code);
    EXPECT_EQ(err->text, std::optional<std::string>(c.text));
}
INSTANTIATE_TEST_SUITE_P(
    Cases, TeraRefused,
    ::testing::Values(
        TeraRefusal{"this_device",
                    Geometry::thisDevice(),
                    {},
                    552,
                    "Mixed iMX51 with Tera needs pages of 2048 main-area bytes (this device: 4096)."},
        TeraRefusal{"the_defaults",
                    kTeraGeo,
                    {{"BB: max allowed", kM}},
                    553,
                    "Tera: blocks 17 to 7592 and an i.MX51 area of 100 blocks: the area must end before the Tera "
                    "range."},
        TeraRefusal{"tera_from_block_0",
                    kTeraGeo,
                    {{"Tera: Start block", 0}},
                    553,
                    "\"Tera: Start block\" 0 lies outside 1 to 63"},
        TeraRefusal{"tera_beyond_the_device",
                    kTeraGeo,
                    {{"Tera: Start block", 64}},
                    553,
                    "\"Tera: Start block\" 64 lies outside 1 to 63"},
        TeraRefusal{"tera_ending_before_it_starts",
                    kTeraGeo,
                    {{"Tera: Start block", 8}, {"Tera: End block", 7}},
                    553,
                    "\"Tera: End block\" 7 lies outside 8 to 4294967295"}),
    [](const auto& tc) { return std::string(tc.param.name); });
