// The engine is generic: device files of the tests' own (an x8 and an x16
// small-page device, a device of two dies) run on the same simulated
// programmer, and the power-up scan finds their factory bad blocks.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/stdnand.h"
#include "frame/LM_Phapi.h"
#include "platform/ose/ose.h"
#include "rig.h"
#include "support/capture.h"
#include "support/device_file.h"

using namespace enginetest;
using sim::Step;

namespace {

using testsupport::DeviceFile;
using testsupport::deviceFile;

// A page is 264 words, more than the 256 that the single column cycle can count, so the spare
// words are out of reach of the column address alone. The 1024 * 32 = 32768 pages need 15 bits and
// fit the two row cycles.
sim::NandGeometry x16SmallPage() {
    sim::NandGeometry g;
    g.blocks = 1024;
    g.pagesPerBlock = 32;
    g.mainUnits = 256;
    g.spareUnits = 8;
    g.busWidth = 16;
    g.id = {0x00AD, 0x0055};
    g.columnCycles = 1;
    g.rowCycles = 2;
    g.readConfirm = false;
    return g;
}

struct DeviceCase {
    const char* name;
    sim::NandGeometry geometry;
    u32 aleStyle;
    u32 options;
    u32 options3;
    u32 dies;
    std::array<std::vector<u32>, 4> bad;  // factory bad blocks per lane
    // One call per bad block, in ascending block order whatever the order in bad; the first
    // argument has bit i set for lane i. Block 3 bad on lanes 0 and 2 reads ReportBadBlock(0x5,
    // 3).
    std::vector<std::string> reports;     // ReportBadBlock calls expected
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in messages
// in place of the bytes of the struct.
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class DeviceTest : public ::testing::TestWithParam<DeviceCase> {
protected:
    // Static because it runs in the initializer of prog, while the fixture is still being built;
    // it depends on the case alone.
    static sim::ProgrammerConfig configOf(const DeviceCase& c) {
        sim::ProgrammerConfig cfg;
        cfg.geometry = c.geometry;
        return cfg;
    }

    void SetUp() override {
        schemeReset();
        const DeviceCase& c = GetParam();
        file = deviceFile(c.geometry, c.aleStyle, c.options, c.options3);
        const u32 per = c.geometry.blocks / c.dies;
        // First and last block of each die, both inclusive. With 2048 blocks and two dies that
        // would be 0-1023 and 1024-2047; blocks has to be divisible by dies, or the remainder
        // belongs to no die.
        for (u32 i = 0; i < c.dies; ++i) file.dies.push_back({file.parms.DeviceId, 8, i * per, (i + 1) * per - 1, {}});
        for (int lane = 0; lane < 4; ++lane) {
            sim::NandFaults f;
            f.factoryBad = c.bad[lane];
            prog.lane(lane).faultsSet(f);
        }
        prog.host.setValue("Bad block handling type", TEST_SCHEME_ID);
        ose::moduleStateReset();
        // The object is given addresses inside file, a member that lives until after TearDown. The
        // die list is passed only for more than one die; a single-die case passes null although
        // file.dies holds one entry.
        alg = StdNand::CreateObj(&file.parms, &file.pins, file.groups, &file.params, nullptr,
                                 c.dies > 1 ? file.dies.data() : nullptr, nullptr, AlgorithmTypes::ALGO_TYPE_FLASH64, 0,
                                 0, 0, 0, 0, false);
        // A fatal failure here leaves SetUp before alg is used, and GoogleTest then skips the test
        // body.
        ASSERT_NE(alg, nullptr);
        static_cast<SpindrelAlgorithm*>(alg)->ProgApiPtrSet(&prog.host);
    }
    void TearDown() override {
        // Destroyed before the counts are taken, so that pool entries or host buffers the object
        // still held at this point would show as leaks.
        SpindrelAlgorithm::AlgorithmDestruct(alg);
        EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
        EXPECT_EQ(prog.host.buffersOutstanding(), 0u);
    }

    std::vector<std::string> badReports() const {
        std::vector<std::string> out;
        // rfind with position 0 can match only at the start of the string, so this is a prefix
        // test. The calls keep their order, which the comparisons rely on.
        for (const auto& c : reportCalls())
            if (c.rfind("ReportBadBlock", 0) == 0) out.push_back(c);
        return out;
    }

    testsupport::DebugCapture dbg;
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam is usable in a
    // member initializer.
    sim::Programmer prog{configOf(GetParam())};
    DeviceFile file;
    StdNand* alg = nullptr;
};

TEST_P(DeviceTest, PowerUpFindsTheFactoryBadBlocks) {
    sim::Job job(prog.host, alg);
    const auto r = job.runJob({Step::IdCheck});
    // Every step that ran is checked, not only the requested one: runJob returns the power-up
    // result as well, and the scan belongs to power-up.
    for (const auto& s : r) EXPECT_FALSE(s.error) << sim::stepName(s.step) << ": " << s.error->what();
    EXPECT_EQ(failedLanes(r), 0);
    EXPECT_TRUE(stepOf(r, Step::IdCheck).ok());
    EXPECT_EQ(badReports(), GetParam().reports);
}

// The two-die case has bad blocks on either side of a die boundary at 1024 and lists 1500 before
// 1024, while the expected reports are in block order.
INSTANTIATE_TEST_SUITE_P(Devices, DeviceTest,
                         ::testing::Values(DeviceCase{"X8SmallPage",
                                                      sim::NandGeometry::x8SmallPage(),
                                                      0,
                                                      0,
                                                      0,
                                                      1,
                                                      {{{3, 1023}, {}, {3}, {600}}},
                                                      {"ReportBadBlock(0x5, 3)", "ReportBadBlock(0x8, 600)",
                                                       "ReportBadBlock(0x1, 1023)"}},
                                           DeviceCase{"X16SmallPage",
                                                      x16SmallPage(),
                                                      0,
                                                      0,
                                                      0,
                                                      1,
                                                      {{{}, {17}, {17, 900}, {}}},
                                                      {"ReportBadBlock(0x6, 17)", "ReportBadBlock(0x4, 900)"}},
                                           DeviceCase{"X8LargePage",
                                                      sim::NandGeometry::x8LargePage(),
                                                      5,
                                                      1,
                                                      0,
                                                      1,
                                                      {{{}, {2047}, {}, {64}}},
                                                      {"ReportBadBlock(0x8, 64)", "ReportBadBlock(0x2, 2047)"}},
                                           DeviceCase{"TwoDies",
                                                      sim::NandGeometry::x16Default(),
                                                      5,
                                                      1,
                                                      1u << 8,
                                                      2,
                                                      {{{10}, {}, {}, {1500, 1024}}},
                                                      {"ReportBadBlock(0x1, 10)", "ReportBadBlock(0x8, 1024)",
                                                       "ReportBadBlock(0x8, 1500)"}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A small-page x16 device whose mark position is set: the mark table then
// examines that spare word and no other.
class MarkPositionTest : public DeviceTest {};

TEST_P(MarkPositionTest, MarkTableFollowsThePosition) {
    // Set after SetUp has created the object but before the job runs, so the value must be read
    // during the job for this test to pass.
    prog.host.setValue("BB: mark position", 3);
    std::vector<u8> page(264 * 2, 0xFF);
    // Spare word 3 follows the 256 main words; at two bytes a word it is bytes 518 and 519 of the
    // 528. Both are cleared, the rest of the page stays erased.
    page[2 * (256 + 3)] = 0x00;
    page[2 * (256 + 3) + 1] = 0x00;
    // Block 7, page 1, on lane 2 alone, which gives the lane mask 0x4 in the expected report.
    prog.lane(2).pageWriteRaw(7, 1, page);
    sim::Job job(prog.host, alg);
    const auto r = job.runJob({Step::IdCheck});
    ASSERT_FALSE(stepOf(r, Step::PowerUp).error);
    // Lane 1's factory mark at spare word 0 is not examined any more.
    EXPECT_EQ(badReports(), std::vector<std::string>{"ReportBadBlock(0x4, 7)"});
}

// Block 17 of lane 1 is the decoy: with the default position its mark would be reported, as in the
// X16SmallPage case above. The expected reports stay empty because the test states its own.
INSTANTIATE_TEST_SUITE_P(
    Devices, MarkPositionTest,
    ::testing::Values(DeviceCase{"X16SmallPage", x16SmallPage(), 0, 0, 0, 1, {{{}, {17}, {}, {}}}, {}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// A device whose record asks for a reset after every ID read: the reset's
// ready wait leaves its own compare mask, yet every pass of the safety ID
// loop compares whole ID words. Socket 2 (lane 2) answers one pass with a
// maker ID that differs in bit 0 only.
class SafetyIdTest : public DeviceTest {};

TEST_P(SafetyIdTest, EveryPassComparesTheWholeId) {
    // The record is changed after CreateObj and before Initialize, so the option must take effect
    // from file.parms once the job starts.
    file.parms.Options2 |= 0x2;
    sim::NandFaults f;
    // The middle 0 selects the maker ID word. Only bit 0 is flipped, for instance 0x00AD to
    // 0x00AC, so a compare that leaves bit 0 out would accept the word and the socket would pass.
    f.wrongId = {{5, 0, static_cast<u16>(file.parms.MakerId ^ 0x01)}};
    prog.lane(2).faultsSet(f);
    sim::Job job(prog.host, alg);
    ASSERT_TRUE(job.run(Step::Initialize).ok());
    const auto up = job.run(Step::PowerUp);
    // A socket that fails its ID is no error of the step: error stays empty and the loss shows in
    // lanesFailed, bit 2 for lane 2.
    ASSERT_FALSE(up.error) << up.error->what();
    EXPECT_EQ(up.lanesFailed, 0x4);
    ASSERT_EQ(up.reports.size(), 1u);
    EXPECT_EQ(up.reports[0].op, AlgorithmTypes::ID_CHECK);
    // Only the four lane bits are compared.
    EXPECT_EQ(up.reports[0].lanes & 0xF, 0x4);
    // Every pass reset the devices.
    EXPECT_GE(prog.lane(0).counters().resets, 256u);
    // The steps are run one by one here, so power-down has to be requested before TearDown counts
    // the buffers.
    job.run(Step::PowerDown);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, SafetyIdTest,
    ::testing::Values(DeviceCase{"X16LargePage", sim::NandGeometry::x16Default(), 5, 1, 0, 1, {}, {}}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
