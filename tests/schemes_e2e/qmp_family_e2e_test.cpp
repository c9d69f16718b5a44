// The schemes that lay out up to 16 partitions by the QMP rules, as a job on
// four sockets with factory bad blocks on several: where each partition's
// data lands on each socket, which socket a shortage fails and with which
// text, and what each scheme adds (the last partition's tail, erased pages
// left out, pages trimmed by a count, a mark checked in the main area).
#include <gtest/gtest.h>

#include "mpf/qmp_settings.h"
#include "schemes_e2e/layout_check.h"

using namespace testsupport;
using namespace mpftest;
using namespace e2e;

namespace {

// The test's image: the bench's page (its name, 0xA5 in the main area) with
// a spare area that a target's ECC would fill (every spare byte but the
// mark words carries the page's own pattern), so that a scheme that changed
// a byte of it shows. The mark words are those the members' mark tables
// test (spare words 0 and 5, 26 and 27), which the engine refuses to find
// marked in an image.
void eccImage(u32 blk, u32 page, u8* bytes) {
    defaultImagePage(Geometry::thisDevice(), blk, page, bytes);
    constexpr u32 main = 2048 * 2, spare = 64 * 2;
    for (u32 k = 2; k < spare; ++k) {
        const u32 word = k / 2;
        if (word != 5 && word != 26 && word != 27) bytes[main + k] = static_cast<u8>(blk * 7 + page * 3 + k);
    }
}

// Partition 1: blocks 0-9 with 8 of data; 2: 10-29 with 15; 3: 40-49 with
// 5; blocks 30-39 belong to no partition. Socket 1 (lane 3) has three bad
// blocks where partition 1 has two spare.
// With counted, the partitions are given as the schemes that count them
// read them: "QMP Max Partitions", no data offset, numbered from 0.
Scenario familyScenario(u32 scheme, const char* prefix, bool counted = false) {
    Scenario s;
    s.scheme = scheme;
    s.imageBlocks = 50;
    const std::string p = prefix;
    const std::vector<Part> parts = {{0, 9, 8}, {10, 29, 15}, {40, 49, 5}};
    s.settings = [p, parts, counted](sim::Host& h) {
        if (counted)
            setCountedPartitions(h, parts);
        else
            setPartitions(h, parts, p);
    };
    s.image = eccImage;
    s.bad[0] = {3};
    s.bad[1] = {10, 11, 12};
    s.bad[2] = {5, 7, 35};
    s.bad[3] = {1, 2, 4};
    return s;
}

// Each socket's flash after that job.
const std::array<Layout, 4> FAMILY_LAYOUT = {
    Layout{{0, 0, 3}, {3, 4, 5}, {10, 10, 15}, {40, 40, 5}},
    Layout{{0, 0, 8}, {10, 13, 15}, {40, 40, 5}},
    Layout{{0, 0, 5}, {5, 6, 1}, {6, 8, 2}, {10, 10, 15}, {40, 40, 5}},
    Layout{},
};

struct Member {
    u32 id;
    const char* prefix;    // of the partition settings
    const char* shortage;  // the line that fails socket 1
    int commits;           // BlockEnableCommit calls at Initialize
    bool counted = false;  // the partitions counted and numbered from 0
};

class QmpFamily : public ::testing::TestWithParam<Member> {};

}  // namespace

TEST_P(QmpFamily, EachSocketSkipsInsideEachPartitionAndAShortageFailsOnlyItsSocket) {
    const Member& m = GetParam();
    EngineBench e(familyScenario(m.id, m.prefix, m.counted));
    e.run({sim::Step::Erase, sim::Step::BlankCheck, sim::Step::Program, sim::Step::Verify, sim::Step::Read});
    expectJobPassed(e, 0x8);
    for (int lane = 0; lane < 4; ++lane) expectLayout(e, lane, FAMILY_LAYOUT[lane]);
    expectReports(e, {laneFailed(3)});
    EXPECT_EQ(logCount(e, m.shortage), 1);
    EXPECT_EQ(e.host().blockCommits(), m.commits);
    for (u32 b = 0; b < 50; ++b) {
        const bool data = b < 8 || (b >= 10 && b < 25) || (b >= 40 && b < 45);
        EXPECT_EQ(e.host().blockSelected(BLOCK_OP_PROGRAM, b), data) << "block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Members, QmpFamily,
                         ::testing::Values(Member{0x1A, "QMP", "Not enough blocks in partition 0 on SKT 1 \n", 16},
                                           Member{0x69, "QMP", "Not enough blocks in partition 0 on DUT1 \n", 0},
                                           Member{0xBE, "QMP", "Not enough blocks in partition 0 on DUT1 \n", 16},
                                           Member{0xD9, "QMP", "Not enough blocks in partition 0 on SKT 1 \n", 16},
                                           Member{0x88, "IMP", "Not enough blocks in partition 0 on DUT1 \n", 16},
                                           Member{0x99, "QMP", "Not enough blocks in partition 0 on DUT1 \n", 16},
                                           Member{0xDD, "QMP", "Not enough blocks in partition 0 on DUT1 \n", 16},
                                           Member{0xDB, "QMP", "Not enough blocks in partition 0 on SKT 1 \n", 16},
                                           Member{0xE7, "QMP", "Not enough blocks in partition 0 on SKT 1 \n", 16},
                                           // Without a data offset, the same partitions numbered from 0.
                                           Member{0x73, "QMP", "Not enough blocks in partition 0 on DUT1 \n", 1, true}),
                         [](const auto& tc) { return schemeCaseName(tc.param.id); });

// "Infinion Multiple Partitions style" reads its partitions under names of
// its own: the QMP settings alone leave its first one missing.
TEST(InfinionEndToEnd, TheQmpSettingsAloneLeaveItsFirstSettingMissing) {
    Scenario s = familyScenario(0x88, "QMP");
    EngineBench e(s);
    e.run();
    const auto err = e.step(sim::Step::Initialize).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>("Missing parameter: IMP Partition 1 Start"));
    for (int lane = 0; lane < 4; ++lane) expectLayout(e, lane, {});
}

// --- The last partition's tail --------------------------------------------------

namespace {
// Partitions 1-15: ten blocks each from block 0 with 8 of data; partition 16
// from block 2040 to `end` with 4 of data. The operator selects the first
// 150 blocks and the last 8. Socket 3 (lane 1) has bad block 2041, socket 2
// (lane 2) bad blocks 2046 and 2047.
Scenario tailScenario(u32 scheme, u32 end) {
    Scenario s;
    s.scheme = scheme;
    s.imageBlocks = 2048;
    s.selected = {{0, 149}, {2040, 2047}};
    s.settings = [end](sim::Host& h) {
        std::vector<Part> parts;
        for (u32 j = 0; j < 15; ++j) parts.push_back({10 * j, 10 * j + 9, 8});
        parts.push_back({2040, end, 4});
        setPartitions(h, parts);
    };
    s.bad[1] = {2041};
    s.bad[2] = {2046, 2047};
    return s;
}

Layout firstPartitions() {
    Layout l;
    for (u32 j = 0; j < 15; ++j) l.push_back({10 * j, 10 * j, 8});
    return l;
}
Layout with(Layout l, std::initializer_list<Run> more) {
    l.insert(l.end(), more);
    return l;
}

struct TailCase {
    const char* name;
    u32 scheme, end;
    std::array<Layout, 4> partition16;  // per lane
};

class LastPartitionTail : public ::testing::TestWithParam<TailCase> {};
}  // namespace

// Under "Marvell File System" the blocks of partition 16 after its data stay
// selected and are programmed from the image; a block that would lie beyond
// the device on a socket is left out on that socket, and the blocks after
// the partition's end, which have no block to go to, are not programmed.
// The other schemes program partition 16's data only.
TEST_P(LastPartitionTail, IsProgrammedOnlyWhereItHasABlock) {
    const TailCase& c = GetParam();
    EngineBench e(tailScenario(c.scheme, c.end));
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) {
        Layout l = firstPartitions();
        l.insert(l.end(), c.partition16[lane].begin(), c.partition16[lane].end());
        expectLayout(e, lane, l);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, LastPartitionTail,
                         ::testing::Values(TailCase{"marvell_to_device_end",
                                                    0x69,
                                                    2047,
                                                    {Layout{{2040, 2040, 8}}, Layout{{2040, 2040, 1}, {2041, 2042, 6}},
                                                     Layout{{2040, 2040, 6}}, Layout{{2040, 2040, 8}}}},
                                           TailCase{"marvell_before_device_end",
                                                    0x69,
                                                    2045,
                                                    {Layout{{2040, 2040, 6}}, Layout{{2040, 2040, 1}, {2041, 2042, 5}},
                                                     Layout{{2040, 2040, 6}}, Layout{{2040, 2040, 6}}}},
                                           TailCase{"harman",
                                                    0xBE,
                                                    2047,
                                                    {Layout{{2040, 2040, 4}}, Layout{{2040, 2040, 1}, {2041, 2042, 3}},
                                                     Layout{{2040, 2040, 4}}, Layout{{2040, 2040, 4}}}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// --- Erased pages left out -------------------------------------------------------

namespace {
// Image block 2 has pages 5-9 erased in full, block 3 page 0 erased but for
// one spare byte.
void imageWithErasedPages(u32 blk, u32 page, u8* bytes) {
    defaultImagePage(Geometry::thisDevice(), blk, page, bytes);
    const u32 n = Geometry::thisDevice().pageBytes();
    if (blk == 2 && page >= 5 && page <= 9) std::fill(bytes, bytes + n, 0xFF);
    if (blk == 3 && page == 0) {
        std::fill(bytes, bytes + n, 0xFF);
        bytes[n - 1] = 0xFE;
    }
}
}

// "Multiple Parition Skip for MLC" sends no program command for an image
// page that is erased in full, and the page still verifies against the
// erased device; "Harman Multiple Partition style", whose rules it shares,
// programs every page.
TEST(MlcEndToEnd, AnErasedImagePageIsNotProgrammedAndStillVerifies) {
    for (const u32 id : {0x99u, 0xBEu}) {
        SCOPED_TRACE(schemeCaseName(id));
        Scenario s = familyScenario(id, "QMP");
        s.image = imageWithErasedPages;
        EngineBench e(s);
        e.run();
        expectJobPassed(e, 0x8);
        for (int lane = 0; lane < 4; ++lane) expectLayout(e, lane, FAMILY_LAYOUT[lane]);
        const u64 dataPages = (8 + 15 + 5) * 64;
        for (int lane = 0; lane < 3; ++lane)
            EXPECT_EQ(e.lane(lane).counters().programs, id == 0x99 ? dataPages - 5 : dataPages) << "lane " << lane;
    }
}

// --- Pages trimmed by a count ----------------------------------------------------

namespace {
// Partitions 1-4 of ten blocks with 3 of data each; partition 5 from block
// 100 to 109 with 3 of data and 130 valid pages: pages 0-2 of its last
// data block (the page numbered 130 - 128 = 2 still counts).
Scenario harmanV2Scenario() {
    Scenario s;
    s.scheme = 0xDD;
    s.imageBlocks = 110;
    s.settings = [](sim::Host& h) {
        setPartitions(h, {{0, 9, 3}, {10, 19, 3}, {20, 29, 3}, {30, 39, 3}, {100, 109, 3}});
        h.setValue("QMP Partition 5 validpagecnt", 130);
        // Partitions 1 to 4 are never trimmed.
        h.setValue("QMP Partition 4 validpagecnt", 1);
    };
    s.bad[1] = {101};
    s.bad[2] = {31};
    return s;
}
}

TEST(HarmanV2EndToEnd, TheLastDataBlockOfPartitionFiveKeepsItsValidPagesOnly) {
    EngineBench e(harmanV2Scenario());
    e.run();
    expectJobPassed(e);
    const PagesOf pages = [](u32 log, u32 page) { return log != 102 || page <= 2; };
    const Layout first = {{0, 0, 3}, {10, 10, 3}, {20, 20, 3}};
    expectLayout(e, 0, with(first, {{30, 30, 3}, {100, 100, 3}}), pages);
    expectLayout(e, 1, with(first, {{30, 30, 3}, {100, 100, 1}, {101, 102, 2}}), pages);
    expectLayout(e, 2, with(first, {{30, 30, 1}, {31, 32, 2}, {100, 100, 3}}), pages);
    expectLayout(e, 3, with(first, {{30, 30, 3}, {100, 100, 3}}), pages);
}

TEST(HarmanV2EndToEnd, AMissingValidPageCountOfAFifthPartitionIsRefused) {
    Scenario s = harmanV2Scenario();
    s.settings = [](sim::Host& h) {
        setPartitions(h, {{0, 9, 3}, {10, 19, 3}, {20, 29, 3}, {30, 39, 3}, {100, 109, 3}});
    };
    EngineBench e(s);
    e.run();
    const auto err = e.step(sim::Step::Initialize).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>("Missing parameter: QMP Partition 5 validpagecnt"));
}

// --- A mark in the main area ------------------------------------------------------

namespace {
constexpr u32 MAIN = 2048 * 2;  // main-area bytes of a page

// A mark as a target leaves it: one main-area byte of one page cleared.
struct MainMark {
    int lane;
    u32 blk, page, byte;
};

// The mark checked: main-area words 5 and 6 of pages 2 to 4, whole word 5
// and the low-order byte of word 6 (bytes 10, 11 and 13 of the page).
const MainMark MARKS[] = {
    {0, 3, 3, 13},                                 // low-order byte of word 6: bad
    {1, 12, 2, 12},                                // high-order byte of word 6: not part of the mark
    {2, 5, 4, 10},                                 // word 5: bad
    {2, 7, 1, 10},                                 // page 1 is not checked
    {3, 1, 2, 11},  {3, 2, 4, 10}, {3, 4, 3, 13},  // three bad blocks where partition 1 has two spare
};
}

// "QMP with Special BB Mark" with "bad block detection" on finds bad blocks
// by a mark in the main area of chosen pages only, and lays out the
// partitions around them as "Qualcomm Multiple Partition style" does.
TEST(SpecialMarkEndToEnd, BadBlocksAreFoundByTheirMainAreaMarkAndSkipped) {
    Scenario s;
    s.scheme = 0xDB;
    s.imageBlocks = 50;
    // The target keeps the mark's bytes erased in every good block's checked
    // pages, so the power-down re-scan finds what the power-up scan found.
    s.image = [](u32 blk, u32 page, u8* bytes) {
        defaultImagePage(Geometry::thisDevice(), blk, page, bytes);
        if (page >= 2 && page <= 4) std::fill(bytes + 10, bytes + 14, 0xFF);
    };
    s.settings = [](sim::Host& h) {
        setPartitions(h, {{0, 9, 8}, {10, 29, 15}, {40, 49, 5}});
        h.setValue("bad block detection", 1);
        h.setValue("BBM location Page within Block", 2);
        h.setValue("BBM location Pages", 3);
        h.setValue("BBM location in Main Area", 5);
        h.setValue("BBM bytes in Main Area", 3);
    };
    EngineBench e(s);
    for (const MainMark& m : MARKS) {
        std::vector<u8> page(e.geo.pageBytes(), 0xFF);
        page[m.byte] = 0x00;
        e.lane(m.lane).pageWriteRaw(m.blk, m.page, page);
    }
    e.run();
    expectJobPassed(e, 0x8);
    expectReports(e, {laneFailed(3)});
    EXPECT_EQ(logCount(e, "Not enough blocks in partition 0 on SKT 1 \n"), 1);
    for (const char* line :
         {"If use the BBM specified BBM detection, then:\n",
          "BB location in Main Area: #5(byte or word, depends on device, 0 based), takes #3 bytes\n",
          "In page #2 to #4, (0 based) of each block\n", "----------------------------------------------\n"})
        EXPECT_EQ(logCount(e, line), 1) << line;

    // The marked blocks the check finds keep their marks; the others were
    // erased and programmed.
    const std::array<Layout, 4> layout = {
        Layout{{0, 0, 3}, {3, 4, 5}, {10, 10, 15}, {40, 40, 5}},
        Layout{{0, 0, 8}, {10, 10, 15}, {40, 40, 5}},
        Layout{{0, 0, 5}, {5, 6, 3}, {10, 10, 15}, {40, 40, 5}},
        Layout{},
    };
    const std::array<std::vector<u32>, 4> foundBad = {std::vector<u32>{3}, {}, {5}, {1, 2, 4}};
    for (int lane = 0; lane < 4; ++lane) expectLayout(e, lane, layout[lane], {}, foundBad[lane]);
    for (const MainMark& m : MARKS) {
        if (m.lane == 1 || (m.lane == 2 && m.blk == 7)) continue;  // not found bad: erased and programmed
        const std::vector<u8> page = e.pageRead(m.lane, m.blk, m.page);
        EXPECT_EQ(page[m.byte], 0x00) << "lane " << m.lane << " block " << m.blk;
    }
}

// --- Mark settings used as table indices ----------------------------------------

namespace {
struct OffsetCase {
    u32 scheme, offset;
};
class MarkerOffsetBeyondTable : public ::testing::TestWithParam<OffsetCase> {};
}

// A "Bad Block Marker Offset" at or beyond the end code, or beyond the spare
// area the engine examines, is refused when the job starts.
TEST_P(MarkerOffsetBeyondTable, IsRefusedAtInitialize) {
    Scenario s = familyScenario(GetParam().scheme, "QMP");
    const u32 offset = GetParam().offset;
    const auto parts = s.settings;
    s.settings = [parts, offset](sim::Host& h) {
        parts(h);
        h.setValue("Special BB Mark Valid", 1);
        h.setValue("Bad Block Marker Offset", offset);
    };
    EngineBench e(s);
    e.run();
    const auto err = e.step(sim::Step::Initialize).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_NE(err->text.value_or("").find("Bad Block Marker Offset"), std::string::npos) << err->what();
    for (int lane = 0; lane < 4; ++lane) expectLayout(e, lane, {});
}

INSTANTIATE_TEST_SUITE_P(Schemes, MarkerOffsetBeyondTable,
                         ::testing::Values(OffsetCase{0xBE, 63}, OffsetCase{0x99, 63}, OffsetCase{0xDD, 100},
                                           OffsetCase{0xD9, 64}, OffsetCase{0xD9, 200}),
                         [](const auto& tc) {
                             return "id" + std::to_string(tc.param.scheme) + "_" + std::to_string(tc.param.offset);
                         });

// --- Factory marks at the table's other words -------------------------------------

namespace {
struct MarkWordCase {
    u32 id;
    const char* prefix;
    u32 word;  // the only spare word the factory marked
};
class FactoryMarkWord : public ::testing::TestWithParam<MarkWordCase> {};
}

// A block marked in any one of the words its table names is bad: the job
// skips it as it skips a block marked in word 0.
TEST_P(FactoryMarkWord, AloneMakesTheBlockBad) {
    const MarkWordCase& c = GetParam();
    Scenario s = familyScenario(c.id, c.prefix);
    s.markWords = {c.word};
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x8);
    for (int lane = 0; lane < 4; ++lane) expectLayout(e, lane, FAMILY_LAYOUT[lane]);
    expectReports(e, {laneFailed(3)});
}

INSTANTIATE_TEST_SUITE_P(Members, FactoryMarkWord,
                         ::testing::Values(MarkWordCase{0x69, "QMP", 5}, MarkWordCase{0x88, "IMP", 26},
                                           MarkWordCase{0x88, "IMP", 27}),
                         [](const auto& tc) {
                             return schemeCaseName(tc.param.id) + "_word" + std::to_string(tc.param.word);
                         });

// --- The main-area mark's settings ------------------------------------------------

namespace {
// One mark on each socket, in block 3 of partition 1 (blocks 0-9, 8 of
// data), where a found-bad block moves the partition's data up by one.
struct MarkProbe {
    u32 page, byte;  // the main-area byte cleared, in page bytes (word k: bytes 2k high, 2k + 1 low)
    bool bad;        // found bad by the check the settings leave in force
};

struct MarkSettingsCase {
    const char* name;
    std::vector<std::pair<const char*, u32>> settings;
    const char* location;  // the event-log lines that show what is in force
    const char* pages;
    u32 firstByte, bytes;             // the page bytes the mark covers (kept erased by the image)
    std::array<MarkProbe, 4> probes;  // lane 0 first
};
void PrintTo(const MarkSettingsCase& c, std::ostream* os) { *os << c.name; }

class SpecialMarkSettings : public ::testing::TestWithParam<MarkSettingsCase> {};
}  // namespace

// The check in force, as the event log shows it, decides alone: a mark inside
// it (any byte, any checked page) makes the block bad on that socket, one
// just outside it (a page before or after, the next word) is erased with
// the block and programmed over. A setting outside its range keeps its
// default.
TEST_P(SpecialMarkSettings, TheCheckInForceFindsTheMarksInsideItOnly) {
    const MarkSettingsCase& c = GetParam();
    Scenario s;
    s.scheme = 0xDB;
    s.imageBlocks = 50;
    s.image = [c](u32 blk, u32 page, u8* bytes) {
        defaultImagePage(Geometry::thisDevice(), blk, page, bytes);
        std::fill(bytes + c.firstByte, bytes + c.firstByte + c.bytes, 0xFF);
    };
    s.settings = [c](sim::Host& h) {
        setPartitions(h, {{0, 9, 8}, {10, 29, 15}, {40, 49, 5}});
        h.setValue("bad block detection", 1);
        for (const auto& [name, value] : c.settings) h.setValue(name, value);
    };
    EngineBench e(s);
    for (int lane = 0; lane < 4; ++lane) {
        std::vector<u8> page(e.geo.pageBytes(), 0xFF);
        page[c.probes[lane].byte] = 0x00;
        e.lane(lane).pageWriteRaw(3, c.probes[lane].page, page);
    }
    e.run();
    expectJobPassed(e);
    expectReports(e, {});
    EXPECT_EQ(logCount(e, c.location), 1) << c.location;
    EXPECT_EQ(logCount(e, c.pages), 1) << c.pages;
    for (int lane = 0; lane < 4; ++lane) {
        const MarkProbe& p = c.probes[lane];
        if (p.bad) {
            expectLayout(e, lane, {{0, 0, 3}, {3, 4, 5}, {10, 10, 15}, {40, 40, 5}}, {}, {3});
            EXPECT_EQ(e.pageRead(lane, 3, p.page)[p.byte], 0x00) << "lane " << lane << ": the mark stays";
        } else {
            expectLayout(e, lane, {{0, 0, 8}, {10, 10, 15}, {40, 40, 5}});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecialMarkSettings,
    ::testing::Values(
        // None given: main-area word 0 of pages 0 and 1, both its bytes.
        MarkSettingsCase{"defaults",
                         {},
                         "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n",
                         "In page #0 to #1, (0 based) of each block\n",
                         0,
                         2,
                         {MarkProbe{1, 0, true}, {0, 1, true}, {2, 0, false}, {0, 2, false}}},
        // More pages than the block has after the first page, a location past
        // the main area and more bytes than it has: each keeps its default.
        MarkSettingsCase{"out_of_range_values_keep_their_defaults",
                         {{"BBM location Page within Block", 62},
                          {"BBM location Pages", 3},
                          {"BBM location in Main Area", 2048},
                          {"BBM bytes in Main Area", 4097}},
                         "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n",
                         "In page #62 to #63, (0 based) of each block\n",
                         0,
                         2,
                         {MarkProbe{63, 1, true}, {62, 0, true}, {61, 0, false}, {62, 2, false}}},
        // The most pages the first page leaves, the last main-area word; three
        // bytes from that word would leave the main area, so two stay.
        MarkSettingsCase{"largest_values_in_range",
                         {{"BBM location Page within Block", 60},
                          {"BBM location Pages", 4},
                          {"BBM location in Main Area", 2047},
                          {"BBM bytes in Main Area", 3}},
                         "BB location in Main Area: #2047(byte or word, depends on device, 0 based), takes #2 bytes\n",
                         "In page #60 to #63, (0 based) of each block\n",
                         4094,
                         2,
                         {MarkProbe{63, 4095, true}, {60, 4094, true}, {59, 4094, false}, {61, 4093, false}}},
        // A first page past the block keeps page 0; one byte on a 16-bit bus is
        // the low-order byte of its word alone.
        MarkSettingsCase{"one_byte_of_one_page",
                         {{"BBM location Page within Block", 64},
                          {"BBM location Pages", 1},
                          {"BBM location in Main Area", 8},
                          {"BBM bytes in Main Area", 1}},
                         "BB location in Main Area: #8(byte or word, depends on device, 0 based), takes #1 bytes\n",
                         "In page #0 to #0, (0 based) of each block\n",
                         17,
                         1,
                         {MarkProbe{0, 17, true}, {0, 16, false}, {1, 17, false}, {0, 19, false}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// --- An 8-bit device ------------------------------------------------------------

namespace {
struct X8MarkCase {
    u32 id;
    const char* prefix;
    u32 byte;     // the only spare byte the factory marked
    u32 outside;  // a spare byte the table does not name
};
class FactoryMarkByteX8 : public ::testing::TestWithParam<X8MarkCase> {};
}

// On an 8-bit device (2048 x 64 x (2048 + 64) bytes) the tables name spare
// bytes: a block the factory marked in one of them alone is bad, and the
// partitions land around it as on this device; socket 4's block 20, marked
// in a byte the table does not name, is erased and programmed.
TEST_P(FactoryMarkByteX8, AloneMakesTheBlockBad) {
    const X8MarkCase& c = GetParam();
    Scenario s = familyScenario(c.id, c.prefix);
    s.device = sim::NandGeometry::x8LargePage();
    s.image = {};
    s.markWords = {c.byte};
    EngineBench e(s);
    for (u32 pg : {0u, 1u}) {
        std::vector<u8> page(e.geo.pageBytes(), 0xFF);
        page[e.geo.mainWords + c.outside] = 0x00;
        e.lane(0).pageWriteRaw(20, pg, page);
    }
    e.run();
    expectJobPassed(e, 0x8);
    for (int lane = 0; lane < 4; ++lane) expectLayout(e, lane, FAMILY_LAYOUT[lane]);
    expectReports(e, {laneFailed(3)});
}

INSTANTIATE_TEST_SUITE_P(Members, FactoryMarkByteX8,
                         ::testing::Values(X8MarkCase{0x1A, "QMP", 0, 5}, X8MarkCase{0xD9, "QMP", 0, 1},
                                           X8MarkCase{0x69, "QMP", 5, 1}, X8MarkCase{0x88, "IMP", 52, 5},
                                           X8MarkCase{0x88, "IMP", 53, 26}),
                         [](const auto& tc) {
                             return schemeCaseName(tc.param.id) + "_byte" + std::to_string(tc.param.byte);
                         });

// "Infinion Multiple Partitions style" on an 8-bit small-page device (512 +
// 16 bytes a page), where it hands the engine no table: the factory's marks
// at spare byte 0 are found by the engine's own test, and the partitions
// land around them as on this device.
TEST(InfinionEndToEnd, OnASmallPageDeviceTheFactoryMarksAreFoundAndThePartitionsLandAroundThem) {
    Scenario s = familyScenario(0x88, "IMP");
    s.device = sim::NandGeometry::x8SmallPage();
    s.image = {};
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x8);
    for (int lane = 0; lane < 4; ++lane) expectLayout(e, lane, FAMILY_LAYOUT[lane]);
    expectReports(e, {laneFailed(3)});
    EXPECT_EQ(logCount(e, "Not enough blocks in partition 0 on DUT1 \n"), 1);
}
