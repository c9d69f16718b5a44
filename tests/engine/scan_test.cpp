// The power-up bad-block scan in its three styles, with the fallbacks when
// the scheme's own scan fails, the scheme's mark tables and the zero fill of
// factory-bad blocks.
#include <gtest/gtest.h>

#include <algorithm>

#include "frame/LM_Phapi.h"
#include "rig.h"
#include "support/capture.h"

using namespace enginetest;
using sim::Step;

namespace {

std::vector<u8> pageOf(const std::vector<u16>& words, u32 totalWords) {
    std::vector<u8> b(totalWords * 2, 0xFF);
    for (std::size_t k = 0; k < words.size(); ++k) {
        b[2 * k] = static_cast<u8>(words[k] >> 8);
        b[2 * k + 1] = static_cast<u8>(words[k]);
    }
    return b;
}

// A page whose spare words start with these values (the rest erased).
std::vector<u8> spareOf(const std::vector<u16>& spare) {
    std::vector<u16> words(2048, 0xFFFF);
    words.insert(words.end(), spare.begin(), spare.end());
    return pageOf(words, 2048 + 64);
}

bool reported(const std::string& call) {
    const auto calls = reportCalls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class ScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        schemeReset();
        prog.host.setValue("Bad block handling type", TEST_SCHEME_ID);
    }
    void TearDown() override {
        prog.disconnect();
        EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
        EXPECT_EQ(prog.host.buffersOutstanding(), 0u);
    }
    std::vector<sim::StepResult> job() {
        EXPECT_NE(prog.connect(), nullptr);
        return prog.job().runJob({Step::IdCheck});
    }

    testsupport::DebugCapture dbg;
    sim::Programmer prog;
};

// The scheme's scan fails: at detection 1 every socket fails; above 1 the
// factory marks are scanned instead.
struct FallbackCase {
    BBMARK_STYLE_E style;
    u32 detection;
};
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << "style " << c.style << ", detection " << c.detection; }

class FallbackTest : public ScanTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FallbackTest, SchemeScanFails) {
    const FallbackCase c = GetParam();
    schemeConfig().style = c.style;
    schemeConfig().tablePages = {{3, 0}};
    schemeConfig().checkBlocks = 4;
    prog.host.setValue("bad block detection", c.detection);
    sim::NandFaults f;
    f.factoryBad = {33};
    prog.lane(2).faultsSet(f);

    const auto r = job();
    EXPECT_TRUE(logHas(stepOf(r, Step::Initialize), c.style == BBMARK_TABLE
                                                        ? "BBM Use BBMARK_TABLE BB mark style\n"
                                                        : "BBM Use BBMARK_PAGECHECK BB mark style\n"));
    const auto& up = stepOf(r, Step::PowerUp);
    if (c.detection == 1) {
        ASSERT_TRUE(up.error);
        EXPECT_EQ(up.error->code, 553u);
        EXPECT_EQ(up.error->text.value_or(""), "Unknown error calling BadBlockMemUpdate");
        EXPECT_TRUE(logHas(up, "BB mark style As error met\n"));
        ASSERT_EQ(up.reports.size(), 1u);
        EXPECT_EQ(up.reports[0].op, AlgorithmTypes::BADBLOCK_CHECK);
        EXPECT_EQ(up.reports[0].lanes, 0xF);
    } else {
        EXPECT_TRUE(up.ok());
        EXPECT_TRUE(logHas(up, "Use BBMARK_DEFAULT BB mark style As error met\n"));
        EXPECT_TRUE(reported("ReportBadBlock(0x4, 33)"));
        EXPECT_EQ(failedLanes(r), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, FallbackTest,
                         ::testing::Values(FallbackCase{BBMARK_TABLE, 1}, FallbackCase{BBMARK_TABLE, 2},
                                           FallbackCase{BBMARK_PAGECHECK, 1}, FallbackCase{BBMARK_PAGECHECK, 2}));

TEST_F(ScanTest, TableStyleHandsTheSchemeWhatEachSocketHolds) {
    schemeConfig().style = BBMARK_TABLE;
    schemeConfig().tablePages = {{3, 5}};
    schemeConfig().badInfoAnswer = true;
    prog.host.setValue("bad block detection", 1);
    std::vector<std::vector<u16>> held(4);
    for (int lane = 0; lane < 4; ++lane) {
        // Word 0 names block 50, word 1 the lanes on which it is bad.
        held[lane] = {50, static_cast<u16>(lane % 2 ? 0xA : 0xFFFF)};
        for (u32 k = 2; k < 2112; ++k) held[lane].push_back(static_cast<u16>(0x1000 * lane + k));
        prog.lane(lane).pageWriteRaw(3, 5, pageOf(held[lane], 2112));
    }
    sim::NandFaults f;
    f.factoryBad = {33};  // the factory scan does not run when the table answers
    prog.lane(2).faultsSet(f);

    const auto r = job();
    ASSERT_TRUE(stepOf(r, Step::PowerUp).ok());
    ASSERT_GE(schemeLog().tableReads.size(), 1u);
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(schemeLog().tableReads[0][lane], held[lane]) << lane;
    EXPECT_TRUE(reported("ReportBadBlock(0xA, 50)"));
    EXPECT_FALSE(reported("ReportBadBlock(0x4, 33)"));
}

TEST_F(ScanTest, PageCheckStyleComparesTheNamedPage) {
    schemeConfig().style = BBMARK_PAGECHECK;
    schemeConfig().checkBlocks = 8;
    schemeConfig().checkPage = 2;
    schemeConfig().checkWord = 5;
    schemeConfig().checkValue = 0xFFFF;
    schemeConfig().badInfoAnswer = true;
    prog.host.setValue("bad block detection", 1);
    std::vector<u16> words(6, 0xFFFF);
    words[5] = 0x0000;
    for (int lane : {0, 1}) prog.lane(lane).pageWriteRaw(6, 2, pageOf(words, 2112));

    const auto r = job();
    ASSERT_TRUE(stepOf(r, Step::PowerUp).ok());
    const auto& results = schemeLog().checkResults;
    ASSERT_GE(results.size(), 8u);
    for (u32 b = 0; b < 8; ++b) EXPECT_EQ(results[b], (std::pair<u32, u8>{b, b == 6 ? u8(0x3) : u8(0)})) << b;
    EXPECT_TRUE(reported("ReportBadBlock(0x3, 6)"));
    EXPECT_EQ(failedLanes(r), 0);
}

// A scheme's mark table: per lane, the first two spare words of page 0 of
// block 20, and the lanes found bad.
struct MarkCase {
    const char* name;
    std::vector<u16> codes;
    std::array<std::array<u16, 2>, 4> spare;
    u8 bad;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class MarkTableTest : public ScanTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkTableTest, DecidesPerLane) {
    const MarkCase& c = GetParam();
    schemeConfig().specialMark = c.codes;
    for (int lane = 0; lane < 4; ++lane)
        prog.lane(lane).pageWriteRaw(20, 0, spareOf({c.spare[lane][0], c.spare[lane][1]}));
    const auto r = job();
    ASSERT_TRUE(stepOf(r, Step::PowerUp).ok());
    const std::vector<std::string> calls = reportCalls();
    std::vector<std::string> bad;
    for (const auto& call : calls)
        if (call.rfind("ReportBadBlock", 0) == 0) bad.push_back(call);
    if (c.bad) {
        char expected[40];
        std::snprintf(expected, sizeof expected, "ReportBadBlock(0x%X, 20)", c.bad);
        EXPECT_EQ(bad, std::vector<std::string>{expected});
    } else {
        EXPECT_TRUE(bad.empty());
    }
}

// Lanes 0..3: first word not erased; second word not erased; both erased; both not.
const std::array<std::array<u16, 2>, 4> kWords = {{{0x0000, 0xFFFF}, {0xFFFF, 0x0000}, {0xFFFF, 0xFFFF}, {0, 0}}};
// Lanes 0..3: low byte cleared; high byte cleared; erased; erased.
const std::array<std::array<u16, 2>, 4> kBytes = {
    {{0xFF00, 0xFFFF}, {0x00FF, 0xFFFF}, {0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF}}};

INSTANTIATE_TEST_SUITE_P(Codes, MarkTableTest,
                         ::testing::Values(MarkCase{"EitherWordBad", {2, 2, 15}, kWords, 0xB},
                                           MarkCase{"BothWordsBad", {1, 1, 15}, kWords, 0x8},
                                           MarkCase{"FirstErasedThenSecond", {1, 2, 15}, kWords, 0xB},
                                           MarkCase{"FirstAndSecond", {2, 1, 15}, kWords, 0x8},
                                           MarkCase{"SecondWordOnly", {0, 2, 15}, kWords, 0xA},
                                           MarkCase{"LowByte", {4, 15}, kBytes, 0x1},
                                           MarkCase{"HighByte", {6, 15}, kBytes, 0x2},
                                           MarkCase{"NoCode", {0, 0, 15}, kWords, 0x0}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(ScanTest, SchemeMarkOffsetMovesTheMarkWord) {
    schemeConfig().markOffset = 0x130;  // the low byte counts: spare word 0x30
    prog.lane(0).pageWriteRaw(12, 1, spareOf(std::vector<u16>(0x31, 0xFFFF)));
    std::vector<u16> spare(0x31, 0xFFFF);
    spare[0x30] = 0x0000;
    prog.lane(0).pageWriteRaw(12, 0, spareOf(spare));
    sim::NandFaults f;
    f.factoryBad = {40};  // marked in spare word 0, which is not looked at now
    prog.lane(1).faultsSet(f);
    const auto r = job();
    ASSERT_TRUE(stepOf(r, Step::PowerUp).ok());
    EXPECT_TRUE(reported("ReportBadBlock(0x1, 12)"));
    EXPECT_FALSE(reported("ReportBadBlock(0x2, 40)"));
}

TEST_F(ScanTest, Fill00ZeroesTheMarkPagesOfFactoryBadBlocksOnTheirSocket) {
    prog.host.setValue("Fill00 to Initial BB", 1);
    sim::NandFaults f;
    f.factoryBad = {40};
    prog.lane(1).faultsSet(f);
    ASSERT_NE(prog.connect(), nullptr);
    prog.host.jobTypeSet(1);
    sim::Job j = prog.job();
    for (Step s : {Step::Initialize, Step::PowerUp, Step::PowerDown}) {
        const auto r = j.run(s);
        ASSERT_TRUE(r.ok()) << sim::stepName(s) << ": " << (r.error ? r.error->what() : "");
        EXPECT_EQ(r.lanesFailed, 0);
    }
    const std::vector<u8> zeros(4224, 0x00);
    EXPECT_EQ(prog.lane(1).pageRead(40, 0), zeros);
    EXPECT_EQ(prog.lane(1).pageRead(40, 1), zeros);
    EXPECT_TRUE(prog.lane(1).pageErased(40, 2));
    for (int lane : {0, 2, 3}) EXPECT_TRUE(prog.lane(lane).pageErased(40, 0)) << lane;
}

}  // namespace
