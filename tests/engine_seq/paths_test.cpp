// The same job, image and faults on the processor-driven path (standard
// FPGA), on the page sequencer (accelerated FPGA) and on an accelerated FPGA
// too old for this page size (the engine must fall back): the devices end
// byte-identical and every socket gets the same results.
#include <gtest/gtest.h>

#include <functional>

#include "frame/LM_Phapi.h"
#include "seq_rig.h"
#include "support/capture.h"

using namespace seqtest;
using sim::Step;

namespace {

struct PathCase {
    const char* name;
    u32 scheme;
    std::vector<std::pair<const char*, u32>> settings;
    std::function<void(sim::Programmer&)> setUp;  // faults, contents
    std::function<void()> schemeSetUp;
    std::vector<Step> steps;
    u8 failed;  // lanes expected to fail, on every path
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

constexpr u32 BLOCKS = 8;

struct Outcome {
    std::vector<sim::StepResult> steps;
    sim::FpgaCounters fpga;
    Contents contents;
};

// One programmer at a time: each takes the process's bus and module.
Outcome runOn(sim::FpgaConfig fpga, const PathCase& c) {
    Rig rig(fpga);
    seqReset();
    if (c.schemeSetUp) c.schemeSetUp();
    rig.image(randomImage(BLOCKS, 7), BLOCKS);
    rig.prog->host.setValue("Bad block handling type", c.scheme);
    for (const auto& [name, value] : c.settings) rig.prog->host.setValue(name, value);
    if (c.setUp) c.setUp(*rig.prog);
    Outcome o;
    o.steps = rig.run(c.steps);
    o.fpga = rig.prog->fpga.counters();
    o.contents = contentsOf(*rig.prog);
    rig.prog->disconnect();
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
    EXPECT_EQ(rig.prog->host.buffersOutstanding(), 0u);
    return o;
}

sim::NandFaults bad(std::vector<u32> blocks) {
    sim::NandFaults f;
    f.factoryBad = std::move(blocks);
    return f;
}

class PathsTest : public ::testing::TestWithParam<PathCase> {
protected:
    testsupport::DebugCapture dbg;
};

void expectSame(const Outcome& a, const Outcome& b, const char* what) {
    ASSERT_EQ(a.steps.size(), b.steps.size()) << what;
    for (std::size_t i = 0; i < a.steps.size(); ++i) {
        const sim::StepResult& x = a.steps[i];
        const sim::StepResult& y = b.steps[i];
        const std::string step = std::string(what) + " " + sim::stepName(x.step);
        EXPECT_EQ(x.step, y.step) << step;
        EXPECT_EQ(x.result, y.result) << step;
        EXPECT_EQ(x.error.has_value(), y.error.has_value())
            << step << (x.error ? x.error->what() : "") << (y.error ? y.error->what() : "");
        EXPECT_EQ(x.lanesFailed, y.lanesFailed) << step;
        ASSERT_EQ(x.reports.size(), y.reports.size()) << step;
        for (std::size_t k = 0; k < x.reports.size(); ++k) {
            EXPECT_EQ(x.reports[k].op, y.reports[k].op) << step;
            EXPECT_EQ(x.reports[k].lanes, y.reports[k].lanes) << step;
        }
    }
}

TEST_P(PathsTest, BothPathsLeaveTheSameDevicesAndResults) {
    const PathCase& c = GetParam();
    const Outcome a = runOn(sim::FpgaConfig::of(sim::FpgaKind::Standard), c);
    const Outcome b = runOn(sim::FpgaConfig::of(sim::FpgaKind::Accelerated), c);
    const Outcome o = runOn(sim::FpgaConfig::of(sim::FpgaKind::Accelerated, 3), c);
    for (const auto& s : a.steps) ASSERT_FALSE(s.error) << sim::stepName(s.step) << ": " << s.error->what();
    u8 failed = 0;
    for (const auto& s : a.steps) failed |= s.lanesFailed;
    EXPECT_EQ(failed, c.failed);

    expectSame(a, b, "sequencer");
    expectSame(a, o, "revision 3");
    EXPECT_FALSE(a.contents[0].empty() && a.contents[1].empty());
    EXPECT_EQ(contentsDiff(a.contents, b.contents), "");
    EXPECT_EQ(contentsDiff(a.contents, o.contents), "");

    // The sequencer did the work where it could, and never where the page
    // does not fit its buffers.
    const bool pages = std::find(c.steps.begin(), c.steps.end(), Step::Program) != c.steps.end() ||
                       std::find(c.steps.begin(), c.steps.end(), Step::BlankCheck) != c.steps.end();
    if (pages) {
        EXPECT_GT(b.fpga.seqPrograms + b.fpga.seqCompares, 0u);
    }
    EXPECT_EQ(a.fpga.seqPrograms + a.fpga.seqCompares, 0u);
    EXPECT_EQ(o.fpga.seqPrograms + o.fpga.seqCompares, 0u);
    EXPECT_EQ(b.fpga.seqStartsBusy, 0u);
    EXPECT_EQ(b.fpga.seqStartsNoBus, 0u);
}

const std::vector<Step> FULL = {Step::Erase, Step::BlankCheck, Step::Program, Step::Verify};
// Bit flips show on every read, also in a blank check.
const std::vector<Step> PV = {Step::Erase, Step::Program, Step::Verify};

INSTANTIATE_TEST_SUITE_P(
    Jobs, PathsTest,
    ::testing::Values(PathCase{"NoneGoodDevices", 0, {}, nullptr, nullptr, FULL, 0},
                      PathCase{"SkipWithBadBlocks",
                               1,
                               {},
                               [](sim::Programmer& p) {
                                   p.lane(0).faultsSet(bad({2}));
                                   p.lane(3).faultsSet(bad({1, 5}));
                               },
                               nullptr,
                               FULL,
                               0},
                      PathCase{"ProgramFailVerifyOff",
                               0,
                               {},
                               [](sim::Programmer& p) {
                                   sim::NandFaults f;
                                   f.programFail = {{3, 5}};
                                   p.lane(2).faultsSet(f);
                               },
                               nullptr,
                               {Step::Erase, Step::Program},
                               0x4},
                      PathCase{"LastPageProgramFail",
                               0,
                               {},
                               [](sim::Programmer& p) {
                                   sim::NandFaults f;
                                   f.programFail = {{BLOCKS - 1, 63}};
                                   p.lane(1).faultsSet(f);
                               },
                               nullptr,
                               {Step::Erase, Step::Program},
                               0x2},
                      // A page written per socket by the processor fails like any other.
                      PathCase{"PerSocketProgramFailVerifyOff",
                               SEQ_SCHEME_ID,
                               {},
                               [](sim::Programmer& p) {
                                   sim::NandFaults f;
                                   f.programFail = {{1, 4}};
                                   p.lane(1).faultsSet(f);
                               },
                               [] {
                                   seqConfig().perSocket = {{{1, 4}, 0xF}};
                               },
                               {Step::Erase, Step::Program},
                               0x2},
                      PathCase{"PerSocketPartialLanes",
                               SEQ_SCHEME_ID,
                               {},
                               nullptr,
                               [] {
                                   seqConfig().perSocket = {{{2, 3}, 0xB}, {{2, 4}, 0x5}, {{2, 5}, 0x0}};
                               },
                               FULL,
                               0},
                      PathCase{"BitErrorWithinAllowance",
                               0,
                               {{"Error bits allowed in one page", 2}},
                               [](sim::Programmer& p) {
                                   sim::NandFaults f;
                                   f.bitFlips = {{2, 7, 100, 0x0101}};
                                   p.lane(0).faultsSet(f);
                               },
                               nullptr,
                               PV,
                               0},
                      PathCase{"BitErrorBeyondAllowance",
                               0,
                               {{"Error bits allowed in one page", 2}},
                               [](sim::Programmer& p) {
                                   sim::NandFaults f;
                                   f.bitFlips = {{2, 7, 100, 0x0700}};
                                   p.lane(0).faultsSet(f);
                               },
                               nullptr,
                               PV,
                               0x1},
                      PathCase{"BitErrorNoAllowance",
                               0,
                               {},
                               [](sim::Programmer& p) {
                                   sim::NandFaults f;
                                   f.bitFlips = {{4, 63, 2111, 0x8000}};
                                   p.lane(3).faultsSet(f);
                               },
                               nullptr,
                               PV,
                               0x8},
                      PathCase{"BlankCheckFindsData",
                               0,
                               {},
                               [](sim::Programmer& p) { p.lane(1).pageWriteRaw(3, 9, std::vector<u8>(10, 0x00)); },
                               nullptr,
                               {Step::BlankCheck},
                               0x2},
                      PathCase{"PreProgramBlocks",
                               SEQ_SCHEME_ID,
                               {},
                               nullptr,
                               [] {
                                   seqConfig().preProg = {{1, {{100, 101, 102, 103}}}, {4000, {{200, 200, 201, 201}}}};
                                   seqConfig().lastBlockByte = 0x5A;
                               },
                               FULL,
                               0},
                      PathCase{"FillBadBlocksWithZeros",
                               SEQ_SCHEME_ID,
                               {{"Fill bad block with zero", 1}},
                               [](sim::Programmer& p) {
                                   p.lane(1).faultsSet(bad({3, 700}));
                               },
                               nullptr,
                               FULL,
                               0},
                      PathCase{"MarkRequestedBlocks",
                               SEQ_SCHEME_ID,
                               {},
                               [](sim::Programmer& p) { p.lane(0).faultsSet(bad({4})); },
                               [] {
                                   seqConfig().markResult = 0;
                                   seqConfig().markLists = {{{4, 6}, {}, {6}, {}}};
                                   seqConfig().markPages = 2;
                               },
                               FULL,
                               0}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
