// "Multi bad block scheme multi partition style" with its versioned table
// (0xF9) through the engine on four sockets of a small 8-bit device (64
// blocks of 8 pages of 2048 + 64 bytes): each socket's main table and
// mirror, byte for byte as the target reads them (written out here), on its
// first two good candidate blocks; the partitions' data on its good blocks
// (the boot-loader groups one to one); a second job with "bad block
// detection" on reads the tables back and writes the next version; copies
// that are garbage are passed over.
#include <gtest/gtest.h>

#include <cstring>

#include "bbm/codes/codes.h"
#include "schemes_e2e/multi_tables.h"

using namespace testsupport;
using namespace multitables;

namespace {

constexpr u32 kPage = 2048 + 64;
constexpr u32 kD = kSmallBlocks;

sim::NandGeometry x8Device() {
    sim::NandGeometry g = sim::NandGeometry::x8LargePage();
    g.blocks = kD;
    g.pagesPerBlock = 8;
    return g;
}

// The table page as programmed: four sectors of 512 map bytes and their
// 8 parity bytes, then spare bytes 32 to 63 (the tag at 2104, the version
// at 2108).
std::vector<u8> tablePage(const std::vector<u32>& bad, bool mirror, u8 version) {
    std::vector<u8> logical(kPage, 0xFF);
    for (u32 b : bad) logical[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    for (u32 s = 0; s < 4; ++s) BCH_4bits_m13(&logical[512 * s], &logical[2048 + 8 * s], 512, 8);
    std::memcpy(&logical[2048 + 56], mirror ? "1tbB" : "Bbt0", 4);
    logical[2048 + 60] = version;
    std::vector<u8> page;
    for (u32 s = 0; s < 4; ++s) {
        page.insert(page.end(), logical.begin() + 512 * s, logical.begin() + 512 * (s + 1));
        page.insert(page.end(), logical.begin() + 2048 + 8 * s, logical.begin() + 2048 + 8 * (s + 1));
    }
    page.insert(page.end(), logical.begin() + 2048 + 32, logical.end());
    return page;
}

// The first two good blocks of the candidates 63, 62, 61, 60.
std::vector<u32> tableBlocks(const std::vector<u32>& bad) {
    std::vector<u32> t;
    for (u32 b = kD; b-- > kD - 4 && t.size() < 2;)
        if (!has(bad, b)) t.push_back(b);
    return t;
}

// The boot run one to one in groups of three, then the skip run; the
// socket fails when a group has no good block, a skip partition has too
// few spare blocks, no candidate is good, or data lies on a table block.
struct Expected {
    e2e::Layout layout;
    bool fails = false;
};
Expected reference(const std::vector<Mbbs>& parts, const std::vector<u32>& bad) {
    Expected x;
    for (u32 j = 0; j < parts.size(); ++j) {
        const Mbbs& p = parts[j];
        if (j == 0) {
            for (u32 g = p.start; g < p.start + p.size; g += 3) {
                bool any = false;
                for (u32 b = g; b < g + 3 && b < p.start + p.size; ++b)
                    if (!has(bad, b)) {
                        any = true;
                        if (b < p.start + p.length) x.layout.push_back({b, b, 1});
                    }
                x.fails |= !any;
            }
            continue;
        }
        u32 inside = 0;
        for (u32 b : bad) inside += b >= p.start && b < p.start + p.size;
        x.fails |= inside > p.size - p.length;
        u32 phys = p.start;
        for (u32 log = p.start; log < p.start + p.length; ++log, ++phys) {
            while (has(bad, phys)) ++phys;
            if (log + 2 < kD) x.layout.push_back({log, phys, 1});
        }
    }
    const std::vector<u32> tables = tableBlocks(bad);
    x.fails |= tables.empty() || has(bad, 0);
    for (const e2e::Run& r : x.layout) x.fails |= has(tables, r.phys);
    if (x.fails) x.layout.clear();
    return x;
}

Scenario bch4Scenario(const std::vector<Mbbs>& parts, std::array<std::vector<u32>, 4> bad,
                      std::function<void(sim::Host&)> more = {}) {
    return smallScenario(
        0xF9, x8Device(), std::move(bad), [parts](sim::Host& h) { setMbbs(h, parts); }, std::move(more));
}

// Every socket against the reference and its tables of `version` (the
// lanes in `versions` another); answers the reports the job must have made.
std::vector<sim::Host::FailReport> expectBch4(const EngineBench& e, const std::vector<Mbbs>& parts, u8 version,
                                              const std::map<int, u8>& versions = {}) {
    std::vector<sim::Host::FailReport> reports;
    u8 failed = 0;
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const std::vector<u32>& bad = e.scenario.bad[lane];
        const Expected x = reference(parts, bad);
        if (x.fails) {
            failed |= static_cast<u8>(1u << lane);
            reports.push_back(e2e::laneFailed(lane));
            e2e::expectLayout(e, lane, {});
            continue;
        }
        const std::vector<u32> tables = tableBlocks(bad);
        e2e::expectLayout(e, lane, x.layout, {}, tables);
        const u8 v = versions.count(lane) ? versions.at(lane) : version;
        for (u32 copy = 0; copy < tables.size(); ++copy) {
            EXPECT_EQ(e.pageRead(lane, tables[copy], 0), tablePage(tablepages::sorted(bad), copy == 1, v))
                << "copy " << copy;
            for (u32 pg = 1; pg < e.geo.pagesPerBlock; ++pg) EXPECT_FALSE(e.written(lane, tables[copy], pg)) << pg;
        }
    }
    expectJobPassed(e, failed);
    return reports;
}

// Boot groups 0-2 and 3-5, skip 6-29 (20 of data) and 30-55 (20 of data).
const std::vector<Mbbs> kParts = {{0, 6, 6}, {6, 20, 24}, {30, 20, 26}};
// Socket 3: a hole in a group and the top block bad; socket 2: a block in
// each skip partition; socket 1: three candidates bad, no mirror.
const std::array<std::vector<u32>, 4> kBad = {{{}, {1, 63}, {7, 40}, {60, 61, 62}}};

}  // namespace

TEST(MbbsBch4EndToEnd, EachSocketsTablesAndASecondJobsNextVersion) {
    EngineBench e(bch4Scenario(kParts, kBad));
    e.run();
    e2e::expectReports(e, expectBch4(e, kParts, 0));
    e2e::expectBadBlockSummaries(e);
    EXPECT_TRUE(e.untouched(3, 60));
    EXPECT_EQ(tableBlocks(kBad[3]).size(), 1u) << "socket 1 has a main table and no mirror";

    // Read back: the tables give the bad blocks, the version goes up.
    e.host().setValue("bad block detection", 1);
    e.run();
    e2e::expectReports(e, expectBch4(e, kParts, 1));
    e2e::expectBadBlockSummaries(e);
    EXPECT_FALSE(e.logged("no valid table"));
}

// A copy that is garbage (a sector's parity wrong, or nothing like a table
// but its tag) is passed over: the mirror then serves, and a socket with no
// sound copy at all leaves the factory-mark scan to decide for every
// socket ("bad block detection" 2), its own table written afresh.
TEST(MbbsBch4EndToEnd, GarbageWhereTheTablesLiveIsPassedOver) {
    EngineBench e(bch4Scenario(kParts, kBad));
    e.run();
    ASSERT_FALSE(e.error());
    // Socket 4 (lane 0): one bit of its main copy's map flipped; socket 2
    // (lane 2): both copies garbage that carries the tag.
    std::vector<u8> page = e.pageRead(0, 63, 0);
    page[100] ^= 0x04;
    e.lane(0).pageWriteRaw(63, 0, page);
    std::vector<u8> garbage(kPage);
    for (u32 k = 0; k < kPage; ++k) garbage[k] = static_cast<u8>(k * 7 + 3);
    std::memcpy(&garbage[2104], "Bbt0", 4);
    garbage[2048] = 0xFF;  // no factory mark
    e.lane(2).pageWriteRaw(63, 0, garbage);
    e.lane(2).pageWriteRaw(62, 0, garbage);
    // The last candidate read holds no table: the new one starts all good,
    // not from what that page held.
    garbage[2104] = 0;
    e.lane(2).pageWriteRaw(60, 0, garbage);

    // 2: a socket without a table leaves the scan to the factory marks (1
    // would fail them all).
    e.host().setValue("bad block detection", 2);
    e.run();
    // Socket 4's mirror (version 0) and the others' copies read back;
    // socket 2's table new.
    e2e::expectReports(e, expectBch4(e, kParts, 1, {{2, 0}}));
    EXPECT_TRUE(e.logged("BB-Table: no valid table on Skt2 ("));
    EXPECT_FALSE(e.logged("no valid table on Skt4")) << "its mirror served";
}

// "MBBS BCH4: BB-Table Init Version": every table written has that version.
TEST(MbbsBch4EndToEnd, TheInitVersionSettingFixesTheVersion) {
    EngineBench e(bch4Scenario(kParts, kBad, [](sim::Host& h) { h.setValue("MBBS BCH4: BB-Table Init Version", 5); }));
    e.run();
    e2e::expectReports(e, expectBch4(e, kParts, 5));
    e.host().setValue("bad block detection", 1);
    e.run();
    expectBch4(e, kParts, 5);
}

// Every single bad-block position over the blocks the layout depends on,
// on socket 3 (lane 1) while the others keep theirs.
class MbbsBch4Sweep : public ::testing::TestWithParam<u32> {};

TEST_P(MbbsBch4Sweep, ASingleBadBlockOnOneSocket) {
    std::array<std::vector<u32>, 4> bad = kBad;
    bad[1] = {GetParam()};
    EngineBench e(bch4Scenario(kParts, bad));
    e.run();
    e2e::expectReports(e, expectBch4(e, kParts, 0));
}

INSTANTIATE_TEST_SUITE_P(Positions, MbbsBch4Sweep,
                         ::testing::Values(0u, 2u, 3u, 5u, 6u, 29u, 30u, 55u, 56u, 60u, 61u, 62u, 63u),
                         [](const auto& tc) { return "block" + std::to_string(tc.param); });

// Data reaching a table block fails its socket alone; the host's selection
// of the table blocks draws the warning, and their image data gives way to
// the tables.
TEST(MbbsBch4EndToEnd, DataOnATableBlockFailsItsSocket) {
    const std::vector<Mbbs> parts = {{0, 3, 3}, {3, 27, 27}, {30, 32, 34}};
    EngineBench e(bch4Scenario(parts, {{{}, {62, 63}, {}, {}}}));
    e.run();
    const auto reports = expectBch4(e, parts, 0);
    e2e::expectReports(e, reports);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].lanes, 0x2);
    EXPECT_TRUE(e.logged("The BB-Table blocks 61 and 60 are needed for data on SKT 3 \n", true));
    EXPECT_FALSE(e.logged("Warning: BBT reserved block"));
}

TEST(MbbsBch4EndToEnd, TableBlocksTheHostSelectedAreWarnedOf) {
    const std::vector<Mbbs> parts = {{0, 3, 3}, {3, 27, 27}, {30, 34, 34}};
    EngineBench e(bch4Scenario(parts, {}));
    e.run();
    e2e::expectReports(e, expectBch4(e, parts, 0));
    EXPECT_TRUE(e.logged("Warning: BBT reserved block 63 may be replaced with BBT information!\n", true));
    EXPECT_TRUE(e.logged("Warning: BBT reserved block 62 may be replaced with BBT information!\n", true));
}

// Refused at Initialize, with the text.
TEST(MbbsBch4EndToEnd, RefusedAtInitialize) {
    struct Case {
        const char* name;
        std::vector<Mbbs> parts;
        std::function<void(sim::Host&)> more;
        bool thisDevice;
        const char* text;
    };
    const auto set = [](const char* name, u32 v) { return [=](sim::Host& h) { h.setValue(name, v); }; };
    for (const Case& c : {
             Case{"this device's pages", kParts, {}, true, "This BBM only support large page device."},
             Case{"boot run of 7 in groups of 3",
                  {{0, 7, 9}},
                  {},
                  false,
                  "U-Boot Size must be multiple of Blocks Group."},
             Case{"group of 0", kParts, set("MBBS BCH4: Blocks Group for U-Boot", 0), false,
                  "\"MBBS BCH4: Blocks Group for U-Boot\" 0 lies outside 1 to 64"},
             Case{"one candidate", kParts, set("BB-Table reserved block number", 1), false,
                  "BB-Table location or reserved block number error."},
             Case{"location past the device", kParts, set("BB-Table location", kD), false,
                  "BB-Table location or reserved block number error."},
             Case{"more candidates than blocks below", kParts,
                  [](sim::Host& h) {
                      h.setValue("BB-Table location", 2);
                      h.setValue("BB-Table reserved block number", 4);
                  },
                  false, "BB-Table location or reserved block number error."},
         }) {
        SCOPED_TRACE(c.name);
        Scenario s = bch4Scenario(c.parts, {}, c.more);
        if (c.thisDevice) s.device.reset();
        EngineBench e(s);
        e.run();
        ASSERT_TRUE(e.step(sim::Step::Initialize).error);
        EXPECT_EQ(e.error()->code, 553u);
        EXPECT_EQ(e.error()->text.value_or(""), c.text);
    }
}
