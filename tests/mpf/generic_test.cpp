// "Generic Multiple Partition" and its two subclasses on four sockets: the
// data of each used partition, in any order, is all that is programmed; the
// start and length checks; the zero fill of "NFC MPF".
#include <gtest/gtest.h>

#include <algorithm>

#include "mpf/qmp_settings.h"
#include "support/scheme_bench.h"

using namespace testsupport;
using namespace mpftest;

class GenericFamily : public ::testing::TestWithParam<u32> {};

// Partition 2: blocks 100-119 with 10 of data; partition 4: blocks 0-49 with
// 5 of data; partitions 1 and 3 unused.
TEST_P(GenericFamily, SelectsExactlyEachPartitionsDataInAnyOrder) {
    SchemeBench b;
    setPartitions(b.host, {{UNUSED, UNUSED, 0}, {100, 119, 10}, {UNUSED, UNUSED, 0}, {0, 49, 5}});
    b.bad(2, {1, 2});
    b.bad(1, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110});  // 11 where 10 are spare
    b.build(GetParam());
    b.powerUp();
    b.program();

    for (u32 blk = 0; blk < 2048; ++blk)
        ASSERT_EQ(b.host.blockSelected(BLOCK_OP_PROGRAM, blk), blk < 5 || (blk >= 100 && blk < 110)) << blk;
    EXPECT_EQ(b.host.blockCommits(), 0);

    ASSERT_EQ(b.host.failReports().size(), 1u);
    EXPECT_EQ(b.host.failReports()[0].lanes, 0x2);
    EXPECT_EQ(b.host.failReports()[0].op, AlgorithmTypes::READ);
    EXPECT_TRUE(b.logged("Not enough blocks in partition 1 on DUT3 \n", true));

    EXPECT_EQ(b.flash(0).blockAt(0), 0u);
    EXPECT_EQ(b.flash(0).blockAt(100), 100u);
    EXPECT_EQ(b.flash(2).blockAt(3), 1u);
    EXPECT_EQ(b.flash(2).blockAt(6), 4u);
    EXPECT_EQ(b.flash(2).blockAt(100), 100u);
    EXPECT_EQ(b.flash(3).pagesWritten(), 15u * 64);
    for (u32 blk = 0; blk < 120; ++blk) ASSERT_FALSE(b.flash(1).blockAt(blk)) << "failed socket, block " << blk;
    EXPECT_EQ(b.phys(60), allLanes(UNUSED));
}

TEST_P(GenericFamily, OnlyNfcFillsBadBlocksWithZeros) {
    SchemeBench b;
    setPartitions(b.host, {{0, 99, 50}});
    b.bad(0, {7});
    b.build(GetParam());
    b.powerUp();
    b.program();
    const bool nfc = GetParam() == 0x81;
    EXPECT_EQ(b.flash(0).written(7, 0), nfc);
    if (nfc) {
        const std::vector<u8> page = b.flash(0).read(7, 1);
        EXPECT_EQ(std::count(page.begin(), page.end(), 0), static_cast<long>(page.size()));
    }
    EXPECT_EQ(b.flash(0).blockAt(8), 7u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, GenericFamily, ::testing::Values(0x74u, 0x72u, 0x81u),
                         [](const auto& tc) { return "id" + std::to_string(tc.param); });

struct GenericCheck {
    const char* name;
    Part part;
    const char* text;  // null: accepted
};

class GenericChecks : public ::testing::TestWithParam<GenericCheck> {};

TEST_P(GenericChecks, RefuseStartsAndLengthsOutsideTheDevice) {
    const GenericCheck& c = GetParam();
    SchemeBench b;
    setPartitions(b.host, {{UNUSED, UNUSED, 0}, c.part});
    const auto e = errorOf([&] { b.build(0x74); });
    if (!c.text) {
        ASSERT_FALSE(e) << e->what();
        return;
    }
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text.value_or(""), c.text);
    EXPECT_EQ(e->file, "schemes/mpf/BBMgr_GenericMPF.cpp");
}

INSTANTIATE_TEST_SUITE_P(
    Generic, GenericChecks,
    ::testing::Values(
        GenericCheck{"start_at_block_count", {2048, 2048, 0}, nullptr},
        GenericCheck{"start_beyond", {2049, UNUSED, 0}, "Partition Start Address is invalid value."},
        GenericCheck{"start_at_block_count_with_data", {2048, 2048, 1}, "Partition Length is invalid value."},
        GenericCheck{"data_past_the_end", {2040, 2047, 9}, "Partition Length is invalid value."},
        GenericCheck{"data_to_the_last_block", {2040, 2047, 8}, nullptr},
        GenericCheck{"length_over_size", {100, 109, 11}, "QMP Partition 2 Length exceeds the partition size."}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(Generic, DataToTheLastBlockIsProgrammedThere) {
    SchemeBench b;
    setPartitions(b.host, {{2040, 2047, 8}});
    b.build(0x74);
    b.powerUp();
    b.program();
    EXPECT_EQ(b.flash(0).blockAt(2047), 2047u);
    EXPECT_EQ(b.flash(0).pagesWritten(), 8u * 64);
}

TEST(Generic, PartitionsSharingBlocksAreRefused) {
    SchemeBench b;
    setPartitions(b.host, {{0, 99, 50}, {UNUSED, UNUSED, 0}, {50, 150, 10}});
    const auto e = errorOf([&] { b.build(0x74); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text.value_or(""), "QMP Partition 3 overlaps QMP Partition 1.");
}
