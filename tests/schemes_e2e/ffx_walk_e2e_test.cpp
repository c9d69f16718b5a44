// The FlashFX Pro 3.0 layouts whose map is built by the walk from the top,
// as jobs on four sockets with different factory bad blocks: "FlashFX Pro
// 3.0 with MarvelECC" (0x8E), whose map pages carry the 6-byte Monahans
// code of each 512-byte piece, and "TI X-Loader and FFX3.0" (0x8D), two boot
// images skipped in their regions below the file system. Each socket's
// blocks and page 0 of its two map blocks byte for byte against the maps
// written out by hand (which check ffx_walk_reference.h, which the sweeps
// use) and the codes of the independent reference; a single bad block
// swept over the blocks each layout depends on; a second job; a socket
// failed alone, with its text and never written.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "reserve/monahans_reference.h"
#include "schemes_e2e/ffx_walk_reference.h"
#include "schemes_e2e/layout_check.h"

using namespace testsupport;
using namespace e2e;
using namespace ffxwalk;
using ffxref::Header;
using ffxref::repl;

namespace {

// 0x8E, R = D x 24 / 1024. x16: 256 blocks, R = 6 (250 to 255), 4096-byte
// pages (eight codes at spare bytes 40 to 87). x8: 128 blocks, R = 3, the
// 64-byte spare area just large enough for four codes.
const Geometry kMvX16{256, 256, 2, 2048, 64, 16, 16};
const Geometry kMvX8{128, 128, 4, 2048, 64, 8, 8};
const Header kMvHeaderX16{0x800000FA, 0x2000, 0x8006};  // 250; 0x2000 bytes a block; 6
const Header kMvHeaderX8{0x8000007D, 0x2000, 0x8003};   // 125; 0x2000; 3

// 0x8D, R = the device's allowance. x16: 128 blocks, R = 8, regions moved
// by the settings (blocks 0-1 below image 1 at 2-5, padding 6-7, image 2
// at 8-12, padding 13-15, the file system from 16); Q = 112 x 3 / 128 = 2.
// x8: 256 blocks, R = 8, the default regions (image 1 at 0-51, padding 52,
// image 2 at 53-108, padding 109-164, the file system from 165); Q = 2.
const Geometry kTiX16{128, 128, 2, 1024, 32, 16, 8};
const Geometry kTiX8{256, 256, 2, 2048, 64, 8, 8};
const Regions kTiRegionsX16{2, 4, 8, 5, 16};
const Regions kTiDefaults{0, 52, 53, 56, 165};
const Header kTiHeaderX16{0x0000006E, 0x1000, 0x0002};  // 110; 4096; 2
const Header kTiHeaderX8{0x80000059, 0x1000, 0x0002};   // 89; 4096; 2
const std::map<std::string, u32> kTiSettingsX16 = {{"TI Parition: 1st Image Start Block", 2},
                                                   {"TI Partition: 2nd Image Start Block", 8},
                                                   {"TI Partition: FS Image Start Block", 16},
                                                   {"TI Partition: 1st Image Code Size (blocks)", 4},
                                                   {"TI Partition: 2nd Image Code Size (blocks)", 5}};

using Bad = std::array<std::vector<u32>, 4>;

struct Job {
    const char* name;
    u32 id;
    Geometry geo;
    Header header;
    std::map<std::string, u32> settings;
    Bad bad;
    std::array<std::vector<u32>, 4> entries;   // each socket's first R map entries, by hand
    std::array<std::map<u32, u32>, 4> placed;  // logical -> physical blocks the hand puts elsewhere
};
void PrintTo(const Job& j, std::ostream* os) { *os << j.name; }

bool isTi(const Job& j) { return j.id == 0x8D; }
u32 reserveOf(const Job& j) { return isTi(j) ? j.geo.maxBad : j.geo.blocks * 24 / 1024; }
Regions regionsOf(const Job& j) { return j.geo.blocks == 128 ? kTiRegionsX16 : kTiDefaults; }
std::optional<Walked> walkOfLane(const Job& j, const std::vector<u32>& bad) {
    return isTi(j) ? walkOf(j.geo.blocks, reserveOf(j), bad, regionsOf(j).fs, true)
                   : walkOf(j.geo.blocks, reserveOf(j), bad);
}

Scenario scenarioOf(const Job& j) {
    Scenario s;
    s.scheme = j.id;
    s.imageBlocks = j.geo.imageBlocks;
    s.device = deviceOf(j.geo);
    s.deviceBadMax = j.geo.maxBad;
    s.bad = j.bad;
    // 0x8E on a 16-bit bus reads the mark in the low bytes of spare words 0 and 2.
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

// Page 0 of a map block as the device holds it: the layout's page, and on
// 0x8E the code of each 512-byte piece (of the page as programmed) at
// spare bytes 40 + 6m, in stream order.
std::vector<u8> mapPageOf(const Job& j, const Map& m, int copy) {
    std::vector<u8> p = ffxref::mapPage(j.geo, j.header, m, copy);
    if (isTi(j)) return p;
    const u32 main = j.geo.mainWords * j.geo.wordBytes();
    const bool x16 = j.geo.busWidth == 16;
    for (u32 s = 0; s < main / 512; ++s) {
        const monref::Ecc6 e = monref::ecc6(p.data() + 512 * s, x16 ? 2 : 1);
        for (u32 k = 0; k < 6; ++k) p[(main + 40 + 6 * s + k) ^ (x16 ? 1u : 0u)] = e[k];
    }
    return p;
}

// The lane's image blocks where the layout puts them, nothing else but its
// two map blocks: page 0 its map page, the other pages erased.
void expectLane(const EngineBench& e, const Job& j, int lane, const Walked& w) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    const u32 U = j.geo.imageBlocks - reserveOf(j);
    Layout layout;
    u32 log = 0;
    if (isTi(j)) {
        const auto images = imagesOf(regionsOf(j), e.scenario.bad[lane]);
        ASSERT_TRUE(images);
        for (; log < regionsOf(j).fs; ++log)
            if ((*images)[log] != FREE) layout.push_back({log, (*images)[log], 1});
    }
    for (; log < U; ++log) layout.push_back({log, replOf(w, log), 1});
    expectLayout(e, lane, layout, {}, {w.map.copy0, w.map.copy0 + 1});
    for (int copy = 0; copy < 2; ++copy) {
        const std::vector<u8> want = mapPageOf(j, w.map, copy);
        const std::vector<u8> got = e.pageRead(lane, w.map.copy0 + copy, 0);
        const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
        EXPECT_TRUE(diff.first == got.end())
            << "map page copy " << copy << " differs from byte " << (diff.first - got.begin()) << ": "
            << int(*diff.first) << " for " << int(*diff.second);
        for (u32 pg = 1; pg < j.geo.pagesPerBlock; ++pg)
            EXPECT_EQ(e.pageRead(lane, w.map.copy0 + copy, pg), std::vector<u8>(j.geo.pageBytes(), 0xFF))
                << "page " << pg;
    }
}

void expectJob(EngineBench& e, const Job& j, u8 failed = 0) {
    expectJobPassed(e, failed);
    expectNoViolations(e);
    for (int lane = 0; lane < 4; ++lane) {
        if (failed & (1u << lane)) continue;
        const auto w = walkOfLane(j, e.scenario.bad[lane]);
        ASSERT_TRUE(w) << "lane " << lane;
        expectLane(e, j, lane, *w);
    }
}

const u32 P15 = 0x8000000F, P18 = 0x80000018, P24 = 0x80000024;
const Job kJobs[] = {
    // Lane 1: block D - 4 bad below the replacement of 10, passed over for
    // 20. Lane 2: D - 2 bad gives up D - 1. Lane 3: D - 1 bad.
    {"MarvelEcc_x16",
     0x8E,
     kMvX16,
     kMvHeaderX16,
     {},
     {{{}, {10, 20, 252}, {30, 254}, {5, 255}}},
     {{{MAP, MAP, FREE, FREE, FREE, FREE},
       {MAP, MAP, repl(10), RB, repl(20), FREE},
       {RB, RB, MAP, MAP, repl(30), FREE},
       {RB, MAP, MAP, repl(5), FREE, FREE}}},
     {{{}, {{10, 253}, {20, 251}}, {{30, 251}}, {{5, 252}}}}},
    // Lane 2: the reserve's lowest block bad, entered where the walk meets it.
    {"MarvelEcc_x8",
     0x8E,
     kMvX8,
     kMvHeaderX8,
     {},
     {{{}, {7}, {125}, {127}}},
     {{{MAP, MAP, FREE}, {MAP, MAP, repl(7)}, {MAP, MAP, RB}, {RB, MAP, MAP}}},
     {{{}, {{7, 125}}, {}, {}}}},
    // Lane 1: block 1 below image 1 pushes image 1 up a block; 9 in image 2;
    // 20 replaced, entry 20 - 16. Lane 2: 7 in image 1's padding; 126 bad.
    // Lane 3: image 2's first block bad.
    {"TiXl_x16",
     0x8D,
     kTiX16,
     kTiHeaderX16,
     kTiSettingsX16,
     {{{}, {1, 9, 20}, {7, 30, 31, 126}, {8, 40, 121}}},
     {{{MAP, MAP, FREE, FREE, FREE, FREE, FREE, FREE},
       {MAP, MAP, 0x4, FREE, FREE, FREE, FREE, FREE},
       {RB, RB, MAP, MAP, 0xE, P15, FREE, FREE},
       {MAP, MAP, P18, FREE, FREE, FREE, FREE, FREE}}},
     {{{},
       {{1, 2}, {2, 3}, {5, 6}, {9, 10}, {12, 13}, {20, 125}},
       {{30, 123}, {31, 122}},
       {{8, 9}, {12, 13}, {40, 125}}}}},
    // The default regions: 10 bad in image 1; 53, image 2's first block,
    // counted against image 1's padding; 52, image 1's padding, leaves image
    // 2 alone; 200 and 201 replaced by D - 3 (entries 35 and 36, the latter
    // with its parity bit).
    {"TiXl_x8",
     0x8D,
     kTiX8,
     kTiHeaderX8,
     {},
     {{{}, {10}, {53, 200}, {52, 201}}},
     {{{MAP, MAP, FREE, FREE, FREE, FREE, FREE, FREE},
       {MAP, MAP, FREE, FREE, FREE, FREE, FREE, FREE},
       {MAP, MAP, 0x23, FREE, FREE, FREE, FREE, FREE},
       {MAP, MAP, P24, FREE, FREE, FREE, FREE, FREE}}},
     {{{}, {{10, 11}, {51, 52}}, {{53, 54}, {108, 109}, {200, 253}}, {{201, 253}}}}},
};

const Job* jobNamed(const std::string& name) {
    for (const Job& j : kJobs)
        if (name == j.name) return &j;
    throw std::logic_error("no job " + name);
}

class FfxWalkJob : public ::testing::TestWithParam<Job> {};

TEST_P(FfxWalkJob, EachSocketHoldsItsPlacementAndItsMapPages) {
    const Job& j = GetParam();
    // The reference against the hand.
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const auto w = walkOfLane(j, j.bad[lane]);
        ASSERT_TRUE(w);
        ASSERT_EQ(w->map.entries, j.entries[lane]);
        for (const auto& [log, phys] : j.placed[lane]) {
            if (isTi(j) && log < regionsOf(j).fs)
                EXPECT_EQ((*imagesOf(regionsOf(j), j.bad[lane]))[log], phys) << log;
            else
                EXPECT_EQ(replOf(*w, log), phys) << log;
        }
    }
    EngineBench e(scenarioOf(j));
    strictDevices(e);
    e.run();
    expectJob(e, j);
    expectReports(e, {});
    if (isTi(j)) {
        const Regions r = regionsOf(j);
        EXPECT_EQ(logCount(e, "1st ptn, start at blk #" + std::to_string(r.s1) + ", total #" + std::to_string(r.n1) +
                                  " blks\n"),
                  1);
        EXPECT_EQ(logCount(e, "2nd ptn, start at blk #" + std::to_string(r.s2) + ", total #" + std::to_string(r.n2) +
                                  " blks\n"),
                  1);
        EXPECT_EQ(logCount(e, "FFX ptn, start at blk #" + std::to_string(r.fs) + "\n"), 1);
    } else {
        const u32 U = j.geo.imageBlocks - reserveOf(j);
        EXPECT_EQ(logCount(e, "Max user data size = " + std::to_string(j.geo.pageBytes() * j.geo.pagesPerBlock * U) +
                                  " bytes"),
                  1);
    }
}

INSTANTIATE_TEST_SUITE_P(Records, FfxWalkJob, ::testing::ValuesIn(kJobs),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The devices as the first job left them: the second job finds the same
// bad blocks and leaves every page as it was.
class FfxWalkSecondJob : public ::testing::TestWithParam<const char*> {};

TEST_P(FfxWalkSecondJob, OnTheWrittenDevicesGivesTheSame) {
    const Job& j = *jobNamed(GetParam());
    EngineBench e(scenarioOf(j));
    expectSecondJobAsTheFirst(e, [&] { expectJob(e, j); });
}

INSTANTIATE_TEST_SUITE_P(Records, FfxWalkSecondJob, ::testing::Values("MarvelEcc_x16", "TiXl_x16"),
                         [](const auto& tc) { return std::string(tc.param); });

// One bad block on socket 3 (lane 1) at each block the layout depends on;
// the other sockets keep theirs. Block 0 fails the socket (the framework);
// on the smallest reserve a bad block just below the top leaves no room for
// the pair.
struct Sweep {
    const Job* job;
    u32 pos;
};
class FfxWalkSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(FfxWalkSweep, TheSocketsMapAndPlacementFollowIt) {
    Job j = *GetParam().job;
    const u32 pos = GetParam().pos;
    j.bad[1] = {pos};
    EngineBench e(scenarioOf(j));
    e.run();
    const char* const fails = pos == 0                   ? "Block 0 is bad on Skt3"
                              : !walkOfLane(j, j.bad[1]) ? "Reserved block array too small, need:4 blocks on DUT2 \n"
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
    for (const char* name : {"MarvelEcc_x16", "MarvelEcc_x8", "TiXl_x16"}) {
        const Job* j = jobNamed(name);
        const u32 D = j->geo.blocks, R = reserveOf(*j);
        std::vector<u32> at = {0, 1, D - R - 1};
        if (isTi(*j)) {
            const Regions r = regionsOf(*j);
            // Image 1's first and last blocks and its padding's, image 2's,
            // the file system's first blocks.
            for (u32 b : {r.s1, r.s1 + r.n1 - 1, r.s1 + r.n1, r.s2 - 1, r.s2, r.s2 + r.n2 - 1, r.s2 + r.n2, r.fs - 1,
                          r.fs, r.fs + 1})
                at.push_back(b);
        }
        for (u32 pos = D - R; pos < D; ++pos) at.push_back(pos);
        for (u32 pos : at) s.push_back({j, pos});
    }
    return s;
}
INSTANTIATE_TEST_SUITE_P(Positions, FfxWalkSweep, ::testing::ValuesIn(sweeps()), [](const auto& tc) {
    return std::string(tc.param.job->name) + "_" + std::to_string(tc.param.pos);
});

// A socket the layout cannot serve fails alone, with its line, gets no map
// and is never written; the others go on, and the job raises nothing.
struct Shortage {
    const char* name;
    const char* job;
    std::vector<u32> bad;  // socket 2's (lane 2)
    const char* line;      // null: the socket is served
};
void PrintTo(const Shortage& s, std::ostream* os) { *os << s.name; }
class FfxWalkShortage : public ::testing::TestWithParam<Shortage> {};

TEST_P(FfxWalkShortage, TheSocketFailsAloneWithItsLine) {
    const Shortage& c = GetParam();
    Job j = *jobNamed(c.job);
    j.bad[2] = c.bad;
    EngineBench e(scenarioOf(j));
    strictDevices(e);
    e.run();
    EXPECT_FALSE(e.error());
    if (!c.line) {
        expectJob(e, j);
        return;
    }
    const bool images = !isTi(j) || (padsHold(regionsOf(j), c.bad) && imagesOf(regionsOf(j), c.bad));
    EXPECT_FALSE(images && walkOfLane(j, c.bad) && c.bad.size() <= reserveOf(j) - 2) << "the reference serves it";
    expectJob(e, j, 0x4);
    expectReports(e, {laneFailed(2)});
    EXPECT_EQ(logCount(e, c.line), 1);
    EXPECT_EQ(e.dataPages(2), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FfxWalkShortage,
    ::testing::Values(
        Shortage{"AsManyAsTheReserveServes", "MarvelEcc_x16", {1, 2, 3, 255}, nullptr},
        Shortage{
            "OneMore", "MarvelEcc_x16", {1, 2, 3, 4, 255}, "Reserved block array too small, need:5 blocks on DUT3 \n"},
        // Two bad blocks below good ones give up four blocks: the pair takes
        // the reserve's lowest two, and a bad user block has none left (the
        // count alone, 3 of 4, would hand it user block 249).
        Shortage{"GapsUseUpTheReserve", "MarvelEcc_x16", {252, 254}, nullptr},
        Shortage{"GapsLeaveNoReplacement",
                 "MarvelEcc_x16",
                 {10, 252, 254},
                 "Reserved block array too small, need:7 blocks on DUT3 \n"},
        Shortage{"GapsLeaveNoPair",
                 "MarvelEcc_x16",
                 {250, 252, 254},
                 "Reserved block array too small, need:8 blocks on DUT3 \n"},
        Shortage{
            "OverTheAllowance", "MarvelEcc_x16", {1, 2, 3, 4, 5, 6, 7, 8}, "To many bad blocks on Skt2, need:8 blocks"},
        // Image 1's padding holds two bad blocks up to image 2's first block;
        // the text names the padding the settings give and the socket.
        Shortage{"ImageOneAtItsPadding", "TiXl_x16", {3, 4}, nullptr},
        Shortage{"ImageOneOverItsPadding",
                 "TiXl_x16",
                 {3, 4, 8},
                 "There are too many bad blocks in Image 1 on the device need:2 blocks of padding on DUT2 \n"},
        Shortage{"ImageTwoOverItsPadding",
                 "TiXl_x16",
                 {9, 10, 11, 12},
                 "There are too many bad blocks in Image 2 on the device need:3 blocks of padding on DUT2 \n"},
        // Image 2's first block counts against image 1's padding, yet image 2
        // runs past it: with its own padding full it would end on the file
        // system's first block.
        Shortage{"ImageTwoRunsIntoTheFileSystem",
                 "TiXl_x16",
                 {8, 9, 10, 11},
                 "There are too many bad blocks in Image 2 on the device need:3 blocks of padding on DUT2 \n"},
        Shortage{"ImageTwoAtItsPadding", "TiXl_x16", {9, 10, 11}, nullptr},
        // Every listed block counts against the reserve, the images' too.
        Shortage{"TiReserve",
                 "TiXl_x16",
                 {1, 9, 20, 21, 22, 23, 24},
                 "Reserved block array too small, need:7 blocks on DUT3 \n"},
        Shortage{"TiGapsLeaveNoReplacement",
                 "TiXl_x16",
                 {20, 122, 124, 126},
                 "Reserved block array too small, need:9 blocks on DUT3 \n"}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
