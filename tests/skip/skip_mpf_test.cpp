// "Skip with Partition style" on the bench: partitions from the settings,
// what each socket's partitions hold, which blocks are never programmed,
// the sockets a partition fails, the mark table and the refused settings.
#include <gtest/gtest.h>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
constexpr u32 kSmp = 0x42;
// What phys() gives for a logical block outside all partitions, such as block 10 below.
constexpr u32 kUnmapped = 0xFFFFFFFFu;

// end is inclusive and length counts the data; the blocks left over are the partition's spare.
// blocks(0, 9, 8) gives 0, 639 and 512: eight data blocks and two spare.
struct Part {
    u32 start, end, length;  // pages
};

// Setting names count partitions from 1, while the scheme's log counts from 0: blocks 12 to 29 of
// layout() are SMP Partition 2 here and partition 1 in the log.
void partitions(SchemeBench& b, const std::vector<Part>& parts) {
    b.host.setValue("SMP Partition Number", static_cast<u32>(parts.size()));
    for (std::size_t j = 0; j < parts.size(); ++j) {
        const std::string n = "SMP Partition " + std::to_string(j + 1);
        b.host.setValue(n + " Start", parts[j].start);
        b.host.setValue(n + " End", parts[j].end);
        b.host.setValue(n + " Length", parts[j].length);
    }
}
// Blocks first to last, data blocks, on this device's 64-page blocks.
Part blocks(u32 first, u32 last, u32 data) { return {first * 64, last * 64 + 63, data * 64}; }

// Three partitions with a gap of two blocks after the first.
std::vector<Part> layout() { return {blocks(0, 9, 8), blocks(12, 29, 16), blocks(30, 2047, 2000)}; }
}

TEST(SkipMpf, FourSocketsPlaceEachPartitionOnItsOwnGoodBlocks) {
    SchemeBench b;
    partitions(b, layout());
    b.bad(0, {14, 15, 16});  // partition 1 has 2 spare blocks
    b.bad(1, {2, 12});
    // Blocks 5 and 6 use up both spare blocks of the first partition; block 10 lies in the gap and
    // costs nothing.
    b.bad(2, {5, 6, 10});
    b.bad(3, {100, 101, 102});
    b.build(kSmp);
    b.powerUp();
    EXPECT_TRUE(b.logged("Not enough blocks in partition 1 on DUT4 \n", true));
    ASSERT_EQ(b.host.failReports().size(), 1u);
    EXPECT_EQ(b.host.failReports()[0].lanes, 0x1);
    EXPECT_EQ(b.host.failReports()[0].op, AlgorithmTypes::READ);

    EXPECT_EQ(b.phys(2), lanes(2, 3, 2, 2));
    // Lane 1 has passed one bad block, 2, so logical 5 is on 6. Lane 2 finds 5 and 6 bad and takes
    // 7.
    EXPECT_EQ(b.phys(5), lanes(5, 6, 7, 5));
    EXPECT_EQ(b.phys(10), allLanes(kUnmapped)) << "a block between partitions";
    EXPECT_EQ(b.phys(12), lanes(12, 13, 12, 12)) << "bad blocks before a partition do not move it";
    EXPECT_EQ(b.phys(30), allLanes(30));
    EXPECT_EQ(b.phys(100), lanes(100, 100, 100, 103)) << "a run of bad blocks is stepped over";

    b.program(0, 200);
    EXPECT_EQ(b.flash(0).pagesWritten(), 0u) << "the failed socket";
    EXPECT_EQ(b.flash(1).blockAt(3), 2u);
    EXPECT_EQ(b.flash(1).blockAt(13), 12u);
    EXPECT_EQ(b.flash(1).blockAt(8), 7u) << "the partition's last data block, on a spare block";
    // Block 12 is bad on lane 1, so data blocks 12 to 27 all move up by one; the last lands on 28
    // and 29 stays unused.
    EXPECT_EQ(b.flash(1).blockAt(28), 27u);
    EXPECT_EQ(b.flash(2).blockAt(9), 7u);
    EXPECT_EQ(b.flash(3).blockAt(103), 100u);
    for (int lane = 1; lane < 4; ++lane) {
        SCOPED_TRACE(lane);
        EXPECT_TRUE(b.flash(lane).refused().empty());
        for (u32 blk : {10u, 11u, 29u}) EXPECT_FALSE(b.flash(lane).written(blk, 0)) << blk;
        EXPECT_EQ(b.flash(lane).blockAt(30), 30u);
    }
    // The host's selection is by logical block. Spare blocks 8 and 9 are off, although lanes 1 and
    // 2 have data on those physical blocks, moved there from lower logical numbers.
    for (u32 blk : {8u, 9u, 10u, 11u, 28u, 29u}) EXPECT_FALSE(b.host.blockSelected(BLOCK_OP_PROGRAM, blk)) << blk;
    EXPECT_TRUE(b.host.blockSelected(BLOCK_OP_PROGRAM, 7));
    EXPECT_TRUE(b.host.blockSelected(BLOCK_OP_PROGRAM, 12));
}

struct Spare {
    u32 length;            // pages
    std::vector<u32> bad;  // on lane 0
    bool fails;
    u32 lastSelected;  // the partition's last selected block
};
class SkipMpfSpare : public ::testing::TestWithParam<Spare> {};

// Partition 0 is blocks 0 to 9 (pages 0 to 639).
TEST_P(SkipMpfSpare, LengthSetsTheSpareThatBadBlocksMayTake) {
    const Spare& c = GetParam();
    SchemeBench b;
    partitions(b, {{0, 639, c.length}, blocks(10, 2047, 2000)});
    b.bad(0, c.bad);
    b.build(kSmp);
    // Checked before powerUp(): the selection follows from the partition's length and not from the
    // bad blocks.
    for (u32 blk = 0; blk < 10; ++blk)
        EXPECT_EQ(b.host.blockSelected(BLOCK_OP_PROGRAM, blk), blk <= c.lastSelected) << blk;
    b.powerUp();
    EXPECT_EQ(b.logged("Not enough blocks in partition 0 on DUT4 \n", true), c.fails);
    EXPECT_EQ(b.host.failReports().size(), c.fails ? 1u : 0u);
}

// Length is rounded up to whole blocks of 64 pages. 576 pages are 9 blocks, 0 to 8, with one
// spare: one bad block passes and two fail. 577 pages need all ten blocks, so a single bad one
// fails. 1 page still takes block 0.
INSTANTIATE_TEST_SUITE_P(Partition0, SkipMpfSpare,
                         ::testing::Values(Spare{576, {}, false, 8}, Spare{576, {3}, false, 8},
                                           Spare{576, {3, 4}, true, 8}, Spare{577, {}, false, 9},
                                           Spare{577, {9}, true, 9}, Spare{1, {}, false, 0}));

TEST(SkipMpf, BlockZeroBadFailsTheSocketThroughTheBaseChecks) {
    SchemeBench b;
    partitions(b, layout());
    // The first partition has two spare blocks, so its own count would allow this bad block; the
    // failure comes from the block-0 check.
    b.bad(2, {0});
    b.build(kSmp);
    b.powerUp();
    EXPECT_TRUE(b.logged("Block 0 is bad on Skt2", true));
    ASSERT_EQ(b.host.failReports().size(), 1u);
    EXPECT_EQ(b.host.failReports()[0].lanes, 0x4);
}

TEST(SkipMpf, NoSocketLeftStopsThePowerUp) {
    SchemeBench b;
    partitions(b, layout());
    // Three bad blocks against two spare in the partition of blocks 12 to 29, on all four sockets.
    // Each socket gets its fail report, and the power-up then stops with 553.
    b.badAll({14, 15, 16});
    b.build(kSmp);
    const auto e = errorOf([&] { b.powerUp(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(b.host.failReports().size(), 4u);
}

// special, offset and masks go into the three marker settings. codes lists the expected slot and
// code pairs in ascending slot order, the order in which the test collects them.
struct Marks {
    const char* what;
    Geometry geo;
    u32 special, offset, masks;
    std::vector<std::pair<u32, u16>> codes;  // non-zero entries
};
class SkipMpfMarks : public ::testing::TestWithParam<Marks> {};

TEST_P(SkipMpfMarks, Table) {
    const Marks& c = GetParam();
    SchemeBench b(c.geo);
    partitions(b, {{0, c.geo.blocks * c.geo.pagesPerBlock - 1, 0}});
    b.host.setValue("Special BB Mark Valid", c.special);
    b.host.setValue("Bad Block Marker Offset", c.offset);
    b.host.setValue("Bad Block Mark Masks", c.masks);
    BadBlockMgr& s = b.build(kSmp);
    ASSERT_TRUE(s.HasSpecialBBmark());
    const u16* t = s.GetSpecialBBmark();
    std::vector<std::pair<u32, u16>> got;
    for (u32 k = 0; k < 64; ++k)
        if (t[k]) got.emplace_back(k, t[k]);
    EXPECT_EQ(got, c.codes);
}

// On x16 with the special setting on, masks 0, 1 and 2 give the codes 1, 3 and 5; with it off,
// masks 1 still gives 1 and offset 9 gets no slot. The x8 rows have 3, and the small page marks
// slot 5 besides slot 0. Slot 63 holds 15 in every row.
INSTANTIATE_TEST_SUITE_P(
    Buses, SkipMpfMarks,
    ::testing::Values(Marks{"x16", Geometry::thisDevice(), 0, 9, 1, {{0, 1}, {63, 15}}},
                      Marks{"x16Special", Geometry::thisDevice(), 1, 9, 0, {{0, 1}, {9, 1}, {63, 15}}},
                      Marks{"x16SpecialLow", Geometry::thisDevice(), 1, 9, 1, {{0, 3}, {9, 3}, {63, 15}}},
                      Marks{"x16SpecialHigh", Geometry::thisDevice(), 1, 62, 2, {{0, 5}, {62, 5}, {63, 15}}},
                      Marks{"x8", Geometry::x8LargePage(), 1, 2, 2, {{0, 3}, {2, 3}, {63, 15}}},
                      Marks{"x8SmallPage", Geometry::smallPage(), 0, 0, 0, {{0, 3}, {5, 3}, {63, 15}}}),
    [](const auto& tc) { return std::string(tc.param.what); });

TEST(SkipMpf, ASecondInitializeKeepsTheFirstTable) {
    SchemeBench b;
    partitions(b, layout());
    b.host.setValue("Special BB Mark Valid", 1);
    b.host.setValue("Bad Block Marker Offset", 4);
    BadBlockMgr& s = b.build(kSmp);
    const u16* first = s.GetSpecialBBmark();
    b.host.setValue("Bad Block Marker Offset", 7);
    s.Initialize();
    // The pointer and the contents both stay: slot 4 keeps its code, and the offset set to 7 after
    // the first call gets none.
    EXPECT_EQ(s.GetSpecialBBmark(), first);
    EXPECT_EQ(first[4], 1);
    EXPECT_EQ(first[7], 0);
}

struct Refused {
    const char* what;
    std::function<void(SchemeBench&)> set;
    const char* text;
};
class SkipMpfRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(SkipMpfRefuses, AtInitializeWithATextThatSaysWhy) {
    SchemeBench b;
    partitions(b, layout());
    // Applied on top of a layout that is accepted as it stands, so the row's own change is what
    // gets refused.
    GetParam().set(b);
    const auto e = errorOf([&] { b.build(kSmp); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text, std::optional<std::string>(GetParam().text));
    EXPECT_EQ(e->file, "schemes/mpf/BBMgr_Skip_Partition.cpp");
}

// By numbers: the first partition ends on page 639, so a Start of 576 overlaps it; an End of 704
// is below the Start of 768; 641 pages exceed the partition's 640.
INSTANTIATE_TEST_SUITE_P(
    Settings, SkipMpfRefuses,
    ::testing::Values(Refused{"NoNumber", [](SchemeBench& b) { b.host.clearSetting("SMP Partition Number"); },
                              "Missing parameter: SMP Partition Number"},
                      Refused{"MissingLength", [](SchemeBench& b) { b.host.clearSetting("SMP Partition 2 Length"); },
                              "Missing parameter: SMP Partition 2 Length"},
                      Refused{"NumberZero", [](SchemeBench& b) { b.host.setValue("SMP Partition Number", 0); },
                              "SMP Partition Number 0 out of range (1 to 28)"},
                      Refused{"Number29", [](SchemeBench& b) { b.host.setValue("SMP Partition Number", 29); },
                              "SMP Partition Number 29 out of range (1 to 28)"},
                      Refused{"EndBeyondDevice",
                              [](SchemeBench& b) { b.host.setValue("SMP Partition 3 End", 2049 * 64); },
                              "Partition End Address exceeds device size."},
                      Refused{"Overlap", [](SchemeBench& b) { b.host.setValue("SMP Partition 2 Start", 9 * 64); },
                              "SMP Partition 2 must start after the end of SMP Partition 1."},
                      Refused{"EndBeforeStart", [](SchemeBench& b) { b.host.setValue("SMP Partition 2 End", 11 * 64); },
                              "SMP Partition 2 End is below its Start."},
                      Refused{"LengthAboveSize",
                              [](SchemeBench& b) { b.host.setValue("SMP Partition 1 Length", 10 * 64 + 1); },
                              "SMP Partition 1 Length exceeds the partition size."},
                      Refused{"MarkerOffsetOnEndCode",
                              [](SchemeBench& b) {
                                  b.host.setValue("Special BB Mark Valid", 1);
                                  b.host.setValue("Bad Block Marker Offset", 63);
                              },
                              "Bad Block Marker Offset 63 lies outside the spare area (0 to 62)."}),
    [](const auto& tc) { return std::string(tc.param.what); });

TEST(SkipMpf, AnEndOnTheDeviceEndPassesInitializeAndStopsThePowerUp) {
    SchemeBench b;
    // blocks() gives an End on the last page of a block, so the second partition is written out in
    // pages: 2048 * 64 = 131072 belongs to block 2048, while the device's blocks end at 2047.
    partitions(b, {blocks(0, 9, 8), {10 * 64, 2048 * 64, 100 * 64}});
    b.build(kSmp);
    const auto e = errorOf([&] { b.powerUp(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->text, std::optional<std::string>("assert failed: endPart<m_dev_blocks"));
}
