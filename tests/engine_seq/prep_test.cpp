// First-program preparation end to end on the accelerated FPGA: blocks the
// scheme wants marked bad, the zero fill of factory-bad blocks, the mark
// pages of type 88, and the blocks programmed and verified before the main
// pass.
#include <gtest/gtest.h>

#include "frame/LM_Phapi.h"
#include "seq_rig.h"
#include "support/capture.h"

using namespace seqtest;
using sim::Step;

namespace {

constexpr u32 BLOCKS = 4;
const std::vector<Step> PV = {Step::Erase, Step::Program, Step::Verify};

class PrepTest : public ::testing::Test {
protected:
    void SetUp() override {
        seqReset();
        img = randomImage(BLOCKS, 3);
        rig.image(img, BLOCKS);
        rig.prog->host.setValue("Bad block handling type", SEQ_SCHEME_ID);
    }
    void TearDown() override {
        rig.prog->disconnect();
        EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
        EXPECT_EQ(rig.prog->host.buffersOutstanding(), 0u);
        EXPECT_EQ(rig.prog->host.bufferFaults(), 0);
    }
    static void noErrors(const std::vector<sim::StepResult>& r) {
        for (const auto& s : r) ASSERT_FALSE(s.error) << sim::stepName(s.step) << ": " << s.error->what();
        for (const auto& s : r) EXPECT_EQ(s.lanesFailed, 0) << sim::stepName(s.step);
    }
    std::vector<u8> imagePage(u32 blk, u32 page) const {
        const auto* at = img.data() + (static_cast<std::size_t>(blk) * PAGES + page) * PAGE_BYTES;
        return {at, at + PAGE_BYTES};
    }
    sim::NandDevice& lane(int l) { return rig.prog->lane(l); }

    testsupport::DebugCapture dbg;
    Rig rig{sim::FpgaConfig::of(sim::FpgaKind::Accelerated)};
    std::vector<u8> img;
};

// Blocks the scheme asks to have marked bad, written one lane at a time.
struct MarkCase {
    const char* name;
    int pages;
    u32 extraPrograms;  // programs on lane 0 beyond those of lane 1
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class MarkRequestTest : public PrepTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkRequestTest, FactoryBadBlocksAreNotWrittenAgain) {
    sim::NandFaults f;
    f.factoryBad = {6};
    lane(0).faultsSet(f);
    seqConfig().markResult = 0;
    seqConfig().markLists = {{{6, 9}, {}, {}, {}}};
    seqConfig().markPages = GetParam().pages;
    seqConfig().markByte = 0x12;
    const auto r = rig.run(PV);
    noErrors(r);
    // Block 9 only: block 6 already carries the factory's mark.
    EXPECT_EQ(lane(0).counters().programs, lane(1).counters().programs + GetParam().extraPrograms);
    EXPECT_TRUE(dbg.contains("DUT0-9, "));
    EXPECT_FALSE(dbg.contains("DUT0-6, "));
    for (u32 p = 0; p < 2; ++p) {
        std::vector<u8> expect(PAGE_BYTES, 0xFF);
        if (GetParam().pages > static_cast<int>(p)) expect[4096] = expect[4097] = 0x12;
        EXPECT_EQ(lane(0).pageRead(9, p), expect) << "page " << p;
        EXPECT_TRUE(lane(1).pageErased(9, p));
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, MarkRequestTest,
                         ::testing::Values(MarkCase{"TwoPages", 2, 2}, MarkCase{"NoPages", 0, 0}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The zero fill with the erase first: only the lanes where the block is bad
// are touched; where it is good its data stays.
TEST_F(PrepTest, ZeroFillErasesOnlyTheBadLanes) {
    sim::NandFaults f;
    f.factoryBad = {7};
    lane(1).faultsSet(f);
    // Data away from the mark pages (a mark page of 0x3C would read bad).
    const std::vector<u8> keep(PAGE_BYTES, 0x3C);
    lane(0).pageWriteRaw(7, 5, keep);
    lane(1).pageWriteRaw(7, 5, keep);
    seqConfig().fillZeros = 1;
    seqConfig().eraseBeforeFill = 1;
    noErrors(rig.run(PV));
    EXPECT_EQ(lane(0).pageRead(7, 5), keep);
    EXPECT_TRUE(lane(0).pageErased(7, 0));
    EXPECT_EQ(lane(1).pageRead(7, 0), std::vector<u8>(PAGE_BYTES, 0x00));
    EXPECT_EQ(lane(1).pageRead(7, 1), std::vector<u8>(PAGE_BYTES, 0x00));
    EXPECT_TRUE(lane(1).pageErased(7, 5));
}

// "Bad block handling type" 88: every page of a bad block gets zeros at
// byte offsets 2053, 2069, 2085 and 2101 (on this device: in the main area).
TEST_F(PrepTest, MarkBadBlockPages) {
    sim::NandFaults f;
    f.factoryBad = {11};
    lane(2).faultsSet(f);
    rig.engine();
    sim::Job job = rig.prog->job();
    ASSERT_FALSE(job.run(Step::Initialize).error);
    ASSERT_FALSE(job.run(Step::PowerUp).error);
    rig.engine()->MarkBadBlock();
    for (u32 p : {0u, 1u, 40u, 63u}) {
        std::vector<u8> expect(PAGE_BYTES, 0xFF);
        if (p < 2) expect[4096] = expect[4097] = 0x00;  // the factory's mark
        for (u32 at : {2053u, 2069u, 2085u, 2101u}) expect[at] = 0x00;
        EXPECT_EQ(lane(2).pageRead(11, p), expect) << "page " << p;
    }
    for (int l : {0, 1, 3}) EXPECT_TRUE(lane(l).pageErased(11, 40));
    job.run(Step::PowerDown);
}

// Pre-program blocks: selected ones go to the scheme's physical blocks and
// leave the main pass; unselected ones are not touched; blocks beyond the
// image are the scheme's own pages under the last logical block.
TEST_F(PrepTest, PreProgramBlocks) {
    seqConfig().preProg = {{1, {{300, 301, 302, 303}}}, {2, {{310, 310, 310, 310}}}, {5000, {{320, 320, 321, 321}}}};
    seqConfig().lastBlockByte = 0x33;
    rig.prog->host.BlockEnableSet(BLOCK_OP_PROGRAM, 2, false);
    rig.engine();
    sim::Job job = rig.prog->job();
    for (Step s : {Step::Initialize, Step::PowerUp, Step::Erase, Step::Program, Step::Verify, Step::PowerDown}) {
        const sim::StepResult r = job.run(s);
        ASSERT_FALSE(r.error) << sim::stepName(s) << ": " << r.error->what();
        EXPECT_EQ(r.lanesFailed, 0) << sim::stepName(s);
    }
    for (int l = 0; l < 4; ++l) {
        for (u32 p : {0u, 33u, 63u}) {
            EXPECT_EQ(lane(l).pageRead(300 + static_cast<u32>(l), p), imagePage(1, p)) << "lane " << l;
            EXPECT_TRUE(lane(l).pageErased(1, p)) << "the main pass left logical block 1 alone";
            EXPECT_TRUE(lane(l).pageErased(310, p)) << "unselected";
            EXPECT_TRUE(lane(l).pageErased(2, p)) << "unselected";
            std::vector<u8> table(PAGE_BYTES, 0x33);
            table[4096] = table[4097] = 0xFF;
            EXPECT_EQ(lane(l).pageRead(l < 2 ? 320 : 321, p), table) << "lane " << l;
        }
        EXPECT_EQ(lane(l).pageRead(3, 0), imagePage(3, 0));
    }
    EXPECT_FALSE(rig.prog->host.blockSelected(BLOCK_OP_PROGRAM, 1));
    EXPECT_FALSE(rig.prog->host.blockSelected(BLOCK_OP_PROGRAM, 2));
    // The next power-up gives block 1 back to the host, and only block 1.
    ASSERT_FALSE(job.run(Step::PowerUp).error);
    EXPECT_TRUE(rig.prog->host.blockSelected(BLOCK_OP_PROGRAM, 1));
    EXPECT_FALSE(rig.prog->host.blockSelected(BLOCK_OP_PROGRAM, 2));
    job.run(Step::PowerDown);
}

// A pre-program page that fails on one socket: the processor wrote it, so
// its status is the device's, and the socket fails at program with that
// page (not later, at verify, as a compare), also when it is the block's
// last page, which the block's verify reads next.
class PreProgFailureTest : public PrepTest, public ::testing::WithParamInterface<u32> {};

TEST_P(PreProgFailureTest, IsAProgramFailureOfItsPage) {
    const u32 page = GetParam();
    seqConfig().preProg = {{1, {{300, 301, 302, 303}}}};
    sim::NandFaults f;
    f.programFail = {{302, page}};
    lane(2).faultsSet(f);
    rig.engine();
    sim::Job job = rig.prog->job();
    for (Step s : {Step::Initialize, Step::PowerUp, Step::Erase}) {
        ASSERT_TRUE(job.run(s).ok()) << sim::stepName(s);
    }
    const sim::StepResult pr = job.run(Step::Program);
    ASSERT_FALSE(pr.error) << pr.error->what();
    EXPECT_EQ(pr.result, 0u);
    EXPECT_EQ(pr.lanesFailed, 0x4);
    ASSERT_EQ(pr.reports.size(), 1u);
    EXPECT_EQ(pr.reports[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(pr.reports[0].lanes & 0xF, 0x4);
    EXPECT_EQ(pr.reports[0].address, 1u << 12 | page);
    const sim::StepResult vr = job.run(Step::Verify);
    ASSERT_FALSE(vr.error) << vr.error->what();
    EXPECT_EQ(vr.lanesFailed, 0);
    for (int l : {0, 1, 3}) {
        for (u32 p : {0u, 7u, 63u}) {
            EXPECT_EQ(lane(l).pageRead(300 + static_cast<u32>(l), p), imagePage(1, p)) << "lane " << l;
        }
    }
    job.run(Step::PowerDown);
}

INSTANTIATE_TEST_SUITE_P(Pages, PreProgFailureTest, ::testing::Values(7u, 63u),
                         [](const auto& i) { return i.param == 7u ? "MidBlock" : "LastPageOfTheBlock"; });

// The scheme may name more pre-program blocks at the first program than at
// Initialize: the deselection marks follow.
TEST_F(PrepTest, MorePreProgramBlocksThanAtInitialize) {
    constexpr u32 N = 40;
    const std::vector<u8> big = randomImage(N, 5);
    rig.image(big, N);
    seqConfig().preProg = {{0, {{1000, 1000, 1000, 1000}}}};
    rig.engine();
    sim::Job job = rig.prog->job();
    ASSERT_FALSE(job.run(Step::Initialize).error);
    for (u32 i = 0; i < N; ++i)
        seqConfig().preProg.push_back({static_cast<int>(i), {{1000 + i, 1000 + i, 1000 + i, 1000 + i}}});
    seqConfig().preProg.erase(seqConfig().preProg.begin());
    ASSERT_FALSE(job.run(Step::PowerUp).error);
    const sim::StepResult pr = job.run(Step::Program);
    ASSERT_FALSE(pr.error) << pr.error->what();
    EXPECT_EQ(pr.result, 0u);
    for (u32 i = 0; i < N; ++i) {
        EXPECT_FALSE(rig.prog->host.blockSelected(BLOCK_OP_PROGRAM, i)) << i;
        EXPECT_EQ(lane(3).pageRead(1000 + i, 9), std::vector<u8>(big.begin() + (i * PAGES + 9) * PAGE_BYTES,
                                                                 big.begin() + (i * PAGES + 10) * PAGE_BYTES))
            << i;
    }
    job.run(Step::PowerDown);
    ASSERT_FALSE(job.run(Step::PowerUp).error);
    for (u32 i = 0; i < N; ++i) EXPECT_TRUE(rig.prog->host.blockSelected(BLOCK_OP_PROGRAM, i)) << i;
    job.run(Step::PowerDown);
}

}  // namespace
