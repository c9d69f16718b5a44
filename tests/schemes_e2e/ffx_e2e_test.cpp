// The FlashFX Pro layouts as jobs on four sockets with different factory
// bad blocks, on small devices (x16 and x8 pages of 2048 main bytes, 8-bit
// pages of 512): each socket's user blocks in place or on their reserved
// replacements, and page 0 of its two map blocks byte for byte against the
// map written out by hand (checked against ffx_reference.h, which the
// sweeps use); a single bad block swept over the blocks the layout depends
// on; a second job on the devices the first one wrote; a socket the
// reserve cannot serve failed alone, with its text, and never written.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "schemes_e2e/ffx_reference.h"
#include "schemes_e2e/layout_check.h"

using namespace testsupport;
using namespace e2e;
using namespace ffxref;

namespace {

// D = 256, R = 6 (blocks 250 to 255), 250 user blocks.
const Geometry kX16{256, 256, 4, 1024, 32, 16, 16};
// D = 128, R = 3 (125 to 127): the map pair at the top, one replacement.
const Geometry kX8{128, 128, 16, 2048, 64, 8, 8};
// Small pages: a map of 120 entries, the page-size code 0x200.
const Geometry kSmall{256, 256, 8, 512, 16, 8, 16};

// V1 = D - R, V2 = the block's bytes (or their logarithm), V3 = R, each
// with its odd-parity bit.
const Header kHeaderX16{0x800000FA, 0x2000, 0x8006};  // 250, 8192, 6
const Header kHeaderX8{0x8000007D, 0x800F, 0x8003};   // 125, 0x8000 as 15, 3
const Header kHeaderSmall{0x800000FA, 0x1000, 0x8006};

using Bad = std::array<std::vector<u32>, 4>;

// What page 0 of a map block holds beyond the layout's own page: the
// variant's spare-area bytes, written into the expected page.
using SpareOf = std::function<void(const Geometry&, std::vector<u8>& page)>;

struct Job {
    const char* name;
    u32 id;
    Geometry geo;
    Header header;
    std::map<std::string, u32> settings;
    Bad bad;
    std::array<std::vector<u32>, 4> entries;  // each socket's first R map entries, by hand
    SpareOf spare = {};
};
void PrintTo(const Job& j, std::ostream* os) { *os << j.name; }

u32 reserveOf(const Geometry& g) { return g.blocks * 24 / 1024; }

Scenario scenarioOf(const Job& j) {
    Scenario s;
    s.scheme = j.id;
    s.imageBlocks = j.geo.imageBlocks;
    s.device = deviceOf(j.geo);
    s.deviceBadMax = j.geo.maxBad;
    s.bad = j.bad;
    // The factory's mark in the low bytes of spare words 0 and 2 (x16), or byte 0.
    if (j.geo.busWidth == 16) {
        s.markWords = {0, 2};
        s.markValue = 0xFF00;
    }
    const auto settings = j.settings;
    s.settings = [settings](sim::Host& h) {
        for (const auto& [n, v] : settings) h.setValue(n, v);
    };
    return s;
}

// The lane's user blocks in place or on their replacements, nothing else
// but its two map blocks, whose page 0 is its map page and whose other
// pages read erased.
void expectLane(const EngineBench& e, const Job& j, int lane, const Map& m) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    const u32 D = j.geo.blocks, R = reserveOf(j.geo), U = j.geo.imageBlocks - R;
    Layout layout;
    for (u32 b = 0; b < U; ++b) layout.push_back({b, blockOf(m, D, b), 1});
    expectLayout(e, lane, layout, {}, {m.copy0, m.copy0 + 1});
    for (int copy = 0; copy < 2; ++copy) {
        std::vector<u8> want = mapPage(j.geo, j.header, m, copy);
        if (j.spare) j.spare(j.geo, want);
        const std::vector<u8> got = e.pageRead(lane, m.copy0 + copy, 0);
        const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
        EXPECT_TRUE(diff.first == got.end())
            << "map page copy " << copy << " differs from byte " << (diff.first - got.begin()) << ": "
            << int(*diff.first) << " for " << int(*diff.second);
        for (u32 pg = 1; pg < j.geo.pagesPerBlock; ++pg)
            EXPECT_EQ(e.pageRead(lane, m.copy0 + copy, pg), std::vector<u8>(j.geo.pageBytes(), 0xFF)) << "page " << pg;
    }
}

void expectJob(EngineBench& e, const Job& j, u8 failed = 0) {
    expectJobPassed(e, failed);
    expectNoViolations(e);
    for (int lane = 0; lane < 4; ++lane) {
        if (failed & (1u << lane)) continue;
        const auto m = mapOf(j.geo.blocks, reserveOf(j.geo), e.scenario.bad[lane]);
        ASSERT_TRUE(m) << "lane " << lane;
        expectLane(e, j, lane, *m);
    }
}

// Byte i of the spare area as the target reads it, in the page as the
// device holds it.
u8& spareByte(const Geometry& g, std::vector<u8>& page, u32 i) {
    const u32 at = g.mainWords * g.wordBytes() + i;
    return page[g.busWidth == 16 ? at ^ 1u : at];
}

// The 4.1 map page: the status byte 0x0F at buffer byte status (as
// programmed: on a 16-bit bus stream byte status ^ 1), and unless the
// hardware keeps the code, each 512-byte piece's code at ecc1 + 3k and
// ecc2 + 3k while 3k + 3 <= |ecc1 - ecc2|.
SpareOf v41(u32 ecc1, u32 ecc2, u32 status, bool hardware) {
    return [=](const Geometry& g, std::vector<u8>& page) {
        const u32 main = g.mainWords * g.wordBytes(), spare = g.spareWords * g.wordBytes();
        if (status < spare) page[main + status] = 0x0F;
        if (hardware) return;
        std::vector<u8> stream(page.begin(), page.begin() + main);
        if (g.busWidth == 16)
            for (u32 i = 0; i < main; i += 2) std::swap(stream[i], stream[i + 1]);
        const u32 apart = ecc1 > ecc2 ? ecc1 - ecc2 : ecc2 - ecc1;
        for (u32 k = 0; k < main / 512 && 3 * k + 3 <= apart; ++k) {
            const auto code = smartMedia(stream.data() + 512 * k);
            for (u32 pos : {ecc1, ecc2})
                for (u32 n = 0; n < 3 && pos + 3 * k + 3 <= spare; ++n) spareByte(g, page, pos + 3 * k + n) = code[n];
        }
    };
}
// The OMAP page: spare byte 3 zero.
void omap(const Geometry& g, std::vector<u8>& page) { spareByte(g, page, 3) = 0x00; }

const Bad kBadX16 = {{{}, {10, 20, 255}, {10, 20}, {3, 249, 254}}};
const std::array<std::vector<u32>, 4> kEntriesX16 = {{{MAP, MAP, FREE, FREE, FREE, FREE},
                                                      {RB, MAP, MAP, repl(10), repl(20), FREE},
                                                      {MAP, MAP, repl(10), repl(20), FREE, FREE},
                                                      {repl(3), RB, MAP, MAP, repl(249), FREE}}};
const Bad kBadX8 = {{{}, {5}, {125}, {60}}};
const std::array<std::vector<u32>, 4> kEntriesX8 = {
    {{MAP, MAP, FREE}, {MAP, MAP, repl(5)}, {MAP, MAP, RB}, {MAP, MAP, repl(60)}}};

// Lane 3 with R - 2 bad blocks, the most it may have.
const Bad kBadSmall = {{{7}, {}, {250, 251}, {1, 2, 3, 4}}};
const std::array<std::vector<u32>, 4> kEntriesSmall = {{{MAP, MAP, repl(7), FREE, FREE, FREE},
                                                        {MAP, MAP, FREE, FREE, FREE, FREE},
                                                        {MAP, MAP, FREE, FREE, RB, RB},
                                                        {MAP, MAP, repl(1), repl(2), repl(3), repl(4)}}};

const Job kJobs[] = {
    // Lane 1: the top block bad, the pair below it, the bad user blocks on
    // the next free blocks down. Lane 3: a free block above the pair takes
    // the first replacement.
    {"DatalightV3_x16", 0x4C, kX16, kHeaderX16, {}, kBadX16, kEntriesX16},
    {"DatalightV3_x8", 0x4C, kX8, kHeaderX8, {}, kBadX8, kEntriesX8},
    {"DatalightV3_512", 0x4C, kSmall, kHeaderSmall, {}, kBadSmall, kEntriesSmall},
    // Two copies 4 bytes apart: the first piece's code only.
    {"V41_x16", 0xD2, kX16, kHeaderX16, {}, kBadX16, kEntriesX16, v41(12, 8, 7, false)},
    {"V41_x8", 0xD2, kX8, kHeaderX8, {}, kBadX8, kEntriesX8, v41(12, 8, 7, false)},
    // 12 bytes apart: the four pieces of the main area.
    {"V41_CopiesApart",
     0xD2,
     kX16,
     kHeaderX16,
     {{"ECC1 store from", 20}, {"ECC2 store from", 8}},
     kBadX16,
     kEntriesX16,
     v41(20, 8, 7, false)},
    {"V41_CopiesFarApart_x8",
     0xD2,
     kX8,
     kHeaderX8,
     {{"ECC1 store from", 40}, {"ECC2 store from", 61}},
     kBadX8,
     kEntriesX8,
     v41(40, 61, 60, false)},
    {"V41_HardwareEcc", 0xD2, kX16, kHeaderX16, {{"Hardware ECC", 1}}, kBadX16, kEntriesX16, v41(0, 0, 3, true)},
    {"V41_HardwareEccStatusMoved",
     0xD2,
     kX16,
     kHeaderX16,
     {{"Hardware ECC", 1}, {"Block Status Position", 9}},
     kBadX16,
     kEntriesX16,
     v41(0, 0, 9, true)},
    {"V41_StatusBeyondTheSpare",
     0xD2,
     kX16,
     kHeaderX16,
     {{"Block Status Position", 64}},
     kBadX16,
     kEntriesX16,
     v41(12, 8, 64, false)},
    {"V41_WithoutHeaderEcc", 0xD2, kX16, kHeaderX16, {{"FlashFX: Header ECC", 0}}, kBadX16, kEntriesX16},
    // 16 spare bytes: both copies of the one piece fit (from 8 and 12).
    {"V41_512", 0xD2, kSmall, kHeaderSmall, {}, kBadSmall, kEntriesSmall, v41(12, 8, 7, false)},
    {"Omap_x16", 0xD4, kX16, kHeaderX16, {}, kBadX16, kEntriesX16, omap},
    {"Omap_x8", 0xD4, kX8, kHeaderX8, {}, kBadX8, kEntriesX8, omap},
};

const Job* jobNamed(const std::string& name) {
    for (const Job& j : kJobs)
        if (name == j.name) return &j;
    throw std::logic_error("no job " + name);
}

class FfxJob : public ::testing::TestWithParam<Job> {};

TEST_P(FfxJob, EachSocketHoldsItsPlacementAndItsMapPages) {
    const Job& j = GetParam();
    const u32 D = j.geo.blocks, R = reserveOf(j.geo);
    for (int lane = 0; lane < 4; ++lane) {
        const auto m = mapOf(D, R, j.bad[lane]);
        ASSERT_TRUE(m);
        ASSERT_EQ(m->entries, j.entries[lane]) << "the reference's map of lane " << lane;
    }
    EngineBench e(scenarioOf(j));
    strictDevices(e);
    e.run();
    expectJob(e, j);
    expectReports(e, {});
    // The host is told each bad reserved block by lane and map entry, and
    // the room the user blocks give.
    for (int lane = 0; lane < 4; ++lane)
        for (u32 b : j.bad[lane]) {
            if (b < D - R) continue;
            const std::string line =
                "RBA area bad blocks - Skt:" + std::to_string(lane) + " Index:" + std::to_string(D - 1 - b);
            EXPECT_EQ(logCount(e, line), 1) << line;
        }
    const u32 U = j.geo.imageBlocks - R;
    EXPECT_EQ(logCount(e, "Max user data size = " + std::to_string(j.geo.pageBytes() * j.geo.pagesPerBlock * U) +
                              " bytes"),
              1);
}

// The operator's selection of image blocks leaves the map blocks, which the
// scheme selects itself: a job of the first ten blocks writes them and the
// map pages.
TEST(FfxSelection, TheMapBlocksAreProgrammedWhateverTheOperatorSelects) {
    const Job& j = kJobs[0];
    Scenario s = scenarioOf(j);
    s.selected = {{0, 9}};
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const auto m = mapOf(j.geo.blocks, reserveOf(j.geo), j.bad[lane]);
        Layout layout;
        for (u32 b = 0; b < 10; ++b) layout.push_back({b, blockOf(*m, j.geo.blocks, b), 1});
        expectLayout(e, lane, layout, {}, {m->copy0, m->copy0 + 1});
        for (int copy = 0; copy < 2; ++copy)
            EXPECT_EQ(e.pageRead(lane, m->copy0 + copy, 0), mapPage(j.geo, j.header, *m, copy)) << copy;
    }
}

INSTANTIATE_TEST_SUITE_P(Records, FfxJob, ::testing::ValuesIn(kJobs),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The devices as the first job left them: a second job finds the same bad
// blocks (the map pages read as good blocks) and leaves every page as it was.
class FfxSecondJob : public ::testing::TestWithParam<const char*> {};

TEST_P(FfxSecondJob, OnTheWrittenDevicesGivesTheSame) {
    const Job& j = *jobNamed(GetParam());
    EngineBench e(scenarioOf(j));
    expectSecondJobAsTheFirst(e, [&] { expectJob(e, j); });
}

INSTANTIATE_TEST_SUITE_P(Records, FfxSecondJob, ::testing::Values("DatalightV3_x16", "V41_CopiesApart", "Omap_x8"),
                         [](const auto& tc) { return std::string(tc.param); });

// One bad block on socket 3 (lane 1) at each block the layout depends on:
// block 0, the first and last user blocks, every block of the reserve (the
// map pair's and the replacements' places); the other sockets keep theirs.
struct Sweep {
    const Job* job;
    u32 pos;
};
class FfxSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(FfxSweep, TheSocketsMapAndPlacementFollowIt) {
    Job j = *GetParam().job;
    j.bad[1] = {GetParam().pos};
    EngineBench e(scenarioOf(j));
    e.run();
    // Block 0 fails the socket; on the smallest reserve so does a bad block
    // among the top two, the only place for the map.
    const char* const fails = GetParam().pos == 0 ? "Block 0 is bad on Skt3"
                              : !mapOf(j.geo.blocks, reserveOf(j.geo), j.bad[1])
                                  ? "No two adjacent good reserved blocks for the block map\n"
                                  : nullptr;
    if (fails) {
        expectJob(e, j, 0x2);
        expectReports(e, {laneFailed(1)});
        EXPECT_EQ(logCount(e, fails), 1);
        EXPECT_EQ(e.dataPages(1), 0u);
    } else {
        expectJob(e, j);
        expectReports(e, {});
    }
}

std::vector<Sweep> sweeps() {
    std::vector<Sweep> s;
    for (const char* name : {"DatalightV3_x16", "DatalightV3_x8", "V41_x16"}) {
        const Job* j = jobNamed(name);
        const u32 D = j->geo.blocks, R = reserveOf(j->geo);
        for (u32 pos : {0u, 1u, D - R - 1}) s.push_back({j, pos});
        for (u32 pos = D - R; pos < D; ++pos) s.push_back({j, pos});
    }
    return s;
}
INSTANTIATE_TEST_SUITE_P(Positions, FfxSweep, ::testing::ValuesIn(sweeps()), [](const auto& tc) {
    return std::string(tc.param.job->name) + "_" + std::to_string(tc.param.pos);
});

// A socket the reserve cannot serve fails alone, with its line, gets no
// map and is never written; the others go on, and the job raises nothing.
struct Shortage {
    const char* name;
    const Job* job;
    std::vector<u32> bad;  // socket 2's (lane 2)
    const char* line;      // null: the socket is served
};
void PrintTo(const Shortage& s, std::ostream* os) { *os << s.name; }
class FfxShortage : public ::testing::TestWithParam<Shortage> {};

TEST_P(FfxShortage, TheSocketFailsAloneWithItsLine) {
    const Shortage& c = GetParam();
    Job j = *c.job;
    j.bad[2] = c.bad;
    EngineBench e(scenarioOf(j));
    strictDevices(e);
    e.run();
    EXPECT_EQ(logCount(e, "BlockMapGenerate found too many blocks!\n"), 0);
    if (!c.line) {
        expectJob(e, j);
        return;
    }
    expectJob(e, j, 0x4);
    expectReports(e, {laneFailed(2)});
    EXPECT_EQ(logCount(e, c.line), 1);
    EXPECT_EQ(e.dataPages(2), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FfxShortage,
    ::testing::Values(Shortage{"AsManyAsTheReserveServes", jobNamed("DatalightV3_x16"), {1, 2, 3, 255}, nullptr},
                      Shortage{"OneMore",
                               jobNamed("DatalightV3_x16"),
                               {1, 2, 3, 4, 255},
                               "Reserved block array too small, need:5 blocks on DUT3 \n"},
                      // More than the framework's lists hold: it fails the socket, which
                      // then gets no map (and no second report).
                      Shortage{"OverTheAllowance",
                               jobNamed("DatalightV3_x16"),
                               {1, 2, 3, 4, 5, 6, 7, 8},
                               "To many bad blocks on Skt2, need:8 blocks"},
                      // Bad reserved blocks 252 and 254 leave no two adjacent good ones
                      // but the lowest pair.
                      Shortage{"NoPairForTheMap",
                               jobNamed("DatalightV3_x16"),
                               {252, 254},
                               "No two adjacent good reserved blocks for the block map\n"},
                      Shortage{"V41_OneMore",
                               jobNamed("V41_x16"),
                               {1, 2, 3, 4, 255},
                               "Reserved block array too small, need:5 blocks on DUT3 \n"},
                      Shortage{"TwoOnTheSmallestReserve",
                               jobNamed("DatalightV3_x8"),
                               {5, 6},
                               "Reserved block array too small, need:2 blocks on DUT3 \n"}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
