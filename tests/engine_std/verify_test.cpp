// Verify with bit errors on read (the page allowance, the scheme's cap, the
// per-lane compare of per-socket data) and read back into the image.
#include <gtest/gtest.h>

#include "std_rig.h"
#include "support/capture.h"

using namespace stdtest;
using sim::Step;

namespace {

struct Flip {
    std::uint32_t page, column;
    std::uint16_t mask;
};

// Bit flips on socket 1 (lane 3), block 1.
struct FlipCase {
    const char* name;
    std::uint32_t scheme;
    int setting;               // "Error bits allowed in one page"; -1 = absent
    std::uint32_t schemeBits;  // the scheme's ErrorBitsAllowedPerSector
    std::vector<Flip> flips;
    bool fails;
};
void PrintTo(const FlipCase& c, std::ostream* os) { *os << c.name; }

class StdBitFlip : public ::testing::TestWithParam<FlipCase> {};

TEST_P(StdBitFlip, FailsOnlyBeyondTheAllowance) {
    const FlipCase& c = GetParam();
    perSocketReset();
    perSocket().errorBitsPerSector = c.schemeBits;
    Rig rig;
    rig.image(makeImage(rig.geometry(), 3), c.scheme);
    if (c.setting >= 0) rig.host().setValue("Error bits allowed in one page", static_cast<u32>(c.setting));
    sim::NandFaults f;
    for (const Flip& fl : c.flips) f.bitFlips.push_back({1, fl.page, fl.column, fl.mask});
    rig.socket(1).faultsSet(f);
    const auto r = rig.run({Step::Erase, Step::Program, Step::Verify});
    const auto& v = stepOf(r, Step::Verify);
    ASSERT_FALSE(v.error) << v.error->what();
    EXPECT_EQ(v.result, 0u);
    EXPECT_EQ(stepOf(r, Step::Program).lanesFailed, 0);
    EXPECT_EQ(v.lanesFailed, c.fails ? 0x8 : 0);
    ASSERT_EQ(v.reports.size(), c.fails ? 1u : 0u);
    if (c.fails) {
        EXPECT_EQ(v.reports[0].op, AlgorithmTypes::VERIFY);
        EXPECT_EQ(v.reports[0].lanes, 0x8);
        EXPECT_EQ(v.reports[0].address >> 12, 1u);
    }
    perSocketReset();
}

INSTANTIATE_TEST_SUITE_P(
    Allowances, StdBitFlip,
    ::testing::Values(
        FlipCase{"defaultAllowsNone", 0, -1, 0xFFFFFFFFu, {{2, 100, 0x0004}}, true},
        FlipCase{"noFlipsDefault", 0, -1, 0xFFFFFFFFu, {}, false},
        FlipCase{"oneOfTwo", 0, 2, 0xFFFFFFFFu, {{2, 100, 0x0004}}, false},
        FlipCase{"twoOfTwoInTwoWords", 0, 2, 0xFFFFFFFFu, {{2, 100, 0x0004}, {2, 900, 0x8000}}, false},
        FlipCase{"threeOfTwo", 0, 2, 0xFFFFFFFFu, {{2, 100, 0x0104}, {2, 900, 0x8000}}, true},
        FlipCase{"spareAreaCounts", 0, 1, 0xFFFFFFFFu, {{5, 2050, 0x0003}}, true},
        // The scheme caps the setting: per-socket data, per-lane compare.
        FlipCase{"schemeCapOnePasses", PER_SOCKET_SCHEME_ID, 2, 1, {{2, 100, 0x0004}}, false},
        FlipCase{"schemeCapTwoFails", PER_SOCKET_SCHEME_ID, 2, 1, {{2, 100, 0x0004}, {2, 101, 0x0001}}, true},
        FlipCase{"perLaneDefaultAllowsNone", PER_SOCKET_SCHEME_ID, -1, 0xFFFFFFFFu, {{7, 3, 0x0010}}, true}),
    [](const auto& i) { return std::string(i.param.name); });

// The per-lane compare counts each element's bit errors once per lane and
// judges each lane once per page: a lane over its allowance is reported
// once, and a lane within it passes once, however many elements of other
// lanes mismatch after it.
TEST(StdPerLaneVerify, EachLaneIsJudgedOncePerPage) {
    perSocketReset();
    Rig rig;
    rig.image(makeImage(rig.geometry(), 2), PER_SOCKET_SCHEME_ID);
    rig.host().setValue("Error bits allowed in one page", 1);
    sim::NandFaults f1;  // socket 1: three errors
    f1.bitFlips = {{1, 2, 10, 0x0001}, {1, 2, 20, 0x0002}, {1, 2, 30, 0x0004}};
    rig.socket(1).faultsSet(f1);
    sim::NandFaults f2;  // socket 2: one error after those
    f2.bitFlips = {{1, 2, 40, 0x0100}};
    rig.socket(2).faultsSet(f2);
    testsupport::DebugCapture dbg;
    const auto r = rig.run({Step::Erase, Step::Program, Step::Verify});
    const auto& v = stepOf(r, Step::Verify);
    ASSERT_FALSE(v.error) << v.error->what();
    EXPECT_EQ(v.lanesFailed, 0x8);
    ASSERT_EQ(v.reports.size(), 1u);
    EXPECT_EQ(v.reports[0].lanes, 0x8);
    // Reported at the element where the lane went over its allowance.
    EXPECT_EQ(v.reports[0].address, (1u << 12 | 2) + 20);
    EXPECT_EQ(logCount(v, "Verify blk 1 page 2 - fail Skt1 (2 bit-errors)"), 1);
    EXPECT_EQ(logCount(v, "Dut#3 found ErrorBits#2 till byte#20 (in one page), block=#1, page =#2\n"), 1);
    int passes = 0;
    for (const std::string& line : dbg.lines())
        if (line.find("Verify blk 1 page 2 - pass Skt2 (1 bit-errors)") != std::string::npos) ++passes;
    EXPECT_EQ(passes, 1);
    perSocketReset();
}

// On the sequencer path a block allowance is charged with each page's
// errors once: 2 + 1 errors fit a budget of 3.
TEST(StdPerLaneVerify, BlockBudgetIsChargedOncePerPage) {
    perSocketReset();
    perSocket().errorBitsPerBlock = 3;
    Rig rig(sim::FpgaKind::Accelerated);
    rig.image(makeImage(rig.geometry(), 2), PER_SOCKET_SCHEME_ID);
    rig.host().setValue("Error bits allowed in one page", 2);
    sim::NandFaults f;
    f.bitFlips = {{1, 2, 10, 0x0001}, {1, 2, 20, 0x0001}, {1, 3, 5, 0x0001}};
    rig.socket(1).faultsSet(f);
    const auto r = rig.run({Step::Erase, Step::Program, Step::Verify});
    const auto& v = stepOf(r, Step::Verify);
    ASSERT_FALSE(v.error) << v.error->what();
    EXPECT_EQ(v.result, 0u);
    EXPECT_EQ(v.lanesFailed, 0);
    for (const std::string& line : v.log) EXPECT_EQ(line.find("bit-errors left"), std::string::npos) << line;
    perSocketReset();
}

// Read delivers what the socket the host chose for reading holds.
class StdRead : public ::testing::TestWithParam<int> {};

TEST_P(StdRead, ReturnsWhatTheChosenSocketHolds) {
    const int lane = GetParam();
    Rig rig;
    const sim::NandGeometry& g = rig.geometry();
    rig.image(makeImage(g, 3), 0);
    const auto r = rig.run({Step::Erase, Step::Program});
    ASSERT_EQ(stepOf(r, Step::Program).result, 0u);
    // Each socket's block 1, page 9 now differs from the image.
    for (int l = 0; l < 4; ++l) {
        std::vector<std::uint8_t> page = rig.prog().lane(l).pageRead(1, 9);
        page[0] = static_cast<std::uint8_t>(0xA0 + l);
        rig.prog().lane(l).pageWriteRaw(1, 9, page);
    }
    ASSERT_TRUE(rig.begin(false));
    rig.host().readSocketSet(4 - lane);
    const auto s = rig.step(Step::Read);
    rig.end();
    ASSERT_FALSE(s.error) << s.error->what();
    EXPECT_EQ(s.result, 0u);
    const std::vector<std::uint8_t>& got = rig.readBack();
    ASSERT_GE(got.size(), static_cast<std::size_t>(g.blockBytes()) * 3);
    for (std::uint32_t b = 0; b < 3; ++b)
        for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            const std::size_t at = (static_cast<std::size_t>(b) * g.pagesPerBlock + p) * g.pageBytes();
            const std::vector<std::uint8_t> page(got.begin() + static_cast<std::ptrdiff_t>(at),
                                                 got.begin() + static_cast<std::ptrdiff_t>(at + g.pageBytes()));
            ASSERT_EQ(page, rig.prog().lane(lane).pageRead(b, p)) << "block " << b << " page " << p;
        }
    EXPECT_EQ(got[(static_cast<std::size_t>(1) * g.pagesPerBlock + 9) * g.pageBytes()], 0xA0 + lane);
}

INSTANTIATE_TEST_SUITE_P(Lanes, StdRead, ::testing::Values(0, 1, 2, 3));

}  // namespace
