// Power-up, the ID checks and power-down of this module's device, end to end
// on the simulated programmer: factory bad blocks, their report to the
// scheme, sockets failed by the safety ID loop, by the scheme's bad-block
// rules and by blocks that change during the job.
#include <gtest/gtest.h>

#include "frame/LM_Phapi.h"
#include "rig.h"
#include "support/capture.h"

using namespace enginetest;
using sim::Step;

namespace {

class PowerTest : public ::testing::Test {
protected:
    void SetUp() override { schemeReset(); }
    void TearDown() override {
        prog.disconnect();
        EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
        EXPECT_EQ(prog.host.buffersOutstanding(), 0u);
        EXPECT_EQ(prog.host.bufferFaults(), 0);
    }

    void faults(int lane, const sim::NandFaults& f) { prog.lane(lane).faultsSet(f); }
    std::vector<sim::StepResult> job(u32 scheme, std::vector<Step> steps = {Step::IdCheck}) {
        prog.host.setValue("Bad block handling type", scheme);
        EXPECT_NE(prog.connect(), nullptr);
        return prog.job().runJob(steps);
    }

    testsupport::DebugCapture dbg;
    sim::Programmer prog;
};

// The driver announces the bus and the pins' idle levels (chip enable idle
// high, ALE and CLE low, the strobes high) at Initialize and again before
// the power-up; the bus timing goes back to its default when the algorithm
// is destroyed.
TEST_F(PowerTest, BusPinsAndIdleLevelsAreAnnouncedAndTheBusTimingRestored) {
    const auto r = job(TEST_SCHEME_ID);
    ASSERT_TRUE(stepOf(r, Step::PowerUp).ok());
    const auto& bus = prog.host.busPinsEvents();
    ASSERT_EQ(bus.size(), 2u);
    for (const auto& b : bus) {
        EXPECT_EQ(b.width, 16u);
        EXPECT_EQ(std::vector<PIN_NAME_E>({b.we, b.oe, b.ale, b.cle}), std::vector<PIN_NAME_E>({6, 187, 188, 189}));
    }
    struct Mode {
        PIN_NAME_E pin;
        u32 mode, idle;
        bool operator==(const Mode&) const = default;
    };
    std::vector<Mode> modes;
    for (const auto& e : prog.host.pinEvents())
        if (e.kind == 1) modes.push_back({e.pin, e.value, e.idle});
    const std::vector<Mode> once = {{188, PIN_MODE_LEVEL, PIN_LOW},
                                    {189, PIN_MODE_LEVEL, PIN_LOW},
                                    {8, PIN_MODE_LEVEL, PIN_HIGH},
                                    {6, PIN_MODE_STROBE, PIN_HIGH},
                                    {187, PIN_MODE_STROBE, PIN_HIGH}};
    std::vector<Mode> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_TRUE(modes == twice);
    EXPECT_TRUE(prog.host.busTimings().empty());
    prog.disconnect();
    EXPECT_EQ(prog.host.busTimings(), std::vector<u32>({0}));
}

// Marks on page 0 only or page 1 only: both pages are examined.
class MarkPageTest : public PowerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MarkPageTest, FactoryBadBlocksReachTheSchemeInTheFixedOrder) {
    const bool page0 = GetParam();
    sim::NandFaults f;
    f.markPage0 = page0;
    f.markPage1 = !page0;
    f.factoryBad = {5, 1200};
    faults(0, f);
    f.factoryBad = {5, 77};
    faults(2, f);

    const auto r = job(TEST_SCHEME_ID);
    ASSERT_TRUE(stepOf(r, Step::PowerUp).ok()) << stepOf(r, Step::PowerUp).error->what();
    EXPECT_EQ(failedLanes(r), 0);
    const std::vector<std::string> expected = {
        "GetBlocksToMarkBad",        "NewDevicesNotify",   "ReportBadBlock(0x5, 5)", "ReportBadBlock(0x4, 77)",
        "ReportBadBlock(0x1, 1200)", "ReportBackBadBlock", "PostBadBlockInfo",       "BadBlocksReadNotify",
        // power-down's re-scan finds the same blocks and reports nothing
    };
    EXPECT_EQ(reportCalls(), expected);
    EXPECT_FALSE(logHas(stepOf(r, Step::PowerDown), "Inconsistent Bad Block Info: Block 5 was 0x5, now it's 0x5\n"));
    EXPECT_FALSE(stepOf(r, Step::IdCheck).error);
    EXPECT_TRUE(stepOf(r, Step::IdCheck).ok());
}

INSTANTIATE_TEST_SUITE_P(Page0OrPage1, MarkPageTest, ::testing::Bool());

// The scheme's bad-block rules fail the socket concerned and no other.
struct RuleCase {
    const char* name;
    u32 scheme;
    int lane;
    std::vector<u32> bad;
    u8 failed;
    const char* text;  // event-log line, or null
};
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class SchemeRuleTest : public PowerTest, public ::testing::WithParamInterface<RuleCase> {};

std::vector<u32> blocks(u32 first, u32 n) {
    std::vector<u32> v;
    for (u32 i = 0; i < n; ++i) v.push_back(first + 3 * i);
    return v;
}

TEST_P(SchemeRuleTest, FailsOnlyThatSocket) {
    const RuleCase& c = GetParam();
    sim::NandFaults f;
    f.factoryBad = c.bad;
    faults(c.lane, f);
    const auto r = job(c.scheme);
    const auto& up = stepOf(r, Step::PowerUp);
    EXPECT_TRUE(up.ok()) << (up.error ? up.error->what() : "");
    EXPECT_EQ(up.lanesFailed, c.failed);
    EXPECT_EQ(failedLanes(r), c.failed);
    if (c.text) {
        EXPECT_TRUE(logHas(up, c.text)) << c.text;
    }
    // The other sockets go on to pass the ID check.
    EXPECT_TRUE(stepOf(r, Step::IdCheck).ok());
}

INSTANTIATE_TEST_SUITE_P(Cases, SchemeRuleTest,
                         ::testing::Values(RuleCase{"SkipFortyOne", 1, 1, blocks(10, 41), 0x2,
                                                    "To many bad blocks on Skt3, need:42 blocks"},
                                           RuleCase{"SkipForty", 1, 1, blocks(10, 40), 0x0, nullptr},
                                           RuleCase{"SkipBlockZero", 1, 3, {0, 9}, 0x8, "Block 0 is bad on Skt1"},
                                           RuleCase{"NoneBlockZero", 0, 3, {0, 9}, 0x0, nullptr},
                                           RuleCase{"NoneFortyOne", 0, 2, blocks(10, 41), 0x0, nullptr}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(PowerTest, IdMismatchInALaterSafetyPassFailsThatSocketAndTheLoopGoesOn) {
    sim::NandFaults f;
    f.wrongId = {{100, 0, 0x00EC}};
    faults(1, f);
    const auto r = job(1);
    const auto& up = stepOf(r, Step::PowerUp);
    EXPECT_TRUE(up.ok());
    EXPECT_EQ(up.lanesFailed, 0x2);
    ASSERT_EQ(up.reports.size(), 1u);
    EXPECT_EQ(up.reports[0].op, AlgorithmTypes::ID_CHECK);
    EXPECT_EQ(up.reports[0].lanes, 0x2);
    EXPECT_EQ(up.reports[0].data, 0x00AD);
    EXPECT_TRUE(logHas(up, "StdNand::IDCheckLoop(): failed on socket(s): 3, "));
    // All 256 passes ran on the others, then the scan's checks, one per block.
    EXPECT_GE(prog.lane(0).counters().idCommands, 256u + 2048u);
    EXPECT_TRUE(stepOf(r, Step::IdCheck).ok());
    EXPECT_EQ(failedLanes(r), 0x2);
}

TEST_F(PowerTest, ContactLostDuringTheScanFailsTheSocketWithTheBlock) {
    // ID command 256 + 1 + 300: the safety check before block 300.
    sim::NandFaults f;
    f.wrongId = {{256 + 1 + 300, 1, 0x0000}};
    faults(3, f);
    const auto r = job(1);
    const auto& up = stepOf(r, Step::PowerUp);
    EXPECT_TRUE(up.ok());
    EXPECT_EQ(up.lanesFailed, 0x8);
    EXPECT_TRUE(logHas(up, "StdNand::BadBlockMemUpdate(): ID read failed at blk=300 on socket(s): 1, "));
    ASSERT_EQ(up.reports.size(), 1u);
    EXPECT_EQ(up.reports[0].data, 0x00BC);
}

TEST_F(PowerTest, NoSocketAnsweringFailsEverySocketAtTheFirstPass) {
    sim::NandFaults f;
    f.wrongId = {{0, 0, 0x0000}};
    for (int lane = 0; lane < 4; ++lane) faults(lane, f);
    const auto r = job(1);
    const auto& up = stepOf(r, Step::PowerUp);
    EXPECT_EQ(up.lanesFailed, 0xF);
    ASSERT_GE(up.reports.size(), 1u);
    EXPECT_EQ(up.reports[0].op, AlgorithmTypes::ID_CHECK);
    EXPECT_EQ(up.reports[0].lanes, 0xF);
    EXPECT_EQ(prog.lane(0).counters().idCommands, 1u);
    EXPECT_FALSE(stepOf(r, Step::IdCheck).ran);
}

// A block good at power-up and bad at power-down fails its socket then,
// unless the job does not check bad-block marks.
class ChangedBlockTest : public PowerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChangedBlockTest, FailsTheSocketAtPowerDown) {
    const bool check = GetParam();
    if (!check) prog.host.setValue("Check BB Marker In DataFile", 0);
    sim::NandFaults f;
    f.goesBad = {{77, 2}};  // after power-up has read pages 0 and 1
    faults(2, f);
    const auto r = job(1);
    EXPECT_EQ(stepOf(r, Step::PowerUp).lanesFailed, 0);
    const auto& down = stepOf(r, Step::PowerDown);
    EXPECT_TRUE(down.ok());
    EXPECT_EQ(down.lanesFailed, check ? 0x4 : 0x0);
    EXPECT_EQ(logHas(down, "Inconsistent Bad Block Info: Block 77 was 0x0, now it's 0x4\n"), check);
    if (check) {
        ASSERT_EQ(down.reports.size(), 1u);
        EXPECT_EQ(down.reports[0].op, AlgorithmTypes::READ);
    }
}

INSTANTIATE_TEST_SUITE_P(CheckMarks, ChangedBlockTest, ::testing::Bool());

TEST_F(PowerTest, PendingStopSkipsThePowerDownScan) {
    sim::NandFaults f;
    f.goesBad = {{77, 2}};
    faults(2, f);
    prog.host.setValue("Bad block handling type", 1);
    ASSERT_NE(prog.connect(), nullptr);
    sim::Job j = prog.job();
    for (Step s : {Step::Initialize, Step::PowerUp}) ASSERT_TRUE(j.run(s).ok());
    prog.host.stopRequest(true);
    const auto down = j.run(Step::PowerDown);
    prog.host.stopRequest(false);
    EXPECT_TRUE(down.ok());
    EXPECT_EQ(down.lanesFailed, 0);
}

TEST_F(PowerTest, ExtraIdsAreCheckedWithTheirAddress) {
    prog.host.setValue("extra ID: check extra IDs", 2);
    prog.host.setValue("extra ID: 1th ID value", 0x90);
    prog.host.setValue("extra ID: 2th ID value", 0x55);
    sim::NandFaults f;
    f.wrongId = {{0, 3, 0x0011}};  // the fourth ID word, which only the host's ID check reads
    faults(0, f);
    const auto r = job(1);
    EXPECT_TRUE(logHas(stepOf(r, Step::Initialize), "check #2 extra IDs: _0x90_0x55"));
    EXPECT_EQ(stepOf(r, Step::PowerUp).lanesFailed, 0);
    const auto& id = stepOf(r, Step::IdCheck);
    EXPECT_TRUE(id.ok());
    ASSERT_EQ(id.reports.size(), 1u);
    EXPECT_EQ(id.reports[0].op, AlgorithmTypes::ID_CHECK);
    EXPECT_EQ(id.reports[0].lanes, 0x1);
    EXPECT_EQ(id.reports[0].address, 0xED01u);
    EXPECT_EQ(id.reports[0].data, 0x55);
}

TEST_F(PowerTest, SuppliesInOrderAndOff) {
    const auto r = job(1);
    ASSERT_TRUE(stepOf(r, Step::PowerDown).ok());
    std::vector<std::tuple<int, u16, bool>> got;
    for (const auto& e : prog.host.supplyEvents()) got.emplace_back(e.supply, e.level, e.apply);
    const std::vector<std::tuple<int, u16, bool>> expected = {{1, 180, false}, {3, 175, false}, {2, 800, true},
                                                              {1, 0, false},   {2, 0, false},   {3, 0, true}};
    EXPECT_EQ(got, expected);
}

// A scheme's request to mark blocks bad: they count as bad from power-up
// on (0: to be programmed bad at the first program; 1: only counted); a job
// that never programs them leaves the sockets good at power-down.
class MarkRequestTest : public PowerTest, public ::testing::WithParamInterface<int> {};

TEST_P(MarkRequestTest, BlocksNeverWrittenDoNotFailPowerDown) {
    schemeConfig().markResult = GetParam();
    schemeConfig().markLists[1] = {100, 200};
    schemeConfig().markPages = 1;
    const auto r = job(TEST_SCHEME_ID);
    EXPECT_TRUE(stepOf(r, Step::PowerUp).ok());
    const auto calls = reportCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ReportBadBlock(0x2, 100)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ReportBadBlock(0x2, 200)"), calls.end());
    const auto& down = stepOf(r, Step::PowerDown);
    EXPECT_EQ(down.lanesFailed, 0);
    for (const auto& l : down.log) EXPECT_EQ(l.find("Inconsistent"), std::string::npos) << l;
    EXPECT_EQ(schemeLog().calls.back(), "CleanUpGetBlocksToMarkBad");
}

INSTANTIATE_TEST_SUITE_P(MarkOrCount, MarkRequestTest, ::testing::Values(0, 1));

TEST_F(PowerTest, BlockToMarkBadBeyondTheDeviceIsRefused) {
    schemeConfig().markResult = 0;
    schemeConfig().markLists[2] = {7, 2048};
    const auto r = job(TEST_SCHEME_ID);
    const auto& up = stepOf(r, Step::PowerUp);
    ASSERT_TRUE(up.error);
    EXPECT_EQ(up.error->code, 40u);
    EXPECT_EQ(up.error->text.value_or(""), "Block to mark bad out of range: blk=2048 on Skt2");
    // Nothing was reported to the scheme and power-down runs clean.
    const auto calls = reportCalls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "NewDevicesNotify"), calls.end());
    EXPECT_TRUE(stepOf(r, Step::PowerDown).ok());
}

}  // namespace
