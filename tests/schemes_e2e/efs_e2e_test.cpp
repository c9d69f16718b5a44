// The Qualcomm EFS schemes as a job on four sockets with factory bad
// blocks: the boot/code partition from block 0, the padding never
// programmed, the EFS area from the device's FS start; which socket each
// scheme fails, and with which text.
#include <gtest/gtest.h>

#include "schemes_e2e/layout_check.h"

using namespace testsupport;
using namespace e2e;

namespace {

constexpr u32 EFS = 0x09, EFS6280 = 0x38, SKIP_EFS = 0x2B;

void efsSettings(sim::Host& h, u32 boot, u32 imageStart, u32 deviceStart) {
    h.setValue("EFS: Boot/Code Partition Size", boot);
    h.setValue("EFS: Image Start block", imageStart);
    h.setValue("EFS: Device Start block", deviceStart);
}

// A boot/code partition of 10 blocks, the EFS area from image block 20 on
// device block 24: 14 blocks of padding. The image has 30 blocks.
Scenario efsScenario(u32 scheme) {
    Scenario s;
    s.scheme = scheme;
    s.imageBlocks = 30;
    s.settings = [](sim::Host& h) { efsSettings(h, 10, 20, 24); };
    s.bad[0] = {3, 26};
    s.bad[1] = {24};                                                          // the FS start block
    s.bad[2] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};                               // ten of the padding's 14 used up
    s.bad[3] = {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44};  // 15 after the FS start
    return s;
}

struct EfsCase {
    u32 scheme;
    std::array<Layout, 4> layout;
    std::vector<sim::Host::FailReport> reports;
    const char* line;  // the line that fails a socket
};

const Layout LANE0 = {{0, 0, 3}, {3, 4, 7}, {20, 24, 2}, {22, 27, 8}};
const Layout LANE1 = {{0, 0, 10}, {20, 25, 10}};
const Layout LANE2 = {{0, 0, 1}, {1, 11, 9}, {20, 24, 10}};
const Layout LANE3 = {{0, 0, 10}, {20, 24, 6}, {26, 45, 4}};

class EfsJob : public ::testing::TestWithParam<EfsCase> {};

}  // namespace

// Sockets 4 and 2 (lanes 0 and 2), which no scheme fails, held old data in
// blocks 11 to 19 before the job: the erase takes it, and what the scheme
// maps there is programmed on erased blocks.
TEST_P(EfsJob, BootAndFsAreaLandOnEachSocketsGoodBlocksAndTheSchemesOwnShortageFailsOneSocket) {
    const EfsCase& c = GetParam();
    EngineBench e(efsScenario(c.scheme));
    const std::vector<u8> old(e.geo.pageBytes(), 0x5A);
    for (int lane : {0, 2})
        for (u32 blk = 11; blk <= 19; ++blk)
            if (!e.factoryBad(lane, blk)) e.lane(lane).pageWriteRaw(blk, 7, old);
    e.run();
    expectJobPassed(e, c.reports.empty() ? 0 : c.reports[0].lanes);
    for (int lane = 0; lane < 4; ++lane) expectLayout(e, lane, c.layout[lane]);
    expectReports(e, c.reports);
    if (c.line) {
        EXPECT_EQ(logCount(e, c.line), 1) << c.line;
    }
    for (u32 b = 0; b < 30; ++b) EXPECT_EQ(e.host().blockSelected(BLOCK_OP_PROGRAM, b), b < 10 || b >= 20) << b;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, EfsJob,
    ::testing::Values(
        // A bad FS start block fails the socket.
        EfsCase{EFS, {LANE0, Layout{}, LANE2, LANE3}, {laneFailed(1)}, "Device FS Start block is bad on DUT 3."},
        // Every bad block counts against the padding, wherever it lies.
        EfsCase{EFS6280,
                {LANE0, LANE1, LANE2, Layout{}},
                {laneFailed(3)},
                "Reserved block array too small, need:15 blocks on DUT1 \n"},
        EfsCase{SKIP_EFS, {LANE0, LANE1, LANE2, LANE3}, {}, nullptr}),
    [](const auto& tc) { return schemeCaseName(tc.param.scheme); });

// Fifteen bad blocks before the FS start where the padding has 14.
TEST(EfsEndToEnd, TooManyBadBlocksBeforeTheFsStartFailOnlyThatSocket) {
    for (const u32 id : {EFS, EFS6280, SKIP_EFS}) {
        SCOPED_TRACE(schemeCaseName(id));
        Scenario s = efsScenario(id);
        s.bad[1] = {};
        s.bad[3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        EngineBench e(s);
        e.run();
        expectJobPassed(e, 0x8);
        expectReports(e, {laneFailed(3)});
        const char* line = id == EFS6280
                               ? "Reserved block array too small, need:15 blocks on DUT1 \n"
                               : "There are too many bad blocks before the FS start on the device need:14 blocks of "
                                 "padding on DUT1 \n";
        EXPECT_EQ(logCount(e, line), 1);
        expectLayout(e, 0, LANE0);
        expectLayout(e, 1, {{0, 0, 10}, {20, 24, 10}});
        expectLayout(e, 2, LANE2);
        expectLayout(e, 3, {});
    }
}

// The initial values: a boot/code partition of 900 blocks, the EFS area
// from block 1023 in the image and on the device. The operator programs a
// few blocks at each end of the padding.
TEST(EfsEndToEnd, TheInitialValuesPlaceImageBlock1023OnDeviceBlock1023) {
    for (const u32 id : {EFS, EFS6280, SKIP_EFS}) {
        SCOPED_TRACE(schemeCaseName(id));
        Scenario s;
        s.scheme = id;
        s.imageBlocks = 1040;
        s.selected = {{0, 4}, {895, 905}, {1018, 1030}};
        s.bad[0] = {2};
        s.bad[2] = {1024};
        EngineBench e(s);
        e.run();
        expectJobPassed(e);
        expectLayout(e, 0, {{0, 0, 2}, {2, 3, 3}, {895, 896, 5}, {1023, 1023, 8}});
        expectLayout(e, 1, {{0, 0, 5}, {895, 895, 5}, {1023, 1023, 8}});
        expectLayout(e, 2, {{0, 0, 5}, {895, 895, 5}, {1023, 1023, 1}, {1024, 1025, 7}});
        expectLayout(e, 3, {{0, 0, 5}, {895, 895, 5}, {1023, 1023, 8}});
        for (u32 b = 900; b < 1023; ++b) ASSERT_FALSE(e.host().blockSelected(BLOCK_OP_PROGRAM, b)) << b;
    }
}

// The EFS area 20 blocks before the device end: a socket with a bad block
// there has no block for the area's last image block. That socket fails
// alone; the job goes on for the others.
TEST(EfsEndToEnd, AnFsAreaRunningPastTheDeviceEndFailsOnlyThatSocket) {
    for (const u32 id : {EFS, EFS6280, SKIP_EFS}) {
        SCOPED_TRACE(schemeCaseName(id));
        Scenario s;
        s.scheme = id;
        s.imageBlocks = 40;
        s.settings = [](sim::Host& h) { efsSettings(h, 10, 20, 2028); };
        s.bad[0] = {2030};
        s.bad[1] = {5};
        EngineBench e(s);
        e.run();
        expectJobPassed(e, 0x1);
        expectReports(e, {laneFailed(0)});
        EXPECT_EQ(logCount(e, "The FS area runs past the device end on DUT4 \n"), 1);
        expectLayout(e, 0, {});
        expectLayout(e, 1, {{0, 0, 5}, {5, 6, 5}, {20, 2028, 20}});
        for (int lane : {2, 3}) expectLayout(e, lane, {{0, 0, 10}, {20, 2028, 20}});
    }
}

namespace {
struct EfsSetting {
    const char* name;
    u32 boot, imageStart, deviceStart;
    const char* text;
};
class EfsSettings : public ::testing::TestWithParam<EfsSetting> {};
}

TEST_P(EfsSettings, AreRefusedWhenTheJobStarts) {
    const EfsSetting& c = GetParam();
    for (const u32 id : {EFS, EFS6280, SKIP_EFS}) {
        SCOPED_TRACE(schemeCaseName(id));
        Scenario s = efsScenario(id);
        s.settings = [c](sim::Host& h) { efsSettings(h, c.boot, c.imageStart, c.deviceStart); };
        EngineBench e(s);
        e.run();
        const auto err = e.step(sim::Step::Initialize).error;
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, std::optional<std::string>(c.text));
        for (int lane = 0; lane < 4; ++lane) expectLayout(e, lane, {});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EfsSettings,
    ::testing::Values(EfsSetting{"image_start_after_device_start", 10, 25, 24,
                                 "Device FS start is less than the Image FS start."},
                      // The boot/code partition would run into the EFS area.
                      EfsSetting{"boot_beyond_device_start", 30, 20, 24,
                                 "EFS: Boot/Code Partition Size exceeds EFS: Device Start block."}),
    [](const auto& tc) { return std::string(tc.param.name); });
