// "Qualcomm Multiple Partition style" on four sockets: where each socket's
// partition data lands, which blocks the host programs, which socket fails
// for a shortage, and which settings are refused.
#include <gtest/gtest.h>

#include "mpf/qmp_settings.h"
#include "support/scheme_bench.h"

using namespace testsupport;
using namespace mpftest;

namespace {
// Scheme number that every build in these tests passes to the bench; the registration table lists
// the same number.
constexpr u32 QMP = 0x1A;
// Path that a raised error carries in its file field. It is not the spelling the scheme is
// registered under, which is "..\\BBMgr_QualcommMPF.cpp".
const char* const QMP_FILE = "schemes/mpf/BBMgr_QualcommMPF.cpp";
}

// One expected registry entry. The number is what selects a scheme, because names may repeat: 0x1A
// and 0xD9 share "Qualcomm Multiple Partition style" and differ only in number and file.
struct Registration {
    u32 id;
    const char* name;
    const char* file;
};

class Registered : public ::testing::TestWithParam<Registration> {};

TEST_P(Registered, UnderItsNumberNameAndFile) {
    const Registration& r = GetParam();
    EXPECT_TRUE(registeredAs(r.id, r.name, r.file));
}

INSTANTIATE_TEST_SUITE_P(
    Mpf, Registered,
    ::testing::Values(Registration{0x1A, "Qualcomm Multiple Partition style", "..\\BBMgr_QualcommMPF.cpp"},
                      Registration{0x74, "Generic Multiple Partition", "..\\BBMgr_GenericMPF.cpp"},
                      Registration{0x72, "X-Loader Skip", "..\\BBMgr_X-Loader_Skip.cpp"},
                      Registration{0x81, "NFC MPF", "..\\BBMgr_NFC_ECC_Multiple_Partition.cpp"},
                      Registration{0x09, "Qualcomm MSM6100 EFS style", "..\\BBMgr_QualcommEFS.cpp"},
                      Registration{0x38, "Qualcomm MSM6280 EFS style", "..\\BBMgr_Qualcomm6280EFS.cpp"},
                      Registration{0x2B, "Qualcomm MSM EFS Skip", "..\\BBMgr_QualcommSkipEFS.cpp"},
                      Registration{0x73, "Qualcomm Multiple Partition v2.1", "..\\BBMgr_QualcommMPF_21.cpp"},
                      Registration{0x69, "Marvell File System", "..\\BBMgr_Marvell.cpp"},
                      Registration{0xBE, "Harman Multiple Partition style", "..\\BBMgr_HarmanMPF.cpp"},
                      Registration{0xD9, "Qualcomm Multiple Partition style", "..\\BBMgr_Skip_MPF_OMAP.cpp"},
                      Registration{0x88, "Infinion Multiple Partitions style", "..\\BBMgr_InfinionMPF.cpp"},
                      Registration{0x99, "Multiple Parition Skip for MLC", "..\\BBMgr_SkipMPF_MLC.cpp"},
                      Registration{0xDD, "Harman Multiple Partition V2 style", "..\\BBMgr_HarmanMPF_V2.cpp"},
                      Registration{0xDB, "QMP with Special BB Mark", "..\\BBMgr_QMPwithSpecialBBM.cpp"},
                      Registration{0xE7, "QMP with BRCM ECC", "..\\BBMgr_QMPBRCMECC.cpp"},
                      Registration{0xB6, "NComputing L300 0.4", "..\\BBMgr_NC_L300_04.cpp"},
                      Registration{0x56, "BroadCom XOR Remapping", "..\\BBMgr_BH200_Broadcom.cpp"}));

// Partition 1: blocks 0-9, 8 of data; 2: 10-29, 15 of data; 3: 40-99, 50 of
// data; blocks 30-39 belong to no partition.
TEST(QmpJob, EachSocketSkipsInsideEachPartitionAndAShortageFailsOnlyItsSocket) {
    SchemeBench b;
    // Spare blocks are size minus data: 10 - 8 = 2 in partition 1, 20 - 15 = 5 in partition 2 and
    // 60 - 50 = 10 in partition 3.
    setPartitions(b.host, {{0, 9, 8}, {10, 29, 15}, {40, 99, 50}});
    b.bad(0, {3});
    b.bad(1, {10, 11, 12});
    b.bad(2, {5, 7, 35});
    b.bad(3, {1, 2, 4});  // three bad blocks where partition 1 has two spare
    // Partitions and bad blocks have to be in place by now: build reads the settings, and powerUp
    // sets the bad blocks against the spare ones before anything is programmed.
    b.build(QMP);
    b.powerUp();
    b.program();

    ASSERT_EQ(b.host.failReports().size(), 1u);
    const auto& f = b.host.failReports()[0];
    EXPECT_EQ(f.op, AlgorithmTypes::READ);
    // Bit n stands for lane n, so 0x8 is lane 3 alone.
    EXPECT_EQ(f.lanes, 0x8);
    EXPECT_EQ(f.address, 0u);
    EXPECT_EQ(f.data, 1u);
    // The log counts partitions from 0 and sockets from 1 in reverse lane order (socket = 4 -
    // lane), so lane 3 is SKT 1 and the settings' partition 1 is partition 0.
    EXPECT_TRUE(b.logged("Not enough blocks in partition 0 on SKT 1 \n", true));
    // Nothing at all is written to the failed socket, not even partitions 2 and 3, which would
    // have fitted.
    EXPECT_EQ(b.flash(3).pagesWritten(), 0u);

    // Lane 0: block 3 skipped inside partition 1; partition 2 keeps its start.
    EXPECT_EQ(b.flash(0).blockAt(2), 2u);
    // From the bad block on, data moves up by one: logical 3 lies in block 4 and logical 7, the
    // last of partition 1, in block 8. Block 10 holds logical 10 again because the shift ends with
    // the partition.
    EXPECT_FALSE(b.flash(0).written(3, 0));
    EXPECT_EQ(b.flash(0).blockAt(4), 3u);
    EXPECT_EQ(b.flash(0).blockAt(8), 7u);
    EXPECT_EQ(b.flash(0).blockAt(10), 10u);
    // Lane 1: a run of bad blocks at the start of partition 2 is stepped over.
    EXPECT_EQ(b.flash(1).blockAt(13), 10u);
    // Three bad blocks shift the whole partition by three, so its last data block, 10 + 15 - 1 =
    // 24, lies in block 27, still below the end at 29.
    EXPECT_EQ(b.flash(1).blockAt(27), 24u);
    // Lane 2: as many bad blocks as spare ones pass; a bad block outside every
    // partition shifts nothing.
    EXPECT_EQ(b.flash(2).blockAt(6), 5u);
    // Bad blocks 5 and 7 use up both spare blocks: logical 5, 6 and 7 lie in 6, 8 and 9, and 9 is
    // the partition's last block.
    EXPECT_EQ(b.flash(2).blockAt(9), 7u);
    EXPECT_EQ(b.flash(2).blockAt(40), 40u);
    // Last page of the last data block: 40 + 50 - 1 = 89.
    EXPECT_EQ(b.flash(2).imageAt(89, 63), (ImagePage{89, 63}));
    for (int lane = 0; lane < 3; ++lane) {
        // 73 blocks of 64 pages, 4672 in all, on each remaining lane; skipping moves data but
        // never changes how much is written.
        EXPECT_EQ(b.flash(lane).pagesWritten(), (8u + 15 + 50) * 64) << "lane " << lane;
        EXPECT_FALSE(b.flash(lane).written(90, 0)) << "past partition 3's data, lane " << lane;
    }

    // Only partition data is selected, one commit per partition slot.
    for (u32 blk = 0; blk < 2048; ++blk) {
        // Selection goes by logical block and is the same for all lanes: 8 and 9 stay unselected
        // although physical block 8 on lane 0 holds data (logical 7).
        const bool data = blk < 8 || (blk >= 10 && blk < 25) || (blk >= 40 && blk < 90);
        ASSERT_EQ(b.host.blockSelected(BLOCK_OP_PROGRAM, blk), data) << "block " << blk;
    }
    // Unused slots commit too: three partitions are in use, yet all 16 slots count.
    EXPECT_EQ(b.host.blockCommits(), 16);
    // A logical block outside every partition has no physical block on any lane, whether it lies
    // in a gap (35) or after the last partition (1000).
    EXPECT_EQ(b.phys(35), allLanes(UNUSED));
    EXPECT_EQ(b.phys(1000), allLanes(UNUSED));
}

// The partition's last logical blocks run on past its end as far as the
// device reaches; beyond it they have no block.
TEST(QmpJob, NoLogicalBlockLandsBeyondTheDevice) {
    SchemeBench b;
    // Only 2000 of the 2048 blocks are data, so the one bad block causes no shortage, and the
    // logical blocks checked below lie past the data.
    setPartitions(b.host, {{0, 2047, 2000}});
    b.bad(0, {2046});
    b.build(QMP);
    b.powerUp();
    EXPECT_EQ(b.phys(2045), allLanes(2045));
    EXPECT_EQ(b.phys(2046), lanes(2047, 2046, 2046, 2046));
    // On lane 0 logical 2046 has already taken block 2047, the last on the device, which leaves
    // none for logical 2047.
    EXPECT_EQ(b.phys(2047), lanes(UNUSED, 2047, 2047, 2047));
}

// Partition 2's size and data length in blocks, and how many blocks are bad from its start. The
// socket should fail exactly when bad > size - length.
struct Shortage {
    u32 size, length, bad;
    bool fails;
};

class QmpShortage : public ::testing::TestWithParam<Shortage> {};

// Partition 2 at block 100 with its first blocks bad on lane 1 (socket 3).
TEST_P(QmpShortage, FailsTheSocketWhenBadBlocksExceedTheSpareBlocks) {
    const Shortage& c = GetParam();
    SchemeBench b;
    // Partition 1 has no spare block, which does no harm because its blocks are all good. End is
    // inclusive, so a size of 1 gives start and end both 100.
    setPartitions(b.host, {{0, 49, 50}, {100, 100 + c.size - 1, c.length}});
    std::vector<u32> bad;
    for (u32 k = 0; k < c.bad; ++k) bad.push_back(100 + k);
    b.bad(1, bad);
    b.build(QMP);
    b.powerUp();
    EXPECT_EQ(b.logged("Not enough blocks in partition 1 on SKT 3 \n", true), c.fails);
    ASSERT_EQ(b.host.failReports().size(), c.fails ? 1u : 0u);
    if (c.fails) {
        EXPECT_EQ(b.host.failReports()[0].lanes, 0x2);
    } else {
        // With the run of bad blocks at the start, the first logical block lands right behind it:
        // 2 bad blocks put logical 100 in block 102.
        EXPECT_EQ(b.phys(100)[1], 100 + c.bad);
    }
}

// Each spare count is tried at its limit and one above: 0 spare with 0 and 1 bad, 2 spare with 2
// and 3 bad. The last case has no data, so its single block is spare and may be bad.
INSTANTIATE_TEST_SUITE_P(Boundaries, QmpShortage,
                         ::testing::Values(Shortage{10, 10, 1, true}, Shortage{10, 10, 0, false},
                                           Shortage{10, 8, 2, false}, Shortage{10, 8, 3, true},
                                           Shortage{1, 0, 1, false}));

// With other sockets left a shortage only drops the one concerned; here lane 0 is the only one
// used, so powerUp itself raises the error, and the shortage is still logged.
TEST(QmpJob, ASocketWithoutAnyOtherLeftEndsThePowerUp) {
    SchemeBench b;
    b.lanesUsed(0x1);
    setPartitions(b.host, {{0, 9, 10}});
    b.bad(0, {4});
    b.build(QMP);
    const auto e = errorOf([&] { b.powerUp(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_TRUE(b.logged("Not enough blocks in partition 0 on SKT 4 \n", true));
}

// One change to otherwise accepted settings, and the error it must raise, either from build or
// only from powerUp.
struct SettingError {
    const char* name;
    std::function<void(SchemeBench&)> change;
    bool atPowerUp;
    u32 code;
    const char* text;
};

class QmpSettings : public ::testing::TestWithParam<SettingError> {};

TEST_P(QmpSettings, AreRefusedWithAClearText) {
    const SettingError& c = GetParam();
    SchemeBench b;
    // Partition 2 directly follows partition 1 and is full, so moving its start down or its end in
    // breaks a rule at once.
    setPartitions(b.host, {{0, 99, 90}, {100, 199, 100}});
    c.change(b);
    auto e = errorOf([&] { b.build(QMP); });
    if (c.atPowerUp) {
        // A power-up case must first get through build, otherwise the error compared below could
        // come from the wrong stage.
        ASSERT_FALSE(e) << e->what();
        e = errorOf([&] { b.powerUp(); });
    }
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, c.code);
    EXPECT_EQ(e->text.value_or("(none)"), c.text);
    EXPECT_EQ(e->file, QMP_FILE);
}

namespace {
void set(SchemeBench& b, const std::string& name, u32 v) { b.host.setValue(name, v); }
}

// Several cases sit on a boundary. The device's last block is 2047: an end of 2049 is refused by
// build, while 2048 passes build and meets the power-up assertion. Start 99 equals partition 1's
// inclusive end. Blocks 100 to 150 are 51, too few for a length of 100. An end of 50 would also be
// too short for the length, but the End error is the one reported. Partition 7 is unused, yet its
// End must be given.
INSTANTIATE_TEST_SUITE_P(
    Qmp, QmpSettings,
    ::testing::Values(SettingError{"missing", [](SchemeBench& b) { b.host.clearSetting("QMP Partition 7 End"); }, false,
                                   553, "Missing parameter: QMP Partition 7 End"},
                      SettingError{"end_beyond", [](SchemeBench& b) { set(b, "QMP Partition 2 End", 2049); }, false,
                                   553, "Partition End Address exceeds device size."},
                      SettingError{"end_at_block_count", [](SchemeBench& b) { set(b, "QMP Partition 2 End", 2048); },
                                   true, 32, "assert failed: endPart<m_dev_blocks"},
                      SettingError{"hole",
                                   [](SchemeBench& b) {
                                       set(b, "QMP Partition 4 Start", 300);
                                       set(b, "QMP Partition 4 End", 399);
                                       set(b, "QMP Partition 4 Length", 10);
                                   },
                                   false, 553, "QMP Partition 4 is used after unused QMP Partition 3."},
                      SettingError{"not_ascending", [](SchemeBench& b) { set(b, "QMP Partition 2 Start", 99); }, false,
                                   553, "QMP Partition 2 must start after the end of QMP Partition 1."},
                      SettingError{"length_over_size", [](SchemeBench& b) { set(b, "QMP Partition 2 End", 150); },
                                   false, 553, "QMP Partition 2 Length exceeds the partition size."},
                      SettingError{"end_below_start", [](SchemeBench& b) { set(b, "QMP Partition 2 End", 50); }, false,
                                   553, "QMP Partition 2 End is below its Start."},
                      SettingError{"marker_offset",
                                   [](SchemeBench& b) {
                                       set(b, "Special BB Mark Valid", 1);
                                       set(b, "Bad Block Marker Offset", 64);
                                   },
                                   false, 553, "Bad Block Marker Offset 64 lies outside the spare area (0 to 63)."},
                      SettingError{"no_map_buffer", [](SchemeBench& b) { b.host.bufferLimitSet(4096); }, false, 553,
                                   "Not Enough Available Memory., NULL == m_block_map"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// All 16 slots are given as unused; that is accepted, and the job runs through without an error.
TEST(QmpJob, NoPartitionInUseProgramsNothing) {
    SchemeBench b;
    setPartitions(b.host, {});
    b.build(QMP);
    b.powerUp();
    b.program();
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(b.flash(lane).pagesWritten(), 0u);
}

// Errors the shared partition rules raise for a scheme name the scheme's
// file and one line of it (where it states its rules), whichever check
// raised them: a missing setting, a refused one, the power-up's assertion.
TEST(QmpSettings, EveryErrorOfTheRulesNamesOnePlaceInTheSchemesFile) {
    std::vector<sim::HostError> errors;
    for (int k = 0; k < 3; ++k) {
        SchemeBench b;
        setPartitions(b.host, {{0, 99, 90}, {100, 199, 100}});
        if (k == 0) b.host.clearSetting("QMP Partition 9 Length");
        if (k == 1) set(b, "QMP Partition 2 End", 50);
        if (k == 2) set(b, "QMP Partition 2 End", 2048);
        // Cases 0 and 1 stop in build. Only case 2 gets past it, and only then is powerUp called.
        auto e = errorOf([&] { b.build(QMP); });
        if (!e) e = errorOf([&] { b.powerUp(); });
        ASSERT_TRUE(e) << k;
        errors.push_back(*e);
    }
    // Confirms that the third error really is the power-up assertion and not another refusal from
    // build.
    EXPECT_EQ(errors[2].code, 32u);
    for (const sim::HostError& e : errors) {
        EXPECT_EQ(e.file, QMP_FILE) << e.what();
        // Lines are compared with each other rather than with a fixed number, so edits to the
        // scheme's file don't break the test.
        EXPECT_EQ(e.line, errors[0].line) << e.what();
    }
    // Three errors without a line would agree with each other at 0 as well.
    EXPECT_GT(errors[0].line, 0u);
}
