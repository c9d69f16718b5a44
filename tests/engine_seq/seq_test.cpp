// The sequencer paths' own rules: the address words, "Verify Level", the
// result of a compare collected one page late, and the verify folded into
// programming by "Verify After Programming".
#include <gtest/gtest.h>

#include "frame/LM_Phapi.h"
#include "seq_rig.h"
#include "support/capture.h"

using namespace seqtest;
using sim::Step;

namespace {

constexpr u32 BLOCKS = 3;

class SeqTest : public ::testing::Test {
protected:
    void SetUp() override {
        seqReset();
        rig.image(randomImage(BLOCKS, 11), BLOCKS);
        rig.prog->host.setValue("Bad block handling type", 0);
    }
    void TearDown() override {
        rig.prog->disconnect();
        EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
        EXPECT_EQ(rig.prog->host.buffersOutstanding(), 0u);
    }
    void flip(int lane, u32 blk, u32 page, u16 mask = 0x0001) {
        sim::NandFaults f;
        f.bitFlips = {{blk, page, 17, mask}};
        rig.prog->lane(lane).faultsSet(f);
    }
    testsupport::DebugCapture dbg;
    Rig rig{sim::FpgaConfig::of(sim::FpgaKind::Accelerated)};
};

TEST_F(SeqTest, AddressWordsOfFourLanes) {
    StdNand* e = rig.engine();
    ASSERT_NE(e, nullptr);
    struct Case {
        u32 phys[4];
        u32 page;
        u32 words[5];
    };
    const Case cases[] = {
        // rows 0x000140, 0x000540, 0x000940, 0x000D40
        {{5, 21, 37, 53}, 0, {0, 0, 0x40404040, 0x0D090501, 0}},
        // rows 0x01FFFF, 0x00003F, 0x01003F, 0x00003F
        {{2047, 0, 1024, 0}, 63, {0, 0, 0x3F3F3FFF, 0x000000FF, 0x00010001}},
    };
    for (const Case& c : cases) {
        u32 addr[5] = {9, 9, 9, 9, 9};
        e->GenerateDevAddr(c.phys, c.page, addr);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(addr[k], c.words[k]) << "word " << k;
    }
}

// "Verify Level" 25 verifies and blank-checks pages 0 to 15 of each block.
struct LevelCase {
    const char* name;
    Step step;
    u32 page;  // page with a bit error (verify) or data (blank check)
    u8 failed;
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class VerifyLevelTest : public SeqTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(VerifyLevelTest, QuarterOfTheBlock) {
    const LevelCase& c = GetParam();
    rig.prog->host.setValue("Verify Level", 25);
    std::vector<Step> steps;
    if (c.step == Step::Verify) {
        flip(2, 1, c.page);
        steps = {Step::Erase, Step::Program, Step::Verify};
    } else {
        rig.prog->lane(2).pageWriteRaw(1, c.page, std::vector<u8>(8, 0x00));
        steps = {Step::BlankCheck};
    }
    const sim::FpgaCounters before = rig.prog->fpga.counters();
    const auto r = rig.run(steps);
    const sim::StepResult* s = nullptr;
    for (const auto& x : r)
        if (x.step == c.step) s = &x;
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(s->error) << s->error->what();
    EXPECT_EQ(s->lanesFailed, c.failed);
    const std::string line = c.step == Step::Verify
                                 ? "StdNand::Verify_SM() - Verifying 16 device pages per device block\n"
                                 : "StdNand::BlankCheck_SM() - Checking 16 device pages per device block\n";
    EXPECT_TRUE(dbg.contains(line));
    if (!c.failed) {
        EXPECT_EQ(rig.prog->fpga.counters().seqCompares - before.seqCompares, 16u * BLOCKS);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, VerifyLevelTest,
                         ::testing::Values(LevelCase{"VerifyPage20NotRead", Step::Verify, 20, 0},
                                           LevelCase{"VerifyPage15Read", Step::Verify, 15, 0x4},
                                           LevelCase{"BlankPage16NotRead", Step::BlankCheck, 16, 0},
                                           LevelCase{"BlankPage0Read", Step::BlankCheck, 0, 0x4}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A compare is collected while the next page is set up, and reported as the
// page it compared; the block's last page after the page loop.
class LatePageTest : public SeqTest, public ::testing::WithParamInterface<u32> {};

TEST_P(LatePageTest, FailureNamesThePageCompared) {
    const u32 page = GetParam();
    flip(1, 2, page);
    const auto r = rig.run({Step::Erase, Step::Program, Step::Verify});
    const sim::StepResult& v = r[r.size() - 2];
    ASSERT_EQ(v.step, Step::Verify);
    ASSERT_EQ(v.reports.size(), 1u);
    EXPECT_EQ(v.reports[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(v.reports[0].lanes, 0x2);
    EXPECT_EQ(v.reports[0].address, (2u << 12) | page);
    char line[64];
    std::snprintf(line, sizeof line, "Verify fail, blk 2, page %u\n", page);
    EXPECT_TRUE(dbg.contains(line));
}

INSTANTIATE_TEST_SUITE_P(Pages, LatePageTest, ::testing::Values(0u, 7u, 63u));

// With "Verify After Programming" the sequencer compares each page as it
// programs it, every bit of every word (the status read between pages must
// not leave its mask behind); the job's verify step then leaves the devices
// alone.
class VerifyAfterProgrammingTest : public SeqTest, public ::testing::WithParamInterface<u16> {};

TEST_P(VerifyAfterProgrammingTest, ComparesEveryBitAndSkipsTheVerifyStep) {
    rig.prog->host.setValue("Verify After Programming", 1);
    flip(3, 1, 30, GetParam());
    const auto r = rig.run({Step::Erase, Step::Program, Step::Verify});
    const sim::StepResult& p = r[r.size() - 3];
    const sim::StepResult& v = r[r.size() - 2];
    ASSERT_EQ(p.step, Step::Program);
    ASSERT_EQ(v.step, Step::Verify);
    EXPECT_EQ(p.lanesFailed, 0x8);
    ASSERT_EQ(p.reports.size(), 1u);
    EXPECT_EQ(p.reports[0].address, (1u << 12) | 30u);
    EXPECT_EQ(v.result, 0u);
    EXPECT_TRUE(v.reports.empty());
    EXPECT_TRUE(dbg.contains("Verify After Programming - Skip separate Verify\n"));
    EXPECT_EQ(rig.prog->fpga.counters().seqCompares, 0u);
}

// Bits 0, 6 and 7 are the status bits the program check compares; the
// others only the data compare sees.
INSTANTIATE_TEST_SUITE_P(Bits, VerifyAfterProgrammingTest, ::testing::Values(0x0001, 0x0008, 0x0020, 0x0100, 0x4000));

}  // namespace
