// The same job, image and faults on the processor-driven path (standard
// FPGA) and on the streaming path (streaming FPGA, streamable image): the
// devices end byte-identical and every socket gets the same results. Every
// pass streams more than the 0x4800-byte ring holds, so the ring wraps many
// times; windows of a few blocks and a selection that starts inside the
// image make the stream seek in the middle of the image.
#include <gtest/gtest.h>

#include <functional>

#include "frame/LM_Phapi.h"
#include "support/capture.h"
#include "vc_rig.h"

using namespace vctest;
using sim::Step;

namespace {

// Cases fill this by position, so one that sets a late field must spell out those before it:
// giving failed means giving blocks, window and lanes as well.
struct JobCase {
    const char* name;
    u32 scheme;
    std::vector<std::pair<const char*, u32>> settings;
    // May be null. It is called once per run, each time on a new programmer, so it must set up the
    // same state both times.
    std::function<void(sim::Programmer&)> setUp;  // faults, selection
    std::vector<Step> steps;
    u32 blocks = 8;   // image blocks
    // The default of 16 puts an 8-block image into one window; 3 splits it into blocks 0-2, 3-5
    // and 6-7.
    u32 window = 16;  // blocks per window
    u8 lanes = 0xF;
    // Bit i stands for lane i, gathered over all steps: 0x4 is lane 2.
    u8 failed = 0;         // lanes expected to fail
    bool streamed = true;  // the streaming FPGA takes the streaming path
};
// gtest would otherwise print a failing parameter as raw bytes.
void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

// Holds copies of what the comparison needs, because the rig that produced it is gone once runOn
// returns.
struct Outcome {
    std::vector<sim::StepResult> steps;
    sim::FpgaCounters fpga;
    int seeks = 0;
    Contents contents;
};

Outcome runOn(sim::FpgaKind kind, const JobCase& c) {
    Rig rig(sim::FpgaConfig::of(kind), c.lanes);
    // The fixed seed gives both runs the same image; a different one per run would make the device
    // comparison meaningless.
    rig.image(randomImage(c.blocks, 11), c.blocks);
    rig.prog->host.setValue("Bad block handling type", c.scheme);
    for (const auto& [name, value] : c.settings) rig.prog->host.setValue(name, value);
    // Comes after the image and the settings, so that a case's own block selection is the last one
    // made before the job.
    if (c.setUp) c.setUp(*rig.prog);
    Outcome o;
    o.steps = rig.run(c.steps, c.window);
    // Counters, seeks and contents are taken while the programmer is still connected. The leak
    // checks come after the disconnect, when pool and buffers have to be empty.
    o.fpga = rig.prog->fpga.counters();
    o.seeks = rig.prog->host.streamSeeks();
    o.contents = contentsOf(*rig.prog);
    rig.prog->disconnect();
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
    EXPECT_EQ(rig.prog->host.buffersOutstanding(), 0u);
    EXPECT_EQ(rig.prog->host.bufferFaults(), 0);
    return o;
}

// Compares what each step reports, not how it got there: reports are paired by position and
// matched on operation and lanes, while addresses and log lines are left out.
void expectSame(const Outcome& a, const Outcome& b) {
    // The sizes must match before the loop indexes both vectors; the same holds for the reports
    // below. A failed ASSERT ends this helper but not the test, which goes on to compare the
    // devices.
    ASSERT_EQ(a.steps.size(), b.steps.size());
    for (std::size_t i = 0; i < a.steps.size(); ++i) {
        const sim::StepResult& x = a.steps[i];
        const sim::StepResult& y = b.steps[i];
        const std::string step = sim::stepName(x.step);
        EXPECT_EQ(x.step, y.step) << step;
        EXPECT_EQ(x.ran, y.ran) << step;
        EXPECT_EQ(x.result, y.result) << step;
        // Only the presence of an error is compared; the texts are printed to explain a
        // difference.
        EXPECT_EQ(x.error.has_value(), y.error.has_value())
            << step << (x.error ? x.error->what() : "") << (y.error ? y.error->what() : "");
        EXPECT_EQ(x.lanesFailed, y.lanesFailed) << step;
        for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(x.lanePassed(lane), y.lanePassed(lane)) << step << lane;
        ASSERT_EQ(x.reports.size(), y.reports.size()) << step;
        for (std::size_t k = 0; k < x.reports.size(); ++k) {
            EXPECT_EQ(x.reports[k].op, y.reports[k].op) << step;
            // The sequencer also sets bit i + 4 for a lane that did not finish.
            EXPECT_EQ(x.reports[k].lanes & 0xF, y.reports[k].lanes & 0xF) << step;
        }
    }
}

class CompareTest : public ::testing::TestWithParam<JobCase> {
protected:
    // A fixture member, so the capture spans both runs of a case.
    testsupport::DebugCapture dbg;
};

TEST_P(CompareTest, StreamingLeavesTheSameDevicesAndResultsAsTheStandardPath) {
    const JobCase& c = GetParam();
    const Outcome a = runOn(sim::FpgaKind::Standard, c);
    const Outcome b = runOn(sim::FpgaKind::Streaming, c);
    // The standard run is the reference and must be free of errors. expectSame then requires the
    // same of the streaming run.
    for (const auto& s : a.steps) ASSERT_FALSE(s.error) << sim::stepName(s.step) << ": " << s.error->what();
    u8 failed = 0;
    // ORed over the steps, so a lane counts whether it failed in Program or in Verify. The
    // equality below also catches a lane that failed unexpectedly.
    for (const auto& s : a.steps) failed |= s.lanesFailed;
    EXPECT_EQ(failed, c.failed);
    expectSame(a, b);
    std::size_t written = 0;
    for (const auto& lane : a.contents) written += lane.size();
    // Two devices left blank would also compare equal, so something must have been written.
    EXPECT_GT(written, 0u);
    EXPECT_EQ(contentsDiff(a.contents, b.contents), "");

    if (c.streamed) {
        // The loader carried the image and the sequencer took it from the ring.
        EXPECT_GT(b.fpga.msSectors * 512, static_cast<u64>(b.fpga.seqPrograms) * PAGE_BYTES / 2);
        // With no sequencer programs the bound above would be met by a single loaded sector, so
        // zero is ruled out here.
        EXPECT_GT(b.fpga.seqPrograms, 0u);
        EXPECT_GT(b.seeks, 0);
    } else {
        // No loader activity shows that the job really fell back; matching devices alone would not
        // prove which path ran.
        EXPECT_EQ(b.fpga.msLoads, 0u);
    }
    // Checked for both kinds of case: neither loader nor sequencer may have been started while
    // busy, even if the results came out right.
    EXPECT_EQ(b.fpga.msStartsBusy, 0u);
    EXPECT_EQ(b.fpga.seqStartsBusy, 0u);
    EXPECT_EQ(b.fpga.seqStartsNoBus, 0u);
}

// The lists start with Erase so that Program finds blank blocks. FULL adds a blank check between
// the two.
const std::vector<Step> FULL = {Step::Erase, Step::BlankCheck, Step::Program, Step::Verify};
const std::vector<Step> PV = {Step::Erase, Step::Program, Step::Verify};

sim::NandFaults bad(std::vector<u32> blocks) {
    sim::NandFaults f;
    f.factoryBad = std::move(blocks);
    return f;
}
sim::NandFaults programFail(u32 blk, u32 page) {
    sim::NandFaults f;
    f.programFail = {{blk, page}};
    return f;
}
// Each set bit in mask is one bit error: 0x0101 makes two, which an allowance of 2 accepts, and
// 0x0700 makes three, which it does not.
sim::NandFaults bitFlip(u32 blk, u32 page, u32 column, u16 mask) {
    sim::NandFaults f;
    f.bitFlips = {{blk, page, column, mask}};
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, CompareTest,
    ::testing::Values(
        JobCase{"OneWindow", 0, {}, nullptr, FULL},
        JobCase{"SkipBadBlocksSmallWindows",
                1,
                {},
                [](sim::Programmer& p) {
                    p.lane(0).faultsSet(bad({2}));
                    // The lanes drift apart: image block 4 lands in block 5 on lane 0, in block 6
                    // on lane 3 and in block 4 on the other two. One window therefore needs
                    // different block addresses per lane.
                    p.lane(3).faultsSet(bad({1, 5}));
                },
                FULL,
                8,
                3},
        // Windows without a selected block are not lent: the stream jumps
        // to block 6; block 8 inside a window is left out.
        JobCase{"SelectionStartsInTheMiddle",
                1,
                {},
                [](sim::Programmer& p) {
                    // Leaves 6, 7, 9, 10 and 11 selected. With windows of three, 0-2 and 3-5 are
                    // empty, and 6-8 is only partly used.
                    for (u32 b = 0; b < 12; ++b) p.host.BlockEnableSet(BLOCK_OP_PROGRAM, b, b >= 6 && b != 8);
                },
                PV,
                12,
                3},
        JobCase{"WindowOfOneBlock", 1, {}, [](sim::Programmer& p) { p.lane(1).faultsSet(bad({2})); }, PV, 4, 1},
        JobCase{"ProgramFailOneSocket",
                0,
                {},
                [](sim::Programmer& p) { p.lane(2).faultsSet(programFail(3, 5)); },
                PV,
                8,
                16,
                0xF,
                0x4},
        JobCase{"ProgramFailLastPageOfThePass",
                0,
                {},
                [](sim::Programmer& p) { p.lane(1).faultsSet(programFail(7, 63)); },
                PV,
                8,
                16,
                0xF,
                0x2},
        JobCase{"ProgramFailEverySocket",
                0,
                {},
                [](sim::Programmer& p) {
                    // All lanes fail on the same page, so both paths must also agree on a job with
                    // no good socket left.
                    for (int l = 0; l < 4; ++l) p.lane(l).faultsSet(programFail(2, 10));
                },
                PV,
                8,
                16,
                0xF,
                0xF},
        JobCase{"BitErrorWithinAllowance",
                0,
                {{"Error bits allowed in one page", 2}},
                [](sim::Programmer& p) { p.lane(0).faultsSet(bitFlip(2, 7, 100, 0x0101)); },
                PV},
        JobCase{"BitErrorBeyondAllowance",
                0,
                {{"Error bits allowed in one page", 2}},
                [](sim::Programmer& p) { p.lane(0).faultsSet(bitFlip(2, 7, 100, 0x0700)); },
                PV,
                8,
                16,
                0xF,
                0x1},
        JobCase{"VerifyFailsEverySocket",
                0,
                {},
                [](sim::Programmer& p) {
                    // One flipped bit is enough, since this case sets no allowance. Programming
                    // itself succeeds, so the failure shows up in Verify on all four lanes.
                    for (int l = 0; l < 4; ++l) p.lane(l).faultsSet(bitFlip(5, 0, 7, 0x0001));
                },
                PV,
                8,
                16,
                0xF,
                0xF},
        JobCase{"TwoSockets", 1, {}, [](sim::Programmer& p) { p.lane(2).faultsSet(bad({3})); }, FULL, 8, 5, 0x6},
        JobCase{"VelocastDisabled", 0, {{"Disable Velocast", 1}}, nullptr, PV, 4, 16, 0xF, 0, false}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
