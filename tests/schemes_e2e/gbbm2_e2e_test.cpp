// "Samsung GBBM2" (0x21) and "Samsung GBBM2_UPCB" (0x1C) as jobs on four
// sockets with different factory bad blocks, on records of 128 blocks with
// each page layout the schemes serve: per socket the data blocks on their
// blocks or replacements, the three special blocks' pages byte for byte
// against the layout (gbbm_reference.h), the image's own pages where the
// layout keeps them; a second job on the devices the first one wrote;
// single bad blocks swept over the blocks the layout depends on; the LPCB's
// data taken where "LPCB location in image file" says; what Initialize
// refuses.
#include "schemes_e2e/gbbm_reference.h"
#include "support/scheme_bench.h"

using namespace testsupport;
using namespace e2e;
using namespace gbbmref;

namespace {

constexpr u32 D = 128, RBA = 112, RBA_N = 16, UNLOCKED = 32;

struct Record {
    const char* name;
    Geometry geo;
    u32 mark;  // the spare unit of the factory's mark (spare byte 5 on 8-bit small pages)
};
const Record kX16_2048{"x16_2048", {D, D, 4, 2048, 64, 16, 12}, 0};
const Record kX16_1024{"x16_1024", {D, D, 4, 1024, 32, 16, 12}, 0};
const Record kX16_512{"x16_512", {D, D, 8, 512, 16, 16, 12}, 0};
const Record kX8_512{"x8_512", {D, D, 8, 512, 16, 8, 12}, 5};
// GBBM2_UPCB writes the 8-bit spare layout on a 16-bit bus too: its page
// number lies in spare word 0, so a second job on a device marked there
// would take the control blocks for bad ones; this record marks word 8.
const Record kX16_512_word8{"x16_512", {D, D, 8, 512, 16, 16, 12}, 8};
Areas areasOf(const Geometry& g) { return {g, RBA, RBA_N, 0, UNLOCKED}; }

void settings(sim::Host& h, u32 location, bool os = true) {
    h.setValue("RBA area: Start block", RBA);
    h.setValue("RBA area: Number of blocks", RBA_N);
    h.setValue("UBA area: Start block", 0);
    h.setValue("Unlocked area: Start block", UNLOCKED);
    if (os) h.setValue("OS: Start block", 0);
    h.setValue("OS: Number of blocks", 8);
    h.setValue("LPCB location in image file", location);
}

Scenario scenario(u32 id, const Record& r, const std::array<std::vector<u32>, 4>& bad, u32 location = 0) {
    Scenario s;
    s.scheme = id;
    s.imageBlocks = D;
    s.device = deviceOf(r.geo);
    s.deviceBadMax = r.geo.maxBad;
    s.bad = bad;
    s.markWords = {r.mark};
    s.settings = [mark = r.mark, location](sim::Host& h) {
        settings(h, location);
        if (mark) h.setValue("BB: mark position", mark);
    };
    return s;
}

// Page pg of special block sp (0: first UPCB, 1: second, 2: LPCB) on the
// lane, as the layout gives it (erased: all 0xFF).
Bytes specialPage(const EngineBench& e, u32 id, const Areas& s, const Lane& l, u32 sp, u32 pg, u32 location) {
    const bool upcb = id == 0x1C;
    const Geometry& g = s.geo;
    const Bytes erased(g.pageBytes(), 0xFF);
    const Bytes u0 = header("ULOCKPCH", l.up[1]), u2 = header("LOCKPCHD", l.down[0]);
    const Bytes u3 = sector(l.unlocked, 0), u4 = sector(l.locked, 0);
    const u32 data = RBA, ppb = g.pagesPerBlock;
    const auto image = [&](u32 blk, u32 p) {
        Bytes v(g.pageBytes());
        e.imagePage(blk, p, v.data());
        return v;
    };
    if (g.mainWords == 512) {
        // The unit and its spare bytes: 8-bit ones on an 8-bit bus (and on
        // any bus for GBBM2_UPCB), all 0xFF on a 16-bit bus for GBBM2.
        const auto unit = [&](const Bytes& u, std::optional<u32> pageNo) {
            Bytes v = erased;
            std::copy(u.begin(), u.end(), v.begin());
            if (g.busWidth == 8 || upcb) {
                const Bytes small = smallPage(u, pageNo);
                std::copy(small.begin() + 512, small.end(), v.begin() + s.mainBytes());
            }
            return v;
        };
        if (sp == 0 && pg < 2) return unit(u0, RBA * ppb);
        if (sp == 0 && pg >= 4) return unit(u3, RBA * ppb + 2);
        if (sp == 2 && pg < 2) return unit(u2, (D - 1) * ppb);
        if (sp == 2 && pg < 4) return image(data + 2, pg);
        if (sp == 2) return unit(u4, std::nullopt);
        return erased;
    }
    const Bytes E = largeEntry();
    Bytes empty(512, 0xFF);
    empty[0] = 0xFE, empty[1] = 0xFC, empty[2] = 0x01, empty[3] = 0x00;
    if (pg == 1 && (sp != 1 || upcb)) return largePage(s, Half{sp == 2 ? u4 : u3, E, false}, Half{empty, E, false});
    if (pg != 0) return erased;
    if (sp == 2) {
        const Bytes under = upcb && location != 0 ? image(D - 1, 0) : image(data + 2, 0);
        return largePage(s, Half{u2, E, false}, std::nullopt, &under);
    }
    if (!upcb) return sp == 0 ? largePage(s, Half{u0, E, false}, std::nullopt) : erased;
    // The second UPCB's header names the first.
    Bytes named = u0;
    if (sp == 1) le16(named, 10, l.up[0]);
    const Bytes under = image(data + sp, 0);
    return largePage(s, Half{named, E, false}, std::nullopt, &under);
}

void expectLane(const EngineBench& e, int lane, u32 id, const Areas& s, u32 location = 0, u32 dataBlocks = RBA) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    const Lane l = laneOf(s, e.scenario.bad[lane], 2, 1);
    ASSERT_FALSE(l.fails);
    e2e::Layout layout;
    for (u32 b = 0; b < dataBlocks; ++b) layout.push_back({b, l.repl.count(b) ? l.repl.at(b) : b, 1});
    const u32 special[3] = {l.up[0], l.up[1], l.down[0]};
    expectLayout(e, lane, layout, {}, std::vector<u32>(special, special + 3));
    for (u32 sp = 0; sp < 3; ++sp)
        for (u32 pg = 0; pg < s.geo.pagesPerBlock; ++pg)
            EXPECT_EQ(e.pageRead(lane, special[sp], pg), specialPage(e, id, s, l, sp, pg, location))
                << "special block " << sp << " (block " << special[sp] << ") page " << pg;
}

const std::array<std::vector<u32>, 4> BAD = {{{5, 40}, {}, {31, 32, 111, 113, 127}, {1, 100, 112}}};

class Gbbm2Job : public ::testing::TestWithParam<std::tuple<u32, Record>> {};

}  // namespace

TEST_P(Gbbm2Job, EachSocketGetsItsBlocksAndControlPages) {
    const auto& [id, rec] = GetParam();
    const Areas s = areasOf(rec.geo);
    EngineBench e(scenario(id, rec, BAD));
    expectTwoJobs(e, [&](int lane) { expectLane(e, lane, id, s); });
    if (id == 0x1C) {
        EXPECT_EQ(logCount(e, "m_LPCB_Location=0, Next block after UPCB#2"), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Gbbm2, Gbbm2Job,
                         ::testing::Combine(::testing::Values(0x21u), ::testing::Values(kX16_1024, kX16_512, kX8_512)),
                         [](const auto& tc) { return std::string(std::get<1>(tc.param).name); });
INSTANTIATE_TEST_SUITE_P(Gbbm2Upcb, Gbbm2Job,
                         ::testing::Combine(::testing::Values(0x1Cu),
                                            ::testing::Values(kX16_2048, kX16_1024, kX16_512_word8, kX8_512)),
                         [](const auto& tc) { return std::string(std::get<1>(tc.param).name); });

namespace {
class Gbbm2Sweep : public ::testing::TestWithParam<std::tuple<u32, u32>> {};
}

// One bad block on socket 3 at each block the layout depends on.
TEST_P(Gbbm2Sweep, TheSocketFollowsTheLayout) {
    const auto [id, pos] = GetParam();
    const Record& rec = id == 0x21 ? kX16_1024 : kX16_2048;
    const Areas s = areasOf(rec.geo);
    std::array<std::vector<u32>, 4> bad = BAD;
    bad[1] = {pos};
    EngineBench e(scenario(id, rec, bad));
    e.run(userSteps());
    expectJobPassed(e);
    expectReports(e, {});
    for (int lane = 0; lane < 4; ++lane) expectLane(e, lane, id, s);
}

INSTANTIATE_TEST_SUITE_P(Blocks, Gbbm2Sweep,
                         ::testing::Combine(::testing::Values(0x21u, 0x1Cu),
                                            ::testing::Values(1u, 31u, 32u, 111u, 112u, 113u, 114u, 126u, 127u)),
                         [](const auto& tc) {
                             return std::string(std::get<0>(tc.param) == 0x21 ? "GBBM2_" : "UPCB_") +
                                    std::to_string(std::get<1>(tc.param));
                         });

// Where the LPCB's data comes from: the image's logical block after the
// second UPCB, or the image's last block; a value above 2 is taken as 0.
TEST(Gbbm2UpcbLocation, TheLpcbDataPage) {
    struct Case {
        u32 location, as;
        const char* line;
    };
    const Case cases[] = {
        {1, 1, "m_LPCB_Location=1, Last block of device image"},
        {2, 2, "m_LPCB_Location=2, Last block of device image (DLL handle)"},
        {3, 0, "Error: m_LPCB_Location = 3 is larger than 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        EngineBench e(scenario(0x1C, kX16_2048, BAD, c.location));
        e.run(userSteps());
        expectJobPassed(e);
        EXPECT_EQ(logCount(e, c.line), 1);
        for (int lane = 0; lane < 4; ++lane) expectLane(e, lane, 0x1C, areasOf(kX16_2048.geo), c.as);
    }
}

// The operator selects only the image's first blocks: the control blocks
// are the scheme's own and are written all the same.
TEST(Gbbm2Selection, ControlBlocksAreWrittenBeyondTheOperatorsBlocks) {
    for (u32 id : {0x21u, 0x1Cu}) {
        SCOPED_TRACE(id);
        const Record& rec = id == 0x21 ? kX16_1024 : kX16_2048;
        Scenario sc = scenario(id, rec, BAD);
        sc.selected = {{0, 19}};
        EngineBench e(sc);
        e.run(userSteps());
        expectJobPassed(e);
        for (int lane = 0; lane < 4; ++lane) expectLane(e, lane, id, areasOf(rec.geo), 0, 20);
    }
}

// A socket listing 128 bad blocks has more than one map sector holds: it
// fails alone, with the scheme's text; the others are served.
TEST(Gbbm2MapLimit, ASocketOverOneSectorFailsAlone) {
    const Record rec{"x8_512", {512, 512, 8, 512, 16, 8, 140}, 5};
    Scenario sc;
    sc.scheme = 0x21;
    sc.imageBlocks = 512;
    sc.device = deviceOf(rec.geo);
    sc.deviceBadMax = rec.geo.maxBad;
    sc.markWords = {5};
    for (u32 b = 100; b < 228; ++b) sc.bad[0].push_back(b);
    sc.bad[2] = {7, 300};
    sc.settings = [](sim::Host& h) {
        h.setValue("RBA area: Start block", 352);
        h.setValue("RBA area: Number of blocks", 160);
        h.setValue("UBA area: Start block", 0);
        h.setValue("Unlocked area: Start block", 64);
        h.setValue("OS: Start block", 0);
        h.setValue("OS: Number of blocks", 8);
        h.setValue("BB: mark position", 5);
    };
    EngineBench e(sc);
    e.run(userSteps());
    expectJobPassed(e, 0x1);
    expectReports(e, {laneFailed(0)});
    EXPECT_EQ(logCount(e, "Map table is too small for 128 blocks on DUT1 \n"), 1);
    const Areas s{rec.geo, 352, 160, 0, 64};
    const Lane l = laneOf(s, sc.bad[2], 2, 1);
    EXPECT_EQ(l.repl.at(7), 510u);
    EXPECT_EQ(l.repl.at(300), 354u);
    EXPECT_EQ(e.pageRead(2, l.up[0], 4), smallPage(sector({{300, 2}}, 0), 352 * 8 + 2));
    EXPECT_EQ(e.pageRead(2, l.down[0], 4), smallPage(sector({{7, 158}}, 0), std::nullopt));
    EXPECT_EQ(e.dataPages(0), 0u);
}

TEST(Gbbm2Refuses, SettingsAndPages) {
    struct Case {
        const char* name;
        u32 id;
        Geometry geo;
        std::map<std::string, u32> set;
        bool noOs;
        u32 code;
        std::string text;
    };
    const Case cases[] = {
        {"gbbm2_2048_word_pages", 0x21, kX16_2048.geo, {}, false, 552, "Under development."},
        {"rba_below_three",
         0x21,
         kX16_1024.geo,
         {{"RBA area: Number of blocks", 2}},
         false,
         553,
         "\"RBA area: Number of blocks\" 2 lies outside 3 to 128"},
        {"missing_os", 0x1C, kX16_2048.geo, {}, true, 553, "Missing parameter: OS: Start block"},
        {"unlocked_at_rba",
         0x1C,
         kX16_2048.geo,
         {{"Unlocked area: Start block", 112}},
         false,
         553,
         "Start of second partition overlaps with RBA area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench b(c.geo);
        settings(b.host, 0, !c.noOs);
        for (const auto& [n, v] : c.set) b.host.setValue(n, v);
        const auto err = errorOf([&] { b.build(c.id); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, c.code);
        EXPECT_EQ(err->text, std::optional<std::string>(c.text));
    }
}

TEST(Gbbm2Registry, BothAreRegisteredByTheirNumbers) {
    EXPECT_TRUE(registeredAs(0x21, "Samsung GBBM2", "..\\BBMgr_GBBM2"));
    EXPECT_TRUE(registeredAs(0x1C, "Samsung GBBM2_UPCB", "..\\BBMgr_GBBM2_UPCB"));
}
