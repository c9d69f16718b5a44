// The i.MX51 skip schemes on the bench, on devices of their own pages:
// their registration, what Initialize refuses, the program selection, the
// bad-block settings, the BADT list's room, and what a second power-up on
// other devices gives each socket.
#include <gtest/gtest.h>

#include <cstring>

#include "bbm/codes/codes.h"
#include "skip/dps_image.h"
#include "skip/mx51_geometry.h"

using namespace testsupport;

namespace {
constexpr u32 kMx51 = 0xB1;
constexpr u32 kImx51 = 0xC5;

std::vector<std::string> skipChain(const char* cls) {
    return {std::string(cls) + ": dtor\n", "BBMgr_Skip: dtor\n", "BadBlockMgr: dtor\n"};
}

u32 le32(const u8* p) { return kit::Le32Get(p); }

// The DPS record of these tests: entry 0 names block 10, entry 1 block 12
// (the BADT block: entry 2 has block 0).
dpstest::Record mx51Record() {
    dpstest::Record r = dpstest::emptyRecord(100);
    r.kind[0] = 1, r.entry[0] = 10;
    r.kind[1] = 2, r.entry[1] = 12;
    return r;
}

// A bench ready for build(kMx51): the constructor leaves settings and an image that Initialize
// accepts, and a test changes what it needs before build(). A changed record has to come in as an
// argument, because the constructor already writes it into the image.
struct Mx51Bench : SchemeBench {
    explicit Mx51Bench(Geometry g = mx51test::dpsPages(64, 4), dpstest::Record r = mx51Record()) : SchemeBench(g) {
        host.workSpaceSizeSet(mx51test::kWorkSpace);
        dpstest::recordImage(*this, {g.blocks - 4}, r, dps::kChunks538);
        // Block 12 is the block that entry 1 of mx51Record() names. The two literals have to
        // agree, so moving one means moving the other, and also the test that programs block 12.
        mx51test::badtTag(*this, 12);
    }
};

struct ImxBench : SchemeBench {
    explicit ImxBench(Geometry g = mx51test::tablePages(64, 4)) : SchemeBench(g) {
        mx51test::partitions(host, g, {{0, 9, 6}});
    }
};
}  // namespace

TEST(Mx51Schemes, RegisteredByNumberWithTheirNamesFilesAndClassChains) {
    ASSERT_TRUE(registeredAs(kMx51, "Skip_MX51", "..\\BBMgr_Skip_MX51.cpp"));
    ASSERT_TRUE(registeredAs(kImx51, "Skip_iMX51_2Kpage", "..\\BBMgr_Skip_iMX51_2Kpage.cpp"));
    {
        Mx51Bench b;
        b.build(kMx51);
        EXPECT_TRUE(b.logged("Bad blocking scheme = Skip_MX51", true));
        EXPECT_TRUE(b.debug.contains("page pattern: 4096 + 224\n"));
        EXPECT_EQ(b.destroyedLines(), skipChain("BBMgr_Skip_MX51"));
    }
    ImxBench b;
    b.build(kImx51);
    EXPECT_TRUE(b.logged("Bad blocking scheme = Skip_iMX51_2Kpage", true));
    EXPECT_EQ(b.destroyedLines(), skipChain("BBMgr_Skip_iMX51_2Kpage"));
}

// ----- "Skip_MX51" at Initialize ----------------------------------------------

namespace {
// One refused configuration and the error expected for it. record edits the DPS record before it
// is written into the image; settings edits the host after the bench's defaults and before
// build(). An empty function means no change, and the test checks for that, because calling an
// empty std::function throws.
struct Mx51Refusal {
    const char* name;
    Geometry geo;
    u32 workSpace;
    std::function<void(dpstest::Record&)> record;
    std::function<void(sim::Host&)> settings;
    u32 code;
    const char* text;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages; without it the struct would be dumped as raw bytes. It has to stay in the namespace of
// Mx51Refusal.
void PrintTo(const Mx51Refusal& r, std::ostream* os) { *os << r.name; }
class Mx51Refuses : public ::testing::TestWithParam<Mx51Refusal> {};
}  // namespace

TEST_P(Mx51Refuses, AtInitialize) {
    const Mx51Refusal& c = GetParam();
    dpstest::Record r = mx51Record();
    if (c.record) c.record(r);
    Mx51Bench b(c.geo, r);
    b.host.workSpaceSizeSet(c.workSpace);
    if (c.settings) c.settings(b.host);
    const auto e = errorOf([&] { b.build(kMx51); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, c.code);
    EXPECT_EQ(e->file, "schemes/skip/BBMgr_Skip_MX51.cpp");
    // The expected text is wrapped in an optional, so an error without a text counts as a mismatch
    // and no empty value is read.
    EXPECT_EQ(e->text, std::optional<std::string>(c.text));
    if (c.code == 40) {
        EXPECT_TRUE(b.logged("Wrong DPS Signature in data file", true));
        EXPECT_TRUE(b.debug.contains("Wrong DPS Signature.\n"));
    }
}

// Several cases sit just past a limit. The blocks of a 64-block device end at 63, so 64 is the
// first number an entry may not name; the work space is tried one byte short and at zero; the
// signature differs in its lowest byte, 0x45 for 0x44. The last argument makes the case name part
// of the test name, so names have to be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, Mx51Refuses,
    ::testing::Values(
        Mx51Refusal{"WorkSpaceOneByteShort",
                    mx51test::dpsPages(64, 4),
                    mx51test::kWorkSpace - 1,
                    {},
                    {},
                    545,
                    "Work Space not large enough, check Database !!!"},
        Mx51Refusal{
            "NoWorkSpace", mx51test::dpsPages(64, 4), 0, {}, {}, 545, "Work Space not large enough, check Database !!!"},
        Mx51Refusal{"NoSignature",
                    mx51test::dpsPages(64, 4),
                    mx51test::kWorkSpace,
                    [](dpstest::Record& r) { r.signature = 0x31535045u; },
                    {},
                    40,
                    "Skip_MX51: no DPS record in the image: image block 60 does not begin with the DPS signature "
                    "0x31535044 (it holds 0x31535045)."},
        Mx51Refusal{"EntryBeyondDevice",
                    mx51test::dpsPages(64, 4),
                    mx51test::kWorkSpace,
                    [](dpstest::Record& r) { r.kind[9] = 1, r.entry[9] = 64; },
                    {},
                    553,
                    "DPS entry 9 names block 64 beyond the device (64 blocks)."},
        Mx51Refusal{"MarkerOffsetPastTheTable",
                    mx51test::dpsPages(64, 4),
                    mx51test::kWorkSpace,
                    {},
                    [](sim::Host& h) {
                        // With this setting on, the offset gets its own entry in the mark table.
                        // Slot 199 holds the end code, so 198 is the last offset that fits.
                        h.setValue("Special BB Mark Valid", 1);
                        h.setValue("Bad Block Marker Offset", 199);
                    },
                    553,
                    "Bad Block Marker Offset 199 lies outside the spare area (0 to 198)."},
        Mx51Refusal{"NoRoomForTheRecordBlocks",
                    mx51test::dpsPages(8, 4),
                    mx51test::kWorkSpace,
                    {},
                    {},
                    553,
                    "Skip_MX51: device too small for its bad-block allowance and DPS blocks."}),
    [](const auto& tc) { return std::string(tc.param.name); });

// "Bad Block Marker Offset" moves the engine's mark (0, 2, 3: spare byte 0,
// 96, 183) and, with "Special BB Mark Valid", adds its entry to the mark
// table (the last the table can hold: 198).
TEST(SkipMx51, MarkerOffsetSettings) {
    struct Case {
        u32 offset, valid, markOffset;
        std::vector<u32> marked;
    };
    // The two effects are separate. Offset 3 with the setting on moves the engine's mark to byte
    // 183, yet the table entry goes in slot 3. Offset 2 with it off moves the mark to 96 and adds
    // no entry. Offset 198 leaves the mark at 0 while slot 198 is filled.
    for (const Case& c : {Case{2, 0, 96, {0}}, Case{3, 1, 183, {0, 3}}, Case{198, 1, 0, {0, 198}}}) {
        SCOPED_TRACE(c.offset);
        Mx51Bench b;
        b.host.setValue("Bad Block Marker Offset", c.offset);
        b.host.setValue("Special BB Mark Valid", c.valid);
        BadBlockMgr& s = b.build(kMx51);
        EXPECT_EQ(s.GetBadBlockMarkOffset(), c.markOffset);
        ASSERT_TRUE(s.HasSpecialBBmark());
        const u16* t = s.GetSpecialBBmark();
        for (u32 k = 0; k < 200; ++k) {
            const bool marked = std::find(c.marked.begin(), c.marked.end(), k) != c.marked.end();
            EXPECT_EQ(t[k], k == 199 ? BBMARK_END : marked ? BBMARK_LOW_FF : 0) << "entry " << k;
        }
    }
}

// The BADT list must end inside the page's first chunk (bytes 8 to 523):
// 129 bad blocks fill it; a socket with 130 fails at power-up.
TEST(SkipMx51, TheBadtListFillsItsChunkAndNoMore) {
    Mx51Bench b(mx51test::dpsPages(160, 135));
    std::vector<u32> full, over;
    // k runs from 0 to 128, giving blocks 20 to 148. At four bytes an entry that is 129 * 4 = 516
    // bytes, exactly bytes 8 to 523. Starting at 20 keeps the bad blocks clear of block 12, the
    // BADT block.
    for (u32 k = 0; k < 129; ++k) full.push_back(20 + k);
    over = full;
    over.push_back(149);
    b.bad(0, full);
    b.bad(1, over);
    b.build(kMx51);
    b.powerUp();
    // Lane 1 appears as Skt3 in the log and as bit 1, mask 0x2, in the fail report: lanes 0 to 3
    // are sockets 4 down to 1.
    EXPECT_TRUE(b.logged("Too many bad blocks for the table on Skt3: 130 listed, 129 fit", true));
    ASSERT_EQ(b.host.failReports().size(), 1u);
    EXPECT_EQ(b.host.failReports()[0].lanes, 0x2);

    b.program(12, 1);
    const std::vector<u8> p = b.flash(0).read(b.phys(12)[0], 0);
    EXPECT_EQ(le32(p.data() + 4), 129u);
    EXPECT_EQ(le32(p.data() + 8), 20u);
    EXPECT_EQ(le32(p.data() + 520), 148u) << "the last entry ends the chunk's data";
    // The parity is recomputed with ECC_Skip_MX51_14BYTE and compared with bytes 524 to 537. This
    // checks where the scheme puts the parity and that it belongs to the finished list, not the
    // algorithm itself.
    u8 parity[14];
    ECC_Skip_MX51_14BYTE(p.data(), parity);
    EXPECT_EQ(std::vector<u8>(p.begin() + 524, p.begin() + 538), std::vector<u8>(parity, parity + 14));
    EXPECT_EQ(b.flash(1).pagesWritten(), 0u);
}

// Each power-up patches the image's record afresh: the devices of a second
// power-up get their own blocks and count, not those of the first.
TEST(SkipMx51, ASecondPowerUpPatchesTheImagesRecordForTheNewDevices) {
    Mx51Bench b;
    // Block 5 is bad below both entries and block 11 between them. Logical 10 would move to 11,
    // which is bad, and lands on 12; logical 12 then lands on 14.
    b.bad(0, {5, 11});
    b.build(kMx51);
    b.powerUp();
    const u8* first = b.page(60, 0).lane(0);
    EXPECT_EQ(le32(first + 68), 2u);
    EXPECT_EQ(le32(first + dps::kChunks538.EntryBlockOff(0)), 12u);
    EXPECT_EQ(le32(first + dps::kChunks538.EntryBlockOff(1)), 14u);

    // Erasing every lane clears the first marks, and a new mark on lane 0 makes a different set of
    // devices. build() is not repeated, so the second power-up works with the same scheme as the
    // first.
    for (int lane = 0; lane < 4; ++lane) b.device(lane).eraseAll();
    factoryMarks(b.device(0), {40}, {0}, 0x0000);
    b.powerUp();
    const u8* second = b.page(60, 0).lane(0);
    EXPECT_EQ(le32(second + 68), 1u);
    // Block 40 lies above both entries, so 10 and 12 come back unshifted. Patching on top of the
    // first result would leave 12 and 14 here.
    EXPECT_EQ(le32(second + dps::kChunks538.EntryBlockOff(0)), 10u);
    EXPECT_EQ(le32(second + dps::kChunks538.EntryBlockOff(1)), 12u);
    EXPECT_EQ(le32(second + 52), 57u) << "logical 56 past block 40";
}

// ----- "Skip_iMX51_2Kpage" -----------------------------------------------------

namespace {
// Main-area bytes of a block of the table scheme's bench device.
constexpr u32 kB = 2048 * 16;

struct Selection {
    const char* name;
    std::vector<mx51test::Bytes> parts;
    std::vector<u32> hostOff;  // blocks the host had deselected
    std::vector<u32> on;       // the blocks selected afterwards (of 64)
};
void PrintTo(const Selection& s, std::ostream* os) { *os << s.name; }
class ImxSelection : public ::testing::TestWithParam<Selection> {};

std::vector<u32> with(std::vector<u32> v, std::initializer_list<u32> more) {
    v.insert(v.end(), more);
    return v;
}
}  // namespace

TEST_P(ImxSelection, PartitionDataOnTheRestOffTablesOn) {
    const Selection& c = GetParam();
    SchemeBench b(mx51test::tablePages(64, 4));
    mx51test::partitionBytes(b.host, c.parts);
    // Done before build(), which applies the partitions to the selection the host already has.
    // Deselecting a block in a gap shows that the scheme leaves it alone.
    for (u32 blk : c.hostOff) b.host.BlockEnableSet(BLOCK_OP_PROGRAM, blk, false);
    b.build(kImx51);
    // A number has to stand in the list once: listed twice, it would count as 2 and the block
    // would be expected off.
    for (u32 blk = 0; blk < 64; ++blk)
        EXPECT_EQ(b.host.blockSelected(BLOCK_OP_PROGRAM, blk), std::count(c.on.begin(), c.on.end(), blk) == 1)
            << "block " << blk;
}

// The gap case by numbers: the first partition is block 1. The second starts inside block 5 and
// ends with block 9; its two blocks of data are counted from the start of block 5, so 5 and 6 are
// on and 7 to 9 off. Blocks 0, 2 and 4 stay on, 3 stays off as the host had it, and 10 to 61,
// after the last partition, go off. The table blocks 62 and 63 are on in every case.
INSTANTIATE_TEST_SUITE_P(Cases, ImxSelection,
                         ::testing::Values(
                             // Start 0, End 2 B - 1, Length B / 2: blocks 0 and 1, data in block 0.
                             Selection{"HalfABlockOfData", {{0, 2 * kB - 1, kB / 2}}, {}, {0, 62, 63}},
                             Selection{"NoPartitions", {}, {}, {62, 63}},
                             // Blocks before and between partitions keep the host's selection; a
                             // Start inside a block begins with that block.
                             Selection{"GapsKeepTheHostsSelection",
                                       {{kB, 2 * kB - 1, 1}, {5 * kB + 100, 10 * kB - 1, 2 * kB}},
                                       {3},
                                       {0, 1, 2, 4, 5, 6, 62, 63}},
                             // A partition ending at the last skip-mapped block, its data up to
                             // there.
                             Selection{"DataToTheLastMappedBlock",
                                       {{0, 60 * kB - 1, 60 * kB}},
                                       {},
                                       with({62, 63}, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                                       15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                                       30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
                                                       45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59})}),
                         [](const auto& tc) { return std::string(tc.param.name); });

namespace {
// There is no code field, because the test expects 553 for every case. settings has to be filled
// in each row: the test calls it without checking for an empty function.
struct ImxRefusal {
    const char* name;
    Geometry geo;
    std::function<void(sim::Host&)> settings;
    const char* text;
};
void PrintTo(const ImxRefusal& r, std::ostream* os) { *os << r.name; }
class ImxRefuses : public ::testing::TestWithParam<ImxRefusal> {};

void parts(sim::Host& h, std::vector<mx51test::Bytes> p) { mx51test::partitionBytes(h, p); }
}  // namespace

TEST_P(ImxRefuses, AtInitializeWith553) {
    const ImxRefusal& c = GetParam();
    SchemeBench b(c.geo);
    c.settings(b.host);
    const auto e = errorOf([&] { b.build(kImx51); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->file, "schemes/skip/BBMgr_Skip_iMX51_2Kpage.cpp");
    EXPECT_EQ(e->text, std::optional<std::string>(c.text));
}

// End 65 * kB - 1 falls in block 64, one past the last. In the case of data beyond the mapped
// blocks, End is in block 61 and passes that check, but 61 blocks of data from block 0 reach block
// 60, the first without a place.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImxRefuses,
    ::testing::Values(
        ImxRefusal{"SeventeenPartitions", mx51test::tablePages(64, 4),
                   [](sim::Host& h) { h.setValue("SMP Partition Number", 17); },
                   "SMP Partition Number 17 out of range (0 to 16)"},
        ImxRefusal{"MissingLength", mx51test::tablePages(64, 4),
                   [](sim::Host& h) {
                       h.setValue("SMP Partition Number", 1);
                       h.setValue("SMP Partition 1 Start", 0);
                       h.setValue("SMP Partition 1 End", kB - 1);
                   },
                   "Missing parameter: SMP Partition 1 Length"},
        ImxRefusal{"EndInBlock64", mx51test::tablePages(64, 4),
                   [](sim::Host& h) {
                       parts(h, {{0, 65 * kB - 1, kB}});
                   },
                   "Partition End Address exceeds device size."},
        ImxRefusal{"EndBeforeBlock0Ends", mx51test::tablePages(64, 4),
                   [](sim::Host& h) {
                       parts(h, {{0, 100, 1}});
                   },
                   "Partition End Address exceeds device size."},
        ImxRefusal{"DataBeyondTheMappedBlocks", mx51test::tablePages(64, 4),
                   [](sim::Host& h) {
                       parts(h, {{0, 62 * kB - 1, 61 * kB}});
                   },
                   "Skip_iMX51_2Kpage: image block 60 is to be programmed, but only blocks 0 to 59 have a place on "
                   "every socket."},
        ImxRefusal{"MarkerOffsetPastTheSpareArea", mx51test::tablePages(64, 4),
                   [](sim::Host& h) {
                       parts(h, {});
                       h.setValue("Bad Block Marker Offset", 64);
                   },
                   "\"Bad Block Marker Offset\" 64 lies outside 0 to 63"},
        ImxRefusal{"NoRoomForTheTables", mx51test::tablePages(6, 4), [](sim::Host& h) { parts(h, {}); },
                   "Skip_iMX51_2Kpage: device too small for its bad-block allowance and table blocks."}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(SkipImx51, MarkerOffsetSettingMovesTheEnginesMark) {
    ImxBench b;
    // 63 is the highest offset accepted on this page, and it is used as it stands, unlike in
    // Skip_MX51, where 3 selects byte 183.
    b.host.setValue("Bad Block Marker Offset", 63);
    EXPECT_EQ(b.build(kImx51).GetBadBlockMarkOffset(), 63u);
}

// The tables are built from each power-up's bad blocks alone: devices of a
// second power-up do not keep the marks of the first.
TEST(SkipImx51, ASecondPowerUpsTablesHoldOnlyItsOwnBadBlocks) {
    ImxBench b;
    b.bad(0, {5});
    b.build(kImx51);
    b.powerUp();
    b.program(62, 2);
    // The table keeps two bits a block, four blocks a byte, lowest bits first; cleared bits mean
    // bad. Block 5 is the second pair of byte 1: 0xFF with bits 2 and 3 cleared is 0xF3.
    EXPECT_EQ(b.flash(0).read(b.phys(62)[0], 0)[1], 0xF3);

    for (int lane = 0; lane < 4; ++lane) b.device(lane).eraseAll();
    factoryMarks(b.device(0), {9}, {0}, 0x0000);
    b.powerUp();
    b.program(62, 2);
    for (u32 log : {62u, 63u}) {
        SCOPED_TRACE(log);
        const std::vector<u8> t = b.flash(0).read(b.phys(log)[0], 0);
        EXPECT_EQ(t[1], 0xFF) << "block 5 good on these devices";
        EXPECT_EQ(t[2], 0xF3) << "block 9 bad";
        u8 parity[8];
        ECC_Skip_iMX51_8BYTE(t.data(), parity);
        EXPECT_EQ(std::vector<u8>(t.begin() + 520, t.begin() + 528), std::vector<u8>(parity, parity + 8));
    }
}

// The table holds blocks 0 to 2047: a socket whose bad block lies beyond
// fails at power-up; block 2047 is the last pair of byte 511.
TEST(SkipImx51, ABadBlockBeyondTheTableFailsItsSocket) {
    // With 2052 blocks the tables are in the last two, 2050 and 2051, and blocks exist beyond the
    // 2048 that 512 bytes of four blocks can describe.
    SchemeBench b(mx51test::tablePages(2052, 4));
    mx51test::partitionBytes(b.host, {});
    b.bad(0, {2047});
    b.bad(1, {2049});
    b.build(kImx51);
    b.powerUp();
    EXPECT_TRUE(b.logged("Bad block 2049 on Skt3 lies beyond the 2048 blocks of the bad-block table", true));
    ASSERT_EQ(b.host.failReports().size(), 1u);
    EXPECT_EQ(b.host.failReports()[0].lanes, 0x2);
    b.program(2050, 2);
    const std::vector<u8> t = b.flash(0).read(b.phys(2050)[0], 0);
    // Clearing bits 6 and 7 of 0xFF leaves 0x3F. The 511 bytes before it have to stay 0xFF, so no
    // other block is marked.
    EXPECT_EQ(t[511], 0x3F);
    EXPECT_EQ(std::count(t.begin(), t.begin() + 511, 0xFF), 511);
    EXPECT_EQ(b.flash(1).pagesWritten(), 0u);
}
