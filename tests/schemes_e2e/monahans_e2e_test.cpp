// The Monahans family and the boot-ROM scheme as jobs on four sockets with
// different factory bad blocks, on devices of 48 blocks of 32 pages of
// 2048 + 64 bytes (x16 and x8): each socket's image blocks in place or on
// their replacements, and the relocation table page with its code, byte
// for byte against the formats written out from their rules
// (reserve/monahans_reference.h); one bad block swept over the blocks the
// layout depends on; a second job on the devices the first one wrote; a
// socket whose reserve cannot serve it failed alone.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "bch/Monahans_BCH.h"
#include "reserve/monahans_reference.h"
#include "schemes_e2e/layout_check.h"

using namespace testsupport;
using namespace e2e;

namespace {

const Geometry kX16{48, 40, 32, 1024, 32, 16, 16};
const Geometry kX8{48, 40, 32, 2048, 64, 8, 16};
constexpr u32 kMain = 2048;

// What the table page's spare area carries after the table.
enum Code { NONE, SIX, ATMEL, ATMEL_PLAIN, ONCHIP_FF, BCH };

using Bad = std::array<std::vector<u32>, 4>;
// Lane 1 with a bad reserve block, lane 3 with two.
const Bad kBad = {{{5}, {3, 20, 47}, {}, {2, 3, 4, 44, 45}}};

struct Job {
    const char* name;
    u32 id;
    Geometry geo;
    std::map<std::string, u32> settings;
    monref::Reserve reserve;
    Code code;
    bool forceFF = false;
    Bad bad = kBad;
};
void PrintTo(const Job& j, std::ostream* os) { *os << j.name; }

// The bench's image, with spare bytes of its own from spare byte 2 on (the
// factory's mark, in spare unit 0, stays erased).
void imageOf(const Geometry& g, u32 blk, u32 page, u8* bytes) {
    defaultImagePage(g, blk, page, bytes);
    const u32 main = g.mainWords * g.wordBytes();
    for (u32 i = 2; i < g.spareWords * g.wordBytes(); ++i) bytes[main + i] = static_cast<u8>(blk * 31 + page * 7 + i);
}

Scenario scenarioOf(const Job& j) {
    Scenario s;
    s.scheme = j.id;
    s.imageBlocks = j.geo.imageBlocks;
    s.device = deviceOf(j.geo);
    s.deviceBadMax = j.geo.maxBad;
    s.bad = j.bad;
    const auto settings = j.settings;
    s.settings = [settings](sim::Host& h) {
        for (const auto& [n, v] : settings) h.setValue(n, v);
    };
    const Geometry g = j.geo;
    s.image = [g](u32 blk, u32 page, u8* bytes) { imageOf(g, blk, page, bytes); };
    return s;
}

// The table page lane holds: the image page, the table over its first
// 4R + 4 bytes (table byte i at page byte i ^ 1 on a 16-bit bus), then the
// code of the record.
std::vector<u8> tablePage(const EngineBench& e, const Job& j, const std::vector<u32>& bad) {
    const bool x16 = j.geo.busWidth == 16;
    const auto at = [x16](u32 i) { return x16 ? i ^ 1u : i; };
    std::vector<u8> p(e.geo.pageBytes());
    e.imagePage(0, j.geo.pagesPerBlock - 1, p.data());
    const std::vector<u8> t = monref::table(bad, j.reserve);
    for (u32 i = 0; i < t.size(); ++i) p[at(i)] = t[i];
    u8* spare = p.data() + kMain;
    for (u32 s = 0; s < kMain / 512; ++s) {
        const u8* sector = p.data() + 512 * s;
        monref::Ecc6 ecc{};
        if (j.code == SIX) ecc = monref::ecc6(sector, x16 ? 2 : 1);
        if (j.code == ATMEL || j.code == ATMEL_PLAIN) ecc = monref::atmelEcc(sector);
        for (u32 k = 0; k < 6 && j.code != NONE && j.code != ONCHIP_FF && j.code != BCH; ++k)
            spare[j.code == ATMEL_PLAIN ? 40 + 6 * s + k : at(40 + 6 * s + k)] = ecc[k];
        if (j.code == ONCHIP_FF) std::fill(spare + 8 + 16 * s, spare + 16 + 16 * s, 0xFF);
    }
    if (j.code == BCH) {
        u8 parity[30];
        CalBootRomEcc(p.data(), parity);
        for (u32 k = 0; k < 30; ++k) spare[at(32 + k)] = parity[29 - k];
    }
    return p;
}

// The lane's image blocks in place, its bad ones on their replacements, and
// block 0 with its table page (and the pages force-FF leaves erased).
void expectLane(const EngineBench& e, const Job& j, int lane) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    const std::vector<u32>& bad = e.scenario.bad[lane];
    const u32 data = std::min(j.geo.imageBlocks, j.geo.blocks - j.reserve.size);
    Layout layout;
    for (u32 b = 1; b < data; ++b) {
        const bool listed = std::find(bad.begin(), bad.end(), b) != bad.end();
        layout.push_back({b, listed ? monref::replacementOf(bad, b, j.reserve) : b, 1});
    }
    expectLayout(e, lane, layout, {}, {0});
    const u32 last = j.geo.pagesPerBlock - 1;
    std::vector<u8> want(e.geo.pageBytes());
    for (u32 pg = 0; pg < last; ++pg) {
        if (j.forceFF && pg + 23 >= last) {
            EXPECT_FALSE(e.written(lane, 0, pg)) << "block 0 page " << pg << " is left erased";
            continue;
        }
        e.imagePage(0, pg, want.data());
        EXPECT_EQ(e.pageRead(lane, 0, pg), want) << "block 0 page " << pg;
    }
    const std::vector<u8> got = e.pageRead(lane, 0, last), table = tablePage(e, j, bad);
    const auto diff = std::mismatch(got.begin(), got.end(), table.begin());
    EXPECT_TRUE(diff.first == got.end()) << "the table page differs from byte " << (diff.first - got.begin()) << ": "
                                         << int(*diff.first) << " for " << int(*diff.second);
}

void expectJob(EngineBench& e, const Job& j, u8 failed = 0) {
    expectJobPassed(e, failed);
    expectNoViolations(e);
    for (int lane = 0; lane < 4; ++lane)
        if (!(failed & (1u << lane))) expectLane(e, j, lane);
}

const char* const R = "MON: Number of Reserved blocks";
const char* const SPARE = "Spare area";
const char* const RBA = "RBA area: Number of blocks";
// The reserve of 8 blocks at the device's top.
const monref::Reserve kTop{8, 48, 40, true};

const Job kJobs[] = {
    {"Monahans_x16", 0x6C, kX16, {{R, 8}, {SPARE, 1}}, kTop, SIX},
    {"Monahans_x8", 0x6C, kX8, {{R, 8}, {SPARE, 1}}, kTop, SIX},
    {"MonahansWithoutEcc", 0x6C, kX16, {{R, 8}}, kTop, NONE},
    {"MonahansForceFF",
     0x6C,
     kX16,
     {{R, 8}, {"MON: Force filling FF to reserved bad block tables", 1}},
     kTop,
     NONE,
     true},
    // Blocks of 16 pages: every page before the table page is left erased,
    // and the table page is still written.
    {"MonahansForceFFShortBlocks",
     0x6C,
     {48, 40, 16, 1024, 32, 16, 16},
     {{R, 8}, {SPARE, 1}, {"MON: Force filling FF to reserved bad block tables", 1}},
     kTop,
     SIX,
     true},
    // The reserve 40 to 43, below the device's top: lane 1's block 47 lies
    // above it and holds no data.
    {"MonahansNextBelowTop",
     0x6C,
     kX16,
     {{R, 4}, {SPARE, 1}, {"MON: Next Block of Reserved Area", 44}},
     {4, 44, 40, true},
     SIX,
     false,
     {{{5}, {3, 20, 47}, {}, {2, 3, 41}}}},
    {"AtmelEcc_x16", 0xC9, kX16, {{R, 8}, {SPARE, 1}}, kTop, ATMEL},
    {"AtmelEccSwapped_x16", 0xC9, kX16, {{R, 8}, {SPARE, 1}, {"ECC Byte Swap Enable", 1}}, kTop, ATMEL_PLAIN},
    // On an 8-bit bus the swap changes nothing.
    {"AtmelEccSwapped_x8", 0xC9, kX8, {{R, 8}, {SPARE, 1}, {"ECC Byte Swap Enable", 1}}, kTop, ATMEL},
    {"InternalEcc", 0xE6, kX16, {{R, 8}, {SPARE, 1}}, kTop, ONCHIP_FF},
    {"InternalEccV2", 0xE9, kX16, {{R, 8}, {SPARE, 1}}, kTop, SIX},
    {"InternalEccV2CountZero", 0xE9, kX16, {{R, 8}, {SPARE, 1}, {"OMAP ECC Block Cnt", 0}}, kTop, ONCHIP_FF},
    {"BchEcc_x16", 0xF8, kX16, {{R, 8}, {SPARE, 1}}, kTop, BCH},
    {"BchEcc_x8", 0xF8, kX8, {{R, 8}, {SPARE, 1}}, kTop, BCH},
    {"BchEccWithoutSpareArea", 0xF8, kX16, {{R, 8}, {SPARE, 0}}, kTop, NONE},
    // The boot ROM's parity always, whatever "Spare area" says.
    {"BootRom_x16", 0xE1, kX16, {{RBA, 8}, {SPARE, 0}}, kTop, BCH},
    {"BootRomUpward_x8",
     0xE1,
     kX8,
     {{RBA, 8}, {"RBA area: Start block", 40}, {"Reserved block direction", 0}},
     {8, 48, 40, false},
     BCH},
    // "RBA area: Start block" 30 with 8 blocks: the reserve is 30 to 37 and
    // the image's 30 blocks lie below it; blocks above it (lane 1's 47,
    // lane 3's 40) and in it hold no data and show no replacement.
    {"BootRomStartBlock_x16",
     0xE1,
     kX16.image(30),
     {{RBA, 8}, {"RBA area: Start block", 30}},
     {8, 38, 30, true},
     BCH,
     false,
     {{{5}, {3, 20, 47}, {}, {2, 3, 31, 40}}}},
    // Counted up from 30: lane 3's 5 gets 30, its bad 31 takes 32 as its
    // turn, 40 takes 33.
    {"BootRomStartBlockUpward_x8",
     0xE1,
     kX8.image(30),
     {{RBA, 8}, {"RBA area: Start block", 30}, {"Reserved block direction", 0}},
     {8, 38, 30, false},
     BCH,
     false,
     {{{5}, {3, 20, 47}, {}, {5, 31, 40, 41}}}},
};

const Job* jobNamed(const std::string& name) {
    for (const Job& j : kJobs)
        if (name == j.name) return &j;
    throw std::logic_error("no job " + name);
}

class MonahansJob : public ::testing::TestWithParam<Job> {};

TEST_P(MonahansJob, EachSocketHoldsItsPlacementAndItsTable) {
    const Job& j = GetParam();
    EngineBench e(scenarioOf(j));
    strictDevices(e);
    e.run();
    expectJob(e, j);
    expectReports(e, {});
    for (u32 b = 0; b < j.geo.blocks; ++b)
        EXPECT_EQ(e.host().blockSelected(BLOCK_OP_PROGRAM, b),
                  b < std::min(j.geo.imageBlocks, j.geo.blocks - j.reserve.size))
            << b;
}

INSTANTIATE_TEST_SUITE_P(Records, MonahansJob, ::testing::ValuesIn(kJobs),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The devices as the first job left them: a second job scans the same bad
// blocks and leaves every page as it was.
class MonahansSecondJob : public ::testing::TestWithParam<const char*> {};

TEST_P(MonahansSecondJob, OnTheWrittenDevicesGivesTheSame) {
    const Job& j = *jobNamed(GetParam());
    EngineBench e(scenarioOf(j));
    expectSecondJobAsTheFirst(e, [&] { expectJob(e, j); });
}

INSTANTIATE_TEST_SUITE_P(Records, MonahansSecondJob,
                         ::testing::Values("Monahans_x16", "MonahansForceFF", "AtmelEcc_x16", "InternalEccV2",
                                           "BootRomUpward_x8"),
                         [](const auto& tc) { return std::string(tc.param); });

// One bad block on socket 3 (lane 1) at each block the layout depends on:
// block 0 (the table's), the first and last image blocks, the reserve's
// edges; the other sockets keep theirs.
struct Sweep {
    const Job* job;
    u32 pos;
};
void PrintTo(const Sweep& s, std::ostream* os) { *os << s.job->name << "/" << s.pos; }
class MonahansSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(MonahansSweep, TheSocketsTableAndPlacementFollowIt) {
    Job j = *GetParam().job;
    j.bad[1] = {GetParam().pos};
    EngineBench e(scenarioOf(j));
    e.run();
    if (GetParam().pos == 0) {
        expectJob(e, j, 0x2);
        expectReports(e, {laneFailed(1)});
        EXPECT_EQ(logCount(e, "Block 0 is bad on Skt3"), 1);
        EXPECT_EQ(e.dataPages(1), 0u);
    } else {
        expectJob(e, j);
        expectReports(e, {});
    }
}

std::vector<Sweep> sweeps() {
    std::vector<Sweep> s;
    for (const Job* j : {jobNamed("Monahans_x16"), jobNamed("BootRomUpward_x8")})
        for (u32 pos : {0u, 1u, 39u, 40u, 41u, 46u, 47u}) s.push_back({j, pos});
    return s;
}
INSTANTIATE_TEST_SUITE_P(Positions, MonahansSweep, ::testing::ValuesIn(sweeps()), [](const auto& tc) {
    return std::string(tc.param.job->name) + "_" + std::to_string(tc.param.pos);
});

// A socket whose reserve cannot serve its bad blocks fails alone, with the
// scheme's line, and is never written; the others go on.
struct Shortage {
    const char* name;
    const Job* job;
    std::map<std::string, u32> settings;  // over the job's
    std::optional<monref::Reserve> reserve;
    std::vector<u32> bad;  // socket 2's (lane 2)
    const char* line;      // null: the socket is served
};
void PrintTo(const Shortage& s, std::ostream* os) { *os << s.name; }
class MonahansShortage : public ::testing::TestWithParam<Shortage> {};

TEST_P(MonahansShortage, TheSocketFailsAloneWithTheSchemesLine) {
    const Shortage& c = GetParam();
    Job j = *c.job;
    for (const auto& [n, v] : c.settings) j.settings[n] = v;
    if (c.reserve) j.reserve = *c.reserve;
    j.bad[2] = c.bad;
    j.bad[3] = {2, 3};
    EngineBench e(scenarioOf(j));
    strictDevices(e);
    e.run();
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
    Cases, MonahansShortage,
    ::testing::Values(
        Shortage{"AsManyAsTheReserve", jobNamed("Monahans_x16"), {}, {}, {1, 2, 3, 9, 10, 11, 40, 47}, nullptr},
        Shortage{"OneMore",
                 jobNamed("Monahans_x16"),
                 {},
                 {},
                 {1, 2, 3, 9, 10, 11, 12, 40, 47},
                 "Found too many bad blocks: 9, on DUT2, max allowed is 8 \n"},
        Shortage{"BootRomOneMore",
                 jobNamed("BootRom_x16"),
                 {},
                 {},
                 {1, 2, 3, 9, 10, 11, 12, 13, 14},
                 "Found too many bad blocks: 9, on DUT2, max allowed is 8 \n"},
        // Counted up from 44, the reserve's last four blocks lie past the
        // device: five bad blocks find four replacements, never a fifth
        // beyond the device.
        Shortage{"BootRomReservePastTheDevice",
                 jobNamed("BootRomUpward_x8"),
                 {{"RBA area: Start block", 44}},
                 monref::Reserve{8, 48, 44, false},
                 {1, 2, 3, 4, 5},
                 "Found too many bad blocks: 5, on DUT2, max allowed is 8 \n"},
        Shortage{"BootRomReservePastTheDeviceEnough",
                 jobNamed("BootRomUpward_x8"),
                 {{"RBA area: Start block", 44}},
                 monref::Reserve{8, 48, 44, false},
                 {1, 2, 3, 4},
                 nullptr}),
    [](const auto& tc) { return std::string(tc.param.name); });

// A reserve reaching below the last image block the host programs would
// hold a replacement and an image block in one block: it serves no socket,
// each told why, and nothing is written. Programming only the blocks below
// it, the job goes on.
TEST(MonahansOverlap, AReserveAmongTheProgrammedBlocksServesNoSocket) {
    struct Case {
        const char* name;
        std::map<std::string, u32> settings;
        u32 programmed;  // image blocks the operator keeps selected
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Monahans",
         {{R, 8}, {"MON: Next Block of Reserved Area", 44}},
         40,
         {"Reserved area overlaps the data blocks on Skt4\n", "Reserved area overlaps the data blocks on Skt1\n"}},
        {"MonahansBelowIt", {{R, 8}, {"MON: Next Block of Reserved Area", 44}}, 36, {}},
        {"BootRom",
         {{RBA, 8}, {"RBA area: Start block", 30}, {"Reserved block direction", 0}},
         40,
         {"Reserved area overlaps the data blocks on Skt3\n"}},
        {"BootRomBelowIt", {{RBA, 8}, {"RBA area: Start block", 30}}, 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job j{c.name, c.settings.count(R) ? 0x6Cu : 0xE1u, kX16, c.settings, kTop, NONE};
        j.bad = {};
        Scenario s = scenarioOf(j);
        s.selected = {{0, c.programmed - 1}};
        EngineBench e(s);
        e.run();
        if (c.lines.empty()) {
            expectJobPassed(e);
            EXPECT_EQ(e.blockAt(0, c.programmed - 1), c.programmed - 1);
            continue;
        }
        for (const std::string& line : c.lines) EXPECT_EQ(logCount(e, line), 1) << line;
        const auto err = e.error();
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_TRUE(e.step(sim::Step::PowerUp).error);
        for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u) << lane;
    }
}

}  // namespace
