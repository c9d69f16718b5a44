// The Voicemate2 layouts (0x33 and 0x41) as jobs on four sockets with
// factory bad blocks, on a record of 2048 blocks of two small pages: each
// socket's flash against the layout's rules (voicemate_reference.h): the
// regions, the management pages byte for byte, the socket's copies of the
// address tables with their ECCs; single bad blocks swept over the blocks
// the layout depends on; a region its blocks overflow; a second job on the
// devices the first one wrote.
#include "schemes_e2e/voicemate_reference.h"

using namespace vm2ref;

namespace {

constexpr u32 D = 2048;

sim::NandGeometry device() {
    sim::NandGeometry g;
    g.blocks = D;
    g.pagesPerBlock = 2;
    g.mainUnits = 256;
    g.spareUnits = 8;
    return g;
}
const Geometry kGeo{D, D, 2, 256, 8, 16, 40};

Scenario scenario(const Release& r, const std::array<std::vector<u32>, 4>& bad, const Image& im) {
    Scenario s;
    s.scheme = r.id;
    s.imageBlocks = D;
    s.device = device();
    s.bad = bad;
    s.image = [im](u32 b, u32 p, u8* bytes) { im.page(b, p, bytes); };
    if (r.id == 0x41) s.settings = [](sim::Host& h) { h.setValue("Voicemate2 - language cnt", 4); };
    return s;
}

// The lane's copy of a table block and its ECC block: image addresses
// moved where the block they point into went on the lane.
void expectTables(const EngineBench& e, int lane, const Release& r, const Image& im, const Want& w) {
    const u32 P = kGeo.pageBytes(), M = im.blockMain(), B = P * kGeo.pagesPerBlock;
    struct Table {
        u32 log, ecc;
        std::optional<u32> into;
    };
    std::vector<Table> tables;
    for (u32 g = 0; g < r.groups; ++g) {
        const u32 G = group(r, D, g);
        tables.insert(tables.end(), {{G, G + 2, {}}, {G + 1, G + 3, {}}, {G + 68, G + 69, {}}});
    }
    u32 log = 65;
    for (std::size_t k = 0; k < r.windows.size(); log += r.windows[k++])
        for (u32 t : r.tableWindows)
            if (t == k) tables.push_back({log, log + 1, w.win[k] + 2});
    const auto blockOf = [&](u32 blk) {
        std::vector<u8> v(B);
        for (u32 p = 0; p < kGeo.pagesPerBlock; ++p) e.imagePage(blk, p, v.data() + p * P);
        return v;
    };
    for (const Table& t : tables) {
        SCOPED_TRACE("table block " + std::to_string(t.log));
        std::vector<u8> table = blockOf(t.log), ecc = blockOf(t.ecc);
        for (u32 o = 0; o < B; o += 4) {
            const u32 v = be32Get(table, o), q = v / M;
            if (v == 0xFFFFFFFFu || q >= D) continue;
            const auto it = w.phys.find(q);
            const u32 p = t.into ? *t.into : it == w.phys.end() ? q : it->second;
            if (p == q) continue;
            be32(table, o, v + M * (p - q));
            be32(ecc, o, vm2ref::ecc(table.data() + o, 4));
        }
        for (const auto& [blk, bytes] : {std::pair{t.log, &table}, std::pair{t.ecc, &ecc}})
            for (u32 p = 0; p < kGeo.pagesPerBlock; ++p)
                EXPECT_EQ(e.pageRead(lane, w.phys.at(blk), p),
                          std::vector<u8>(bytes->begin() + p * P, bytes->begin() + (p + 1) * P))
                    << "block " << blk << " page " << p;
    }
}

// Everything on the lane: the image blocks where the rules put them, the
// management pages, the table copies; nothing else written.
void expectLane(const EngineBench& e, int lane, const Release& r, const Image& im) {
    const Want w = want(r, im, D, e.scenario.bad[lane]);
    ASSERT_FALSE(w.fails);
    std::set<u32> own = {0, 65};
    for (u32 g = 0; g < r.groups; ++g)
        for (u32 j : {0u, 1u, 2u, 3u, 68u, 69u}) own.insert(group(r, D, g) + j);
    for (u32 t : im.tables) own.insert(t), own.insert(t + 1);
    Layout layout;
    std::vector<u32> unchecked;
    for (const auto& [log, phys] : w.phys) {
        layout.push_back({log, phys, 1});
        if (own.count(log)) unchecked.push_back(phys);
    }
    expectLayout(e, lane, layout, {}, unchecked);
    const std::vector<u8> mgmt = managementPage(r, w, kGeo, e.scenario.bad[lane]);
    std::vector<u8> page1(kGeo.pageBytes());
    for (u32 blk : {0u, 65u}) {
        EXPECT_EQ(e.pageRead(lane, w.phys.at(blk), 0), mgmt) << "management page in block " << blk;
        e.imagePage(blk, 1, page1.data());
        EXPECT_EQ(e.pageRead(lane, w.phys.at(blk), 1), page1) << "block " << blk << " page 1";
    }
    expectTables(e, lane, r, im, w);
}

const Release* const kReleases[] = {&kV1, &kV2};

const std::array<std::vector<u32>, 4> BAD = {{{66}, {5, 200, 530, 1000}, {}, {70, 81, 131, 1330, 1720, 2047}}};

class Voicemate2Job : public ::testing::TestWithParam<const Release*> {};

}  // namespace

// Different bad blocks per socket; a second job on the devices the first
// wrote finds the same bad blocks and writes the same.
TEST_P(Voicemate2Job, EachSocketGetsItsRegionsPagesAndTables) {
    const Release& r = *GetParam();
    const Image im = imageOf(r, kGeo);
    EngineBench e(scenario(r, BAD, im));
    expectTwoJobs(e, [&](int lane) { expectLane(e, lane, r, im); });
}

INSTANTIATE_TEST_SUITE_P(Releases, Voicemate2Job, ::testing::ValuesIn(kReleases),
                         [](const auto& tc) { return std::string(tc.param->name); });

// The windows as the layout names them: without bad blocks, and with one
// that moves every window after it.
TEST(Voicemate2Windows, FirstGoodWindowsFromBlock65) {
    struct Case {
        const Release* r;
        std::vector<u32> bad;
        std::vector<u32> win;
    };
    const Case cases[] = {
        {&kV1, {}, {65, 67, 69, 71, 73, 75, 77, 79}},
        {&kV1, {66}, {67, 69, 71, 73, 75, 77, 79, 81}},
        {&kV2, {}, {65, 66, 68, 70, 72, 74, 76, 78, 80, 84}},
        {&kV2, {83}, {65, 66, 68, 70, 72, 74, 76, 78, 84, 88}},
    };
    for (const Case& c : cases) {
        const Image im = imageOf(*c.r, kGeo);
        EXPECT_EQ(want(*c.r, im, D, c.bad).win, c.win) << c.r->name;
    }
    // The groups of this device's size.
    EXPECT_EQ(group(kV1, 2048, 0), 524u);
    EXPECT_EQ(group(kV1, 2048, 2), 1320u);
    EXPECT_EQ(group(kV2, 2048, 0), 456u);
    EXPECT_EQ(group(kV2, 2048, 3), 1650u);
}

namespace {
class Voicemate2Sweep : public ::testing::TestWithParam<std::tuple<const Release*, u32>> {};
}

// One bad block on socket 2 at each block the layout depends on, the
// others keeping theirs.
TEST_P(Voicemate2Sweep, TheSocketFollowsTheRules) {
    const auto [r, pos] = GetParam();
    const Image im = imageOf(*r, kGeo);
    std::array<std::vector<u32>, 4> bad = BAD;
    bad[2] = {pos};
    EngineBench e(scenario(*r, bad, im));
    e.run(userSteps());
    if (pos == 0) {
        expectJobPassed(e, 0x4);
        EXPECT_EQ(logCount(e, "Block 0 is bad on Skt2"), 1);
    } else {
        expectJobPassed(e);
        expectReports(e, {});
        expectLane(e, 2, *r, im);
    }
    for (int lane : {0, 1, 3}) expectLane(e, lane, *r, im);
}

INSTANTIATE_TEST_SUITE_P(V1, Voicemate2Sweep,
                         ::testing::Combine(::testing::Values(&kV1),
                                            ::testing::Values(0u, 1u, 64u, 65u, 66u, 80u, 81u, 191u, 193u, 448u, 449u,
                                                              513u, 523u, 524u, 525u, 526u, 528u, 591u, 592u, 593u,
                                                              921u, 1717u, 1718u, 2047u)),
                         [](const auto& tc) { return std::to_string(std::get<1>(tc.param)); });
INSTANTIATE_TEST_SUITE_P(V2, Voicemate2Sweep,
                         ::testing::Combine(::testing::Values(&kV2),
                                            ::testing::Values(1u, 65u, 66u, 80u, 83u, 87u, 127u, 129u, 385u, 449u, 455u,
                                                              456u, 457u, 459u, 523u, 524u, 525u, 1650u, 2047u)),
                         [](const auto& tc) { return std::to_string(std::get<1>(tc.param)); });

namespace {
struct Overflow {
    const char* name;
    const Release* r;
    std::vector<u32> bad;  // socket 3's (lane 1)
    u32 full;              // the image block made to hold data
    const char* line;
};
void PrintTo(const Overflow& c, std::ostream* os) { *os << c.name; }
class Voicemate2Overflow : public ::testing::TestWithParam<Overflow> {};
}  // namespace

// A bad block pushes a region's last block, holding data, past the
// region's end, or lies under the block the stretch shares: that socket
// fails alone with its line; the others are programmed.
TEST_P(Voicemate2Overflow, ASocketWhoseRegionOverflowsFailsAlone) {
    const Overflow& c = GetParam();
    Image im = imageOf(*c.r, kGeo);
    im.erased.erase(c.full);
    std::array<std::vector<u32>, 4> bad = BAD;
    bad[1] = c.bad;
    EngineBench e(scenario(*c.r, bad, im));
    e.run(userSteps());
    expectJobPassed(e, 0x2);
    expectReports(e, {laneFailed(1)});
    EXPECT_EQ(logCount(e, c.line), 1) << c.line;
    EXPECT_EQ(e.dataPages(1), 0u);
    for (int lane : {0, 2, 3}) expectLane(e, lane, *c.r, im);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Voicemate2Overflow,
    ::testing::Values(
        Overflow{"first_region_full", &kV1, {5}, 64, "Voicemate2: no room for block 64 in its region on Skt3"},
        Overflow{"stretch_block_bad", &kV1, {192}, 192, "Voicemate2: no room for block 192 in its region on Skt3"},
        Overflow{"group_walk_full", &kV2, {460}, 523, "Voicemate2: no room for block 523 in its region on Skt3"},
        Overflow{"group_tail_full", &kV1, {1400}, 1717, "Voicemate2: no room for block 1717 in its region on Skt3"}),
    [](const auto& tc) { return std::string(tc.param.name); });
