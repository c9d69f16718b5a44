// "Skip_SG_BBT" and "Skip_SG_BBT_MPF" through the engine on four sockets of
// a small device (64 blocks of 8 pages of this device's size): each
// socket's two highest good blocks hold the header and map pages of the
// table's two copies, byte for byte as the target's boot code reads them
// (written out here); the image's data lies on the socket's good blocks
// below them and never on them; the factory's and the target's marks are
// both found, and a second job with "bad block detection" on finds the same
// blocks bad and writes the same.
#include <gtest/gtest.h>

#include "bbm/codes/codes.h"
#include "schemes_e2e/multi_tables.h"

using namespace testsupport;
using namespace multitables;
using mpftest::Part;

namespace {

constexpr u32 kPage = tablepages::kPageBytes;
constexpr u32 kMain = 4096;
constexpr u32 kD = kSmallBlocks;

void hamming(tablepages::Layout& l) {
    for (u32 m = 0; m < 8; ++m) l.le16(kMain + 2 * m, BbtHamming256(&l.b[512 * m]));
}

std::vector<u8> headerPage(u32 copy, const std::vector<u32>& bad) {
    tablepages::Layout l(kPage);
    l.at(0, {0x42, 0x42, 0x54, 0x00}).le32(4, 0).le32(8, copy).at(12, {0x00, 0x02, 0x00, 0x00});
    l.le32(16, static_cast<u32>(bad.size())).at(20, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    hamming(l);
    return l.b;
}

std::vector<u8> mapPage(const std::vector<u32>& bad) {
    tablepages::Layout l(kPage);
    for (u32 b : bad) l.b[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    hamming(l);
    return l.b;
}

// The two highest good blocks: copy 0's, then copy 1's.
std::pair<u32, u32> tableBlocks(const std::vector<u32>& bad) {
    std::vector<u32> top;
    for (u32 b = kD; b-- > 0 && top.size() < 2;)
        if (!has(bad, b)) top.push_back(b);
    return {top[0], top[1]};
}

// "Skip_SG_BBT": image 0 to 59 (64 less the 4 bad blocks allowed) skipping
// the socket's bad blocks.
e2e::Layout skipLayout(const std::vector<u32>& bad) {
    e2e::Layout l;
    u32 phys = 0;
    for (u32 log = 0; log < kD - 4; ++log, ++phys) {
        while (has(bad, phys)) ++phys;
        l.push_back({log, phys, 1});
    }
    return l;
}

// A socket whose data needs a table block fails alone.
bool clashes(const e2e::Layout& l, const std::vector<u32>& bad) {
    const auto [top, next] = tableBlocks(bad);
    for (const e2e::Run& r : l)
        if (r.phys == top || r.phys == next) return true;
    return false;
}

// Pages 2 and up of the table blocks carry image blocks 63 and 62.
bool tablePage(u32 log, u32 page) { return log + 2 < kD || page >= 2; }

struct Sg {
    u32 scheme;
    std::vector<Part> parts;  // "Skip_SG_BBT_MPF" only
};

Scenario sgScenario(const Sg& sg, std::array<std::vector<u32>, 4> bad, std::function<void(sim::Host&)> more = {}) {
    return smallScenario(
        sg.scheme, smallDevice(), std::move(bad),
        [sg](sim::Host& h) {
            if (!sg.parts.empty()) setPartitionsWithAttributes(h, sg.parts);
        },
        std::move(more));
}

// What each socket holds: the data, the tables, nothing else; the sockets
// that fail (a partition short of blocks, block 0 bad, data on a table
// block) hold nothing, and only they are failed.
std::vector<sim::Host::FailReport> expectSg(const EngineBench& e, const Sg& sg) {
    std::vector<sim::Host::FailReport> reports;
    u8 failed = 0;
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const std::vector<u32>& bad = e.scenario.bad[lane];
        bool fails = false;
        e2e::Layout l = sg.parts.empty() ? skipLayout(bad) : qmpLayout(sg.parts, bad, &fails);
        fails = fails || has(bad, 0) || clashes(l, bad);
        if (fails) {
            failed |= static_cast<u8>(1u << lane);
            reports.push_back(e2e::laneFailed(lane));
            e2e::expectLayout(e, lane, {});
            continue;
        }
        const auto [top, next] = tableBlocks(bad);
        l.push_back({kD - 1, top, 1});
        l.push_back({kD - 2, next, 1});
        e2e::expectLayout(e, lane, l, tablePage, {top, next});
        const std::vector<u32> list = tablepages::sorted(bad);
        for (u32 copy = 0; copy < 2; ++copy) {
            const u32 blk = copy ? next : top;
            EXPECT_EQ(structureOf(e.pageRead(lane, blk, 0)), headerPage(copy, list)) << "copy " << copy;
            EXPECT_EQ(structureOf(e.pageRead(lane, blk, 1)), mapPage(list)) << "copy " << copy;
            for (u32 pg = 2; pg < e.geo.pagesPerBlock; ++pg)
                EXPECT_EQ(e.imageAt(lane, blk, pg), (ImagePage{kD - 1 - copy, pg}))
                    << "copy " << copy << " page " << pg;
        }
    }
    expectJobPassed(e, failed);
    return reports;
}

const Sg kSkip{0xE3, {}};
const Sg kMpf{0xF4, {{0, 29, 20}, {30, 59, 25}}};
// Socket 3 the top block bad, socket 2 the two below it, socket 1 a bad
// block in each partition (at most two, so that the skip scheme's data of
// 60 blocks and its tables fit every socket).
const std::array<std::vector<u32>, 4> kBad = {{{}, {63}, {61, 62}, {5, 33}}};

struct MarkCase {
    const char* name;
    Sg sg;
    std::vector<u32> markWords;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }
class SgBbtEndToEnd : public ::testing::TestWithParam<MarkCase> {};

}  // namespace

// The factory's marks (spare word 0) and the target's (word 48) are found
// alike; a second job on the devices the first one wrote, with "bad block
// detection" on as for re-programming, finds the same bad blocks, not the
// table blocks, and writes the same.
TEST_P(SgBbtEndToEnd, EachSocketsTwoTopGoodBlocksHoldItsTable) {
    const MarkCase& c = GetParam();
    Scenario s = sgScenario(c.sg, kBad);
    s.markWords = c.markWords;
    EngineBench e(s);
    e.host().workSpaceSizeSet(16 * kPage);
    e.run();
    e2e::expectReports(e, expectSg(e, c.sg));
    e2e::expectBadBlockSummaries(e);
    EXPECT_NE(structureOf(e.pageRead(0, 63, 1)), structureOf(e.pageRead(2, 60, 1))) << "each socket its own map";

    e.host().setValue("bad block detection", 1);
    e.run();
    e2e::expectReports(e, expectSg(e, c.sg));
    e2e::expectBadBlockSummaries(e);
}

INSTANTIATE_TEST_SUITE_P(Schemes, SgBbtEndToEnd,
                         ::testing::Values(MarkCase{"SkipFactoryMarks", kSkip, {0}},
                                           MarkCase{"SkipTargetMarks", kSkip, {48}},
                                           MarkCase{"MpfFactoryMarks", kMpf, {0}},
                                           MarkCase{"MpfTargetMarks", kMpf, {48}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Every single bad-block position over the blocks the layout depends on
// (block 0, the partitions' edges, the data's end, the table blocks), on
// socket 3 (lane 1) while the others keep theirs.
namespace {
struct SweepCase {
    Sg sg;
    u32 block;
};
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.sg.scheme << " " << c.block; }
class SgBbtSweep : public ::testing::TestWithParam<SweepCase> {};
std::vector<SweepCase> sweep() {
    std::vector<SweepCase> v;
    for (u32 b : {0u, 1u, 29u, 30u, 59u, 60u, 61u, 62u, 63u}) v.push_back({kSkip, b}), v.push_back({kMpf, b});
    return v;
}
}

TEST_P(SgBbtSweep, ASingleBadBlockOnOneSocket) {
    std::array<std::vector<u32>, 4> bad = kBad;
    bad[1] = {GetParam().block};
    EngineBench e(sgScenario(GetParam().sg, bad));
    e.host().workSpaceSizeSet(16 * kPage);
    e.run();
    e2e::expectReports(e, expectSg(e, GetParam().sg));
}

INSTANTIATE_TEST_SUITE_P(Positions, SgBbtSweep, ::testing::ValuesIn(sweep()), [](const auto& tc) {
    return "id" + std::to_string(tc.param.sg.scheme) + "_block" + std::to_string(tc.param.block);
});

// Data that would reach a table block fails its socket alone, with its
// line: "Skip_SG_BBT" on a socket with all 4 bad blocks allowed below the
// tables, "Skip_SG_BBT_MPF" when a partition's spare blocks run into them.
TEST(SgBbtEndToEnd, DataNeverReachesTheTableBlocks) {
    struct Case {
        Sg sg;
        std::array<std::vector<u32>, 4> bad;
        int lane;
        const char* line;
    };
    for (const Case& c :
         {Case{kSkip, {{{}, {1, 2, 3, 4}, {}, {}}}, 1, "The BB-Table blocks 63 and 62 are needed for data on DUT3 \n"},
          Case{Sg{0xF4, {{0, 9, 10}, {10, 61, 50}}},
               {{{}, {}, {12, 62, 63}, {}}},
               2,
               "The BB-Table blocks 61 and 60 are needed for data on DUT2 \n"}}) {
        SCOPED_TRACE(c.sg.scheme);
        EngineBench e(sgScenario(c.sg, c.bad));
        e.host().workSpaceSizeSet(16 * kPage);
        e.run();
        const auto reports = expectSg(e, c.sg);
        e2e::expectReports(e, reports);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].lanes, 1u << c.lane);
        EXPECT_TRUE(e.logged(c.line, true));
    }
}

// "Fill00 to Initial BB" zeroes the mark pages of the power-up's bad blocks
// only: the power-down re-scan, which reads the table pages' code in spare
// word 0, writes nothing over them (the devices are strict).
TEST(SgBbtEndToEnd, ZeroFillLeavesTheTablesAlone) {
    EngineBench e(sgScenario(kSkip, kBad, [](sim::Host& h) { h.setValue("Fill00 to Initial BB", 1); }));
    e.host().workSpaceSizeSet(16 * kPage);
    e.run();
    for (int lane = 0; lane < 4; ++lane) {
        const auto [top, next] = tableBlocks(kBad[lane]);
        EXPECT_EQ(structureOf(e.pageRead(lane, top, 0)), headerPage(0, tablepages::sorted(kBad[lane]))) << lane;
        EXPECT_EQ(structureOf(e.pageRead(lane, next, 1)), mapPage(tablepages::sorted(kBad[lane]))) << lane;
        for (u32 b : kBad[lane]) EXPECT_EQ(e.pageRead(lane, b, 0), std::vector<u8>(kPage, 0x00)) << lane << " " << b;
    }
    expectJobPassed(e);
}

// Refused at Initialize: another page size, a work space short of 16 pages,
// a partition's data on the table blocks, a missing attribute.
namespace {
struct Refused {
    const char* name;
    Sg sg;
    u32 workSpace;
    std::optional<sim::NandGeometry> device;
    u32 code;
    const char* text;
};
void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }
class SgBbtRefused : public ::testing::TestWithParam<Refused> {};
sim::NandGeometry halfPages() {
    sim::NandGeometry g = smallDevice();
    g.mainUnits = 1024;
    g.spareUnits = 32;
    return g;
}
}

TEST_P(SgBbtRefused, AtInitialize) {
    const Refused& c = GetParam();
    Scenario s = sgScenario(c.sg, {});
    if (c.device) s.device = c.device;
    EngineBench e(s);
    e.host().workSpaceSizeSet(c.workSpace);
    if (std::string(c.name) == "MissingAttribute") e.host().clearSetting("QMP Partition 9 Attribute");
    e.run();
    ASSERT_TRUE(e.step(sim::Step::Initialize).error);
    EXPECT_EQ(e.error()->code, c.code);
    EXPECT_EQ(e.error()->text.value_or(""), c.text);
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SgBbtRefused,
    ::testing::Values(
        Refused{"OtherPageSize", kSkip, 16 * kPage, halfPages(), 553, "Not supported NAND GEOMETRY "},
        Refused{"WorkSpace", kSkip, 16 * kPage - 1, {}, 545, "Work Space not large enough, check Database !!!"},
        Refused{"WorkSpaceMpf", kMpf, 16 * kPage - 1, {}, 545, "Work Space not large enough, check Database !!!"},
        Refused{"DataOnTheTables",
                Sg{0xF4, {{0, 29, 20}, {30, 63, 33}}},
                16 * kPage,
                {},
                553,
                "QMP Partition 2 data reaches the BB-Table blocks 62 and 63."},
        Refused{"MissingAttribute", kMpf, 16 * kPage, {}, 553, "Missing parameter: QMP Partition 9 Attribute"}),
    [](const auto& tc) { return std::string(tc.param.name); });
