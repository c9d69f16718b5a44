// Whole jobs on the standard path: erase, blank check, program and verify on
// four sockets, with the schemes "None" and "Skip Bad Blocks", per-socket
// data, factory-bad blocks and injected device failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>

#include "std_rig.h"

using namespace stdtest;
using sim::Step;

namespace {

const std::vector<Step> FULL = {Step::Erase, Step::BlankCheck, Step::Program, Step::Verify};

void expectAllPassed(const std::vector<sim::StepResult>& r) {
    for (const auto& s : r) {
        ASSERT_FALSE(s.error) << sim::stepName(s.step) << ": " << s.error->what();
        EXPECT_EQ(s.result, 0u) << sim::stepName(s.step);
        EXPECT_EQ(s.lanesFailed, 0) << sim::stepName(s.step);
    }
}

TEST(StdProgram, NoneSchemeWritesTheImageAndLeavesTheRestErased) {
    Rig rig;
    rig.image(makeImage(rig.geometry(), 6), 0);
    // Left over from an earlier job: the full erase clears it.
    rig.socket(2).pageWriteRaw(1500, 3, std::vector<std::uint8_t>(16, 0x00));
    const auto r = rig.run(FULL);
    expectAllPassed(r);
    rig.expectImageOnSockets(false, false);
}

struct SkipCase {
    const char* name;
    std::vector<std::vector<std::uint32_t>> bad;  // index = socket 1..4
};
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class StdSkip : public ::testing::TestWithParam<SkipCase> {};

TEST_P(StdSkip, LogicalBlockLandsOnTheNextGoodBlockOfEachSocket) {
    Rig rig;
    rig.image(makeImage(rig.geometry(), 6), 1);
    for (int s = 1; s <= 4; ++s) rig.factoryBad(s, GetParam().bad[s]);
    const auto r = rig.run(FULL);
    expectAllPassed(r);
    rig.expectImageOnSockets(true, false);
}

INSTANTIATE_TEST_SUITE_P(Layouts, StdSkip,
                         ::testing::Values(SkipCase{"none", {{}, {}, {}, {}, {}}},
                                           SkipCase{"oneSocketSecondBlock", {{}, {1}, {}, {}, {}}},
                                           SkipCase{"mixed", {{}, {2, 5}, {}, {1, 2, 4}, {4}}},
                                           SkipCase{"allSocketsSameBlock", {{}, {3}, {3}, {3}, {3}}}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(StdProgram, PerSocketDataReachesEachSocketAndPartialPagesOnlyTheirLanes) {
    perSocketReset();
    Rig rig;
    rig.image(makeImage(rig.geometry(), 3), PER_SOCKET_SCHEME_ID);
    rig.factoryBad(3, {1});
    // Block 2, page 5 only for lanes 0 and 2 (sockets 4 and 2).
    perSocket().partial = {{2, 5, 0x5}};
    const auto r = rig.run(FULL);
    expectAllPassed(r);
    const sim::NandGeometry& g = rig.geometry();
    for (int s = 1; s <= 4; ++s) {
        const int lane = 4 - s;
        const std::uint32_t phys = s == 3 ? 3 : 2;
        const bool gets = lane == 0 || lane == 2;
        const auto want =
            gets ? lanePage(imagePage(rig.image(), g, 2, 5), lane) : std::vector<std::uint8_t>(g.pageBytes(), 0xFF);
        EXPECT_EQ(rig.socket(s).pageRead(phys, 5), want) << "socket " << s;
        EXPECT_EQ(rig.socket(s).pageRead(phys, 6), lanePage(imagePage(rig.image(), g, 2, 6), lane)) << "socket " << s;
    }
    perSocketReset();
}

// Injected device failures: the socket concerned fails its step, reported
// with the address the engine gives, and the others pass the whole job.
struct FailCase {
    const char* name;
    int socket;
    bool erase;  // else program
    std::uint32_t block, page;
    Step step;
    std::uint32_t address;  // reported
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class StdFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(StdFailure, FailsThatSocketOnly) {
    const FailCase& c = GetParam();
    Rig rig;
    rig.image(makeImage(rig.geometry(), 4), 0);
    sim::NandFaults f;
    if (c.erase)
        f.eraseFail = {c.block};
    else
        f.programFail = {{c.block, c.page}};
    rig.socket(c.socket).faultsSet(f);
    const auto r = rig.run(FULL);
    const u8 lane = static_cast<u8>(1u << (4 - c.socket));
    for (const auto& s : r) {
        ASSERT_FALSE(s.error) << s.error->what();
        EXPECT_EQ(s.result, 0u) << sim::stepName(s.step);
        EXPECT_EQ(s.lanesFailed, s.step == c.step ? lane : 0) << sim::stepName(s.step);
    }
    const auto& failed = stepOf(r, c.step);
    ASSERT_EQ(failed.reports.size(), 1u);
    EXPECT_EQ(failed.reports[0].op, c.erase ? AlgorithmTypes::ERASE : AlgorithmTypes::PROGRAM);
    EXPECT_EQ(failed.reports[0].lanes, lane);
    EXPECT_EQ(failed.reports[0].address, c.address);
    for (int s = 1; s <= 4; ++s) {
        if (s == c.socket) continue;
        EXPECT_TRUE(stepOf(r, Step::Verify).lanePassed(4 - s)) << "socket " << s;
        const auto& g = rig.geometry();
        EXPECT_EQ(rig.socket(s).pageRead(3, 63), imagePage(rig.image(), g, 3, 63)) << "socket " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, StdFailure,
                         ::testing::Values(
                             // A page's status is read before the next page starts (the image's
                             // last page at the end of the pass), and reported as that page.
                             FailCase{"programMidBlock", 2, false, 1, 5, Step::Program, 5 | 1u << 12},
                             FailCase{"programLastPageOfBlock", 4, false, 1, 63, Step::Program, 63 | 1u << 12},
                             FailCase{"programLastPage", 1, false, 3, 63, Step::Program, 63 | 3u << 12},
                             FailCase{"eraseInImage", 3, true, 2, 0, Step::Erase, 2u << 12},
                             FailCase{"eraseBeyondImage", 1, true, 1800, 0, Step::Erase, 1800u << 12}),
                         [](const auto& i) { return std::string(i.param.name); });

// A stop request ends the operation with result 1.
class StdStop : public ::testing::TestWithParam<Step> {};

TEST_P(StdStop, EndsWithResultOne) {
    const Step step = GetParam();
    Rig rig;
    rig.image(makeImage(rig.geometry(), 4), 1);
    if (step == Step::Verify || step == Step::Read) {
        const auto before = rig.run({Step::Erase, Step::Program});
        ASSERT_EQ(stepOf(before, Step::Program).result, 0u);
    }
    ASSERT_TRUE(rig.begin(step == Step::Program));
    // The operator presses stop while the step runs (every step polls once
    // per block).
    rig.host().stopAfterPolls(rig.host().stopPolls() + 2);
    const auto s = rig.step(step);
    rig.host().stopRequest(false);
    rig.end();
    ASSERT_FALSE(s.error) << s.error->what();
    EXPECT_EQ(s.result, 1u);
    EXPECT_EQ(s.lanesFailed, 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, StdStop,
                         ::testing::Values(Step::Erase, Step::BlankCheck, Step::Program, Step::Verify, Step::Read),
                         [](const auto& i) { return std::string(sim::stepName(i.param)); });

// An image mark other than 0xFFFF in a page that carries marks.
struct MarkCase {
    const char* name;
    std::uint32_t page;
    bool checkSetting;  // "Check BB Marker In DataFile" left at its default
    bool raises;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class StdImageMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(StdImageMark, RaisesUnlessTheCheckIsOff) {
    const MarkCase& c = GetParam();
    Rig rig;
    const sim::NandGeometry& g = rig.geometry();
    std::vector<std::uint8_t> img = makeImage(g, 4);
    const std::size_t mark = (static_cast<std::size_t>(2) * g.pagesPerBlock + c.page) * g.pageBytes() + g.mainUnits * 2;
    img[mark] = 0x00;  // the spare area's first word reads 0x00FF
    rig.image(img, 0);
    if (!c.checkSetting) rig.host().setValue("Check BB Marker In DataFile", 0);
    const auto r = rig.run({Step::Erase, Step::Program});
    const auto& s = stepOf(r, Step::Program);
    if (c.raises) {
        ASSERT_TRUE(s.error);
        EXPECT_EQ(s.error->code, 553u);
        ASSERT_TRUE(s.error->text);
        EXPECT_EQ(
            *s.error->text,
            "m_DataWidth = 16, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0\n");
        const std::string line = "Datafile has invalid bad block mark: blk=2, page=" + std::to_string(c.page) + "\n";
        EXPECT_EQ(logCount(s, line), 1);
    } else {
        ASSERT_FALSE(s.error) << s.error->what();
        EXPECT_EQ(s.result, 0u);
        EXPECT_EQ(rig.socket(1).pageRead(2, c.page), imagePage(img, g, 2, c.page));
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, StdImageMark,
                         ::testing::Values(MarkCase{"page0", 0, true, true}, MarkCase{"page1", 1, true, true},
                                           MarkCase{"page0CheckOff", 0, false, false},
                                           MarkCase{"page2NotAMarkPage", 2, true, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// "Skip Free Pages" leaves out every all-0xFF page; "Skip Last Free Space"
// only the block's all-0xFF tail.
struct FreeCase {
    const char* setting;
    std::uint64_t programs;  // page programs on each device
};
class StdFreePages : public ::testing::TestWithParam<FreeCase> {};

TEST_P(StdFreePages, SkipsTheFreePages) {
    Rig rig;
    const sim::NandGeometry& g = rig.geometry();
    std::vector<std::uint8_t> img = makeImage(g, 2);
    auto blank = [&](std::uint32_t b, std::uint32_t p) {
        const std::size_t at = (static_cast<std::size_t>(b) * g.pagesPerBlock + p) * g.pageBytes();
        std::fill_n(img.begin() + static_cast<std::ptrdiff_t>(at), g.pageBytes(), 0xFF);
    };
    // Block 0: page 10 free in the middle, pages 60-63 free at the end.
    blank(0, 10);
    for (std::uint32_t p = 60; p < 64; ++p) blank(0, p);
    rig.image(img, 0);
    if (GetParam().setting) rig.host().setValue(GetParam().setting, 1);
    rig.run({Step::Erase});
    rig.socket(3).countersReset();
    const auto r = rig.run({Step::Program, Step::Verify});
    expectAllPassed(r);
    EXPECT_EQ(rig.socket(3).counters().programs, GetParam().programs);
    rig.expectImageOnSockets(false, false);
}

INSTANTIATE_TEST_SUITE_P(Settings, StdFreePages,
                         ::testing::Values(FreeCase{nullptr, 128}, FreeCase{"Skip Free Pages", 123},
                                           FreeCase{"Skip Last Free Space", 124}));

// Two jobs in one module life: job 1's image has block 1 pages 10-63
// erased, job 2's image does not. The module stays loaded, so job 2 must
// find nothing of job 1's free pages: it leaves the flash that job 2 in a
// module of its own leaves, every page of its image on every socket.
class StdSecondJob : public ::testing::TestWithParam<std::tuple<sim::FpgaKind, const char*>> {};

TEST_P(StdSecondJob, LeavesTheFlashOfAFreshModule) {
    const auto& [kind, setting] = GetParam();
    const std::vector<Step> job = {Step::Erase, Step::Program, Step::Verify};
    const sim::NandGeometry g;
    std::vector<std::uint8_t> first = makeImage(g, 2, 1);
    const std::size_t freeFrom = (static_cast<std::size_t>(1) * g.pagesPerBlock + 10) * g.pageBytes();
    std::fill(first.begin() + static_cast<std::ptrdiff_t>(freeFrom), first.end(), 0xFF);
    const std::vector<std::uint8_t> second = makeImage(g, 2, 2);

    std::array<std::uint64_t, 5> fresh{};
    {
        Rig alone(kind);
        alone.host().setValue(setting, 1);
        alone.image(second, 0);
        expectAllPassed(alone.run(job));
        for (int s = 1; s <= 4; ++s) fresh[s] = deviceDigest(alone.socket(s));
    }

    Rig rig(kind);
    rig.host().setValue(setting, 1);
    rig.image(first, 0);
    expectAllPassed(rig.run(job));
    rig.image(second, 0);
    sim::Job again = rig.prog().job();  // the same module, not loaded again
    expectAllPassed(again.runJob(job));
    rig.expectImageOnSockets(false, false);
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(deviceDigest(rig.socket(s)), fresh[s]) << "socket " << s;
    // The jobs ran on the path the FPGA kind stands for (free pages keep
    // the streaming path off, so the processor's and the sequencer's are
    // the paths that skip them).
    EXPECT_EQ(rig.prog().fpga.counters().seqPrograms > 0, kind != sim::FpgaKind::Standard);
}

INSTANTIATE_TEST_SUITE_P(Settings, StdSecondJob,
                         ::testing::Combine(::testing::Values(sim::FpgaKind::Standard, sim::FpgaKind::Accelerated),
                                            ::testing::Values("Skip Free Pages", "Skip Last Free Space")),
                         [](const auto& i) {
                             const std::string path =
                                 std::get<0>(i.param) == sim::FpgaKind::Standard ? "Standard" : "Accelerated";
                             return path + (std::string(std::get<1>(i.param)) == "Skip Free Pages"
                                                ? "SkipFreePages"
                                                : "SkipLastFreeSpace");
                         });

}  // namespace
