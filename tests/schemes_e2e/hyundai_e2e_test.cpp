// "HYUNDAI" as jobs on four sockets: the user blocks in place or on their
// reserved-area replacements, page 0 of both table blocks the socket's
// bad-block table page, each socket's flash checked byte for byte against a
// reference written from the layout's own words; a second power-up with a
// bad block fewer; sweeps of one bad block over the blocks the layout
// depends on; sockets the reserve or the table blocks cannot serve failing
// alone.
#include "schemes_e2e/reserve_reference.h"

using namespace reserveref;

namespace {

// 1024 blocks (the fewest with a reserved area): 20 reserved blocks 1002 to
// 1021, table blocks 1022 and 1023; two pages a block, 2048 main bytes.
// The operator programs image blocks 0 to 5.
constexpr u32 HY = 0xDA, D = 1024, RBA_START = 1002, T1 = 1022, T2 = 1023, PROGRAMMED = 6;

struct HyCase {
    const char* name;
    Geometry geo;
    u32 imageBlocks;  // the whole device (its table blocks within the image) or the programmed blocks
};
void PrintTo(const HyCase& c, std::ostream* os) { *os << c.name; }
const HyCase kX8{"x8_short_image", {D, D, 2, 2048, 64, 8, 20}, PROGRAMMED};
const HyCase kCases[] = {kX8, {"x16_whole_image", {D, D, 2, 1024, 32, 16, 20}, D}};

Scenario hyScenario(const HyCase& c, const std::array<std::vector<u32>, 4>& bad) {
    Scenario s;
    s.scheme = HY;
    s.imageBlocks = c.imageBlocks;
    s.device = deviceOf(c.geo);
    s.deviceBadMax = c.geo.maxBad;
    s.bad = bad;
    s.selected = {{0, PROGRAMMED - 1}};
    return s;
}

// The 3-byte ECC of 512 bytes, from its definition: p(i) the parity of byte
// i, LPe_k / LPo_k the parity of the p(i) whose index has bit k clear / set,
// CPe_m / CPo_m that of the bits b of the bytes' XOR whose number has bit m
// clear / set; bits 2k, 2k + 1 of the 18 line bits, then the six column
// bits, each complemented.
std::array<u8, 3> hyEcc(const u8* d) {
    u32 lp[9][2] = {}, x = 0;
    for (u32 i = 0; i < 512; ++i) {
        const u32 p = __builtin_popcount(d[i]) & 1;
        x ^= d[i];
        for (int k = 0; k < 9; ++k) lp[k][(i >> k) & 1] ^= p;
    }
    u32 cp[3][2] = {};
    for (int b = 0; b < 8; ++b)
        for (int m = 0; m < 3; ++m) cp[m][(b >> m) & 1] ^= (x >> b) & 1;
    u32 bits = 0;  // bit n of the 24
    for (int k = 0; k < 9; ++k) bits |= lp[k][0] << (2 * k) | lp[k][1] << (2 * k + 1);
    for (int m = 0; m < 3; ++m) bits |= cp[m][0] << (18 + 2 * m) | cp[m][1] << (19 + 2 * m);
    bits = ~bits;
    return {static_cast<u8>(bits), static_cast<u8>(bits >> 8), static_cast<u8>(bits >> 16)};
}

// The lane's replacements: walking the listed blocks up, each at or below
// the reserve's first block takes the next unlisted block counted down from
// 1021, staying above 1002. Answers the replacements and the reserve blocks
// passed (none left: std::nullopt).
struct HyWalk {
    std::map<u32, u32> repl;
    u32 used = 0;
};
std::optional<HyWalk> hyWalk(const std::vector<u32>& bad) {
    HyWalk w;
    u32 c = T1 - 1;
    for (u32 b : sorted(bad)) {
        if (b > RBA_START) continue;
        while (c > RBA_START && listed(bad, c)) --c, ++w.used;
        if (c <= RBA_START) return std::nullopt;
        w.repl[b] = c--;
        ++w.used;
    }
    return w;
}

// The table page as the target reads it (bytes in the layout's order).
std::vector<u8> hyTable(const Geometry& g, const std::vector<u32>& bad) {
    const HyWalk w = *hyWalk(bad);
    const u32 main = g.mainWords * g.wordBytes();
    std::vector<u8> t(g.pageBytes(), 0xFF);
    t[0] = 0x81, t[1] = 0x7E, t[2] = static_cast<u8>(w.used), t[3] = static_cast<u8>(w.used >> 8);
    u32 at = 4;
    for (u32 b : sorted(bad)) {
        if (b >= T1) continue;
        const u32 r = w.repl.count(b) ? w.repl.at(b) : 0;
        t[at] = static_cast<u8>(b), t[at + 1] = static_cast<u8>(b >> 8);
        t[at + 2] = static_cast<u8>(r), t[at + 3] = static_cast<u8>(r >> 8);
        at += 4;
    }
    const auto ecc = hyEcc(t.data());
    std::copy(ecc.begin(), ecc.end(), t.begin() + main + 6);
    return t;
}

// The lane's device: image blocks 0 - 5 in place or on their replacement,
// the table blocks' page 0 the table page, their page 1 the image's (erased
// past a short image), every other block erased.
void expectHyundai(const EngineBench& e, int lane) {
    SCOPED_TRACE("lane " + std::to_string(lane) + " (socket " + std::to_string(4 - lane) + ")");
    const std::vector<u32>& bad = e.scenario.bad[lane];
    const HyWalk w = *hyWalk(bad);
    Layout l;
    for (u32 b = 0; b < PROGRAMMED; ++b)
        if (!listed(bad, b) || w.repl.count(b)) l.push_back({b, w.repl.count(b) ? w.repl.at(b) : b, 1});
    expectLayout(e, lane, l, {}, {T1, T2});
    const std::vector<u8> table = onBus(e.geo, hyTable(e.geo, bad));
    std::vector<u8> page1(e.geo.pageBytes(), 0xFF);
    for (u32 t : {T1, T2}) {
        EXPECT_EQ(e.pageRead(lane, t, 0), table) << "table block " << t;
        if (e.scenario.imageBlocks > t) e.imagePage(t, 1, page1.data());
        EXPECT_EQ(e.pageRead(lane, t, 1), page1) << "table block " << t << " page 1";
    }
}

const std::array<std::vector<u32>, 4> HY_BAD = {{{3}, {}, {1, 2, 1010, 1021}, {4, 5}}};

class HyundaiJob : public ::testing::TestWithParam<HyCase> {};
class HyundaiSweep : public ::testing::TestWithParam<u32> {};

}  // namespace

// The reference's ECC against the layout's check values.
TEST(HyundaiReference, EccOfTheLayoutsCheckValues) {
    std::vector<u8> d(512, 0);
    EXPECT_EQ(hyEcc(d.data()), (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
    std::fill(d.begin(), d.end(), 0xFF);
    EXPECT_EQ(hyEcc(d.data()), (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
    std::fill(d.begin(), d.end(), 0);
    d[0] = 1;
    EXPECT_EQ(hyEcc(d.data()), (std::array<u8, 3>{0xAA, 0xAA, 0xAA}));
    d[0] = 0, d[511] = 0x80;
    EXPECT_EQ(hyEcc(d.data()), (std::array<u8, 3>{0x55, 0x55, 0x55}));
}

// Each socket's table page and blocks; the host is told the device's
// reserve. A second power-up after block 2 of socket 2 lost its mark: its
// table holds no entry of the first, and block 2 holds its data in place.
TEST_P(HyundaiJob, EachSocketHoldsItsTableAndASecondPowerUpRebuildsIt) {
    const HyCase& c = GetParam();
    EngineBench e(hyScenario(c, HY_BAD));
    strictDevices(e);
    e.run(jobSteps());
    expectJobPassed(e);
    expectReports(e, {});
    EXPECT_EQ(logCount(e, "Device Total Blocks=1024, Reserved Area Blocks = 20"), 1);
    EXPECT_EQ(logCount(e, "User Block Start=0"), 1);
    for (int lane = 0; lane < 4; ++lane) expectHyundai(e, lane);
    // The layout's own numbers for socket 2: 1 -> 1020 (1021 passed over),
    // 2 -> 1019, three blocks of the reserve used, 1010 and 1021 without one.
    const std::vector<u8> t = onBus(c.geo, e.pageRead(2, T1, 0));
    EXPECT_EQ(std::vector<u8>(t.begin(), t.begin() + 24),
              (std::vector<u8>{0x81, 0x7E, 3, 0, 1,    0, 0xFC, 3, 2,    0,    0xFB, 3,
                               0xF2, 3,    0, 0, 0xFD, 3, 0,    0, 0xFF, 0xFF, 0xFF, 0xFF}));

    const std::vector<u8> erased(c.geo.pageBytes(), 0xFF);
    for (u32 pg = 0; pg < 2; ++pg) e.lane(2).pageWriteRaw(2, pg, erased);
    e.host().eventLogClear();
    e.run(jobSteps());
    expectJobPassed(e);
    expectReports(e, {});
    for (int lane : {0, 1, 3}) expectHyundai(e, lane);
    const std::vector<u32> now = {1, 1010, 1021};
    const std::vector<u8> want = onBus(c.geo, hyTable(c.geo, now));
    for (u32 blk : {T1, T2}) EXPECT_EQ(e.pageRead(2, blk, 0), want) << blk;
    for (u32 pg = 0; pg < 2; ++pg) EXPECT_EQ(e.imageAt(2, 2, pg), (ImagePage{2, pg})) << pg;
    EXPECT_EQ(e.blockAt(2, 1020), 1u);
    EXPECT_FALSE(e.written(2, 1019, 0));
    expectNoViolations(e);
}

INSTANTIATE_TEST_SUITE_P(Geometries, HyundaiJob, ::testing::ValuesIn(kCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// One bad block on socket 2 at each block the layout depends on: a user
// block, the last user block, the reserve's first block (given a
// replacement of its own, as the target reads every listed block up to
// it), its second and last blocks, the table blocks (the socket fails
// alone: the target finds no table).
TEST_P(HyundaiSweep, TheSocketsTableFollowsIt) {
    const u32 pos = GetParam();
    std::array<std::vector<u32>, 4> bad = HY_BAD;
    bad[2] = {pos};
    EngineBench e(hyScenario(kX8, bad));
    e.run(jobSteps());
    if (pos == T1 || pos == T2) {
        expectFailedAlone(e, 2, "Not enough blocks for bad block table area " + std::to_string(pos) + " on DUT2 \n");
        for (int lane : {0, 1, 3}) expectHyundai(e, lane);
        return;
    }
    expectSweep(e, pos, [&e](int lane) { expectHyundai(e, lane); });
}

INSTANTIATE_TEST_SUITE_P(Positions, HyundaiSweep,
                         ::testing::Values(0u, 1u, PROGRAMMED - 1, RBA_START - 1, RBA_START, RBA_START + 1, T1 - 1, T1,
                                           T2));

// A socket whose bad user blocks outnumber the reserve's good blocks fails
// alone (none of its blocks lands on block 0); the others are served.
TEST(HyundaiLimit, ASocketOverTheReserveFailsAlone) {
    std::array<std::vector<u32>, 4> bad = HY_BAD;
    bad[1] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (u32 b = 1012; b < 1022; ++b) bad[1].push_back(b);
    ASSERT_FALSE(hyWalk(bad[1]));
    EngineBench e(hyScenario(kX8, bad));
    e.run(jobSteps());
    expectFailedAlone(e, 1, "Not enough blocks in reserved area for 20 bad blocks on DUT3, it holds 19 \n");
    for (int lane : {0, 2, 3}) expectHyundai(e, lane);
}
