// Corners of erase, program and verify: an erase failure on a block for
// which a socket was set aside, a per-socket page that no socket gets, and
// a block's bit-error budget running out on the sequencer path.
#include <gtest/gtest.h>

#include <string>

#include "std_rig.h"

using namespace stdtest;
using sim::Step;

namespace {

// Socket 2 is factory-bad at block 2 and set aside while it is erased; the
// three others fail that erase. The erase goes on with socket 2.
TEST(StdReview, EraseFailureWhileASocketIsSetAsideDoesNotEndTheErase) {
    Rig rig;
    rig.image(makeImage(rig.geometry(), 4), 1);
    rig.factoryBad(2, {2});
    sim::NandFaults f;
    f.eraseFail = {2};
    for (int s : {1, 3, 4}) rig.socket(s).faultsSet(f);
    for (int s = 1; s <= 4; ++s) rig.socket(s).pageWriteRaw(5, 0, std::vector<std::uint8_t>(64, 0x12));
    const auto r = rig.run({Step::Erase});
    const auto& e = stepOf(r, Step::Erase);
    ASSERT_FALSE(e.error) << e.error->what();
    EXPECT_EQ(e.result, 0u);
    EXPECT_EQ(e.lanesFailed, 0xB);
    ASSERT_EQ(e.reports.size(), 1u);
    EXPECT_EQ(e.reports[0].op, AlgorithmTypes::ERASE);
    EXPECT_EQ(e.reports[0].address, 2u << 12);
    EXPECT_EQ(rig.socket(2).eraseCount(2), 0u);
    EXPECT_TRUE(rig.socket(2).pageErased(5, 0));
    EXPECT_EQ(rig.socket(2).eraseCount(2047), 1u);
}

// A page the per-socket scheme gives to no socket is neither programmed nor
// verified; the rest of its block is.
TEST(StdReview, PerSocketPageWithoutAnyBufferIsSkipped) {
    perSocketReset();
    perSocket().partial = {{1, 7, 0x0}};
    Rig rig;
    const sim::NandGeometry& g = rig.geometry();
    rig.image(makeImage(g, 3), PER_SOCKET_SCHEME_ID);
    rig.run({Step::Erase});
    for (int s = 1; s <= 4; ++s) rig.socket(s).countersReset();
    const auto r = rig.run({Step::Program, Step::Verify});
    for (const auto& s : r) {
        ASSERT_FALSE(s.error) << s.error->what();
        EXPECT_EQ(s.result, 0u) << sim::stepName(s.step);
        EXPECT_EQ(s.lanesFailed, 0) << sim::stepName(s.step);
    }
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(rig.socket(s).counters().programs, 3u * g.pagesPerBlock - 1) << "socket " << s;
        EXPECT_TRUE(rig.socket(s).pageErased(1, 7)) << "socket " << s;
        EXPECT_EQ(rig.socket(s).pageRead(1, 8), lanePage(imagePage(rig.image(), g, 1, 8), 4 - s)) << "socket " << s;
    }
    perSocketReset();
}

// A block budget of 5: pages costing 3 and 3 bit errors (each within the
// page allowance of 3) fail the lane at the second page, whose line shows
// the 2 errors that were left.
TEST(StdReview, BlockBudgetRunsOutAtTheSecondPage) {
    perSocketReset();
    perSocket().errorBitsPerBlock = 5;
    Rig rig(sim::FpgaKind::Accelerated);
    rig.image(makeImage(rig.geometry(), 2), PER_SOCKET_SCHEME_ID);
    rig.host().setValue("Error bits allowed in one page", 3);
    sim::NandFaults f;
    f.bitFlips = {{1, 2, 10, 0x0007}, {1, 3, 20, 0x0700}};
    rig.socket(1).faultsSet(f);
    const auto r = rig.run({Step::Erase, Step::Program, Step::Verify});
    EXPECT_EQ(stepOf(r, Step::Program).lanesFailed, 0);
    const auto& v = stepOf(r, Step::Verify);
    ASSERT_FALSE(v.error) << v.error->what();
    EXPECT_EQ(v.result, 0u);
    EXPECT_EQ(v.lanesFailed, 0x8);
    ASSERT_EQ(v.reports.size(), 1u);
    EXPECT_EQ(v.reports[0].op, AlgorithmTypes::VERIFY);
    // The event log takes lines of up to 85 characters: the budget line
    // comes in two pieces.
    std::string joined;
    for (const std::string& line : v.log) joined += line;
    EXPECT_NE(joined.find(
                  "Verify blk 1 page 3 - fail Skt1 (3 bit-errors, only 2 bit-errors left allowed in this block)"),
              std::string::npos);
    EXPECT_EQ(logCount(v, "Verify blk 1 page 2 - fail Skt1 (3 bit-errors)"), 0);
    perSocketReset();
}

// The programmer's devices refuse what a real device would: a second
// program of the image without an erase is reported when the programmer
// goes, page by page and socket by socket.
TEST(StdReview, TheDevicesRefuseAProgramOverProgrammedPages) {
    std::vector<std::string> refused;
    sim::Programmer::ViolationSink previous =
        sim::Programmer::violationSinkSet([&](const std::vector<std::string>& v) { refused = v; });
    {
        Rig rig;
        rig.image(makeImage(rig.geometry(), 1), 0);
        const auto r = rig.run({Step::Erase, Step::Program, Step::Program});
        for (const auto& s : r) ASSERT_FALSE(s.error) << s.error->what();
        EXPECT_TRUE(rig.prog().violations().size() >= 4u * rig.geometry().pagesPerBlock);
    }
    sim::Programmer::violationSinkSet(std::move(previous));
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.front(), "socket 4: program over non-erased data at block 0 page 0");
}

}  // namespace
