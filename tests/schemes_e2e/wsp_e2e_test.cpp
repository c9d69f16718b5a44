// "WSP NAND Training" as jobs on four sockets: the user blocks in place or
// on their replacements counted up from the reserve's first block, the two
// table blocks on each socket's two highest good blocks with the next free
// block, the bit mask and the list in their pages and the chunk ECC in the
// spare area, checked byte for byte against a reference written from the
// layout's own words; a second power-up with a bad block fewer; sweeps of one
// bad block over the blocks the layout depends on; more replacements than
// the list holds.
#include "schemes_e2e/reserve_reference.h"

using namespace reserveref;

namespace {

// 64 blocks of 6 pages, 2048 main bytes. "Bad Block Table Size" 8: the
// reserve is blocks 54 to 63, the list holds 4 replacements; "Bit Mask
// Table Size" 8. Pages 0, 3 and 4 (the list) of the table blocks are
// generated, 1, 2 and 5 the image's.
constexpr u32 WSP = 0x94, D = 64, S = 8, K = 8, RBA_START = D - S - 2;

struct WspCase {
    const char* name;
    Geometry geo;
    u32 imageBlocks;  // the whole device (user blocks 0 - 53) or a short image (its blocks all user blocks)
};
void PrintTo(const WspCase& c, std::ostream* os) { *os << c.name; }
const WspCase kX8{"x8_whole_image", {D, D, 6, 2048, 64, 8, S}, D};
const WspCase kCases[] = {kX8, {"x16_short_image", {D, D, 6, 1024, 32, 16, S}, 20}};

Scenario wspScenario(const WspCase& c, const std::array<std::vector<u32>, 4>& bad) {
    Scenario s;
    s.scheme = WSP;
    s.imageBlocks = c.imageBlocks;
    s.device = deviceOf(c.geo);
    s.deviceBadMax = S;
    s.bad = bad;
    s.settings = [](sim::Host& h) {
        h.setValue("Bad Block Table Size", S);
        h.setValue("Bit Mask Table Size", K);
    };
    return s;
}

u32 userBlocks(const EngineBench& e) { return std::min(e.scenario.imageBlocks, RBA_START); }

// A and B of a 256-byte chunk from their definition: every set bit, index p
// = 8 x byte + bit, adds to bit i of A when bit i of p is set, of B when
// it is clear.
std::pair<u16, u16> wspEcc(const u8* chunk) {
    u16 a = 0, b = 0;
    for (u32 p = 0; p < 2048; ++p) {
        if (!((chunk[p / 8] >> (p % 8)) & 1)) continue;
        for (u32 i = 0; i < 11; ++i) {
            if ((p >> i) & 1)
                a ^= static_cast<u16>(1u << i);
            else
                b ^= static_cast<u16>(1u << i);
        }
    }
    return {a, b};
}

// The lane's walk: each listed user block, lowest first, takes the next
// unlisted block from the reserve's first up. The tables: the two highest
// unlisted blocks.
struct WspWalk {
    std::map<u32, u32> repl;
    std::vector<u32> replaced;  // in list order
    u32 next = RBA_START;
    u32 table[2] = {};
};
WspWalk wspWalk(const std::vector<u32>& bad, u32 users) {
    WspWalk w;
    for (u32 b : sorted(bad)) {
        if (b >= users) continue;
        while (listed(bad, w.next)) ++w.next;
        w.repl[b] = w.next++;
        w.replaced.push_back(b);
    }
    u32 t = D;
    for (u32& blk : w.table) {
        do --t;
        while (listed(bad, t));
        blk = t;
    }
    return w;
}

// Page `page` of logical table block `log` (62 or 63) as the lane's device
// holds it.
std::vector<u8> wspPage(const EngineBench& e, const WspWalk& w, u32 log, u32 page) {
    const Geometry& g = e.geo;
    std::vector<u8> p(g.pageBytes(), 0xFF);
    if (log < e.scenario.imageBlocks) e.imagePage(log, page, p.data());
    if (page != 0 && page != 3 && page != 4) return p;
    p = onBus(g, p);  // the layout's order
    if (page == 0) {
        p[12] = static_cast<u8>(w.next), p[13] = static_cast<u8>(w.next >> 8);
    } else if (page == 3) {
        std::fill(p.begin(), p.begin() + K, 0xFF);
        for (u32 b : w.replaced) p[b / 8] &= static_cast<u8>(~(1u << (b % 8)));
    } else {
        std::fill(p.begin(), p.begin() + S, 0xFF);
        for (u32 k = 0; k < w.replaced.size() && 2 * k < S; ++k)
            p[2 * k] = static_cast<u8>(w.replaced[k]), p[2 * k + 1] = static_cast<u8>(w.replaced[k] >> 8);
    }
    const u32 main = g.mainWords * g.wordBytes();
    for (u32 c = 0; c < 8; ++c) {
        const auto [a, b] = wspEcc(&p[256 * c]);
        const u32 at = main + 16 * (c / 2) + 4 * (c % 2) + 8;
        p[at] = static_cast<u8>(a), p[at + 1] = static_cast<u8>(a >> 8);
        p[at + 2] = static_cast<u8>(b), p[at + 3] = static_cast<u8>(b >> 8);
    }
    return onBus(g, p);
}

// The lane's two table blocks, for these listed blocks.
void expectWspTables(const EngineBench& e, int lane, const std::vector<u32>& bad) {
    const WspWalk w = wspWalk(bad, userBlocks(e));
    for (u32 k = 0; k < 2; ++k)
        for (u32 pg = 0; pg < e.geo.pagesPerBlock; ++pg)
            EXPECT_EQ(e.pageRead(lane, w.table[k], pg), wspPage(e, w, D - 1 - k, pg))
                << "lane " << lane << " table block " << w.table[k] << " page " << pg;
}

// The lane's device: the user blocks in place or on their replacement, the
// table blocks' pages, every other block erased.
void expectWsp(const EngineBench& e, int lane) {
    SCOPED_TRACE("lane " + std::to_string(lane) + " (socket " + std::to_string(4 - lane) + ")");
    const std::vector<u32>& bad = e.scenario.bad[lane];
    const WspWalk w = wspWalk(bad, userBlocks(e));
    Layout l;
    for (u32 b = 0; b < userBlocks(e); ++b)
        if (!listed(bad, b) || w.repl.count(b)) l.push_back({b, w.repl.count(b) ? w.repl.at(b) : b, 1});
    expectLayout(e, lane, l, {}, {w.table[0], w.table[1]});
    expectWspTables(e, lane, bad);
}

const std::array<std::vector<u32>, 4> WSP_BAD = {{{5}, {}, {10, 54, 62}, {1, 2, 63}}};

class WspJob : public ::testing::TestWithParam<WspCase> {};
class WspSweep : public ::testing::TestWithParam<u32> {};

}  // namespace

// The reference's ECC: 0 for erased and zero chunks; one bit at index 0
// gives B = 0x7FF, at index 2047 A = 0x7FF.
TEST(WspReference, EccOfErasedZeroAndSingleBitChunks) {
    std::vector<u8> c(256, 0xFF);
    EXPECT_EQ(wspEcc(c.data()), std::make_pair(u16{0}, u16{0}));
    std::fill(c.begin(), c.end(), 0);
    EXPECT_EQ(wspEcc(c.data()), std::make_pair(u16{0}, u16{0}));
    c[0] = 1;
    EXPECT_EQ(wspEcc(c.data()), std::make_pair(u16{0}, u16{0x7FF}));
    c[0] = 0, c[255] = 0x80;
    EXPECT_EQ(wspEcc(c.data()), std::make_pair(u16{0x7FF}, u16{0}));
}

// Each socket's blocks and table pages. Socket 2 (lane 2): 10 takes 55 (54
// is bad), the next free block is 56, the tables lie on 63 and 61. A second
// power-up after block 2 of socket 1 lost its mark: its tables no longer
// name it, and block 2 holds its data in place.
TEST_P(WspJob, EachSocketHoldsItsTablesAndASecondPowerUpRebuildsThem) {
    const WspCase& c = GetParam();
    EngineBench e(wspScenario(c, WSP_BAD));
    strictDevices(e);
    e.run(jobSteps());
    expectJobPassed(e);
    expectReports(e, {});
    for (int lane = 0; lane < 4; ++lane) expectWsp(e, lane);
    const std::vector<u8> page0 = onBus(c.geo, e.pageRead(2, 63, 0)), page4 = onBus(c.geo, e.pageRead(2, 61, 4));
    EXPECT_EQ(page0[12], 56);
    EXPECT_EQ(page0[13], 0);
    EXPECT_EQ(std::vector<u8>(page4.begin(), page4.begin() + S),
              (std::vector<u8>{10, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    const std::vector<u8> erased(c.geo.pageBytes(), 0xFF);
    for (u32 pg = 0; pg < 2; ++pg) e.lane(3).pageWriteRaw(2, pg, erased);
    e.host().eventLogClear();
    e.run(jobSteps());
    expectJobPassed(e);
    expectReports(e, {});
    for (int lane = 0; lane < 3; ++lane) expectWsp(e, lane);
    expectWspTables(e, 3, {1, 63});
    for (u32 pg = 0; pg < c.geo.pagesPerBlock; ++pg) {
        EXPECT_EQ(e.imageAt(3, 2, pg), (ImagePage{2, pg})) << pg;
        EXPECT_FALSE(e.written(3, 55, pg)) << pg;  // its replacement of the first power-up
    }
    expectNoViolations(e);
}

INSTANTIATE_TEST_SUITE_P(Geometries, WspJob, ::testing::ValuesIn(kCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// One bad block on socket 2 at each block the layout depends on: user
// blocks, the last user block, the reserve's first two blocks and its last
// before the tables, the two highest blocks (the tables move down).
TEST_P(WspSweep, TheSocketsTablesFollowIt) {
    const u32 pos = GetParam();
    std::array<std::vector<u32>, 4> bad = WSP_BAD;
    bad[2] = {pos};
    EngineBench e(wspScenario(kX8, bad));
    e.run(jobSteps());
    expectSweep(e, pos, [&e](int lane) { expectWsp(e, lane); });
}

INSTANTIATE_TEST_SUITE_P(Positions, WspSweep,
                         ::testing::Values(0u, 1u, RBA_START - 1, RBA_START, RBA_START + 1, D - 3, D - 2, D - 1));

// The list holds S / 2 = 4 entries: a socket with five bad user blocks has
// all five replaced and cleared in its mask, its list pages carrying the
// first four.
TEST(WspList, ReplacementsBeyondTheListAreServed) {
    std::array<std::vector<u32>, 4> bad = WSP_BAD;
    bad[1] = {1, 2, 3, 4, 6};
    EngineBench e(wspScenario(kX8, bad));
    e.run(jobSteps());
    expectJobPassed(e);
    expectReports(e, {});
    for (int lane = 0; lane < 4; ++lane) expectWsp(e, lane);
    EXPECT_EQ(e.blockAt(1, 58), 6u);
}
