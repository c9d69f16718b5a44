// The i.MX51 skip schemes through the engine: "Skip_MX51" (pages of 4096 +
// 224 bytes: the DPS record blocks and the BADT page) and
// "Skip_iMX51_2Kpage" (2048-byte main areas: partitions in bytes and the
// two-bit table pages), each as a job on four sockets with bad blocks on
// devices of its pages; every socket's device holds, page for page, the
// image blocks where the skip rule puts them and the pages the scheme
// writes for it, laid out here byte by byte; this module's own device is
// refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "bbm/codes/codes.h"
#include "schemes_e2e/layout_check.h"
#include "skip/mx51_geometry.h"
#include "support/capture.h"
#include "support/engine_bench.h"

using namespace testsupport;

namespace {

// The small devices of these tests: 64 blocks of 16 pages, 4 bad allowed.
constexpr u32 kBlocks = 64;
constexpr u32 kMaxBad = 4;

// A lane's good blocks counted as a person would: the n-th from block 0,
// the k-th from the last block down.
u32 nthGood(const std::vector<u32>& bad, u32 n) {
    for (u32 b = 0;; ++b)
        if (std::find(bad.begin(), bad.end(), b) == bad.end() && n-- == 0) return b;
}
u32 kthFromTop(const std::vector<u32>& bad, u32 k) {
    for (u32 b = kBlocks; b-- > 0;)
        if (std::find(bad.begin(), bad.end(), b) == bad.end() && --k == 0) return b;
    return 0xFFFFFFFFu;
}

void le32(std::vector<u8>& p, u32 off, u32 v) {
    for (int i = 0; i < 4; ++i) p[off + i] = static_cast<u8>(v >> (8 * i));
}

void expectPage(const EngineBench& e, int lane, u32 blk, u32 pg, const std::vector<u8>& want, const char* what) {
    EXPECT_EQ(e.pageRead(lane, blk, pg), want) << what << ": block " << blk << " page " << pg;
}
std::vector<u8> imagePageOf(const EngineBench& e, u32 blk, u32 pg) {
    std::vector<u8> p(e.geo.pageBytes());
    e.imagePage(blk, pg, p.data());
    return p;
}

// ----- "Skip_MX51" --------------------------------------------------------------

constexpr u32 kMx51 = 0xB1;
constexpr u32 kRecordImage = kBlocks - 4;          // logical 60: the record area, then 61 to 63
constexpr u32 kAfterUser = kBlocks - kMaxBad - 4;  // logical 56: the block at offset 52
constexpr u32 kBadtImage = 9;                      // the entry that a block-0 entry follows
const Geometry kDpsGeo = mx51test::dpsPages(kBlocks, kMaxBad);

// The record's entry block field: the stream's bytes past 512 lie 26 bytes on.
u32 entryBlockOff(u32 j) { return j <= 8 ? 104 + 48 * j : 130 + 48 * j; }
u32 entryKindOff(u32 j) { return entryBlockOff(j) - 4; }

struct Entry {
    u32 kind, block;
};
// Entry 2 names the BADT block (entry 3 has block 0); entry 9 lies past
// byte 512; the empty entries (kind 255) keep their blocks.
const Entry kEntries[16] = {{1, 3},    {2, 40}, {3, kBadtImage}, {255, 0},  {255, 33}, {255, 33}, {255, 33}, {255, 33},
                            {255, 33}, {5, 56}, {255, 33},       {255, 33}, {255, 33}, {255, 33}, {255, 33}, {255, 33}};

void mx51Page(u32 blk, u32 page, u8* bytes, bool badtTag = true) {
    defaultImagePage(kDpsGeo, blk, page, bytes);
    if (page != 0) return;
    if (blk == kRecordImage) {
        std::vector<u8> p(bytes, bytes + kDpsGeo.pageBytes());
        le32(p, 0, 0x31535044u);  // "DPS1"
        le32(p, 52, 7);
        le32(p, 68, 0xEEEEEEEEu);
        for (u32 j = 0; j < 16; ++j)
            le32(p, entryKindOff(j), kEntries[j].kind), le32(p, entryBlockOff(j), kEntries[j].block);
        std::copy(p.begin(), p.end(), bytes);
    }
    if (blk == kBadtImage && badtTag) std::memcpy(bytes, "BADT", 4);
}

// Where a lane's logical block goes: skipped below the allowance, top-down
// for the record blocks, nowhere between.
u32 mx51Phys(const std::vector<u32>& bad, u32 log) {
    if (log >= kRecordImage) return kthFromTop(bad, kBlocks - log);
    return log < kBlocks - kMaxBad ? nthGood(bad, log) : 0xFFFFFFFFu;
}

// Page 0 of the lane's record blocks: the image's record with the lane's
// blocks, its bad-block count and the two chunks' parity.
std::vector<u8> recordFor(const std::vector<u32>& bad) {
    std::vector<u8> p(kDpsGeo.pageBytes());
    mx51Page(kRecordImage, 0, p.data());
    const u8 boot[4] = {0x02, 0x00, 0x00, 0xCB};
    std::copy(boot, boot + 4, p.begin() + 40);
    le32(p, 52, mx51Phys(bad, kAfterUser));
    le32(p, 56, 1);
    le32(p, 60, 1);
    le32(p, 68, static_cast<u32>(bad.size()));
    for (u32 j = 0; j < 16; ++j)
        if (kEntries[j].kind != 255) le32(p, entryBlockOff(j), mx51Phys(bad, kEntries[j].block));
    ECC_Skip_MX51_14BYTE(p.data(), p.data() + 524);
    ECC_Skip_MX51_14BYTE(p.data() + 538, p.data() + 538 + 524);
    return p;
}

// The BADT page a lane gets: with bad blocks, their count and list and the
// first chunk's parity; without, the image's page.
std::vector<u8> badtFor(std::vector<u32> bad) {
    std::vector<u8> p(kDpsGeo.pageBytes());
    mx51Page(kBadtImage, 0, p.data());
    if (bad.empty()) return p;
    std::sort(bad.begin(), bad.end());
    le32(p, 4, static_cast<u32>(bad.size()));
    for (u32 k = 0; k < bad.size(); ++k) le32(p, 8 + 4 * k, bad[k]);
    ECC_Skip_MX51_14BYTE(p.data(), p.data() + 524);
    return p;
}

Scenario mx51Job(std::array<std::vector<u32>, 4> bad) {
    Scenario s;
    s.scheme = kMx51;
    s.imageBlocks = kBlocks;
    s.device = deviceOf(kDpsGeo);
    s.deviceBadMax = kMaxBad;
    s.bad = std::move(bad);
    s.image = [](u32 blk, u32 page, u8* bytes) { mx51Page(blk, page, bytes); };
    // The operator's blocks: the start of the user area and its end; the
    // scheme adds the record blocks and leaves 57 to 59 out.
    s.selected = {{0, 12}, {54, kBlocks - 1}};
    return s;
}

bool mx51Selected(u32 log) { return log <= 12 || (log >= 54 && log <= kAfterUser); }

// What the lane's device must hold: the operator's user blocks skipped, the
// record blocks top-down with the lane's record in page 0 and the record
// area's pages 1 to 3 before their own pages, the BADT page for the lane.
void expectMx51Socket(const EngineBench& e, int lane, const std::vector<u32>& bad) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    e2e::Layout user;
    for (u32 log = 0; log < kRecordImage; ++log)
        if (mx51Selected(log) && log != kBadtImage) user.push_back({log, mx51Phys(bad, log), 1});
    std::vector<u32> own;
    for (u32 log = kRecordImage; log < kBlocks; ++log) own.push_back(mx51Phys(bad, log));
    own.push_back(mx51Phys(bad, kBadtImage));
    e2e::expectLayout(e, lane, user, {}, own);

    const std::vector<u8> record = recordFor(bad);
    EXPECT_EQ(record[524 + 12], 0xFF) << "parity byte 12 of chunk 0";
    EXPECT_EQ(record[538 + 524 + 12], 0xFF) << "parity byte 12 of chunk 1";
    for (u32 log = kRecordImage; log < kBlocks; ++log) {
        const u32 at = mx51Phys(bad, log);
        expectPage(e, lane, at, 0, record, "record");
        for (u32 pg = 1; pg < kDpsGeo.pagesPerBlock; ++pg)
            expectPage(e, lane, at, pg, imagePageOf(e, pg < 4 ? kRecordImage : log, pg), "record block");
    }
    const u32 badt = mx51Phys(bad, kBadtImage);
    expectPage(e, lane, badt, 0, badtFor(bad), "BADT page");
    for (u32 pg = 1; pg < kDpsGeo.pagesPerBlock; ++pg)
        expectPage(e, lane, badt, pg, imagePageOf(e, kBadtImage, pg), "BADT block");
}

// Lanes 0, 1 and 3 keep theirs (one under the top, none, two under the
// BADT block and one among the record blocks); lane 2 has a single bad
// block, swept over the blocks the layout depends on.
const std::array<std::vector<u32>, 4> kMx51Bad = {{{2, 63}, {}, {}, {7, 8, 61}}};

class Mx51Sweep : public ::testing::TestWithParam<u32> {};

}  // namespace

TEST_P(Mx51Sweep, EverySocketHoldsItsBlocksItsRecordAndItsBadtPage) {
    std::array<std::vector<u32>, 4> bad = kMx51Bad;
    bad[2] = {GetParam()};
    EngineBench e(mx51Job(bad));
    e.run();
    if (GetParam() == 0) {
        // The framework's check: a socket whose block 0 is bad fails alone.
        expectJobPassed(e, 0x4);
        EXPECT_TRUE(e.logged("Block 0 is bad on Skt2", true));
        EXPECT_EQ(e.dataPages(2), 0u);
        bad[2].clear();
    } else {
        expectJobPassed(e);
        e2e::expectReports(e, {});
    }
    e2e::expectBadBlockSummaries(e);
    for (int lane = 0; lane < 4; ++lane)
        if (lane != 2 || GetParam() != 0) expectMx51Socket(e, lane, bad[lane]);
}

// Block 0, the record's blocks (3, the BADT block 9, 40), the user area's
// last blocks (55, 56), the blocks never programmed (57, 59) and the record
// blocks (60 to 63).
INSTANTIATE_TEST_SUITE_P(Positions, Mx51Sweep,
                         ::testing::Values(0u, 3u, 9u, 10u, 40u, 55u, 56u, 57u, 59u, 60u, 61u, 63u),
                         [](const auto& tc) { return "Block" + std::to_string(tc.param); });

// An image whose BADT page lacks its tag: each socket with bad blocks fails
// with one line as the page is programmed; a socket without gets the
// image's page, and the job goes on for it.
TEST(Mx51EndToEnd, ABadtPageWithoutItsTagFailsTheSocketsWithBadBlocks) {
    Scenario s = mx51Job({{{2}, {}, {20, 21}, {}}});
    s.image = [](u32 blk, u32 page, u8* bytes) { mx51Page(blk, page, bytes, false); };
    EngineBench e(s);
    e.run();
    EXPECT_FALSE(e.error());
    EXPECT_EQ(e.lanesFailed(), 0x5);
    const auto& reports = e.host().failReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].lanes, 0x1);
    EXPECT_EQ(reports[1].lanes, 0x4);
    EXPECT_EQ(reports[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(e2e::logCount(e, "BBT Signature is not correct in SKT4"), 1);
    EXPECT_EQ(e2e::logCount(e, "BBT Signature is not correct in SKT2"), 1);
    for (int lane : {1, 3}) {
        SCOPED_TRACE(lane);
        std::vector<u8> untagged(kDpsGeo.pageBytes());
        mx51Page(kBadtImage, 0, untagged.data(), false);
        expectPage(e, lane, kBadtImage, 0, untagged, "the image's page");
        expectPage(e, lane, kBlocks - 1, 0, recordFor({}), "record");
    }
    EXPECT_EQ(e.step(sim::Step::Program).lanesFailed, 0x5) << "failed as the page was programmed";
    EXPECT_TRUE(e.step(sim::Step::Verify).lanePassed(1));
    EXPECT_TRUE(e.step(sim::Step::Verify).lanePassed(3));
}

// A socket with as many bad blocks as allowed, all below the user area's
// end, would put the last user block on its lowest record block: it fails
// at power-up with its line; the others, one with three bad blocks among
// the record blocks, go on.
TEST(Mx51EndToEnd, ASocketWhoseUserAreaReachesTheRecordBlocksFailsAlone) {
    EngineBench e(mx51Job({{{20, 21, 22, 23}, {}, {60, 61, 62}, {5}}}));
    e.run();
    expectJobPassed(e, 0x1);
    EXPECT_TRUE(e.logged("Too many bad blocks on Skt4: the user area reaches the DPS blocks", true));
    e2e::expectReports(e, {e2e::laneFailed(0)});
    EXPECT_EQ(e.dataPages(0), 0u);
    expectMx51Socket(e, 2, {60, 61, 62});
    expectMx51Socket(e, 3, {5});
}

// ----- "Skip_iMX51_2Kpage" -----------------------------------------------------

namespace {
constexpr u32 kImx51 = 0xC5;
const Geometry kTableGeo = mx51test::tablePages(kBlocks, kMaxBad);

// Partition 1: blocks 0 to 9, 6 of data; partition 2: blocks 10 to 39, 20
// of data; after it nothing but the table blocks 62 and 63.
void twoPartitions(sim::Host& h) { mx51test::partitions(h, kTableGeo, {{0, 9, 6}, {10, 39, 20}}); }
bool imx51Selected(u32 log) { return log < 6 || (log >= 10 && log < 30); }

// Page 0 of a table block as the lane's device holds it: two bits a block,
// 00 for its bad blocks, the tag and version, the parity; on a 16-bit bus
// the bytes of each word exchanged.
std::vector<u8> tableFor(const Geometry& g, const std::vector<u32>& bad, bool mirror) {
    std::vector<u8> p(g.pageBytes(), 0xFF);
    for (u32 b : bad) p[b / 4] = static_cast<u8>(p[b / 4] & ~(3u << (2 * (b % 4))));
    std::memcpy(&p[512], mirror ? "1tbB" : "Bbt0", 4);
    p[516] = 0x01;
    ECC_Skip_iMX51_8BYTE(p.data(), p.data() + 520);
    if (g.busWidth == 16)
        for (std::size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
    return p;
}

u32 imx51Phys(const std::vector<u32>& bad, u32 log) {
    if (log >= kBlocks - 2) return kthFromTop(bad, kBlocks - log);
    return nthGood(bad, log);
}

Scenario imx51Job(std::array<std::vector<u32>, 4> bad, const Geometry& g = kTableGeo) {
    Scenario s;
    s.scheme = kImx51;
    s.imageBlocks = kBlocks;
    s.device = deviceOf(g);
    s.deviceBadMax = kMaxBad;
    s.bad = std::move(bad);
    s.settings = twoPartitions;
    return s;
}

// The partitions' data skipped over the whole device, the table blocks
// top-down: page 0 the lane's table, the others the image's.
void expectImx51Socket(const EngineBench& e, int lane, const std::vector<u32>& bad,
                       bool (*selected)(u32) = imx51Selected) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    e2e::Layout data;
    for (u32 log = 0; log < kBlocks - 2; ++log)
        if (selected(log)) data.push_back({log, imx51Phys(bad, log), 1});
    const u32 mainAt = imx51Phys(bad, kBlocks - 2), mirrorAt = imx51Phys(bad, kBlocks - 1);
    e2e::expectLayout(e, lane, data, {}, {mainAt, mirrorAt});
    const Geometry& g = e.geo;
    for (u32 pg = 0; pg < g.pagesPerBlock; ++pg) {
        expectPage(e, lane, mainAt, pg, pg ? imagePageOf(e, kBlocks - 2, pg) : tableFor(g, bad, false), "main table");
        expectPage(e, lane, mirrorAt, pg, pg ? imagePageOf(e, kBlocks - 1, pg) : tableFor(g, bad, true), "mirror");
    }
}

// Lane 0 has three bad blocks in one table byte, lane 1 none, lane 3 the
// last block; lane 2's single bad block is swept.
const std::array<std::vector<u32>, 4> kImx51Bad = {{{4, 5, 6}, {}, {}, {63}}};

class Imx51Sweep : public ::testing::TestWithParam<u32> {};
}  // namespace

TEST_P(Imx51Sweep, EverySocketHoldsThePartitionsDataAndItsOwnTables) {
    std::array<std::vector<u32>, 4> bad = kImx51Bad;
    bad[2] = {GetParam()};
    EngineBench e(imx51Job(bad));
    e.run();
    expectJobPassed(e);
    e2e::expectReports(e, {});
    e2e::expectBadBlockSummaries(e);
    for (int lane = 0; lane < 4; ++lane) expectImx51Socket(e, lane, bad[lane]);
    // Lane 0's blocks 4, 5 and 6 in table byte 1; lane 3's last block in byte 15.
    EXPECT_EQ(tableFor(kTableGeo, bad[0], false)[1], 0xC0);
    EXPECT_EQ(tableFor(kTableGeo, bad[3], false)[15], 0x3F);
}

// Each partition's first and last data block and last block (0, 5, 6, 9;
// 10, 29, 30, 39), the first block after the partitions (40), the last
// skip-mapped block (59), the blocks between it and the tables (60, 61) and
// the table blocks (62, 63).
INSTANTIATE_TEST_SUITE_P(Positions, Imx51Sweep,
                         ::testing::Values(1u, 5u, 6u, 9u, 10u, 29u, 30u, 39u, 40u, 59u, 60u, 61u, 62u, 63u),
                         [](const auto& tc) { return "Block" + std::to_string(tc.param); });

// Without partitions only the table blocks are programmed, on either bus
// (a 16-bit device gets each word's bytes exchanged).
class Imx51NoPartitions : public ::testing::TestWithParam<u8> {};

TEST_P(Imx51NoPartitions, OnlyTheTablesAreProgrammed) {
    Geometry g = kTableGeo;
    if (GetParam() == 16) g.mainWords = 1024, g.spareWords = 32, g.busWidth = 16;
    Scenario s = imx51Job({{{7}, {1, 62}, {}, {}}}, g);
    s.settings = [](sim::Host& h) { h.setValue("SMP Partition Number", 0); };
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) expectImx51Socket(e, lane, s.bad[lane], [](u32) { return false; });
}

INSTANTIATE_TEST_SUITE_P(Buses, Imx51NoPartitions, ::testing::Values(u8{8}, u8{16}),
                         [](const auto& tc) { return "X" + std::to_string(tc.param); });

// Data up to the last skip-mapped block (59) on a socket with as many bad
// blocks as allowed, or one fewer, would land on its lower table block: it
// fails at power-up with its line, the others go on.
TEST(Imx51EndToEnd, ASocketWhoseDataReachesTheTableBlocksFailsAlone) {
    Scenario s = imx51Job({{{10, 20, 63}, {1, 2, 3, 4}, {5, 6}, {}}});
    s.settings = [](sim::Host& h) { mx51test::partitions(h, kTableGeo, {{0, 59, 60}}); };
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x3);
    EXPECT_TRUE(e.logged("Too many bad blocks on Skt4: the image reaches the bad-block table blocks", true));
    EXPECT_TRUE(e.logged("Too many bad blocks on Skt3: the image reaches the bad-block table blocks", true));
    e2e::expectReports(e, {e2e::laneFailed(0), e2e::laneFailed(1)});
    for (int lane : {2, 3}) expectImx51Socket(e, lane, s.bad[lane], [](u32 log) { return log < 60; });
}

// ----- This module's device ----------------------------------------------------

namespace {
struct Refusal {
    const char* name;
    u32 scheme;
    std::function<void(sim::Host&)> settings;
    u32 code;
    const char* file;
    const char* text;
    const char* debug;  // the line on the debug channel, if any
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
class RefusesThisDevice : public ::testing::TestWithParam<Refusal> {};

void thisDevicePartition(sim::Host& h) { mx51test::partitions(h, Geometry::thisDevice(), {{0, 9, 5}}); }
}  // namespace

// Neither scheme serves this device's pages (4096 + 128 bytes): the job
// ends at Initialize with the scheme's error, before any socket is touched.
TEST_P(RefusesThisDevice, AtInitializeBeforeAnySocketIsTouched) {
    const Refusal& c = GetParam();
    Scenario s;
    s.scheme = c.scheme;
    s.imageBlocks = 2048;
    s.bad = {{{10}, {}, {5}, {}}};
    s.settings = c.settings;
    EngineBench e(s);
    DebugCapture debug;
    e.run();
    const auto err = e.step(sim::Step::Initialize).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, c.code);
    EXPECT_EQ(err->file, c.file);
    EXPECT_EQ(err->text, std::optional<std::string>(c.text));
    if (c.debug) {
        EXPECT_TRUE(debug.contains(c.debug)) << debug.all();
    }
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(e.lane(lane).counters().erases, 0u) << "lane " << lane;
        EXPECT_EQ(e.dataPages(lane), 0u) << "lane " << lane;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesThisDevice,
    ::testing::Values(Refusal{"Mx51Pages",
                              kMx51,
                              {},
                              40,
                              "schemes/skip/BBMgr_Skip_MX51.cpp",
                              "Skip_MX51 needs pages of 4096 + 224 bytes (this device: 4096 + 128).",
                              "BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n"},
                      Refusal{"Mx51MarkerOffset", kMx51, [](sim::Host& h) { h.setValue("Bad Block Marker Offset", 2); },
                              553, "schemes/skip/BBMgr_Skip_MX51.cpp", "Invalid setting for \"BB Marker Offset\"",
                              nullptr},
                      Refusal{"Imx51Pages", kImx51, thisDevicePartition, 40, "schemes/skip/BBMgr_Skip_iMX51_2Kpage.cpp",
                              "Skip_iMX51_2Kpage needs pages of 2048 main-area bytes (this device: 4096).",
                              "BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n"},
                      Refusal{"Imx51NoPartitionCount",
                              kImx51,
                              {},
                              553,
                              "schemes/skip/BBMgr_Skip_iMX51_2Kpage.cpp",
                              "Missing parameter: SMP Partition Number",
                              nullptr}),
    [](const auto& tc) { return std::string(tc.param.name); });
