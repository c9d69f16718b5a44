// Corners of power-up, the ID checks and the bad-block scan: the safety ID
// checks switched off, an ID check that loses every socket, the special
// bad-block flag with a failed socket, a mark table whose first odd-coded
// word is erased everywhere, and a second power-up without power-down.
#include <gtest/gtest.h>

#include <algorithm>

#include "frame/LM_Phapi.h"
#include "rig.h"
#include "support/capture.h"

using namespace enginetest;
using sim::Step;

namespace {

// A page whose first spare words hold these values (the rest erased).
std::vector<u8> spareOf(const std::vector<u16>& spare) {
    std::vector<u8> b(2112 * 2, 0xFF);
    for (std::size_t k = 0; k < spare.size(); ++k) {
        b[2 * (2048 + k)] = static_cast<u8>(spare[k] >> 8);
        b[2 * (2048 + k) + 1] = static_cast<u8>(spare[k]);
    }
    return b;
}

std::vector<std::string> badReports() {
    std::vector<std::string> bad;
    for (const auto& call : reportCalls())
        if (call.rfind("ReportBadBlock", 0) == 0) bad.push_back(call);
    return bad;
}

class ReviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        schemeReset();
        prog.host.setValue("Bad block handling type", TEST_SCHEME_ID);
    }
    void TearDown() override {
        prog.disconnect();
        EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
        EXPECT_EQ(prog.host.buffersOutstanding(), 0u);
        EXPECT_EQ(prog.host.bufferFaults(), 0);
    }
    sim::Job start() {
        EXPECT_NE(prog.connect(), nullptr);
        return prog.job();
    }

    testsupport::DebugCapture dbg;
    sim::Programmer prog;
};

TEST_F(ReviewTest, ClosedSafetyIdCheckStillScansTheBadBlocks) {
    prog.host.setValue("forcely close safety ID check", 1);
    sim::NandFaults f;
    f.factoryBad = {9};
    prog.lane(1).faultsSet(f);
    sim::Job j = start();
    ASSERT_TRUE(j.run(Step::Initialize).ok());
    const auto up = j.run(Step::PowerUp);
    ASSERT_TRUE(up.ok()) << (up.error ? up.error->what() : "");
    EXPECT_EQ(up.lanesFailed, 0);
    EXPECT_EQ(badReports(), std::vector<std::string>{"ReportBadBlock(0x2, 9)"});
    EXPECT_TRUE(j.run(Step::PowerDown).ok());
    // Neither the power-up loop nor the scans read an ID.
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(prog.lane(lane).counters().idCommands, 0u) << lane;
}

TEST_F(ReviewTest, DeviceIdLostOnEverySocketEndsTheIdCheckWithoutItsReset) {
    sim::Job j = start();
    ASSERT_TRUE(j.run(Step::Initialize).ok());
    ASSERT_TRUE(j.run(Step::PowerUp).ok());
    sim::NandFaults f;
    f.wrongId = {{0, 1, 0x0000}};  // the device ID word, from now on
    std::array<u64, 4> resets{};
    for (int lane = 0; lane < 4; ++lane) {
        prog.lane(lane).faultsSet(f);
        resets[lane] = prog.lane(lane).counters().resets;
    }
    const auto id = j.run(Step::IdCheck);
    EXPECT_NE(id.result, 0u);
    EXPECT_EQ(id.lanesFailed, 0xF);
    ASSERT_EQ(id.reports.size(), 1u);
    EXPECT_EQ(id.reports[0].op, AlgorithmTypes::ID_CHECK);
    EXPECT_EQ(id.reports[0].data, 0x00BC);
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(prog.lane(lane).counters().resets, resets[lane]) << lane;
    j.run(Step::PowerDown);
}

// "Bad Block Flag Type": a lane is bad where its mark word equals the flag,
// and only while its socket is active; socket 1 (lane 3) fails the ID loop
// and reads nothing that counts afterwards.
TEST_F(ReviewTest, SpecialFlagMarksOnlyActiveSocketsWhoseWordEqualsIt) {
    prog.host.setValue("Bad Block Flag Type", 1);
    prog.host.setValue("Special BB flag", 0x0000);
    schemeConfig().specialMark = {2, 15};
    for (int lane = 0; lane < 4; ++lane)
        prog.lane(lane).pageWriteRaw(20, 0, spareOf({static_cast<u16>(lane == 2 ? 0x1234 : 0x0000)}));
    sim::NandFaults f;
    f.wrongId = {{1, 0, 0x0011}};
    prog.lane(3).faultsSet(f);
    sim::Job j = start();
    ASSERT_TRUE(j.run(Step::Initialize).ok());
    const auto up = j.run(Step::PowerUp);
    ASSERT_TRUE(up.ok()) << (up.error ? up.error->what() : "");
    EXPECT_EQ(up.lanesFailed, 0x8);
    EXPECT_EQ(badReports(), std::vector<std::string>{"ReportBadBlock(0x3, 20)"});
    const auto down = j.run(Step::PowerDown);
    EXPECT_EQ(down.lanesFailed, 0);
}

// Codes {1, 2, 15}: the first word erased on every lane decides "good" for
// all of them; the second word is then not looked at.
TEST_F(ReviewTest, ErasedFirstOddWordEndsTheMarkCompare) {
    schemeConfig().specialMark = {1, 2, 15};
    prog.lane(1).pageWriteRaw(20, 0, spareOf({0xFFFF, 0x0000}));
    prog.lane(2).pageWriteRaw(21, 0, spareOf({0x0000, 0xFFFF}));
    sim::Job j = start();
    ASSERT_TRUE(j.run(Step::Initialize).ok());
    ASSERT_TRUE(j.run(Step::PowerUp).ok());
    EXPECT_EQ(badReports(), std::vector<std::string>{"ReportBadBlock(0x4, 21)"});
    j.run(Step::PowerDown);
}

// A scheme that asks for blocks to be marked: powering up again without a
// power-down in between is refused, and the power-down still cleans up.
TEST_F(ReviewTest, SecondPowerUpWithMarkRequestRaises) {
    schemeConfig().markResult = 1;
    schemeConfig().markLists[0] = {100};
    schemeConfig().markPages = 1;
    sim::Job j = start();
    ASSERT_TRUE(j.run(Step::Initialize).ok());
    ASSERT_TRUE(j.run(Step::PowerUp).ok());
    const auto again = j.run(Step::PowerUp);
    ASSERT_TRUE(again.error);
    EXPECT_EQ(again.error->code, 553u);
    EXPECT_EQ(again.error->text.value_or(""), "Memory Leak Detected");
    EXPECT_TRUE(j.run(Step::PowerDown).ok());
}

}  // namespace
