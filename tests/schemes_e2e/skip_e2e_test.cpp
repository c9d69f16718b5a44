// The skip schemes through the engine: "Skip with Partition style", "Skip
// with DPS", "Skip_MX31" and the two zone schemes, each as a job on four
// sockets with bad blocks: every socket's device holds, page for page, the
// image blocks on the blocks the scheme's rules give it (and the records the
// scheme writes for it) and nothing else; the sockets a scheme fails fail at
// power-up with the scheme's text and only they.
#include <gtest/gtest.h>

#include "bbm/kit/kit.h"
#include "mpf/qmp_settings.h"
#include "schemes/skip/DpsRecord.h"
#include "schemes_e2e/layout_check.h"
#include "support/engine_bench.h"

using namespace testsupport;

namespace {

struct Placement {
    int lane;
    u32 phys;
    u32 log;  // the image block the whole of phys holds
};

struct SkipCase {
    const char* name;
    Scenario scenario;
    u8 failed;         // lanes the scheme fails at power-up
    const char* line;  // the scheme's text for them
    std::vector<Placement> where;
    // What each lane's device holds: image blocks on device blocks.
    std::array<e2e::Layout, 4> layout;
};
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

std::vector<u32> range(u32 first, u32 count) {
    std::vector<u32> v;
    for (u32 k = 0; k < count; ++k) v.push_back(first + k);
    return v;
}

Scenario skipMpf() {
    Scenario s;
    s.scheme = 0x42;
    s.imageBlocks = 110;
    s.settings = [](sim::Host& h) { mpftest::setSmpPartitions(h, {{0, 9, 8}, {12, 29, 16}, {30, 2047, 2000}}); };
    s.bad = {{{14, 15, 16}, {2, 12}, {5, 6, 10}, {100, 101, 102}}};  // lane 0: partition 1 has 2 spare
    s.selected = {{0, 40}, {98, 104}};
    return s;
}

Scenario zone(u32 scheme, std::array<std::vector<u32>, 4> bad, std::vector<std::pair<u32, u32>> selected) {
    Scenario s;
    s.scheme = scheme;
    s.imageBlocks = 2048;
    s.bad = std::move(bad);
    s.selected = std::move(selected);
    return s;
}

class SkipEndToEnd : public ::testing::TestWithParam<SkipCase> {};

}  // namespace

TEST_P(SkipEndToEnd, EverySocketHoldsItsBlocksWhereTheSchemePutsThem) {
    const SkipCase& c = GetParam();
    EngineBench e(c.scenario);
    e.run();
    expectJobPassed(e, c.failed);
    for (int lane = 0; lane < 4; ++lane) e2e::expectLayout(e, lane, c.layout[lane]);
    std::vector<sim::Host::FailReport> reports;
    for (int lane = 0; lane < 4; ++lane)
        if (c.failed & (1u << lane)) reports.push_back(e2e::laneFailed(lane));
    e2e::expectReports(e, reports);
    e2e::expectBadBlockSummaries(e);
    if (c.line) {
        EXPECT_TRUE(e.logged(c.line, true)) << c.line;
        EXPECT_EQ(e2e::logCount(e, c.line), 1) << c.line;
    }
    for (int lane = 0; lane < 4; ++lane) {
        if (c.failed & (1u << lane)) {
            EXPECT_EQ(e.dataPages(lane), 0u) << "failed lane " << lane;
        }
        for (u32 b : c.scenario.bad[lane]) EXPECT_TRUE(e.untouched(lane, b)) << "lane " << lane << " bad block " << b;
    }
    for (const Placement& p : c.where)
        EXPECT_EQ(e.blockAt(p.lane, p.phys), p.log) << "lane " << p.lane << " block " << p.phys;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, SkipEndToEnd,
    ::testing::Values(
        // Selected and data: image 0-7, 12-27, 30-40, 98-104; lane 0 has
        // three bad blocks in partition 2, which has two spare.
        SkipCase{"SkipWithPartitionStyle",
                 skipMpf(),
                 0x1,
                 "Not enough blocks in partition 1 on DUT4 \n",
                 {{1, 3, 2}, {1, 13, 12}, {1, 8, 7}, {1, 28, 27}, {2, 9, 7}, {3, 103, 100}, {3, 30, 30}},
                 {{{},
                   {{0, 0, 2}, {2, 3, 6}, {12, 13, 16}, {30, 30, 11}, {98, 98, 7}},
                   {{0, 0, 5}, {5, 7, 3}, {12, 12, 16}, {30, 30, 11}, {98, 98, 7}},
                   {{0, 0, 8}, {12, 12, 16}, {30, 30, 11}, {98, 98, 2}, {100, 103, 5}}}}},
        SkipCase{"ZoneSkip",
                 zone(0x15, {{{3, 1024}, range(1000, 22), {1023, 2047}, {500}}},
                      {{0, 5}, {997, 1003}, {1020, 1026}, {1998, 2000}}),
                 0,
                 nullptr,
                 {{0, 4, 3},
                  {0, 1025, 1001},
                  {1, 1022, 1000},
                  {1, 1024, 1001},
                  {2, 1000, 1000},
                  {2, 2023, 2000},
                  {3, 1001, 1000},
                  {3, 1024, 1001}},
                 // Zone 0: logical 0-1000 from block 0; zone 1: 1001-2000
                 // from block 1024; logical 2000 is the last programmed.
                 {{{{0, 0, 3}, {3, 4, 3}, {997, 998, 4}, {1001, 1025, 3}, {1020, 1044, 7}, {1998, 2022, 3}},
                   {{0, 0, 6}, {997, 997, 3}, {1000, 1022, 1}, {1001, 1024, 3}, {1020, 1043, 7}, {1998, 2021, 3}},
                   {{0, 0, 6}, {997, 997, 4}, {1001, 1024, 3}, {1020, 1043, 7}, {1998, 2021, 3}},
                   {{0, 0, 6}, {997, 998, 4}, {1001, 1024, 3}, {1020, 1043, 7}, {1998, 2021, 3}}}}},
        SkipCase{"ZoneSkipTooManyInAZone",
                 zone(0x15, {{range(100, 23), {}, {}, {}}}, {{0, 5}, {995, 1003}}),
                 0x1,
                 "Too many bad blocks in DUT1 (Zone 0: 23 blks)",
                 {{1, 1024, 1001}, {2, 1000, 1000}},
                 {{{},
                   {{0, 0, 6}, {995, 995, 6}, {1001, 1024, 3}},
                   {{0, 0, 6}, {995, 995, 6}, {1001, 1024, 3}},
                   {{0, 0, 6}, {995, 995, 6}, {1001, 1024, 3}}}}},
        SkipCase{"ZoneSkip2",
                 zone(0x36, {{{5, 1030}, {}, {}, {1023}}}, {{0, 8}, {995, 1010}, {1995, 1999}}),
                 0,
                 nullptr,
                 {{0, 6, 5}, {0, 1000, 999}, {0, 1024, 1000}, {0, 1031, 1006}, {0, 2024, 1999}, {3, 1024, 1000}},
                 // Zone 0: logical 0-999 from block 0; zone 1: 1000-1999
                 // from block 1024; lane 3's bad block 1023 is zone 0's spare.
                 {{{{0, 0, 5}, {5, 6, 4}, {995, 996, 5}, {1000, 1024, 6}, {1006, 1031, 5}, {1995, 2020, 5}},
                   {{0, 0, 9}, {995, 995, 5}, {1000, 1024, 11}, {1995, 2019, 5}},
                   {{0, 0, 9}, {995, 995, 5}, {1000, 1024, 11}, {1995, 2019, 5}},
                   {{0, 0, 9}, {995, 995, 5}, {1000, 1024, 11}, {1995, 2019, 5}}}}},
        SkipCase{"ZoneSkip2ZoneOverflow",
                 zone(0x36, {{{}, {}, {}, range(1100, 25)}}, {{995, 1005}, {1998, 1999}}),
                 0x8,
                 "Too many bad blocks in DUT4 (Zone 1: 25 blks)",
                 {{0, 1024, 1000}, {2, 2023, 1999}},
                 {{{{995, 995, 5}, {1000, 1024, 6}, {1998, 2022, 2}},
                   {{995, 995, 5}, {1000, 1024, 6}, {1998, 2022, 2}},
                   {{995, 995, 5}, {1000, 1024, 6}, {1998, 2022, 2}},
                   {}}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

namespace {
// "Skip with DPS": 2048 blocks, 40 bad allowed, so 2008 logical blocks of
// which 2004 to 2007 are the record blocks, placed top-down.
constexpr u32 kDpsBlocks = 2008;

void recordPage(const Geometry& g, u32 blk, u32 page, u8* bytes) {
    defaultImagePage(g, blk, page, bytes);
    if (page != 0 || blk + dps::kRecordBlocks < kDpsBlocks) return;
    dps::Put32(bytes, dps::kSignature);
    dps::Put32(bytes + dps::kBlockOff, 100);
    dps::Put32(bytes + dps::kBadCountOff, 0xEEEEEEEEu);
    const u32 entries[dps::kEntries] = {10, 20, 30, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2040};
    for (u32 j = 0; j < dps::kEntries; ++j) {
        dps::Put32(bytes + dps::EntryKindOff(j), dps::kKindEmpty);
        dps::Put32(bytes + dps::EntryBlockOff(j), entries[j]);
    }
}

// Each sector's Hamming code over its 512 data bytes, low byte first at
// sector bytes 518 to 520 (and, with spare, the code of spare bytes 0 to 2 at
// 521 and 522) for the first `sectors` 528-byte sectors of a page. The two
// codes are checked against their known answers with the codec.
void recode(u8* page, u32 sectors, bool spare) {
    for (u32 sec = 0; sec < sectors; ++sec) {
        u8* d = page + dps::kSectorBytes * sec;
        EccStoreLowFirst(d + dps::kSectorEccOff, make_ecc_512byte(d), 3);
        if (spare) EccStoreLowFirst(d + dps::kSectorEccOff + 3, make_ecc_3byte(d + dps::kSectorData), 2);
    }
}
}

TEST(DpsEndToEnd, EachSocketsRecordBlocksSitTopDownAndNameItsOwnBlocks) {
    Scenario s;
    s.scheme = 0x54;
    s.imageBlocks = 2048;
    for (int lane = 0; lane < 4; ++lane) s.bad[lane] = {10u + lane, 1500u + lane, 2047u - lane};
    const Geometry g = Geometry::thisDevice();
    s.image = [g](u32 blk, u32 page, u8* bytes) { recordPage(g, blk, page, bytes); };
    s.selected = {{0, 19}, {kDpsBlocks - 4, kDpsBlocks - 1}};
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    e2e::expectReports(e, {});
    EXPECT_TRUE(e.logged("Skt1 bad blocks= < 3> 13, 1503, 2044,", true));
    e2e::expectBadBlockSummaries(e);

    // Logical 2004 to 2007 on the four good blocks counted down from the
    // device's last: each lane has lost one of the top four to a bad block.
    const std::array<std::array<u32, 4>, 4> records = {
        {{2043, 2044, 2045, 2046}, {2043, 2044, 2045, 2047}, {2043, 2044, 2046, 2047}, {2043, 2045, 2046, 2047}}};
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        // The user area: image 0-19 skipping the lane's bad block 10 + lane;
        // the record blocks are checked below.
        const u32 bad = 10u + lane;
        e2e::expectLayout(e, lane, {{0, 0, bad}, {bad, bad + 1, 20 - bad}}, {},
                          {records[lane].begin(), records[lane].end()});
        EXPECT_EQ(e.blockAt(lane, 11u + lane), 10u + lane);
        for (u32 b : s.bad[lane]) EXPECT_TRUE(e.untouched(lane, b)) << b;
        for (u32 k = 0; k < 4; ++k) {
            const u32 phys = records[lane][3 - k];
            const u32 log = kDpsBlocks - 1 - k;
            // The record as the lane gets it: the block number 100 past the
            // lane's one bad block below it; the rising entries 10, 20, 30
            // each raised for every bad block at or below it (lane 0's 10
            // raises all three, 11, 12 and 13 the last two); entry 15 (2040)
            // lowered past the lane's top bad block; its three bad blocks
            // counted; the four sectors recoded; the rest as the image has it.
            std::vector<u8> want(g.pageBytes());
            recordPage(g, log, 0, want.data());
            dps::Put32(&want[dps::kBlockOff], 101);
            dps::Put32(&want[dps::kBadCountOff], 3);
            dps::Put32(&want[dps::EntryBlockOff(0)], lane == 0 ? 11 : 10);
            dps::Put32(&want[dps::EntryBlockOff(1)], 21);
            dps::Put32(&want[dps::EntryBlockOff(2)], 31);
            dps::Put32(&want[dps::EntryBlockOff(15)], 2039);
            recode(want.data(), 4, false);
            EXPECT_EQ(e.pageRead(lane, phys, 0), want) << "record page of block " << log << " at " << phys;
            for (u32 pg = 1; pg < e.geo.pagesPerBlock; ++pg)
                EXPECT_EQ(e.imageAt(lane, phys, pg), (ImagePage{log, pg})) << "block " << phys << " page " << pg;
            const std::vector<u8> rec = e.pageRead(lane, phys, 0);
            EXPECT_EQ(dps::Get32(rec.data()), dps::kSignature) << "record block " << log << " at " << phys;
            EXPECT_EQ(dps::Get32(rec.data() + dps::kBadCountOff), 3u) << phys;
            EXPECT_EQ(dps::Get32(rec.data() + dps::kBlockOff), 101u) << "one bad block below 100 on each lane";
            EXPECT_EQ(dps::Get32(rec.data() + dps::EntryBlockOff(0)), lane == 0 ? 11u : 10u) << phys;
            EXPECT_EQ(e.imageAt(lane, phys, 1), (ImagePage{log, 1}));
            EXPECT_EQ(e.imageAt(lane, phys, 63), (ImagePage{log, 63}));
        }
    }
}

namespace {
// "Skip_MX31" on this device (4,224-byte pages, 40 bad allowed): user area
// logical 0 to 2003, blocks 2004 to 2043 never programmed, the record area
// in image block 2044 (eight pages), the record blocks top-down at the end.
void mx31Page(const Geometry& g, u32 blk, u32 page, u8* bytes) {
    defaultImagePage(g, blk, page, bytes);
    if (page != 0 || blk != 2044) return;
    dps::Put32(bytes, dps::kSignature);
    dps::Put32(bytes + dps::kBlockOff, 7);
    dps::Put32(bytes + dps::kBadCountOff, 0xEEEEEEEEu);
    for (u32 j = 0; j < dps::kEntries; ++j) {
        dps::Put32(bytes + dps::EntryKindOff(j), dps::kKindEmpty);
        dps::Put32(bytes + dps::EntryBlockOff(j), 10);
    }
    const std::array<std::pair<u32, u32>, 3> used = {{{0, 10}, {7, 2047}, {9, 100}}};
    for (const auto& [j, blk_] : used) {
        dps::Put32(bytes + dps::EntryKindOff(j), j + 1);
        dps::Put32(bytes + dps::EntryBlockOff(j), blk_);
    }
}
}

// An image whose record area (image block 2044) holds no DPS record: the
// job ends at Initialize with error 40 and a text that says what is
// missing and where, before any socket is touched.
TEST(Mx31EndToEnd, AnImageWithoutItsRecordIsRefusedNamingTheRecord) {
    Scenario s;
    s.scheme = 0x86;
    s.imageBlocks = 2048;
    s.bad = {{{10}, {}, {}, {}}};
    s.selected = {{0, 19}, {2044, 2047}};
    EngineBench e(s);
    e.run();
    const auto err = e.step(sim::Step::Initialize).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 40u);
    EXPECT_EQ(err->file, "schemes/skip/BBMgr_Skip_MX31.cpp");
    EXPECT_EQ(err->text, std::optional<std::string>("Skip_MX31: no DPS record in the image: image block 2044 does not "
                                                    "begin with the DPS signature 0x31535044 (it holds 0xFC070000)."));
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(e.lane(lane).counters().erases, 0u) << "lane " << lane;
        EXPECT_EQ(e.dataPages(lane), 0u) << "lane " << lane;
    }
}

// The record copies are sized from the page: on this device each socket's
// top four good blocks get the eight record pages patched for it and the
// 528-byte sectors of the first three pages recoded.
TEST(Mx31EndToEnd, RunsAJobOnThisDevicesPagesWithEachSocketsRecord) {
    Scenario s;
    s.scheme = 0x86;
    s.imageBlocks = 2048;
    s.bad = {{{10, 2047}, {5, 6, 2045}, {1500}, {}}};
    const Geometry g = Geometry::thisDevice();
    s.image = [g](u32 blk, u32 page, u8* bytes) { mx31Page(g, blk, page, bytes); };
    s.selected = {{0, 19}, {2044, 2047}};
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    e2e::expectReports(e, {});
    e2e::expectBadBlockSummaries(e);

    struct Want {
        u32 block, bad, e0, e7, e9;
        std::array<u32, 4> record;  // physical blocks of logical 2044 .. 2047
    };
    const Want want[4] = {{2005, 2, 11, 2046, 101, {2043, 2044, 2045, 2046}},
                          {2006, 3, 12, 2047, 102, {2043, 2044, 2046, 2047}},
                          {2005, 1, 10, 2047, 100, {2044, 2045, 2046, 2047}},
                          {2004, 0, 10, 2047, 100, {2044, 2045, 2046, 2047}}};
    // The user area: the scheme selects all of it (image 0-2003), whatever
    // the operator chose, skipping the lane's bad blocks; the record blocks
    // are checked below.
    const e2e::Layout user[4] = {{{0, 0, 10}, {10, 11, 1994}},
                                 {{0, 0, 5}, {5, 7, 1999}},
                                 {{0, 0, 1500}, {1500, 1501, 504}},
                                 {{0, 0, 2004}}};
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const Want& w = want[lane];
        e2e::expectLayout(e, lane, user[lane], {}, {w.record.begin(), w.record.end()});
        EXPECT_EQ(e.blockAt(lane, lane == 0 ? 11 : lane == 1 ? 12 : 10), 10u);
        for (u32 b : s.bad[lane]) EXPECT_TRUE(e.untouched(lane, b)) << b;
        for (u32 b = w.block; b < w.record[0]; ++b)
            EXPECT_FALSE(e.written(lane, b, 0)) << "between user area and records: " << b;
        for (u32 k = 0; k < 4; ++k) {
            const u32 at = w.record[k];
            const std::vector<u8> p0 = e.pageRead(lane, at, 0);
            EXPECT_EQ(dps::Get32(p0.data()), dps::kSignature) << at;
            EXPECT_EQ(dps::Get32(p0.data() + 52), w.block) << "the block after the user area";
            EXPECT_EQ(dps::Get32(p0.data() + 68), w.bad);
            EXPECT_EQ(dps::Get32(p0.data() + 104), w.e0) << "entry 0";
            EXPECT_EQ(dps::Get32(p0.data() + 104 + 48), 10u) << "an empty entry keeps its block";
            EXPECT_EQ(dps::Get32(p0.data() + 440), w.e7) << "entry 7";
            EXPECT_EQ(dps::Get32(p0.data() + 552), w.e9) << "entry 9";
            EXPECT_FALSE(e.imageAt(lane, at, 0)) << "the patched record page";
            for (u32 pg = 3; pg < 8; ++pg)
                EXPECT_EQ(e.imageAt(lane, at, pg), (ImagePage{2044, pg})) << "record area page";
            EXPECT_EQ(e.imageAt(lane, at, 8), (ImagePage{2044 + k, 8}));
            for (u32 pg = 8; pg < e.geo.pagesPerBlock; ++pg)
                EXPECT_EQ(e.imageAt(lane, at, pg), (ImagePage{2044 + k, pg})) << "block " << at << " page " << pg;
            // Pages 0 to 2 byte for byte: the image's record area with the
            // lane's block after the user area, its bad-block count and the
            // used entries' blocks (0, 7, 9) as the lane maps them, then
            // every sector's codes over the patched data.
            for (u32 pg = 0; pg < 3; ++pg) {
                std::vector<u8> page(g.pageBytes());
                mx31Page(g, 2044, pg, page.data());
                if (pg == 0) {
                    dps::Put32(&page[dps::kBlockOff], w.block);
                    dps::Put32(&page[dps::kBadCountOff], w.bad);
                    dps::Put32(&page[dps::EntryBlockOff(0)], w.e0);
                    dps::Put32(&page[dps::EntryBlockOff(7)], w.e7);
                    dps::Put32(&page[dps::EntryBlockOff(9)], w.e9);
                }
                recode(page.data(), g.pageBytes() / dps::kSectorBytes, true);
                EXPECT_EQ(e.pageRead(lane, at, pg), page) << "record page " << pg << " at " << at;
            }
            // Pages 0 to 2: all eight sectors of each page recoded; page 3
            // as the image has it.
            for (u32 pg = 0; pg < 4; ++pg) {
                const std::vector<u8> p = e.pageRead(lane, at, pg);
                std::vector<u8> img(g.pageBytes());
                mx31Page(g, 2044, pg, img.data());
                for (u32 sec = 0; sec < 8; ++sec) {
                    const u8* d = p.data() + 528 * sec;
                    u8 code[5];
                    if (pg == 3) {
                        std::copy_n(img.data() + 528 * sec + 518, 5, code);
                    } else {
                        EccStoreLowFirst(code, make_ecc_512byte(d), 3);
                        EccStoreLowFirst(code + 3, make_ecc_3byte(d + 512), 2);
                    }
                    EXPECT_TRUE(std::equal(code, code + 5, d + 518)) << "page " << pg << " sector " << sec;
                }
            }
        }
    }
}
