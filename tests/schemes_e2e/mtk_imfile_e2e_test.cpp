// The MediaTek IM-file scheme as jobs on four sockets (mtk_imfile.h): the
// image is the IM file itself; each socket's boot regions, code images and
// file-system regions placed around its bad blocks, the pages that tell
// the target where they went, the sector layout and its BCH parity, byte
// for byte against the layout's rules; files that lie about themselves
// refused before any socket is touched; a second job on the sockets the
// first one wrote.
#include "schemes_e2e/mtk_imfile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "schemes_e2e/layout_check.h"
#include "tools/main.h"

using namespace imfile;
using namespace e2e;

namespace {

// Devices of 64 blocks of 4 pages, 8 bad blocks allowed: this device's
// pages (x16, 4096 + 128 bytes) and an 8-bit one of 2048 + 64 bytes.
Geometry x16() { return {64, 64, 4, 2048, 64, 16, 8}; }
Geometry x8() { return {64, 64, 4, 2048, 64, 8, 8}; }

// Block 0 the dummy; boot regions 1-2, 3-4 (a reserve of 3), 5; code
// images 6-7 (the code area's pages, a reserve of 3), 8-10 (a mapping
// table), 11-13 (first block last, the table from page 1, a reserve of 4),
// 14 (a U-image), 15-16 (the B-image); one file-system disk from block 17:
// region A (header 17, table 18 over two pages, data 19-24, two groups)
// and region B (header 25, table 26-27, data 28-31). The control
// information lists blocks 0 to 29 with 10 and 11 exchanged; the regions'
// entries blocks 32 to 53.
Spec layout(const Geometry& g) {
    Spec s;
    s.geo = g;
    s.regions = {{1, 2, 0, 0}, {3, 2, 0, 3}, {5, 1, 0, 0}};
    s.code = {{6, 2, 0, 3}, {8, 3, 0x01, 0}, {11, 3, 0x61, 4}, {14, 1, 0x10, 0}, {15, 2, 0x80, 0}};
    for (u32 q = 0; q < 30; ++q) s.ctrl.push_back(q == 10 ? 11 : q == 11 ? 10 : q);
    const u32 M = s.mainBytes(), MB = M * g.pagesPerBlock;
    Region a;
    a.groups = 2, a.data = 6, a.reserveFirst = 6, a.tableBytes = M + 16;
    const u32 groupsA[12] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0};
    for (u32 k = 0; k < 12; ++k) a.entries.push_back((32 + k) << 8 | groupsA[k]);
    Region b;
    b.groups = 1, b.data = 4, b.reserveFirst = 4, b.tableBytes = MB + 512;
    for (u32 k = 0; k < 10; ++k) b.entries.push_back((44 + k) << 8);
    s.disks = {{17, {a, b}}};
    return s;
}

Scenario scenarioOf(const Spec& s, const std::array<std::vector<u32>, 4>& bad) {
    Scenario sc;
    sc.scheme = SCHEME;
    sc.imageBlocks = s.geo.blocks;
    sc.device = deviceOf(s.geo);
    sc.deviceBadMax = s.geo.maxBad;
    sc.image = imageOf(s);
    sc.bad = bad;
    return sc;
}

const std::array<std::vector<u32>, 4> BAD = {
    std::vector<u32>{2, 33, 63},  // region 1's first position, a group-1 data block, the top block
    {7, 44, 53},                  // code image 0's second block, region B's first data block and its top entry
    {12, 32, 38},                 // code image 2, a group-0 data block and the group's first spare
    {1, 20, 43},                  // boot region 0's second block, region A's top (table) entry
};

struct Geo {
    const char* name;
    Geometry geo;
};
void PrintTo(const Geo& g, std::ostream* os) { *os << g.name; }
class ImFileJob : public ::testing::TestWithParam<Geo> {};

}  // namespace

TEST(ImFileReference, TheBitSerialBchGivesTheCodesCheckValues) {
    std::vector<u8> s(528, 0xFF);
    bchSector(s.data());
    EXPECT_EQ(std::vector<u8>(s.begin() + 520, s.end()),
              (std::vector<u8>{0x26, 0x20, 0x98, 0x1B, 0x87, 0x6E, 0xFC, 0xFF}));
    s.assign(528, 0);
    s[0] = 0x01;
    bchSector(s.data());
    EXPECT_EQ(std::vector<u8>(s.begin() + 520, s.end()),
              (std::vector<u8>{0x2E, 0xE9, 0xE9, 0x94, 0xB3, 0x1F, 0x0E, 0x00}));
}

TEST(ImFileScheme, IsRegisteredUnderItsNumberNameAndFile) {
    EXPECT_TRUE(registeredAs(SCHEME, "MTK WCT/SE2/CS5 Style V310", "..\\BBMgr_MTK_WCT_V310.cpp"));
}

// Every socket with bad blocks of its own where the layout depends on them:
// its flash, what the host was told and what it selected.
TEST_P(ImFileJob, EachSocketHoldsItsPlacementAndGeneratedPages) {
    const Spec s = layout(GetParam().geo);
    EngineBench e(scenarioOf(s, BAD));
    strictDevices(e);
    e.run(userSteps());
    expectJobPassed(e);
    expectReports(e, {});
    expectNoViolations(e);
    expectLanes(e, s, BAD);
    for (u32 b = 0; b < 56; ++b) {
        const bool header = b == 17 || b == 25;
        EXPECT_EQ(e.host().blockSelected(BLOCK_OP_PROGRAM, b), b < 32 && !header) << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Geometries, ImFileJob, ::testing::Values(Geo{"x16", x16()}, Geo{"x8", x8()}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// What the reference follows, spelt out once for lane 2 (bad 12, 32, 38):
// code image 2's positions 12-14 slide to 13-15 and its first block goes
// last; data block 0 of region A takes the first good spare entry of its
// group (entry 8, block 40: ordinal 4), as the table's u16 0 and group 0's
// counter say.
TEST(ImFileEndToEnd, ASocketsReplacementsAreWhereTheLayoutPutsThem) {
    const Spec s = layout(x16());
    EngineBench e(scenarioOf(s, BAD));
    e.run(userSteps());
    expectJobPassed(e);
    const Lane l(s, BAD[2]);
    EXPECT_EQ(l.map[11], 15u);
    EXPECT_EQ(l.map[12], 13u);
    EXPECT_EQ(l.map[13], 14u);
    EXPECT_EQ(l.map[19], 40u);
    EXPECT_EQ(l.map[0], 63u);
    // Region A's table page 1 (block 18 page 1) holds the group counters.
    const std::vector<u8> table1 = e.pageRead(2, l.map[18], 1);
    auto le16 = [&](u32 i) { return table1[i ^ 1] | table1[(i + 1) ^ 1] << 8; };
    EXPECT_EQ(le16(0), 5);  // group 0: ordinal 4 + 1
    const std::vector<u8> table0 = e.pageRead(2, l.map[18], 0);
    EXPECT_EQ(table0[0 ^ 1] | table0[1 ^ 1] << 8, 4);
}

namespace {
class ImFileSweep : public ::testing::TestWithParam<u32> {};
}  // namespace

// One bad block on socket 2 at each block the layout depends on, the other
// sockets keeping theirs.
TEST_P(ImFileSweep, TheSocketPlacesItsLayoutAroundIt) {
    const u32 pos = GetParam();
    std::array<std::vector<u32>, 4> bad = BAD;
    bad[2] = {pos};
    const Spec s = layout(x16());
    EngineBench e(scenarioOf(s, bad));
    e.run(userSteps());
    if (pos == 0) {
        expectJobPassed(e, 0x4);
        expectReports(e, {laneFailed(2)});
        EXPECT_EQ(logCount(e, "Block 0 is bad on Skt2"), 1);
        expectLanes(e, s, bad, 0x4);
        return;
    }
    expectJobPassed(e);
    expectReports(e, {});
    expectLanes(e, s, bad);
}

INSTANTIATE_TEST_SUITE_P(Positions, ImFileSweep,
                         ::testing::Values(0u, 1u, 2u, 3u, 5u, 6u, 7u, 8u, 9u, 10u, 12u, 14u, 15u, 16u, 18u, 19u, 29u,
                                           32u, 33u, 37u, 38u, 39u, 43u, 44u, 47u, 48u, 52u, 53u, 62u, 63u));

// Code image 0's replacements running past its reserve into image 1's
// positions; region B's spares all bad: those sockets fail alone, each with
// its line.
TEST(ImFileEndToEnd, ASocketWithoutRoomFailsAlone) {
    std::array<std::vector<u32>, 4> bad = BAD;
    bad[0] = {6, 7, 8, 9};
    bad[3] = {44, 48, 49, 50, 51, 52, 53};
    const Spec s = layout(x16());
    EngineBench e(scenarioOf(s, bad));
    e.run(userSteps());
    expectJobPassed(e, 0x9);
    expectReports(e, {laneFailed(0), laneFailed(3)});
    EXPECT_EQ(logCount(e, "Not enough blocks on SKT 4: two blocks of the layout would share one \n"), 1);
    EXPECT_EQ(logCount(e, "Not enough blocks on SKT 1 \n"), 1);
    expectLanes(e, s, bad, 0x9);
}

namespace {
struct Refusal {
    const char* name;
    std::function<void(Spec&)> spoil;
    const char* text;
    const char* line = nullptr;  // the event-log line naming the value, when the file is in error
    std::function<void(sim::Host&)> settings = {};
    u32 imageBlocks = 0;  // the host's image, when shorter than the device
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
class ImFileRefused : public ::testing::TestWithParam<Refusal> {};

constexpr const char* kBad = "IM File Error.\n";
Region& regionA(Spec& s) { return s.disks[0].regions[0]; }
}  // namespace

// A file whose values point outside the image or the device, overflow,
// overlap or contradict the layout ends the job at Initialize, before any
// socket is written, with the scheme's text (and, for a file in error, one
// line naming the value).
TEST_P(ImFileRefused, AtInitializeBeforeAnySocketIsWritten) {
    const Refusal& c = GetParam();
    Spec s = layout(x16());
    s.Words();
    if (c.spoil) c.spoil(s);
    Scenario sc = scenarioOf(s, BAD);
    if (c.imageBlocks) sc.imageBlocks = c.imageBlocks;
    sc.settings = c.settings;
    EngineBench e(sc);
    e.run(userSteps());
    const auto err = e.step(sim::Step::Initialize).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>(c.text));
    EXPECT_NE(err->file.find("BBMgr_MTK_WCT_V310.cpp"), std::string::npos) << err->file;
    if (c.line) {
        EXPECT_TRUE(e.logged(c.line)) << "no event-log line with \"" << c.line << "\"";
    }
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u) << lane;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImFileRefused,
    ::testing::Values(
        Refusal{"fdm_version", [](Spec& s) { s.word[3] = 3u << 16 | 0x400; }, "IM File is not supported"},
        Refusal{"feature_set", [](Spec& s) { s.word[2] |= 1u << 8; }, "IM File is not supported"},
        Refusal{"bus_width", [](Spec& s) { s.word[2] = 8; }, "IM File is unmatch with device"},
        Refusal{"block_size", [](Spec& s) { s.word[0] += 1u << 16; }, "IM File is unmatch with device"},
        Refusal{"truncated", {}, kBad, "Image: image 0x20 out of range (limit 0x1E)", {}, 30},
        Refusal{"region_table_past_the_end", [](Spec& s) { s.word[8] = 0x7FFFFFF0; }, kBad, "Image: region table"},
        Refusal{"control_size_overflows", [](Spec& s) { s.ctrlSize = 0x40000001; }, kBad,
                "Image: control information size"},
        Refusal{"region_count_overflows", [](Spec& s) { s.word[11] = s.word[11] | 0xFFFF; }, kBad,
                "Image: region count"},
        Refusal{"tables_overlap", [](Spec& s) { s.word[9] = s.regionAt + 16; }, kBad, "Image: image table"},
        Refusal{"table_over_the_header", [](Spec& s) { s.word[10] = 40; }, kBad, "Image: control information"},
        Refusal{"image_past_the_device", [](Spec& s) { s.code[1].size = 0xFFFFFFF9u; }, kBad, "Image: image"},
        Refusal{"images_overlap", [](Spec& s) { s.code[1].start = 7; }, kBad, "Image: blocks listed twice"},
        Refusal{"control_block_past_the_device", [](Spec& s) { s.ctrl[4] = 64; }, kBad,
                "Image: control information block"},
        Refusal{"control_block_twice", [](Spec& s) { s.ctrl[4] = 3; }, kBad, "Image: control information block"},
        Refusal{"no_header_blocks", [](Spec& s) { regionA(s).header = 0; }, kBad, "Image: region header blocks"},
        Refusal{"no_groups", [](Spec& s) { regionA(s).groups = 0; }, kBad, "Image: region groups"},
        Refusal{"more_groups_than_counters", [](Spec& s) { regionA(s).groups = 9; }, kBad, "Image: region groups"},
        Refusal{"entry_group_beyond_the_groups", [](Spec& s) { regionA(s).entries[3] |= 2; }, kBad,
                "Image: region entry group"},
        Refusal{"entry_past_the_device", [](Spec& s) { regionA(s).entries[7] = 64u << 8 | 1; }, kBad,
                "Image: region entry block"},
        Refusal{"entry_block_twice", [](Spec& s) { regionA(s).entries[7] = 44u << 8 | 1; }, kBad,
                "Image: region entry block listed twice"},
        Refusal{"spares_among_the_data", [](Spec& s) { regionA(s).reserveFirst = 5; }, kBad,
                "Image: region first spare entry"},
        Refusal{"table_too_small", [](Spec& s) { regionA(s).tableBytes = 27; }, kBad,
                "Image: region mapping table size"},
        Refusal{"entries_past_the_header_blocks",
                [](Spec& s) {
                    Region& a = regionA(s);
                    a.entries.resize(4100, 60u << 8);  // 48 + 4 x 4100 bytes: more than the block's main areas
                },
                kBad, "Image: region entries"},
        Refusal{"region_past_its_disk", [](Spec& s) { s.disks[0].size = 14; }, kBad, "Image: region end"},
        Refusal{"layout_beyond_the_control_information", [](Spec& s) { s.ctrl.resize(15); }, kBad,
                "Image: layout on a device without bad blocks"},
        Refusal{"dummy_block_in_a_region", [](Spec& s) { s.regions[0] = {0, 3, 0, 0}; },
                "DummyBlk shouldn't be programmed!"},
        Refusal{"b_image_not_last", [](Spec& s) { s.code[2].attr |= 0x80; }, "B-Image is not the last code image"},
        Refusal{"u_image_without_a_b_image", [](Spec& s) { s.code[4].attr = 0; }, "U-Image is not the last code image"},
        Refusal{"remark_text_over_the_indicator",
                {},
                "\"MTK: Rmark pattern\" is longer than 512 characters",
                nullptr,
                [](sim::Host& h) { h.setString("MTK: Rmark pattern", std::string(513, 'R')); }},
        Refusal{"remark_indicator_erased",
                {},
                "\"MTK: Rmark pattern BI\" 0xFFFF is the erased block's indicator",
                nullptr,
                [](sim::Host& h) { h.setValue("MTK: Rmark pattern BI", 0x2FFFF); }}),
    [](const auto& tc) { return std::string(tc.param.name); });

namespace {
const char* const kFallback = "Use BBMARK_DEFAULT BB mark style As error met\n";

Scenario detecting(const Spec& s) {
    Scenario sc = scenarioOf(s, BAD);
    sc.settings = [](sim::Host& h) { h.setValue("bad block detection", 2); };
    return sc;
}
// The first job on fresh devices (the page check finds no remarked block
// and the factory marks decide), then the target's marks on its bad blocks.
void firstJob(EngineBench& e, const Spec& s) {
    e.run(userSteps());
    expectJobPassed(e);
    // At power-up and at the power-down scan: socket 4's top block is bad
    // and lacks the target's mark, so it reads as a fresh device's.
    EXPECT_EQ(logCount(e, kFallback), 2) << "fresh devices: the factory marks";
    expectLanes(e, s, BAD);
    for (int lane = 0; lane < 4; ++lane)
        for (u32 b : BAD[lane]) markByTarget(e, lane, b);
    e.host().eventLogClear();
}
}  // namespace

// The devices as the target leaves them: the page check finds each
// socket's remark page on its highest good block and takes the bad blocks
// from the indicators, and the second job places everything as the first.
// With garbage in one socket's remark page that socket is not recognised;
// the factory marks, which the target's data now hide, would decide: the
// job ends at power-up, every socket failed, nothing written.
TEST(ImFileEndToEnd, ASecondJobOnTheWrittenDevicesPlacesTheSame) {
    const Spec s = layout(x16());
    EngineBench e(detecting(s));
    firstJob(e, s);

    e.run(userSteps());
    expectJobPassed(e);
    EXPECT_EQ(logCount(e, kFallback), 0) << "the remarked devices were recognised";
    expectBadBlockSummaries(e);
    expectLanes(e, s, BAD, 0, {}, true);

    const u32 home = Lane(s, BAD[1]).map[0];
    std::vector<u8> remark = e.pageRead(1, home, 0);
    remark[512] = 0x5A, remark[513] = 0xA5;
    e.lane(1).pageWriteRaw(home, 0, remark);
    std::vector<std::vector<u8>> before;
    for (int lane = 0; lane < 4; ++lane)
        for (u32 b = 0; b < s.geo.blocks; ++b)
            for (u32 pg = 0; pg < s.geo.pagesPerBlock; ++pg) before.push_back(e.pageRead(lane, b, pg));
    e.host().eventLogClear();
    e.run(userSteps());
    EXPECT_EQ(logCount(e, kFallback), 1);
    const auto err = e.step(sim::Step::PowerUp).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    std::size_t k = 0;
    for (int lane = 0; lane < 4; ++lane)
        for (u32 b = 0; b < s.geo.blocks; ++b)
            for (u32 pg = 0; pg < s.geo.pagesPerBlock; ++pg)
                ASSERT_EQ(e.pageRead(lane, b, pg), before[k++]) << "lane " << lane << " block " << b << " page " << pg;
}

// "MTK: Rmark pattern BI" is the scheme's: a second job that does not set
// it writes and recognises the value the first one set.
TEST(ImFileEndToEnd, TheRemarkedValueStaysForLaterJobs) {
    const Spec s = layout(x16());
    Scenario sc = detecting(s);
    sc.settings = [](sim::Host& h) {
        h.setValue("bad block detection", 2);
        h.setValue("MTK: Rmark pattern BI", 0x5678);
        h.setString("MTK: Rmark pattern", "USED BY TARGET");
    };
    EngineBench e(sc);
    const Remark used{"USED BY TARGET", 0x5678};
    e.run(userSteps());
    expectJobPassed(e);
    expectLanes(e, s, BAD, 0, used);
    for (int lane = 0; lane < 4; ++lane)
        for (u32 b : BAD[lane]) markByTarget(e, lane, b);

    e.host().clearSetting("MTK: Rmark pattern BI");
    e.host().clearSetting("MTK: Rmark pattern");
    e.host().eventLogClear();
    e.run(userSteps());
    expectJobPassed(e);
    EXPECT_EQ(logCount(e, kFallback), 0) << "0x5678 recognised as the remarked value";
    expectLanes(e, s, BAD, 0, {"REMARKED BLOCK", 0x5678}, true);

    // The default again for whatever runs after this test in the process.
    e.host().setValue("MTK: Rmark pattern BI", 0x1234);
    e.run({});
}

// Tables read over main areas: the control information from the last
// eight bytes of page 0's main area on, its entries going on at page 1's
// (past page 0's spare area); the region table from an offset inside page
// 1's spare area, so from page 2's main area on; the same placement
// follows.
TEST(ImFileEndToEnd, TablesGoOnPastTheEndOfAPagesMainArea) {
    Spec s = layout(x16());
    const u32 M = s.mainBytes(), P = s.pageBytes();
    s.ctrlAt = M - 8;
    s.regionAt = P + M + 8;
    s.imageAt = 2 * P + 64;
    EngineBench e(scenarioOf(s, BAD));
    e.run(userSteps());
    expectJobPassed(e);
    expectLanes(e, s, BAD);
}

// The job runner programs an IM file as it is: the file written out page
// by page, the devices of its geometry, one bad block per socket (all the
// runner's record of 64 blocks allows); each socket's dump holds the
// reference's blocks and pages.
TEST(ImFileEndToEnd, TheJobRunnerProgramsAnImFile) {
    namespace fs = std::filesystem;
    const Spec s = layout(x16().maxBadBlocks(1));
    const std::array<std::vector<u32>, 4> bad = {std::vector<u32>{33}, {7}, {12}, {43}};
    const fs::path dir = fs::path(testing::TempDir()) / ("nandprog_imfile_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "dump");
    const auto image = imageOf(s);
    {
        std::ofstream o(dir / "im.bin", std::ios::binary);
        std::vector<u8> page(s.pageBytes());
        for (u32 b = 0; b < 32; ++b)
            for (u32 pg = 0; pg < s.geo.pagesPerBlock; ++pg) {
                image(b, pg, page.data());
                o.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
            }
    }
    std::vector<std::string> args = {"nandprog",   (dir / "im.bin").string(), "--set",  "Bad block handling type=0xE8",
                                     "--geometry", "64x4x4096+128/x16",       "--dump", (dir / "dump").string(),
                                     "--quiet"};
    for (int lane = 0; lane < 4; ++lane)
        args.insert(args.end(), {"--bad", std::to_string(4 - lane) + ":" + std::to_string(bad[lane][0])});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    ASSERT_EQ(nandprog::run(static_cast<int>(argv.size()), argv.data(), out, err, false), 0) << out.str() << err.str();
    std::map<std::pair<u32, u32>, bool> carry;  // a lane before generated the page
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        std::ifstream in(dir / "dump" / ("socket" + std::to_string(4 - lane) + ".bin"), std::ios::binary);
        const std::vector<u8> dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const Lane l(s, bad[lane]);
        ASSERT_TRUE(l.ok);
        for (u32 log : {0u, 1u, 6u, 8u, 11u, 18u, 19u, 26u}) {
            for (u32 pg = 0; pg < s.geo.pagesPerBlock; ++pg) {
                bool& gen = carry[{log, pg}];
                const std::vector<u8> want = devicePage(image, s, l, log, pg, gen);
                const std::size_t at =
                    (static_cast<std::size_t>(l.map[log]) * s.geo.pagesPerBlock + pg) * s.pageBytes();
                ASSERT_GE(dump.size(), at + want.size()) << "logical " << log;
                EXPECT_TRUE(std::equal(want.begin(), want.end(), dump.begin() + static_cast<long>(at)))
                    << "logical " << log << " page " << pg;
            }
        }
    }
    fs::remove_all(dir);
}
