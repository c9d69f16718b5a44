// "Qualcomm Multiple Partition v2.1" and "NComputing L300 0.4", which count
// their partitions and number them from 0, as a job on four sockets with
// factory bad blocks: the image's data offset, where each partition's data
// lands on each socket, the shortage and block-7 failures with their texts,
// the settings refused, and a read of a block that has no place.
#include <gtest/gtest.h>

#include "mpf/qmp_settings.h"
#include "schemes_e2e/layout_check.h"

using namespace testsupport;
using namespace mpftest;
using namespace e2e;

namespace {

// One block of data offset: the image's block b + 1 is the device's block
// b. Partition 0: blocks 0-9 with 8 of data; 1: blocks 10-29 with 20 of
// data (no spare block); 2: blocks 40-49 with 5 of data.
Scenario v21Scenario() {
    Scenario s;
    s.scheme = 0x73;
    s.imageBlocks = 51;
    s.settings = [](sim::Host& h) { setCountedPartitions(h, {{0, 9, 8}, {10, 29, 20}, {40, 49, 5}}, 1); };
    s.bad[0] = {3};
    s.bad[1] = {12};  // in partition 1, which has no spare block
    s.bad[2] = {45, 47};
    return s;
}

// The scenario with "BB Mark position" set, the factory having marked its
// bad blocks at spare word 5 only.
Scenario markedAtWordFive(Scenario s, u32 position) {
    const auto parts = s.settings;
    s.settings = [parts, position](sim::Host& h) {
        parts(h);
        h.setValue("BB Mark position", position);
    };
    s.markWords = {5};
    return s;
}

}  // namespace

TEST(QmpV21EndToEnd, EachPartitionsDataLandsFromItsStartBlockBehindTheDataOffset) {
    EngineBench e(v21Scenario());
    e.run();
    expectJobPassed(e, 0x2);
    expectLayout(e, 0, {{1, 0, 3}, {4, 4, 5}, {11, 10, 20}, {41, 40, 5}});
    expectLayout(e, 1, {});
    // A full partition's last data block (image block 30) has its block too.
    expectLayout(e, 2, {{1, 0, 8}, {11, 10, 20}, {41, 40, 5}});
    expectLayout(e, 3, {{1, 0, 8}, {11, 10, 20}, {41, 40, 5}});
    expectReports(e, {laneFailed(1)});
    EXPECT_EQ(logCount(e, "Not enough blocks in partition 1 on DUT3 \n"), 1);
    for (u32 b = 0; b < 51; ++b) {
        const bool data = (b >= 1 && b <= 8) || (b >= 11 && b <= 30) || (b >= 41 && b <= 45);
        EXPECT_EQ(e.host().blockSelected(BLOCK_OP_PROGRAM, b), data) << "image block " << b;
    }
    EXPECT_EQ(e.host().blockCommits(), 1);
}

// Image block 36 stands for device block 35, which no partition holds: the
// scheme has no block for it. A read must not deliver the contents of any
// device block for it (the device's block 36 holds a page the test wrote).
TEST(QmpV21EndToEnd, AReadOfABlockWithoutAPlaceDeliversNoDeviceData) {
    Scenario s = v21Scenario();
    s.bad = {};
    EngineBench e(s);
    const std::vector<u8> stray(e.geo.pageBytes(), 0x3C);
    for (int lane = 0; lane < 4; ++lane)
        for (u32 blk : {35u, 36u}) e.lane(lane).pageWriteRaw(blk, 0, stray);
    const u64 blockBytes = static_cast<u64>(e.geo.pageBytes()) * e.geo.pagesPerBlock;
    std::map<u32, std::vector<u8>> firstPage;  // image block -> what the read delivered for its page 0
    e.readSink = [&](u64 offset, const u8* bytes, u64 len) {
        for (u64 at = 0; at < len; at += blockBytes)
            firstPage[static_cast<u32>((offset + at) / blockBytes)].assign(bytes + at, bytes + at + e.geo.pageBytes());
    };
    e.run({sim::Step::Read});
    expectJobPassed(e);
    ASSERT_TRUE(firstPage.count(36));
    EXPECT_NE(firstPage[36], stray);
    ASSERT_TRUE(firstPage.count(41));
    std::vector<u8> erased(e.geo.pageBytes(), 0xFF);
    EXPECT_EQ(firstPage[41], erased) << "image block 41 is device block 40, erased";
}

namespace {
struct SettingCase {
    const char* name;
    std::function<void(sim::Host&)> settings;
    const char* text;  // the whole text, or a part of it with a leading '~'
};
class QmpV21Settings : public ::testing::TestWithParam<SettingCase> {};
}

TEST_P(QmpV21Settings, AreRefusedWhenTheJobStarts) {
    const SettingCase& c = GetParam();
    Scenario s = v21Scenario();
    s.settings = c.settings;
    EngineBench e(s);
    e.run();
    const auto err = e.step(sim::Step::Initialize).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    const std::string text = err->text.value_or("");
    if (c.text[0] == '~')
        EXPECT_NE(text.find(c.text + 1), std::string::npos) << text;
    else
        EXPECT_EQ(text, c.text);
    for (int lane = 0; lane < 4; ++lane) expectLayout(e, lane, {});
}

INSTANTIATE_TEST_SUITE_P(Cases, QmpV21Settings,
                         ::testing::Values(
                             // Refused before any partition setting is read.
                             SettingCase{"no_partitions", [](sim::Host& h) { h.setValue("QMP Max Partitions", 0); },
                                         "Image Error: Number of Partitions set to 0."},
                             SettingCase{"offset_not_whole_blocks",
                                         [](sim::Host& h) {
                                             setCountedPartitions(h, {{0, 9, 8}});
                                             h.setValue("QMP Data Offset", WORDS_PER_BLOCK + 2);
                                         },
                                         "This algorithm only supports data beginning at a block offset."},
                             // The count sizes the partition arrays: no more than the device has blocks.
                             SettingCase{"more_partitions_than_blocks",
                                         [](sim::Host& h) { h.setValue("QMP Max Partitions", 2049); },
                                         "~QMP Max Partitions 2049 out of range"},
                             SettingCase{"missing_partition",
                                         [](sim::Host& h) {
                                             setCountedPartitions(h, {{0, 9, 8}});
                                             h.setValue("QMP Max Partitions", 2);
                                         },
                                         "Missing parameter: QMP Partition 1 Start"},
                             // The mark position indexes a table of 64 entries whose last is the end code.
                             SettingCase{"mark_position_at_end_code",
                                         [](sim::Host& h) {
                                             setCountedPartitions(h, {{0, 9, 8}});
                                             h.setValue("BB Mark position", 126);
                                         },
                                         "~BB Mark position"},
                             // With one block of offset the device's last block has no image block
                             // the engine reaches.
                             SettingCase{"data_beyond_the_image_blocks",
                                         [](sim::Host& h) {
                                             setCountedPartitions(h, {{0, 9, 8}, {2040, 2047, 8}}, 1);
                                         },
                                         "~QMP Partition 1"}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A mark position whose entry is the last before the end code is taken.
TEST(QmpV21EndToEnd, AMarkPositionJustBeforeTheEndCodeIsTaken) {
    Scenario s = v21Scenario();
    const auto parts = s.settings;
    s.settings = [parts](sim::Host& h) {
        parts(h);
        h.setValue("BB Mark position", 125);
    };
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x2);
}

// The factory marked its bad blocks at spare word 5 only, the word that
// holds "BB Mark position" 10 (v2.1: a byte position) or the entry 5 itself
// (L300): the blocks are found bad all the same.
TEST(QmpV21EndToEnd, AMarkAtTheSetPositionAloneMakesTheBlockBad) {
    EngineBench e(markedAtWordFive(v21Scenario(), 10));
    e.run();
    expectJobPassed(e, 0x2);
    expectLayout(e, 0, {{1, 0, 3}, {4, 4, 5}, {11, 10, 20}, {41, 40, 5}});
    expectLayout(e, 2, {{1, 0, 8}, {11, 10, 20}, {41, 40, 5}});
}

// --- NComputing L300 0.4 -----------------------------------------------------------

namespace {
// Partition 0: blocks 0-7, all data, one to one; 1: blocks 8-29 with 15 of
// data; 2: blocks 40-49 with 5 of data.
Scenario l300Scenario() {
    Scenario s;
    s.scheme = 0xB6;
    s.imageBlocks = 50;
    s.settings = [](sim::Host& h) { setCountedPartitions(h, {{0, 7, 8}, {8, 29, 15}, {40, 49, 5}}); };
    s.bad[0] = {3};  // a hole in partition 0
    s.bad[1] = {7};  // block 7
    s.bad[2] = {9, 10, 41};
    s.bad[3] = {20, 21, 22, 23, 24, 25, 26, 27, 28};  // partition 1 has 7 spare blocks
    return s;
}
}

TEST(L300EndToEnd, PartitionZeroIsOneToOneAndABadBlockSevenFailsItsSocketOncePerPartition) {
    EngineBench e(l300Scenario());
    e.run();
    expectJobPassed(e, 0xA);
    expectLayout(e, 0, {{0, 0, 3}, {4, 4, 4}, {8, 8, 15}, {40, 40, 5}});
    expectLayout(e, 1, {});
    expectLayout(e, 2, {{0, 0, 8}, {8, 8, 1}, {9, 11, 14}, {40, 40, 1}, {41, 42, 4}});
    expectLayout(e, 3, {});
    expectReports(e, {laneFailed(1), laneFailed(1), laneFailed(3)});
    EXPECT_EQ(logCount(e, "Block#7 is bad on DUT3 \n"), 2);
    EXPECT_EQ(logCount(e, "Not enough blocks in partition 1 on DUT1 \n"), 1);
}

TEST(L300EndToEnd, AMarkAtTheSetEntryAloneMakesTheBlockBad) {
    EngineBench e(markedAtWordFive(l300Scenario(), 5));
    e.run();
    expectJobPassed(e, 0xA);
    expectLayout(e, 0, {{0, 0, 3}, {4, 4, 4}, {8, 8, 15}, {40, 40, 5}});
    expectLayout(e, 2, {{0, 0, 8}, {8, 8, 1}, {9, 11, 14}, {40, 40, 1}, {41, 42, 4}});
}

TEST(L300EndToEnd, WithPartitionZeroAloneABadBlockSevenIsAHole) {
    Scenario s = l300Scenario();
    s.settings = [](sim::Host& h) { setCountedPartitions(h, {{0, 7, 8}}); };
    s.bad = {};
    s.bad[1] = {7};
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    for (int lane : {0, 2, 3}) expectLayout(e, lane, {{0, 0, 8}});
    expectLayout(e, 1, {{0, 0, 7}});
    expectReports(e, {});
}
