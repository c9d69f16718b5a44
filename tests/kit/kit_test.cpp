// The scheme kit on its own: the range walk, the lane services, the mark
// tables, the partition rules under rules of a test family, the generated
// pages and their byte order, the reserve pool and a member scheme. The
// schemes that stand on the kit are tested in their own folders and end to
// end; these cases pin the mechanisms the next families build on.
#include <gtest/gtest.h>

#include <map>

#include "bbm/kit/internal.h"
#include "bbm/kit/kit.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {

// A test family member: the partition rules under the settings prefix
// "TST", counted from 0, sizes in pages, a count setting, shortage text per
// lane index; the fixed mark table where any position marks a block bad.
constexpr kit::Origin kTestOrigin = KIT_ORIGIN;
constexpr kit::PartitionRules kTestRules = {
    .origin = kTestOrigin,
    .prefix = "TST",
    .firstNumber = 0,
    .partitions = 4,
    .countSetting = "TST Partitions",
    .unit = kit::UNIT_PAGES,
    .shortage = "Short of blocks in %d on lane %d",
    .label = kit::LABEL_LANE,
    .selection = kit::SELECT_DATA,
    .marks = {.source = kit::MARKS_FIXED, .entries = 8, .x8 = {1, {2}, 3}, .x16 = {2, {0, 3}, 4}, .rule = kit::MARK_ANY},
};
constexpr u32 kTestId = 0x1001;

class BBMgr_KitTest : public kit::PartitionScheme<BBMgr_Skip> {
public:
    explicit BBMgr_KitTest(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kTestRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_KitTest, p); }
    ~BBMgr_KitTest() override { kit::Debug("BBMgr_KitTest: dtor\n"); }
    const kit::Partitions& parts() const { return m_parts; }
};
BB_SCHEME_REGISTER(kTestId, "Kit test partitions", "..\\kit_test.cpp", BBMgr_KitTest::Construct);

void testPartitions(SchemeBench& b, const std::vector<std::array<u32, 3>>& parts) {
    b.host.setValue("TST Partitions", static_cast<u32>(parts.size()));
    for (std::size_t j = 0; j < parts.size(); ++j) {
        const std::string n = "TST Partition " + std::to_string(j);
        b.host.setValue(n + " Start", parts[j][0]);
        b.host.setValue(n + " End", parts[j][1]);
        b.host.setValue(n + " Length", parts[j][2]);
    }
}

std::vector<kit::BadBlkTable> listOf(const std::vector<u32>& blocks) {
    std::vector<kit::BadBlkTable> l;
    for (u32 b : blocks) l.push_back({b, 0});
    return l;
}

}  // namespace

// --- The range walk ----------------------------------------------------------------

struct WalkCase {
    const char* name;
    std::vector<u32> bad;
    kit::RangeWalk walk;
    u32 devBlocks;
    std::map<u32, u32> expect;  // logical -> physical (kNoBlock: not mapped)
    u32 inside;                 // listed blocks inside [first, last]
};

class RangeWalks : public ::testing::TestWithParam<WalkCase> {};

TEST_P(RangeWalks, MapTheRangeOverItsGoodBlocks) {
    const WalkCase& c = GetParam();
    const auto list = listOf(c.bad);
    std::vector<u32> map(c.devBlocks, 0xAAAAAAAAu);
    const u32 inside = kit::RangeMap({list.data(), static_cast<u32>(list.size())}, c.devBlocks, c.walk, map.data());
    EXPECT_EQ(inside, c.inside);
    for (const auto& [log, phys] : c.expect) EXPECT_EQ(map[log], phys) << "logical " << log;
    EXPECT_EQ(map[c.walk.first - 1], 0xAAAAAAAAu) << "nothing before the range is written";
    if (c.walk.last + 1 < c.devBlocks) {
        EXPECT_EQ(map[c.walk.last + 1], 0xAAAAAAAAu) << "nor after it";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kit, RangeWalks,
    ::testing::Values(
        WalkCase{"no_bad", {}, {10, 14, 10}, 64, {{10, 10}, {14, 14}}, 0},
        WalkCase{"run_at_start", {10, 11, 12}, {10, 14, 10}, 64, {{10, 13}, {11, 14}, {14, 17}}, 3},
        WalkCase{"before_range_moves_nothing", {5, 9}, {10, 14, 10}, 64, {{10, 10}}, 0},
        WalkCase{"unsorted", {13, 11}, {10, 14, 10}, 64, {{10, 10}, {11, 12}, {12, 14}, {13, 15}}, 2},
        WalkCase{"past_the_device", {62}, {60, 63, 60}, 64, {{61, 61}, {62, 63}, {63, kit::kNoBlock}}, 1},
        WalkCase{"pairs", {11}, {10, 15, 10, true}, 64, {{10, 12}, {11, 13}, {12, 14}, {15, 17}}, 1},
        WalkCase{"pairs_both_bad_lose_one_pair", {12, 13}, {10, 13, 10, true}, 64, {{12, 14}, {13, 15}}, 2},
        WalkCase{"pairs_never_past_an_odd_device_end",
                 {59},
                 {58, 61, 58, true},
                 63,
                 {{58, 60}, {59, 61}, {60, kit::kNoBlock}, {61, kit::kNoBlock}},
                 1},
        WalkCase{"from_elsewhere", {20}, {4, 6, 19}, 64, {{4, 19}, {5, 21}, {6, 22}}, 0},
        WalkCase{"in_place_leaves_a_hole",
                 {11},
                 {10, 14, 10, false, true},
                 64,
                 {{10, 10}, {11, kit::kNoBlock}, {12, 12}, {14, 14}},
                 1},
        WalkCase{"in_place_pairs_lose_the_partner",
                 {13},
                 {10, 15, 10, true, true},
                 64,
                 {{10, 10}, {11, 11}, {12, kit::kNoBlock}, {13, kit::kNoBlock}, {14, 14}, {15, 15}},
                 1},
        WalkCase{
            "in_place_half_pair_at_the_range_end", {}, {10, 14, 10, true, true}, 64, {{13, 13}, {14, kit::kNoBlock}}, 0},
        WalkCase{"in_place_pair_past_the_device",
                 {},
                 {60, 63, 61, true, true},
                 64,
                 {{60, 61}, {61, 62}, {62, kit::kNoBlock}, {63, kit::kNoBlock}},
                 0}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(KitLanes, TopDownCountsGoodBlocksFromTheLastDown) {
    const auto list = listOf({2040, 2047});
    const kit::LaneList l{list.data(), 2};
    EXPECT_EQ(kit::TopDown(l, 2048, 1), 2046u);
    EXPECT_EQ(kit::TopDown(l, 2048, 4), 2043u);
    EXPECT_EQ(l.BadIn(2040, 2046), 1u);
    EXPECT_TRUE(l.Has(2047));
    EXPECT_FALSE(l.Has(2041));
}

// --- Lanes -----------------------------------------------------------------------------

TEST(KitLanes, AFailedLaneGetsOneLineAndOneReportAndTheHostSaysWhenNoneIsLeft) {
    SchemeBench b;
    b.lanesUsed(0x5);
    BadBlockMgr& s = b.build(0x1);
    EXPECT_FALSE(kit::LaneFailf(s, 2, "lane %d short", kit::LaneNumber(kit::LABEL_SOCKET, 2)));
    EXPECT_TRUE(b.logged("lane 2 short", true));
    ASSERT_EQ(b.host.failReports().size(), 1u);
    EXPECT_EQ(b.host.failReports()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(b.host.failReports()[0].lanes, 0x4);
    EXPECT_EQ(b.host.failReports()[0].address, 0u);
    EXPECT_EQ(b.host.failReports()[0].data, 1u);
    EXPECT_TRUE(kit::LaneFail(s, 0, "the last one", 0)) << "no socket left";
    EXPECT_EQ(b.host.failReports()[1].data, 0u);
    EXPECT_EQ(kit::LaneNumber(kit::LABEL_LANE, 0), 1);
}

TEST(KitLanes, TheMarkerOffsetRuleMovesTheMarkOnlyOn2048WordPages) {
    {
        SchemeBench b;
        b.host.setValue("Bad Block Marker Offset", 1);
        BadBlockMgr& s = b.build(0x1);
        kit::MarkerOffsetApply(s, 53, KIT_ORIGIN);
        EXPECT_EQ(s.GetBadBlockMarkOffset(), 53u);
    }
    {
        SchemeBench b(Geometry::smallPage());
        b.host.setValue("Bad Block Marker Offset", 1);
        BadBlockMgr& s = b.build(0x1);
        const auto e = errorOf([&] { kit::MarkerOffsetApply(s, 48, {"schemes/x.cpp", 7}); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->text.value_or(""), "Invalid setting for \"BB Marker Offset\"");
        EXPECT_EQ(e->file, "schemes/x.cpp");
        EXPECT_EQ(e->line, 7u);
    }
    {
        SchemeBench b;
        b.host.setValue("Bad Block Marker Offset", 2);
        BadBlockMgr& s = b.build(0x1);
        kit::MarkerOffsetApply(s, 48, KIT_ORIGIN);
        EXPECT_EQ(s.GetBadBlockMarkOffset(), 0u);
    }
}

// --- The partition rules of a test family -------------------------------------------------

TEST(KitPartitions, RulesAsDataReadSelectMapAndFailOneLane) {
    SchemeBench b;
    // Pages: partition 0 blocks 2-5 with 3 data blocks (129 pages), partition
    // 1 blocks 10-19 with 5.
    testPartitions(b, {{2 * 64, 5 * 64 + 10, 129}, {10 * 64, 19 * 64 + 63, 5 * 64}});
    b.bad(0, {3});
    b.bad(1, {2, 4});  // two bad blocks where partition 0 has one spare
    b.bad(3, {12, 13});
    auto& s = static_cast<BBMgr_KitTest&>(b.build(kTestId));
    EXPECT_EQ(s.parts().Count(), 2u);
    EXPECT_EQ(s.parts().length[0], 3u) << "129 pages round up to 3 blocks";
    for (u32 blk = 0; blk < 24; ++blk) {
        const bool data = (blk >= 2 && blk < 5) || (blk >= 10 && blk < 15);
        EXPECT_EQ(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, blk), data) << "block " << blk;
    }
    b.powerUp();
    EXPECT_TRUE(b.logged("Short of blocks in 0 on lane 2", true)) << "the lane index plus one";
    ASSERT_EQ(b.host.failReports().size(), 1u);
    EXPECT_EQ(b.host.failReports()[0].lanes, 0x2);
    EXPECT_EQ(b.phys(2), lanes(2, 3, 2, 2));
    EXPECT_EQ(b.phys(3), lanes(4, 5, 3, 3));
    EXPECT_EQ(b.phys(10), lanes(10, 10, 10, 10));
    EXPECT_EQ(b.phys(12), lanes(12, 12, 12, 14));
    EXPECT_EQ(b.phys(7), allLanes(kit::kNoBlock)) << "a block of no partition";

    // The mark table: whole words 0 and 3, either one marks the block bad.
    ASSERT_TRUE(s.HasSpecialBBmark());
    const u16* t = s.GetSpecialBBmark();
    EXPECT_EQ(std::vector<u16>(t, t + 5), (std::vector<u16>{BBMARK_WORD_NOT_FF, 0, 0, BBMARK_WORD_NOT_FF, BBMARK_END}));
}

struct RulesRefusal {
    const char* name;
    std::vector<std::array<u32, 3>> parts;
    u32 count;
    const char* text;
};

class KitPartitionRefusals : public ::testing::TestWithParam<RulesRefusal> {};

// Every error the rules raise names the scheme's file and the line of its
// rules, whichever part of the kit raised it.
TEST_P(KitPartitionRefusals, NameTheSchemesFileAndTheLineOfItsRules) {
    const RulesRefusal& c = GetParam();
    SchemeBench b;
    testPartitions(b, c.parts);
    b.host.setValue("TST Partitions", c.count);
    const auto e = errorOf([&] { b.build(kTestId); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text.value_or(""), c.text);
    EXPECT_EQ(e->file, "tests/kit/kit_test.cpp");
    EXPECT_EQ(e->line, kTestOrigin.line);
}

INSTANTIATE_TEST_SUITE_P(
    Kit, KitPartitionRefusals,
    ::testing::Values(
        RulesRefusal{"count_zero", {{0, 63, 64}}, 0, "TST Partitions 0 out of range (1 to 4)"},
        RulesRefusal{"count_above", {{0, 63, 64}}, 5, "TST Partitions 5 out of range (1 to 4)"},
        RulesRefusal{"missing", {{0, 63, 64}}, 2, "Missing parameter: TST Partition 1 Start"},
        RulesRefusal{"overlap", {{0, 640, 64}, {640, 1279, 64}}, 2, "TST Partition 1 overlaps TST Partition 0."},
        RulesRefusal{"length", {{0, 63, 65}}, 1, "TST Partition 0 Length exceeds the partition size."},
        RulesRefusal{"end_beyond", {{0, 2049 * 64, 64}}, 1, "Partition End Address exceeds device size."}),
    [](const auto& tc) { return std::string(tc.param.name); });

// --- Generated pages and their byte order --------------------------------------------------

TEST(KitPages, LanesGetTheirOwnBuffersFreedWithTheOwner) {
    SchemeBench b;
    BadBlockMgr& s = b.build(0x1);
    const std::size_t engine = b.host.buffersOutstanding();  // the engine's own
    {
        kit::LanePages pages(s);
        pages.Allocate(4224, KIT_ORIGIN, "no buffer");
        for (int i = 0; i < 4; ++i) pages.Lane(i)[0] = static_cast<u8>(i);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
        u8* data[4] = {};
        pages.Serve(mode, data, 16);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(data[i], pages.Lane(i) + 16);
        EXPECT_NE(pages.Lane(0), pages.Lane(1));
        EXPECT_EQ(b.host.buffersOutstanding(), engine + 4);
    }
    EXPECT_EQ(b.host.buffersOutstanding(), engine) << "freed by the destructor";
    b.host.bufferLimitSet(100);
    kit::LanePages none(s);
    const auto e = errorOf([&] { none.Allocate(4224, {"schemes/x.cpp", 3}, "No Enough memory allocated\n"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text.value_or(""), "No Enough memory allocated\n");
}

TEST(KitPages, AStructureIsWrittenAsAn8BitDeviceHoldsIt) {
    u8 x8[8] = {}, x16[8] = {};
    kit::PageWriter w8(x8, 8, 8), w16(x16, 8, 16);
    for (kit::PageWriter* w : {&w8, &w16}) {
        w->Byte(0, 'N');
        w->Byte(1, 'R');
        w->Le16(2, 0x0102);
        w->Be32(4, 0xA1B2C3D4);
    }
    EXPECT_EQ(std::vector<u8>(x8, x8 + 8), (std::vector<u8>{'N', 'R', 0x02, 0x01, 0xA1, 0xB2, 0xC3, 0xD4}));
    // A 16-bit bus: the two bytes of every word exchanged in the buffer.
    EXPECT_EQ(std::vector<u8>(x16, x16 + 8), (std::vector<u8>{'R', 'N', 0x01, 0x02, 0xB2, 0xA1, 0xD4, 0xC3}));
    EXPECT_EQ(w16.ByteGet(0), 'N');
    w16.Le32(4, 0x11223344);
    EXPECT_EQ(w16.Le32Get(4), 0x11223344u);
}

// --- Reserve pool ---------------------------------------------------------------------------

TEST(KitReserve, HandsOutEachLanesGoodReserveBlocksOnceFromItsEnd) {
    kit::ReservePool top(2032, 16, true);
    const auto list = listOf({2046, 2047});
    const kit::LaneList l{list.data(), 2};
    EXPECT_EQ(top.Take(l, 0), 2045u) << "the pool's bad blocks are stepped over";
    EXPECT_EQ(top.Take(l, 0), 2044u);
    EXPECT_EQ(top.Take({}, 1), 2047u) << "each lane has its own cursor";
    kit::ReservePool up(10, 2, false);
    EXPECT_EQ(up.Take({}, 0), 10u);
    EXPECT_EQ(up.Take({}, 0), 11u);
    EXPECT_EQ(up.Take({}, 0), kit::kNoBlock) << "used up";
    up.Reset();
    EXPECT_EQ(up.Take({}, 0), 10u);
    EXPECT_TRUE(up.Inside(11));
    EXPECT_FALSE(up.Inside(12));
}

TEST(KitReserve, TwoEndsShareOneWindowAndNeverPass) {
    // Window 100..107, bad at both ends and inside: 100, 103, 107.
    const auto list = listOf({100, 103, 107});
    kit::TwoEndedReserve w({list.data(), 3}, 100, 108);
    EXPECT_EQ(w.Down(), 106u) << "a bad block at the top is stepped over";
    EXPECT_EQ(w.Up(), 101u) << "and one at the bottom";
    EXPECT_EQ(w.Up(), 102u);
    EXPECT_EQ(w.Up(), 104u) << "the one inside too";
    EXPECT_EQ(w.Down(), 105u) << "the last free block, handed out once";
    EXPECT_FALSE(w.Overflowed());
    EXPECT_EQ(w.Down(), kit::kNoBlock) << "the ends met";
    EXPECT_TRUE(w.Overflowed());
    EXPECT_EQ(w.Up(), kit::kNoBlock) << "from the other end as well";
    // A window of bad blocks only: nothing to hand out from either end.
    const auto bad = listOf({2046, 2047});
    kit::TwoEndedReserve top({bad.data(), 2}, 2046, 2048);
    EXPECT_EQ(top.Up(), kit::kNoBlock);
    EXPECT_TRUE(top.Overflowed());
}

// --- Members of a composite -----------------------------------------------------------------

TEST(KitMember, ServesItsRangeInTheCompositesNumbering) {
    SchemeBench b;
    b.bad(0, {3, 105});
    BadBlockMgr& s = b.build(0x1);
    b.powerUp();
    BadBlockMgr::BB_SCHEME_PARAMS p = kit::ParamsOf(s);
    p.dev_blocks = 1000;
    p.img_blocks = 1000;
    kit::Member m;
    m.Build(s, 0x1, p, 100, KIT_ORIGIN, "Error, BBM not contructed");
    EXPECT_TRUE(b.logged("Bad blocking scheme = Skip Bad Blocks", true));
    m->Initialize();
    m->NewDevicesNotify();
    EXPECT_TRUE(m.Has(100));
    EXPECT_FALSE(m.Has(1100));
    m.Report(0x1, 3);    // outside the range: not passed on
    m.Report(0x1, 105);  // the member's block 5
    EXPECT_FALSE(m->BadBlocksReadNotify());
    u32 phys[4];
    m.Translate(105, phys);
    EXPECT_EQ(lanes(phys[0], phys[1], phys[2], phys[3]), lanes(106, 105, 105, 105));
    m.Release();

    kit::Member none;
    const auto e = errorOf([&] { none.Build(s, 0x2, p, 0, {"schemes/x.cpp", 9}, "Error, BBM not contructed"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text.value_or(""), "Unsupported  ID=0x 2");
}
