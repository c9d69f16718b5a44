// "Skip_MX31" on the bench (an 8-bit device with 2112-byte pages): the
// block maps, the program selection, the eight patched record pages on the
// top four blocks of each socket, and what Initialize refuses.
#include <gtest/gtest.h>

#include <algorithm>

#include "bbm/codes/codes.h"
#include "skip/dps_image.h"

using namespace testsupport;
using dpstest::Record;

namespace {
constexpr u32 kMx31 = 0x86;
// 0x4200 is 16896 bytes, eight pages of 2112, so this is room for five copies of the eight record
// pages. It is also the exact limit for this page size: the refusal cases below take one byte away
// and Initialize throws.
constexpr u32 kWorkSpace = 5 * 0x4200;
// 2048 blocks, 40 bad allowed: user area 0 to 2003, unprogrammed 2004 to
// 2043, record blocks 2044 to 2047 (the image's record area in block 2044).
constexpr u32 kRecordImageBlk = 2044;

u32 le32(const std::vector<u8>& page, u32 off) { return dps::Get32(page.data() + off); }

// Entries 0 and 1 both name block 10 and differ only in kind. On a socket with bad blocks below 10
// the first must move and the second must not, which shows that the kind decides. Entry 7 names
// the last block, where bad blocks shift downwards instead of upwards.
Record sampleRecord() {
    Record r = dpstest::emptyRecord(0x12345678);
    r.kind[0] = 1, r.entry[0] = 10;
    r.kind[1] = 255, r.entry[1] = 10;  // empty: kept
    r.kind[7] = 7, r.entry[7] = 2047;
    r.kind[9] = 2, r.entry[9] = 100;
    return r;
}

// Work space and record image are set in the constructor because Initialize checks both, so they
// must be in place before a test calls build.
struct Mx31Bench : SchemeBench {
    explicit Mx31Bench(Record r = sampleRecord()) : SchemeBench(Geometry::x8LargePage()) {
        host.workSpaceSizeSet(kWorkSpace);
        dpstest::recordImage(*this, {kRecordImageBlk}, r);
    }
};
}

TEST(SkipMx31, MapsSelectionAndPlacement) {
    Mx31Bench b;
    b.bad(1, {5, 2047});
    b.bad(3, {2044, 2045});
    b.build(kMx31);
    // The selection already stands after build, before powerUp, so it is the same whatever bad
    // blocks the sockets turn out to have.
    EXPECT_TRUE(b.host.blockSelected(BLOCK_OP_PROGRAM, 2003));
    EXPECT_FALSE(b.host.blockSelected(BLOCK_OP_PROGRAM, 2004));
    EXPECT_FALSE(b.host.blockSelected(BLOCK_OP_PROGRAM, 2043));
    EXPECT_TRUE(b.host.blockSelected(BLOCK_OP_PROGRAM, 2044));
    EXPECT_TRUE(b.host.blockSelected(BLOCK_OP_PROGRAM, 2047));
    b.powerUp();
    EXPECT_EQ(b.blocksProg(), 2048u);
    // User blocks skip upwards: bad block 5 on lane 1 moves logical 5 to 6.
    EXPECT_EQ(b.phys(5), lanes(5, 6, 5, 5));
    EXPECT_EQ(b.phys(2047), lanes(2047, 2046, 2047, 2047));
    // Record blocks skip downwards from the top of the device. On lane 1 bad 2047 pushes logical
    // 2047 to 2046 and so on down to 2044 on 2043; on lane 3 logical 2046 and 2047 stay, and 2045
    // and 2044 drop to 2043 and 2042.
    EXPECT_EQ(b.phys(2044), lanes(2044, 2043, 2044, 2042));

    b.program(2000, 48);
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE(lane);
        EXPECT_TRUE(b.flash(lane).refused().empty());
        EXPECT_EQ(b.flash(lane).blockAt(b.phys(2003)[lane]), 2003u);
        for (u32 log = 2044; log < 2048; ++log) {
            const u32 at = b.phys(log)[lane];
            // Pages 0 to 7: the socket's record copy; the rest: the image.
            EXPECT_FALSE(b.flash(lane).imageAt(at, 0));
            // Page 7, the last record page, must be the same in all four record blocks of a
            // socket.
            EXPECT_EQ(b.flash(lane).read(at, 7), b.flash(lane).read(b.phys(2047)[lane], 7));
            EXPECT_EQ(b.flash(lane).imageAt(at, 8), (ImagePage{log, 8}));
        }
    }
    // Of logical blocks 2000 to 2047 just 2000 to 2003 and 2044 to 2047 are selected: 8 blocks of
    // 64 pages.
    EXPECT_EQ(b.flash(0).pagesWritten(), 8u * 64);
}

TEST(SkipMx31, EachSocketsRecordIsPatchedAndRecoded) {
    Mx31Bench b;
    b.bad(1, {5, 2047});
    b.bad(2, {1, 2, 3});
    b.build(kMx31);
    b.powerUp();
    b.program(2044, 4);
    struct Want {
        int lane;
        u32 block, bad, e0, e7, e9;
    };
    // The block after the user area is 2004 plus the bad blocks skipped below it. Lane 1 has bad 5
    // and 2047: the count is 2, yet the block is 2005, because 2047 lies above. Its entries follow
    // the block maps: 10 becomes 11, 100 becomes 101, and 2047 becomes 2046.
    for (const Want& w :
         {Want{0, 2004, 0, 10, 2047, 100}, Want{1, 2005, 2, 11, 2046, 101}, Want{2, 2007, 3, 13, 2047, 103}}) {
        SCOPED_TRACE(w.lane);
        // Logical 2045 is read although the image has its record in 2044 only, so a patched copy
        // must have been put here.
        const u32 at = b.phys(2045)[w.lane];
        const std::vector<u8> p0 = b.flash(w.lane).read(at, 0);
        EXPECT_EQ(le32(p0, 0), dps::kSignature);
        EXPECT_EQ(le32(p0, 52), w.block) << "the block after the user area";
        EXPECT_EQ(le32(p0, 68), w.bad);
        EXPECT_EQ(le32(p0, dps::EntryBlockOff(0)), w.e0);
        EXPECT_EQ(le32(p0, dps::EntryBlockOff(1)), 10u) << "an empty entry keeps its block";
        EXPECT_EQ(le32(p0, dps::EntryBlockOff(7)), w.e7);
        EXPECT_EQ(le32(p0, dps::EntryBlockOff(9)), w.e9);
        // Twelve sectors (pages 0 to 2) recoded. Sector 3 of a page holds
        // 0xA5A5 and 0xFFFF words in even numbers (they cancel out) and an
        // erased spare: the check values FF FF FF and FF 03.
        for (u32 pg = 0; pg < 4; ++pg) {
            const std::vector<u8> p = b.flash(w.lane).read(at, pg);
            std::vector<u8> img(2112);
            defaultImagePage(b.geo, kRecordImageBlk, pg, img.data());
            for (u32 s = 0; s < 4; ++s) {
                SCOPED_TRACE(testing::Message() << "page " << pg << " sector " << s);
                // A sector is 512 data bytes and 16 spare bytes. Spare bytes 6 to 8 hold the data
                // code and bytes 9 and 10 the code of spare bytes 0 to 2, so storing the codes
                // does not change what they cover.
                const u8* sec = p.data() + 528 * s;
                u8 want[5];
                if (pg == 3) {
                    std::copy_n(img.data() + 528 * s + 518, 5, want);  // not recoded
                } else if (s == 3) {
                    // Fixed bytes, so this sector's expectation does not depend on the code
                    // functions that the other sectors call.
                    const u8 check[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0x03};
                    std::copy_n(check, 5, want);
                } else {
                    // Computed from the page as programmed, after the patch: a code left over from
                    // the unpatched image would not match.
                    EccStoreLowFirst(want, make_ecc_512byte(sec), 3);
                    EccStoreLowFirst(want + 3, make_ecc_3byte(sec + 512), 2);
                }
                for (int k = 0; k < 5; ++k) EXPECT_EQ(sec[518 + k], want[k]) << k;
            }
        }
    }
}

TEST(SkipMx31, FourSocketsWithBadBlocksRunAJob) {
    Mx31Bench b;
    // Each lane loses a different record block: lane 0 loses 2047, lane 3 loses 2044. The two
    // lower bad blocks shift user blocks only.
    for (int lane = 0; lane < 4; ++lane) b.bad(lane, {20u + lane, 1000u + lane, 2047u - lane});
    b.build(kMx31);
    b.powerUp();
    b.program(0, 30);
    b.program(2044, 4);
    EXPECT_TRUE(b.host.failReports().empty());
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE(lane);
        // Lane 0 has bad block 20, so image block 20 lands on 21.
        EXPECT_EQ(b.flash(lane).blockAt(21u + lane), 20u + lane);
        EXPECT_EQ(le32(b.flash(lane).read(b.phys(2044)[lane], 0), 68), 3u);
        EXPECT_EQ(b.phys(2047 - lane)[lane], 2046u - lane) << "the record block under the bad one";
    }
}

// One way for Initialize to fail. A false `signature` zeroes the record's signature, and
// `entryBlock` goes into entry 9, which is in use.
struct Refusal {
    const char* what;
    Geometry geo;
    u32 workSpace;
    bool signature;
    u32 entryBlock;
    u32 code;
    const char* text;  // null: no text
};

class SkipMx31Refuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(SkipMx31Refuses, AtInitialize) {
    const Refusal& c = GetParam();
    SchemeBench b(c.geo);
    b.host.workSpaceSizeSet(c.workSpace);
    Record r = sampleRecord();
    if (!c.signature) r.signature = 0;
    r.entry[9] = c.entryBlock;
    // The record goes into the first of the top four blocks, whatever the device's block count:
    // 2044 of 2048.
    dpstest::recordImage(b, {c.geo.blocks - 4}, r);
    const auto e = errorOf([&] { b.build(kMx31); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, c.code);
    EXPECT_EQ(e->file, "schemes/skip/BBMgr_Skip_MX31.cpp");
    if (c.text)
        EXPECT_EQ(e->text, std::optional<std::string>(c.text));
    else
        EXPECT_FALSE(e->text);
}

// Each case spoils one condition. 528-byte pages are whole sectors but below the minimum; the work
// space that suffices for 2112-byte pages is too small for larger ones; block 2048 is the first
// number past the end, while entry 7 with 2047 is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkipMx31Refuses,
    ::testing::Values(Refusal{"NoSignature", Geometry::x8LargePage(), kWorkSpace, false, 100, 40,
                              "Skip_MX31: no DPS record in the image: image block 2044 does not begin with the DPS "
                              "signature 0x31535044 (it holds 0x00000000)."},
                      Refusal{"SmallPages", Geometry::smallPage(), kWorkSpace, true, 100, 553,
                              "Skip_MX31 needs pages of whole 528-byte sectors, at least 2112 bytes (528 bytes)."},
                      Refusal{"WorkSpaceForSmallerPages", Geometry::thisDevice(), kWorkSpace, true, 100, 545,
                              "Work Space not large enough, check Database !!!"},
                      Refusal{"WorkSpaceTooSmall", Geometry::x8LargePage(), kWorkSpace - 1, true, 100, 545,
                              "Work Space not large enough, check Database !!!"},
                      Refusal{"NoWorkSpace", Geometry::x8LargePage(), 0, true, 100, 545,
                              "Work Space not large enough, check Database !!!"},
                      Refusal{"EntryBeyondDevice", Geometry::x8LargePage(), kWorkSpace, true, 2048, 553,
                              "DPS entry 9 names block 2048 beyond the device (2048 blocks)."}),
    [](const auto& tc) { return std::string(tc.param.what); });

TEST(SkipMx31, MarkerOffsetSettingMovesTheFactoryMark) {
    Mx31Bench b;
    b.host.setValue("Bad Block Marker Offset", 1);
    // The setting does not come back as given: 1 is reported as 48.
    EXPECT_EQ(b.build(kMx31).GetBadBlockMarkOffset(), 48u);
}
