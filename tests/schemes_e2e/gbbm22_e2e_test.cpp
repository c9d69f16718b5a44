// "GBBM v2.2 for SMD Image Format" (0x5F) and "AMAX GBBM v2.2" (0x70) as
// jobs on four sockets with different factory bad blocks, on records of
// 128 blocks with each page layout the schemes know (2048- and 1024-word
// pages, 512-word pages on a 16- and an 8-bit bus): per socket the data
// blocks on their blocks or replacements, the six special blocks' pages
// byte for byte against the layout (gbbm_reference.h), nothing else
// written; a second job on the devices the first one wrote; single bad
// blocks swept over the blocks the layout depends on; what Initialize
// refuses.
#include "schemes_e2e/gbbm_reference.h"
#include "support/scheme_bench.h"

using namespace testsupport;
using namespace e2e;
using namespace gbbmref;

namespace {

constexpr u32 D = 128, RBA = 112, RBA_N = 16, UNLOCKED = 32;
const std::vector<Part> kParts = {{1, 0x10, 0, 32}, {0xA0B0C0D0, 2, 32, 80}};
const std::string kInf1(300, 'e');  // only its first 252 bytes are kept

struct Record {
    const char* name;
    Geometry geo;
    u32 mark;  // the spare unit of the factory's mark
};
// Small pages of an 8-bit bus carry the mark in spare byte 5, which the
// layout leaves 0xFF (bytes 0 to 2 hold a page number).
const Record kRecords[] = {
    {"x16_2048", {D, D, 4, 2048, 64, 16, 12}, 0},
    {"x16_1024", {D, D, 4, 1024, 32, 16, 12}, 0},
    {"x16_512", {D, D, 8, 512, 16, 16, 12}, 0},
    {"x8_512", {D, D, 8, 512, 16, 8, 12}, 5},
};
Areas setupOf(const Geometry& g) { return {g, RBA, RBA_N, 0, UNLOCKED}; }

void settings(sim::Host& host, const char* skip = nullptr) {
    struct Setter {
        sim::Host& h;
        const char* skip;
        void setValue(const std::string& n, u32 v) const {
            if (!skip || n != skip) h.setValue(n, v);
        }
        void setString(const std::string& n, const std::string& v) const {
            if (!skip || n != skip) h.setString(n, v);
        }
    } h{host, skip};
    h.setValue("RBA area: Start block", RBA);
    h.setValue("RBA area: Number of blocks", RBA_N);
    h.setValue("UBA area: Start block", 0);
    h.setValue("Unlocked area: Start block", UNLOCKED);
    h.setValue("NumOfPartEntry", static_cast<u32>(kParts.size()));
    for (std::size_t i = 0; i < kParts.size(); ++i) {
        const std::string p = "Partition " + std::to_string(i + 1) + " ";
        h.setValue(p + "ID", kParts[i].id);
        h.setValue(p + "Attribute", kParts[i].attr);
        h.setValue(p + "Start", kParts[i].start);
        h.setValue(p + "Length", kParts[i].len);
    }
    h.setValue("EPIAID", 0x11223344);
    h.setValue("EPIASize", 0x2000);
    h.setString("EPIAInf1", kInf1);
    h.setString("EPIAInf2", "second text");
}

Scenario scenario(u32 id, const Record& r, const std::array<std::vector<u32>, 4>& bad) {
    const Geometry& g = r.geo;
    Scenario s;
    s.markWords = {r.mark};
    s.scheme = id;
    s.imageBlocks = D;
    s.device = deviceOf(g);
    s.deviceBadMax = g.maxBad;
    s.bad = bad;
    s.settings = [mark = r.mark](sim::Host& h) {
        settings(h);
        if (mark) h.setValue("BB: mark position", mark);
    };
    return s;
}

// Every page of special block s (0 .. 5) on the lane, as the layout gives
// it (erased: all 0xFF).
Bytes specialPage(const Areas& s, const Lane& l, u32 sp, u32 pg) {
    const Bytes erased(s.geo.pageBytes(), 0xFF);
    const Bytes u0 = header("ULOCKPCH", l.up[3]), u1 = partitions(kParts), u2 = header("LOCKPCHD", l.down[1]);
    const Bytes u5 = header("ULOCKPCH", l.up[2]), u6 = epia(0x11223344, 0x2000, kInf1, "second text");
    const auto map = [&](bool locked, u32 k) { return sector(locked ? l.locked : l.unlocked, k); };
    const bool upcb1 = sp == 2, upcb2 = sp == 3, lpcb1 = sp == 4;
    const u32 words = s.geo.mainWords, ppb = s.geo.pagesPerBlock;
    if (words == 512 && s.geo.busWidth == 8) {
        if (upcb1 && pg < 2) return smallPage(u0, RBA * ppb);
        if (upcb1 && pg >= 4) return smallPage(map(false, 0), RBA * ppb + 2);
        if (lpcb1 && pg < 2) return smallPage(u2, (D - 1) * ppb);
        if (lpcb1 && pg < 4) {
            Bytes v = u1;  // no spare bytes of its own
            v.resize(s.geo.pageBytes(), 0xFF);
            return v;
        }
        if (lpcb1) return smallPage(map(true, 0), std::nullopt);
        return erased;
    }
    if (words == 512) {
        // The unit twice in the 1 KB main area, FE in spare bytes 5 and 21.
        const auto page = [&](const Bytes& u) {
            Bytes v = erased;
            std::copy(u.begin(), u.end(), v.begin());
            std::copy(u.begin(), u.end(), v.begin() + 0x200);
            v[1024 + 5] = v[1024 + 21] = 0xFE;
            return v;
        };
        if (upcb1 && pg == 0) return page(u0);
        if (upcb1 && (pg == 2 || pg == 3)) return page(map(false, 0));
        if (lpcb1 && pg < 4) return page(pg == 0 ? u2 : pg == 1 ? u1 : map(true, 0));
        return erased;
    }
    const Bytes E = largeEntry();
    if (pg == 1 && (upcb1 || lpcb1 || (upcb2 && words == 2048)))
        return largePage(s, Half{map(lpcb1, 0), E, true}, Half{map(lpcb1, 1), E, true});
    if (pg == 0 && lpcb1) return largePage(s, Half{u2, E, true}, Half{u1, E, true});
    if (pg == 0 && upcb1 && words == 1024) return largePage(s, Half{u0, E, true}, std::nullopt);
    if (pg == 0 && (upcb1 || upcb2) && words == 2048)
        return largePage(s, Half{upcb1 ? u0 : u5, E, true}, Half{u6, E, true});
    return erased;
}

// Everything on the lane: data blocks where the replacements put them,
// the special blocks' pages, nothing else written.
void expectLane(const EngineBench& e, int lane, const Areas& s) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    const Lane l = laneOf(s, e.scenario.bad[lane], 4, 2);
    ASSERT_FALSE(l.fails);
    Layout layout;
    for (u32 b = 0; b < RBA; ++b) layout.push_back({b, l.repl.count(b) ? l.repl.at(b) : b, 1});
    const u32 special[6] = {l.up[0], l.up[1], l.up[2], l.up[3], l.down[0], l.down[1]};
    expectLayout(e, lane, layout, {}, std::vector<u32>(special, special + 6));
    for (u32 sp = 0; sp < 6; ++sp)
        for (u32 pg = 0; pg < s.geo.pagesPerBlock; ++pg)
            EXPECT_EQ(e.pageRead(lane, special[sp], pg), specialPage(s, l, sp, pg))
                << "special block " << sp << " (block " << special[sp] << ") page " << pg;
}

// Socket 4 two bad blocks; socket 3 none; socket 2 the locked area's last
// block, the unlocked area's first and last, the second block up the RBA
// and the device's last; socket 1 an RBA-start block and two others.
const std::array<std::vector<u32>, 4> BAD = {{{5, 40}, {}, {31, 32, 111, 113, 127}, {1, 100, 112}}};

class Gbbm22Job : public ::testing::TestWithParam<std::tuple<u32, Record>> {};

}  // namespace

TEST_P(Gbbm22Job, EachSocketGetsItsBlocksAndControlPages) {
    const auto& [id, rec] = GetParam();
    const Areas s = setupOf(rec.geo);
    EngineBench e(scenario(id, rec, BAD));
    expectTwoJobs(
        e, [&](int lane) { expectLane(e, lane, s); },
        [&e](int job) {
            EXPECT_EQ(logCount(e, "m_usRBAStartNo=112, m_usRBABlkAmount=16"), job + 1);
            EXPECT_EQ(logCount(e, "m_UnlockedAreaStartBlk=32"), job + 1);
        });
}

INSTANTIATE_TEST_SUITE_P(Records, Gbbm22Job,
                         ::testing::Combine(::testing::Values(0x5Fu, 0x70u), ::testing::ValuesIn(kRecords)),
                         [](const auto& tc) {
                             return std::string(std::get<0>(tc.param) == 0x5F ? "SMD_" : "AMAX_") +
                                    std::get<1>(tc.param).name;
                         });

namespace {
class Gbbm22Sweep : public ::testing::TestWithParam<u32> {};
}

// One bad block on socket 3 at each block the layout depends on, the
// others keeping theirs.
TEST_P(Gbbm22Sweep, TheSocketFollowsTheLayout) {
    const u32 pos = GetParam();
    const Areas s = setupOf(kRecords[0].geo);
    std::array<std::vector<u32>, 4> bad = BAD;
    bad[1] = {pos};
    EngineBench e(scenario(0x5F, kRecords[0], bad));
    e.run(userSteps());
    if (pos == 0) {
        expectJobPassed(e, 0x2);
        EXPECT_EQ(logCount(e, "Block 0 is bad on Skt3"), 1);
    } else {
        expectJobPassed(e);
        expectReports(e, {});
        expectLane(e, 1, s);
    }
    for (int lane : {0, 2, 3}) expectLane(e, lane, s);
}

INSTANTIATE_TEST_SUITE_P(Blocks, Gbbm22Sweep,
                         ::testing::Values(0u, 1u, 31u, 32u, 33u, 110u, 111u, 112u, 113u, 114u, 115u, 116u, 117u, 125u,
                                           126u, 127u),
                         [](const auto& tc) { return std::to_string(tc.param); });

// What the schemes' set-up refuses, before anything is erased.
TEST(Gbbm22Refuses, SettingsAndWorkSpace) {
    struct Case {
        const char* name;
        std::map<std::string, u32> set;
        const char* drop;  // a setting left out
        u32 workSpace;     // 0: the host's
        u32 code;
        std::string text;
    };
    const Case cases[] = {
        {"rba_below_six",
         {{"RBA area: Number of blocks", 5}, {"RBA area: Start block", 123}},
         nullptr,
         0,
         553,
         "\"RBA area: Number of blocks\" 5 lies outside 6 to 128"},
        {"partitions_above_31", {{"NumOfPartEntry", 32}}, nullptr, 0, 553, "\"NumOfPartEntry\" 32 lies outside 0 to 31"},
        {"missing_partition", {{"NumOfPartEntry", 3}}, nullptr, 0, 553, "Missing parameter: Partition 3 ID"},
        {"missing_epia", {}, "EPIAID", 0, 553, "Missing parameter: EPIAID"},
        {"missing_unlocked", {}, "Unlocked area: Start block", 0, 553, "Missing parameter: Unlocked area: Start block"},
        {"rba_not_at_end", {{"RBA area: Start block", 100}}, nullptr, 0, 553, "RBA area is not at the end of the device"},
        {"rba_beyond", {{"RBA area: Start block", 120}}, nullptr, 0, 553, "RBA area exceeds device size."},
        {"uba_in_rba", {{"UBA area: Start block", 112}}, nullptr, 0, 553, "UBA start block is in RBA area."},
        {"uba_beyond", {{"UBA area: Start block", 128}}, nullptr, 0, 553, "UBA area exceeds device size."},
        {"unlocked_below_uba",
         {{"UBA area: Start block", 40}},
         nullptr,
         0,
         553,
         "Start of second partition is below UBA start"},
        {"unlocked_at_rba",
         {{"Unlocked area: Start block", 112}},
         nullptr,
         0,
         553,
         "Start of second partition overlaps with RBA area"},
        // 28 unit buffers of 4,224 bytes.
        {"work_space", {}, nullptr, 28 * 4224 - 1, 545, "Work Space not large enough, check Database !!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench b(kRecords[0].geo);
        settings(b.host, c.drop);
        for (const auto& [n, v] : c.set) b.host.setValue(n, v);
        if (c.workSpace) b.host.workSpaceSizeSet(c.workSpace);
        const auto err = errorOf([&] { b.build(0x5F); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, c.code);
        EXPECT_EQ(err->text, std::optional<std::string>(c.text));
    }
    // An image too short for the RBA's blocks and the special blocks.
    SchemeBench b(kRecords[0].geo.image(RBA_N + 5));
    settings(b.host);
    const auto err = errorOf([&] { b.build(0x70); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, std::optional<std::string>("The image of 21 blocks holds no room for the 6 special blocks"));
}

TEST(Gbbm22Registry, BothAreRegisteredByTheirNumbers) {
    EXPECT_TRUE(registeredAs(0x5F, "GBBM v2.2 for SMD Image Format", "..\\BBMgr_GBBM22_SMDImageFormat"));
    EXPECT_TRUE(registeredAs(0x70, "AMAX GBBM v2.2", "..\\BBMgr_GBBM22_AMAX"));
}
