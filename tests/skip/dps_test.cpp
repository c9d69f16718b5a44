// "Skip with DPS" on the bench: where the record blocks land on each socket
// (top-down from the device end), what each socket's record page holds, and
// the mark table the power-up scan is given.
#include <gtest/gtest.h>

#include "bbm/codes/codes.h"
#include "skip/dps_image.h"

using namespace testsupport;
using dpstest::Record;

namespace {
constexpr u32 kDps = 0x54;
// This device: 2048 blocks, 40 bad allowed, so 2008 logical blocks of which
// 2004 to 2007 are the record blocks.
constexpr u32 kN = 2008;

u32 le32(const std::vector<u8>& page, u32 off) { return dps::Get32(page.data() + off); }

Record sampleRecord() {
    Record r = dpstest::emptyRecord(100);
    r.entry[0] = 10;
    r.entry[1] = 20;
    r.entry[2] = 30;
    r.entry[3] = 0;   // ends the run of rising numbers
    r.entry[4] = 40;  // after the run: kept as the image has it
    r.entry[15] = 2040;
    return r;
}
}

TEST(SkipDps, RecordBlocksGoTopDownAndTheRestSkips) {
    SchemeBench b;
    b.bad(1, {2047});
    b.bad(2, {3, 4, 2044});
    b.build(kDps);
    b.powerUp();
    EXPECT_EQ(b.blocksProg(), kN);
    EXPECT_EQ(b.blocksRead(), kN - 4) << "the record blocks are not read back";
    EXPECT_EQ(b.phys(kN - 1), lanes(2047, 2046, 2047, 2047));
    EXPECT_EQ(b.phys(kN - 4), lanes(2044, 2043, 2043, 2044));
    EXPECT_EQ(b.phys(kN - 5), lanes(2003, 2003, 2005, 2003));
    EXPECT_EQ(b.phys(3), lanes(3, 3, 5, 3));

    b.program(kN - 5, 5);
    // Pages past page 0 of a record block are the image's, on every socket.
    EXPECT_EQ(b.flash(1).imageAt(2046, 1), (ImagePage{kN - 1, 1}));
    EXPECT_EQ(b.flash(1).imageAt(2043, 63), (ImagePage{kN - 4, 63}));
    EXPECT_EQ(b.flash(2).imageAt(2045, 5), (ImagePage{kN - 3, 5}));
    EXPECT_EQ(b.flash(2).blockAt(2005), kN - 5);
    EXPECT_FALSE(b.flash(1).written(2047, 0));
    EXPECT_FALSE(b.flash(2).written(2044, 1));
    for (int lane = 0; lane < 4; ++lane) EXPECT_TRUE(b.flash(lane).refused().empty());
}

TEST(SkipDps, EachSocketsRecordNamesItsOwnBlocks) {
    SchemeBench b;
    b.bad(2, {5, 15, 25, 2045});
    dpstest::recordImage(b, {kN - 4, kN - 3, kN - 2, kN - 1}, sampleRecord());
    b.build(kDps);
    b.powerUp();
    b.program(kN - 4, 4);

    struct Want {
        int lane;
        u32 block, bad, e0, e1, e2, e15;
    };
    for (const Want& w : {Want{0, 100, 0, 10, 20, 30, 2040}, Want{2, 103, 4, 11, 22, 33, 2039}}) {
        SCOPED_TRACE(w.lane);
        for (u32 blk : {kN - 4, kN - 1}) {
            const u32 at = b.phys(blk)[w.lane];
            const std::vector<u8> p = b.flash(w.lane).read(at, 0);
            EXPECT_FALSE(b.flash(w.lane).imageAt(at, 0)) << "page 0 is the socket's own";
            EXPECT_EQ(le32(p, 0), dps::kSignature);
            EXPECT_EQ(le32(p, 52), w.block);
            EXPECT_EQ(le32(p, 68), w.bad);
            EXPECT_EQ(le32(p, 104), w.e0);
            EXPECT_EQ(le32(p, 152), w.e1);
            EXPECT_EQ(le32(p, 200), w.e2);
            EXPECT_EQ(le32(p, 248), 0u);
            EXPECT_EQ(le32(p, 296), 40u);
            EXPECT_EQ(le32(p, 840), w.e15);
            // Sectors 2 and 3 are uniform 0xA5 words: the code of a sector
            // with no odd parity anywhere, FF FF FF. Sectors 0 and 1 carry
            // the record and their own codes.
            for (u32 s = 0; s < 4; ++s) {
                const u8* sector = p.data() + 528 * s;
                const u32 code = s >= 2 ? 0xFFFFFFu : make_ecc_512byte(sector);
                EXPECT_EQ(sector[518] | (sector[519] << 8) | (sector[520] << 16), static_cast<int>(code)) << s;
            }
        }
    }
    EXPECT_EQ(b.page(kN - 1, 0).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(b.page(kN - 1, 1).mode, BadBlockMgr::DATA_MODE_SHARED);
    EXPECT_EQ(b.page(kN - 5, 0).mode, BadBlockMgr::DATA_MODE_SHARED);
}

TEST(SkipDps, AllFourSocketsWithBadBlocksRunAJob) {
    SchemeBench b;
    for (int lane = 0; lane < 4; ++lane) b.bad(lane, {10u + lane, 1500u + lane, 2047u - lane});
    dpstest::recordImage(b, {kN - 4, kN - 3, kN - 2, kN - 1}, sampleRecord());
    b.build(kDps);
    b.powerUp();
    EXPECT_TRUE(b.logged("Skt1 bad blocks= < 3> 13, 1503, 2044,", true));
    b.program(0, 20);
    b.program(kN - 4, 4);
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE(lane);
        EXPECT_EQ(b.flash(lane).blockAt(10u + lane), std::nullopt);
        EXPECT_EQ(b.flash(lane).blockAt(11u + lane), 10u + lane);
        const u32 last = b.phys(kN - 1)[lane];
        EXPECT_EQ(last, lane == 0 ? 2046u : 2047u);
        EXPECT_EQ(le32(b.flash(lane).read(last, 0), 68), 3u);
    }
    EXPECT_TRUE(b.host.failReports().empty());
}

struct MarkCase {
    const char* what;
    Geometry geo;
    std::vector<std::pair<u32, u16>> codes;  // (entry, code) up to the end code
};

class SkipDpsMarks : public ::testing::TestWithParam<MarkCase> {};

// On a 16-bit bus the table must still end, or the scan reads past it.
TEST_P(SkipDpsMarks, TableEndsWithTheEndCode) {
    SchemeBench b(GetParam().geo);
    BadBlockMgr& s = b.build(kDps);
    ASSERT_TRUE(s.HasSpecialBBmark());
    const u16* t = s.GetSpecialBBmark();
    u32 end = 0;
    while (t[end] != BBMARK_END) ASSERT_LT(++end, 56u) << "no end code in the table";
    std::vector<std::pair<u32, u16>> got;
    for (u32 k = 0; k <= end; ++k)
        if (t[k]) got.emplace_back(k, t[k]);
    EXPECT_EQ(got, GetParam().codes);
}

INSTANTIATE_TEST_SUITE_P(
    Buses, SkipDpsMarks,
    ::testing::Values(
        MarkCase{"x8", Geometry::x8LargePage(), {{0, BBMARK_LOW_FF}, {53, BBMARK_LOW_FF}, {54, BBMARK_END}}},
        MarkCase{"x16", Geometry::thisDevice(), {{0, BBMARK_WORD_FF}, {1, BBMARK_END}}}),
    [](const auto& tc) { return std::string(tc.param.what); });

TEST(SkipDps, PagesTooSmallForTheRecordAreRefused) {
    SchemeBench b(Geometry::smallPage());
    const auto e = errorOf([&] { b.build(kDps); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->file, "schemes/skip/BBMgr_Skip_DPS.cpp");
}
