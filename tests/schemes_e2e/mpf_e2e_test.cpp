// The QMP partition schemes through the engine: each scenario runs as a job
// on four simulated sockets, and every socket's device holds, page for page,
// the partitions' data on the good blocks the partition rules give it and
// nothing else; a partition short of good blocks fails only its socket, and
// the host hears it at power-up.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "mpf/qmp_settings.h"
#include "schemes_e2e/layout_check.h"
#include "support/engine_bench.h"

using namespace testsupport;
using namespace mpftest;

namespace {

// Partition 1: blocks 0-9, 8 of data; 2: 10-29, 15 of data; 3: 40-49, 5 of
// data; blocks 30-39 belong to no partition.
Scenario qmpScenario() {
    Scenario s;
    s.scheme = 0x1A;
    s.imageBlocks = 50;
    s.settings = [](sim::Host& h) { setPartitions(h, {{0, 9, 8}, {10, 29, 15}, {40, 49, 5}}); };
    s.bad[0] = {3};
    s.bad[1] = {10, 11, 12};
    s.bad[2] = {5, 7, 35};
    s.bad[3] = {1, 2, 4};  // three bad blocks where partition 1 has two spare
    return s;
}

}  // namespace

TEST(QmpEndToEnd, EachSocketSkipsInsideEachPartitionAndAShortageFailsOnlyItsSocket) {
    const Scenario s = qmpScenario();
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x8);
    // Image 0-7, 10-24 and 40-44, each partition from its own start over the
    // lane's bad blocks inside it; socket 1 (lane 3) is failed and holds nothing.
    e2e::expectLayout(e, 0, {{0, 0, 3}, {3, 4, 5}, {10, 10, 15}, {40, 40, 5}});
    e2e::expectLayout(e, 1, {{0, 0, 8}, {10, 13, 15}, {40, 40, 5}});
    e2e::expectLayout(e, 2, {{0, 0, 5}, {5, 6, 1}, {6, 8, 2}, {10, 10, 15}, {40, 40, 5}});
    e2e::expectLayout(e, 3, {});
    e2e::expectReports(e, {e2e::laneFailed(3)});
    EXPECT_EQ(e2e::logCount(e, "Not enough blocks in partition 0 on SKT 1 \n"), 1);
    e2e::expectBadBlockSummaries(e);

    const sim::StepResult& up = e.step(sim::Step::PowerUp);
    ASSERT_EQ(up.reports.size(), 1u);
    EXPECT_EQ(up.reports[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(up.reports[0].lanes, 0x8);
    EXPECT_NE(std::find(up.log.begin(), up.log.end(), "Not enough blocks in partition 0 on SKT 1 \n"), up.log.end());
    EXPECT_EQ(e.dataPages(3), 0u) << "the failed socket";

    EXPECT_EQ(e.blockAt(0, 2), 2u);
    EXPECT_EQ(e.blockAt(0, 4), 3u);
    EXPECT_EQ(e.blockAt(0, 10), 10u) << "partition 2 keeps its start";
    EXPECT_EQ(e.blockAt(1, 13), 10u);
    EXPECT_EQ(e.blockAt(1, 27), 24u);
    EXPECT_EQ(e.blockAt(2, 9), 7u);
    EXPECT_EQ(e.blockAt(2, 40), 40u) << "a bad block outside every partition shifts nothing";
    for (int lane = 0; lane < 3; ++lane) {
        EXPECT_EQ(e.dataPages(lane), (8u + 15 + 5) * 64) << "lane " << lane;
        for (u32 b : s.bad[lane]) EXPECT_TRUE(e.untouched(lane, b)) << "lane " << lane << " bad block " << b;
    }
}

namespace {
// "NFC MPF"'s zero fill on a lane in the job: pages 0 and 1 of each of its
// factory-bad blocks all zeros, every other page as the factory left it
// (erased).
void expectZeroFilled(const EngineBench& e, int lane) {
    for (u32 b : e.scenario.bad[lane]) {
        SCOPED_TRACE("lane " + std::to_string(lane) + " bad block " + std::to_string(b));
        for (u32 pg = 0; pg < e.geo.pagesPerBlock; ++pg) {
            const std::vector<u8> page = e.pageRead(lane, b, pg);
            const u8 want = pg < 2 ? 0x00 : 0xFF;
            EXPECT_EQ(std::count(page.begin(), page.end(), want), static_cast<long>(page.size())) << "page " << pg;
        }
    }
}

// What every socket holds in the scenario below: partition 4's data (image
// 0-4) from block 0 and partition 2's (image 100-109) from block 100, each
// over the socket's own bad blocks inside it; socket 3 (lane 1), short of
// good blocks in partition 2, holds nothing. unchecked: the lane's bad
// blocks, for the schemes that fill them.
void expectGenericLayouts(const EngineBench& e, bool unchecked) {
    const auto skip = [&](int lane) { return unchecked ? e.scenario.bad[lane] : std::vector<u32>{}; };
    e2e::expectLayout(e, 0, {{0, 0, 5}, {100, 100, 10}}, {}, skip(0));
    e2e::expectLayout(e, 1, {});
    e2e::expectLayout(e, 2, {{0, 0, 1}, {1, 3, 4}, {100, 100, 10}}, {}, skip(2));
    e2e::expectLayout(e, 3, {{0, 0, 5}, {100, 100, 10}});
    e2e::expectReports(e, {e2e::laneFailed(1)});
    EXPECT_EQ(e2e::logCount(e, "Not enough blocks in partition 1 on DUT3 \n"), 1);
    e2e::expectBadBlockSummaries(e);
}

// Partition 2: blocks 100-119 with 10 of data; partition 4: blocks 0-49 with
// 5 of data; partitions 1 and 3 unused. Lane 1 has 11 bad blocks where
// partition 2 has 10 spare.
Scenario genericScenario(u32 scheme) {
    Scenario s;
    s.scheme = scheme;
    s.imageBlocks = 120;
    s.settings = [](sim::Host& h) {
        setPartitions(h, {{UNUSED, UNUSED, 0}, {100, 119, 10}, {UNUSED, UNUSED, 0}, {0, 49, 5}});
    };
    s.bad[2] = {1, 2};
    s.bad[1] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110};
    s.bad[0] = {60};  // outside every partition
    // "NFC MPF" takes a block for bad when spare words 0 and 5 both are.
    if (scheme == 0x81) s.markWords = {0, 5};
    return s;
}
}

class GenericEndToEnd : public ::testing::TestWithParam<u32> {};

TEST_P(GenericEndToEnd, EachPartitionsDataLandsOnItsGoodBlocksAndOnlyNfcZeroesBadBlocks) {
    const Scenario s = genericScenario(GetParam());
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x2);
    const bool nfc = GetParam() == 0x81;
    expectGenericLayouts(e, nfc);
    if (nfc)
        for (int lane : {0, 2}) expectZeroFilled(e, lane);

    EXPECT_TRUE(e.logged("Not enough blocks in partition 1 on DUT3 \n", true));
    EXPECT_EQ(e.dataPages(1), 0u) << "the failed socket";
    EXPECT_EQ(e.blockAt(2, 3), 1u);
    EXPECT_EQ(e.blockAt(2, 6), 4u);
    EXPECT_EQ(e.blockAt(2, 100), 100u);
    for (int lane : {0, 2, 3}) EXPECT_EQ(e.dataPages(lane), 15u * 64) << "lane " << lane;

    for (int lane = 0; lane < 4; ++lane)
        for (u32 b : s.bad[lane]) {
            SCOPED_TRACE("lane " + std::to_string(lane) + " bad block " + std::to_string(b));
            if (!nfc) {
                EXPECT_TRUE(e.untouched(lane, b));
                continue;
            }
            // The zero fill reaches the sockets still in the job.
            const bool active = lane != 1;
            for (u32 pg : {0u, 1u}) {
                const std::vector<u8> page = e.pageRead(lane, b, pg);
                EXPECT_EQ(std::count(page.begin(), page.end(), 0) == static_cast<long>(page.size()), active) << pg;
            }
            EXPECT_FALSE(e.written(lane, b, 2));
        }
}

INSTANTIATE_TEST_SUITE_P(Schemes, GenericEndToEnd, ::testing::Values(0x74u, 0x72u, 0x81u),
                         [](const auto& tc) { return "id" + std::to_string(tc.param); });

// "NFC MPF" on this device: the factory marks sit in spare word 0 alone. A
// block marked in any of the scheme's mark positions is bad, so the scan
// finds every one of them: none is erased or programmed with image data,
// each is filled with zeros on the sockets in the job, and the partition
// short of good blocks fails its socket.
TEST(NfcEndToEnd, FactoryMarksInWordZeroAloneAreFound) {
    Scenario s = genericScenario(0x81);
    s.markWords = {0};
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x2);
    expectGenericLayouts(e, true);
    for (int lane : {0, 2}) expectZeroFilled(e, lane);
    EXPECT_TRUE(e.logged("Not enough blocks in partition 1 on DUT3 \n", true));
    EXPECT_EQ(e.dataPages(1), 0u) << "the failed socket";
    EXPECT_EQ(e.blockAt(2, 3), 1u) << "socket 2's data skips its factory-bad block 1";
    EXPECT_FALSE(e.blockAt(2, 1).has_value()) << "factory-bad block 1 of socket 2 holds no image data";
    for (int lane = 0; lane < 4; ++lane)
        for (u32 b : s.bad[lane])
            for (u32 pg = 0; pg < 64; ++pg) EXPECT_FALSE(e.imageAt(lane, b, pg)) << lane << " " << b << " " << pg;
    const std::vector<u8> page = e.pageRead(0, 60, 0);
    EXPECT_EQ(std::count(page.begin(), page.end(), 0), static_cast<long>(page.size()))
        << "socket 4's factory-bad block 60 keeps its mark, now zeros";
}

// "NFC MPF" on an 8-bit device: the engine tests the low bytes at spare
// bytes 0 and 53, and a block marked at either alone is bad. Each socket's
// device, from a test device file of that geometry, holds its partitions'
// data on its own good blocks, its factory-bad blocks zeroed in their mark
// pages (on the sockets in the job) and never programmed with image data.
namespace {
struct NfcX8Case {
    const char* name;
    std::vector<u32> markBytes;
};
void PrintTo(const NfcX8Case& c, std::ostream* os) { *os << c.name; }

class NfcEightBitEndToEnd : public ::testing::TestWithParam<NfcX8Case> {};
}

TEST_P(NfcEightBitEndToEnd, AMarkAtEitherPositionAloneIsFound) {
    Scenario s = genericScenario(0x81);
    s.device = sim::NandGeometry::x8LargePage();
    s.markWords = GetParam().markBytes;
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x2);
    // Partition 4's data (image 0-4) from block 0, partition 2's (image
    // 100-109) from block 100, each over the socket's own bad blocks.
    expectGenericLayouts(e, true);
    EXPECT_TRUE(e.logged("Not enough blocks in partition 1 on DUT3 \n", true));
    EXPECT_EQ(e.dataPages(1), 0u) << "the failed socket";
    for (int lane : {0, 2}) expectZeroFilled(e, lane);
    for (u32 b : s.bad[1]) EXPECT_TRUE(e.untouched(1, b)) << "the failed socket's bad block " << b;
}

INSTANTIATE_TEST_SUITE_P(Schemes, NfcEightBitEndToEnd,
                         ::testing::Values(NfcX8Case{"SpareByte0", {0}}, NfcX8Case{"SpareByte53", {53}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A used partition that starts at the device's block count with no data and
// no blocks (its end just below its start) is valid and empty: the job runs
// and programs the other partitions' data only.
class EmptyPartitionEndToEnd : public ::testing::TestWithParam<u32> {};

TEST_P(EmptyPartitionEndToEnd, AtTheDevicesEndIsAcceptedAndHoldsNothing) {
    Scenario s;
    s.scheme = GetParam();
    s.imageBlocks = 60;
    s.settings = [](sim::Host& h) { setPartitions(h, {{0, 49, 10}, {2048, 2047, 0}}); };
    s.bad[1] = {4};
    s.bad[3] = {2047};
    EngineBench e(s);
    e.run();
    ASSERT_FALSE(e.error()) << e.error()->what();
    expectJobPassed(e);
    // Image 0-9 from block 0 over lane 1's bad block 4; the empty partition
    // holds nothing, and lane 3's bad block 2047 lies in no partition.
    for (int lane : {0, 2, 3}) e2e::expectLayout(e, lane, {{0, 0, 10}});
    e2e::expectLayout(e, 1, {{0, 0, 4}, {4, 5, 6}});
    e2e::expectReports(e, {});
    e2e::expectBadBlockSummaries(e);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(e.dataPages(lane), 10u * 64) << "lane " << lane;
        EXPECT_EQ(e.blockAt(lane, lane == 1 ? 10 : 9), 9u) << "lane " << lane;
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, EmptyPartitionEndToEnd, ::testing::Values(0x1Au, 0x74u),
                         [](const auto& tc) { return "id" + std::to_string(tc.param); });

// An empty partition (its end below its start, no data) between two used
// ones lies nowhere: the partition after it is laid out after the one
// before it and checked against it, in the schemes that deselect the blocks
// between partitions (from the gaps, or from the spares and what lies
// outside).
namespace {
struct BetweenCase {
    const char* name;
    u32 scheme;
    std::function<void(sim::Host&, const std::vector<Part>&)> set;
    const char* prefix;
};
void PrintTo(const BetweenCase& c, std::ostream* os) { *os << c.name; }
class EmptyPartitionBetween : public ::testing::TestWithParam<BetweenCase> {};

Scenario between(const BetweenCase& c, Part third) {
    Scenario s;
    s.scheme = c.scheme;
    s.imageBlocks = 21;
    const auto set = c.set;
    s.settings = [set, third](sim::Host& h) { set(h, {{0, 9, 8}, {100, 50, 0}, third}); };
    s.bad[2] = {2};  // socket 2
    return s;
}
}  // namespace

TEST_P(EmptyPartitionBetween, LeavesThePartitionAfterItsDataSelectedAndProgrammed) {
    EngineBench e(between(GetParam(), {10, 20, 5}));
    e.run();
    expectJobPassed(e);
    for (int lane : {0, 1, 3}) e2e::expectLayout(e, lane, {{0, 0, 8}, {10, 10, 5}});
    e2e::expectLayout(e, 2, {{0, 0, 2}, {2, 3, 6}, {10, 10, 5}});
    e2e::expectReports(e, {});
    for (u32 b = 0; b < 21; ++b)
        EXPECT_EQ(e.host().blockSelected(BLOCK_OP_PROGRAM, b), b < 8 || (b >= 10 && b < 15)) << "block " << b;
}

TEST_P(EmptyPartitionBetween, DoesNotHideAnOverlapOfTheOnesAroundIt) {
    const BetweenCase& c = GetParam();
    EngineBench e(between(c, {5, 20, 10}));
    e.run();
    const auto err = e.step(sim::Step::Initialize).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    const std::string p = c.prefix;
    EXPECT_EQ(err->text, p + " Partition 3 must start after the end of " + p + " Partition 1.");
    for (int lane = 0; lane < 4; ++lane) e2e::expectLayout(e, lane, {});
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, EmptyPartitionBetween,
    ::testing::Values(
        BetweenCase{"Qmp", 0x1A, [](sim::Host& h, const std::vector<Part>& p) { setPartitions(h, p); }, "QMP"},
        BetweenCase{"Harman", 0xBE, [](sim::Host& h, const std::vector<Part>& p) { setPartitions(h, p); }, "QMP"},
        BetweenCase{"SkipWithPartition", 0x42, setSmpPartitions, "SMP"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// "Bad Block Mark Masks" narrows only the special mark's test: without
// "Special BB Mark Valid" spare word 0 is tested whole, so an image page
// whose word 0 is half marked is refused rather than programmed as data.
TEST(QmpEndToEnd, MasksWithoutTheValidSettingLeaveTheWholeWordTested) {
    Scenario s;
    s.scheme = 0x1A;
    s.imageBlocks = 20;
    s.settings = [](sim::Host& h) {
        setPartitions(h, {{0, 19, 10}});
        h.setValue("Bad Block Mark Masks", 2);  // the high bytes
    };
    const Geometry g = Geometry::thisDevice();
    s.image = [g](u32 blk, u32 page, u8* bytes) {
        defaultImagePage(g, blk, page, bytes);
        // Spare word 0 of block 5's mark page reads 0xFF00.
        if (blk == 5 && page == 0) bytes[2 * g.mainWords + 1] = 0x00;
    };
    EngineBench e(s);
    e.run();
    const auto err = e.error();
    ASSERT_TRUE(err) << "a half-marked page passed as data";
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text.value_or("").rfind("Datafile has invalid bad block mark: blk=5, page=0", 0), 0u)
        << err->text.value_or("");
    for (int lane = 0; lane < 4; ++lane) EXPECT_FALSE(e.written(lane, 5, 0)) << "lane " << lane;
}

// An error the partition rules raise on a scheme's behalf names one place,
// file and line together: the scheme's file at the line where it states its
// rules, whichever check raised it (a missing setting, a refused one, the
// mark table's, the power-up's assertion). The expected line is found in
// the source the error names.
namespace {
struct OriginCase {
    const char* name;
    u32 scheme;
    const char* file;  // the file whose rules the scheme follows
    std::function<void(sim::Host&)> settings;
    u32 code;
    const char* text;
};
void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }

void smpPartitions(sim::Host& h) {
    h.setValue("SMP Partition Number", 2);
    const u32 parts[2][3] = {{0, 10 * 64 - 1, 8 * 64}, {10 * 64, 20 * 64 - 1, 6 * 64}};
    for (int j = 0; j < 2; ++j) {
        const std::string n = "SMP Partition " + std::to_string(j + 1);
        h.setValue(n + " Start", parts[j][0]);
        h.setValue(n + " End", parts[j][1]);
        h.setValue(n + " Length", parts[j][2]);
    }
}

void twoPartitions(sim::Host& h) { setPartitions(h, {{0, 9, 8}, {10, 19, 6}}); }

u16 lineOf(const std::string& file, const std::string& what) {
    std::ifstream in(std::string(NANDGANG_SOURCE_DIR) + "/" + file);
    std::string line;
    for (u16 n = 1; std::getline(in, line); ++n)
        if (line.find(what) != std::string::npos) return n;
    return 0;
}

const OriginCase kOriginCases[] = {
    {"QmpMissingSetting", 0x1A, "schemes/mpf/BBMgr_QualcommMPF.cpp",
     [](sim::Host& h) { twoPartitions(h), h.clearSetting("QMP Partition 9 Length"); }, 553,
     "Missing parameter: QMP Partition 9 Length"},
    {"QmpEndBelowStart", 0x1A, "schemes/mpf/BBMgr_QualcommMPF.cpp",
     [](sim::Host& h) { twoPartitions(h), h.setValue("QMP Partition 2 End", 5); }, 553,
     "QMP Partition 2 End is below its Start."},
    {"QmpMarkerOffset", 0x1A, "schemes/mpf/BBMgr_QualcommMPF.cpp",
     [](sim::Host& h) {
         twoPartitions(h);
         h.setValue("Special BB Mark Valid", 1);
         h.setValue("Bad Block Marker Offset", 64);
     },
     553, "Bad Block Marker Offset 64 lies outside the spare area (0 to 63)."},
    {"QmpEndAtBlockCount", 0x1A, "schemes/mpf/BBMgr_QualcommMPF.cpp",
     [](sim::Host& h) { twoPartitions(h), h.setValue("QMP Partition 2 End", 2048); }, 32,
     "assert failed: endPart<m_dev_blocks"},
    {"GenericOverlap", 0x74, "schemes/mpf/BBMgr_GenericMPF.cpp",
     [](sim::Host& h) { twoPartitions(h), h.setValue("QMP Partition 2 Start", 9); }, 553,
     "QMP Partition 2 overlaps QMP Partition 1."},
    // "X-Loader Skip" follows the rules "Generic Multiple Partition" states.
    {"XLoaderMissingSetting", 0x72, "schemes/mpf/BBMgr_GenericMPF.cpp",
     [](sim::Host& h) { twoPartitions(h), h.clearSetting("QMP Partition 3 Start"); }, 553,
     "Missing parameter: QMP Partition 3 Start"},
    {"NfcStartBeyondDevice", 0x81, "schemes/mpf/BBMgr_NFC_ECC_Multiple_Partition.cpp",
     [](sim::Host& h) {
         twoPartitions(h);
         h.setValue("QMP Partition 2 Start", 2049);
         h.setValue("QMP Partition 2 End", 2050);
     },
     553, "Partition End Address exceeds device size."},
    {"SmpCountOutOfRange", 0x42, "schemes/mpf/BBMgr_Skip_Partition.cpp",
     [](sim::Host& h) { smpPartitions(h), h.setValue("SMP Partition Number", 29); }, 553,
     "SMP Partition Number 29 out of range (1 to 28)"},
    {"SmpNoMapBuffer", 0x42, "schemes/mpf/BBMgr_Skip_Partition.cpp",
     [](sim::Host& h) { smpPartitions(h), h.bufferLimitSet(4096); }, 553, "Allocation of block map Failed."},
};
}  // namespace

class RulesErrorOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(RulesErrorOrigin, NamesTheSchemesFileAtTheLineOfItsRules) {
    const OriginCase& c = GetParam();
    Scenario s;
    s.scheme = c.scheme;
    s.imageBlocks = 20;
    s.settings = c.settings;
    s.bad[2] = {3};
    EngineBench e(s);
    e.run();
    const auto err = e.error();
    ASSERT_TRUE(err) << "the job raised nothing";
    EXPECT_EQ(err->code, c.code);
    EXPECT_EQ(err->text.value_or("(none)"), c.text);
    EXPECT_EQ(err->file, c.file);
    const u16 rules = lineOf(c.file, ".origin = KIT_ORIGIN");
    ASSERT_GT(rules, 0u) << "no rules record in " << c.file;
    EXPECT_EQ(err->line, rules) << "line " << err->line << " of " << err->file << " is not where its rules stand";
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u) << "lane " << lane;
}

INSTANTIATE_TEST_SUITE_P(Schemes, RulesErrorOrigin, ::testing::ValuesIn(kOriginCases),
                         [](const auto& tc) { return std::string(tc.param.name); });
