// Tables read back from the devices: test schemes whose power-up scan reads
// a table of their own from page 0 of blocks 2047 and 2046 of each device,
// through the engine's table scan. Each socket's device gets its table
// page written before the job; what the host is told (the bad-block
// summaries, the event log, failed sockets) shows which tables were taken.
//
// The test format, in structure bytes (byte i at device byte i ^ 1 on this
// 16-bit device):
//   0..3     tag "TBL1" (or the mirror's "1LBT")
//   4        version, 1 to 9
//   6..7     n, the bad blocks listed (at most 100), little-endian
//   8 + 2k   bad block k, little-endian
//   4000     the sum of bytes 4 to 3999, little-endian (16 bits)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/kit/kit.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {

constexpr u32 kSumAt = 4000;

class TestFormat : public kit::TableCodec {
public:
    u32 Places() const override { return 2; }
    kit::TablePlace Place(u32 k) const override { return {2047 - k, 0}; }
    const char* Check(const kit::TablePage& p) const override {
        if (!p.Has(kSumAt, 2)) return "short page";
        u16 sum = 0;
        for (u32 i = 4; i < kSumAt; ++i) sum = static_cast<u16>(sum + p.Byte(i));
        return sum == p.Le16(kSumAt) ? nullptr : "checksum";
    }
    void Decode(const kit::TablePage& p, kit::TableEntries& out) const override {
        const u32 n = p.Le16(6);
        if (!out.Count(n, 100)) return;
        for (u32 k = 0; k < n; ++k)
            if (!out.Bad(p.Le16(8 + 2 * k))) return;
    }
};
const TestFormat kFormat;

constexpr kit::TableRules kFirstRules = {
    .origin = KIT_ORIGIN,
    .name = "TST-BBT",
    .tags = {"TBL1", "1LBT"},
    .tagAt = 0,
    .tagBytes = 4,
    .versionAt = 4,
    .versionMin = 1,
    .versionMax = 9,
};
constexpr kit::TableRules kNewestRules = [] {
    kit::TableRules r = kFirstRules;
    r.copies = kit::COPIES_NEWEST;
    r.missing = kit::MISSING_FAIL;
    r.missingText = "No BB-Table on Skt%d";
    return r;
}();
constexpr kit::TableRules kAllRules = [] {
    kit::TableRules r = kFirstRules;
    r.copies = kit::COPIES_ALL;
    return r;
}();

template <const kit::TableRules& R>
class BBMgr_ReadTest : public kit::ReadBackScheme<BBMgr_Skip> {
public:
    explicit BBMgr_ReadTest(BB_CTOR_ARGS) : ReadBackScheme(BB_CTOR_PASS, R, kFormat) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_ReadTest, p); }
    int Initialize() override {
        BBMgr_Skip::Initialize();
        m_table.Begin();
        return 0;
    }
};

constexpr u32 kFirstId = 0x1002, kNewestId = 0x1003, kAllId = 0x1004;
}  // namespace

BB_SCHEME_REGISTER(kFirstId, "Kit test table, first copy", "..\\readback_test.cpp",
                   BBMgr_ReadTest<kFirstRules>::Construct);
namespace newest {
BB_SCHEME_REGISTER(kNewestId, "Kit test table, newest copy", "..\\readback_test.cpp",
                   BBMgr_ReadTest<kNewestRules>::Construct);
}
namespace all {
BB_SCHEME_REGISTER(kAllId, "Kit test table, every copy", "..\\readback_test.cpp", BBMgr_ReadTest<kAllRules>::Construct);
}

namespace {

struct Table {
    const char* tag = "TBL1";  // null: the page left erased
    u8 version = 1;
    std::vector<u32> blocks = {};
    int count = -1;       // -1: the blocks' number
    bool badSum = false;  // the checksum off by one
};

// A table page as the device holds it.
std::vector<u8> tablePage(const Geometry& g, const Table& t) {
    std::vector<u8> page(g.pageBytes(), 0xFF);
    auto put = [&](u32 i, u8 v) { page[g.busWidth == 16 ? i ^ 1u : i] = v; };
    auto get = [&](u32 i) { return page[g.busWidth == 16 ? i ^ 1u : i]; };
    for (u32 i = 0; i < 4; ++i) put(i, static_cast<u8>(t.tag[i]));
    put(4, t.version);
    put(5, 0);
    const u32 n = t.count < 0 ? static_cast<u32>(t.blocks.size()) : static_cast<u32>(t.count);
    put(6, static_cast<u8>(n)), put(7, static_cast<u8>(n >> 8));
    for (std::size_t k = 0; k < t.blocks.size(); ++k) {
        put(static_cast<u32>(8 + 2 * k), static_cast<u8>(t.blocks[k]));
        put(static_cast<u32>(9 + 2 * k), static_cast<u8>(t.blocks[k] >> 8));
    }
    u16 sum = 0;
    for (u32 i = 4; i < kSumAt; ++i) sum = static_cast<u16>(sum + get(i));
    if (t.badSum) ++sum;
    put(kSumAt, static_cast<u8>(sum)), put(kSumAt + 1, static_cast<u8>(sum >> 8));
    return page;
}

void writeTable(SchemeBench& b, int lane, u32 blk, const Table& t) {
    if (!t.tag) return;
    const auto page = tablePage(b.geo, t);
    b.flash(lane).write(blk, 0, page.data(), b.geo.mainWords + b.geo.spareWords);
}

// The summary the framework posts for a lane: "Skt4 bad blocks= < 1> 3,".
std::string summary(int lane, const std::vector<u32>& blocks) {
    char head[32];
    std::snprintf(head, sizeof head, "Skt%d bad blocks= <%2d>", 4 - lane, static_cast<int>(blocks.size()));
    std::string s = head;
    for (u32 b : blocks) s += " " + std::to_string(b) + ",";
    return s;
}

}  // namespace

// A table on every socket is the scan's result: the factory's marks (block
// 5 on every device) are not looked at, and each socket's list is its own
// table's; block 2047 holds a sound copy on three sockets, the fourth
// finds its copy in block 2046.
TEST(KitReadBack, ATableOnEverySocketIsTheScansResult) {
    SchemeBench b(Geometry::thisDevice().image(10));
    b.host.setValue("bad block detection", 2);
    b.badAll({5});
    writeTable(b, 0, 2047, {.blocks = {3}});
    writeTable(b, 1, 2047, {.tag = "1LBT", .blocks = {7, 9}});
    writeTable(b, 2, 2047, {.blocks = {}});
    writeTable(b, 3, 2047, {.blocks = {4}, .badSum = true});
    writeTable(b, 3, 2046, {.version = 2, .blocks = {2}});
    b.build(kFirstId);
    b.powerUp();
    EXPECT_TRUE(b.logged(summary(0, {3}), true));
    EXPECT_TRUE(b.logged(summary(1, {7, 9}), true));
    EXPECT_TRUE(b.logged(summary(2, {}), true));
    EXPECT_TRUE(b.logged(summary(3, {2}), true)) << "the second copy: the first fails its checksum";
    EXPECT_FALSE(b.logged("no valid table"));
    EXPECT_TRUE(b.host.failReports().empty());
    b.program();
    EXPECT_EQ(b.flash(0).blockAt(4), 3u) << "block 3 skipped as the table says";
    EXPECT_EQ(b.flash(0).blockAt(5), 4u) << "block 5 programmed: the table, not the factory mark";
    EXPECT_EQ(b.flash(3).blockAt(3), 2u);
}

struct Unsound {
    const char* name;
    Table table;
    const char* why;  // the event-log line's reason
};

class KitReadBackUnsound : public ::testing::TestWithParam<Unsound> {};

// One socket's only copy (block 2046) is unsound: that socket has no
// table, the event log says why, and the factory-mark scan decides for
// every socket (the marks of block 5, not the tables' block 3).
TEST_P(KitReadBackUnsound, LeavesThatSocketWithoutATableAndTheFactoryMarksDecide) {
    const Unsound& c = GetParam();
    SchemeBench b(Geometry::thisDevice().image(10));
    b.host.setValue("bad block detection", 2);
    b.badAll({5});
    for (int lane = 0; lane < 3; ++lane) writeTable(b, lane, 2047, {.blocks = {3}});
    writeTable(b, 3, 2046, c.table);
    b.build(kFirstId);
    b.powerUp();
    EXPECT_TRUE(b.logged(std::string("TST-BBT: no valid table on Skt1 (") + c.why + " at block 2046 page 0)\n", true));
    EXPECT_FALSE(b.logged("no valid table on Skt2"));
    EXPECT_TRUE(b.logged("Use BBMARK_DEFAULT BB mark style As error met\n", true));
    for (int lane = 0; lane < 4; ++lane) EXPECT_TRUE(b.logged(summary(lane, {5}), true)) << lane;
    EXPECT_TRUE(b.host.failReports().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kit, KitReadBackUnsound,
    ::testing::Values(Unsound{"Tag", {.tag = "TBL2", .blocks = {3}}, "no tag"},
                      Unsound{"Erased", {.tag = nullptr}, "erased"},
                      Unsound{"Version", {.version = 10, .blocks = {3}}, "version out of range"},
                      Unsound{"Checksum", {.blocks = {3}, .badSum = true}, "checksum"},
                      Unsound{"BlockBeyondTheDevice", {.blocks = {3, 2048}}, "block 2048 beyond the device"},
                      Unsound{"CountAbove100", {.blocks = {3}, .count = 101}, "count 101 above 100"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Newest copy, and a socket without a table fails alone while the others
// keep theirs; with no table anywhere (new devices) the factory marks
// decide and nothing fails.
TEST(KitReadBack, TheNewestCopyWinsAndASocketWithoutOneFailsAlone) {
    {
        SchemeBench b(Geometry::thisDevice().image(10));
        b.host.setValue("bad block detection", 2);
        b.badAll({5});
        for (int lane = 0; lane < 3; ++lane) {
            writeTable(b, lane, 2047, {.version = 2, .blocks = {3}});
            writeTable(b, lane, 2046, {.version = lane == 1 ? u8(1) : u8(3), .blocks = {6}});
        }
        b.build(kNewestId);
        b.powerUp();
        EXPECT_TRUE(b.logged(summary(0, {6}), true)) << "version 3 over version 2";
        EXPECT_TRUE(b.logged(summary(1, {3}), true)) << "version 2 over version 1";
        EXPECT_TRUE(b.logged("TST-BBT: no valid table on Skt1 (erased at block 2046 page 0)\n", true));
        EXPECT_TRUE(b.logged("No BB-Table on Skt1", true));
        ASSERT_EQ(b.host.failReports().size(), 1u);
        EXPECT_EQ(b.host.failReports()[0].lanes, 0x8);
    }
    {
        SchemeBench b(Geometry::thisDevice().image(10));
        b.host.setValue("bad block detection", 2);
        b.badAll({5});
        b.build(kNewestId);
        b.powerUp();
        for (int lane = 0; lane < 4; ++lane) EXPECT_TRUE(b.logged(summary(lane, {5}), true)) << lane;
        EXPECT_TRUE(b.host.failReports().empty());
    }
}

// Every copy counts: both copies' entries together, and one unsound copy
// leaves the socket without a table.
TEST(KitReadBack, EveryCopyCountsWhenTheRulesSaySo) {
    SchemeBench b(Geometry::thisDevice().image(10));
    b.host.setValue("bad block detection", 2);
    b.badAll({5});
    for (int lane = 0; lane < 4; ++lane) {
        writeTable(b, lane, 2047, {.blocks = {3}});
        writeTable(b, lane, 2046, {.blocks = {6}, .badSum = lane == 2});
    }
    b.build(kAllId);
    b.powerUp();
    EXPECT_TRUE(b.logged("TST-BBT: no valid table on Skt2 (checksum at block 2046 page 0)\n", true));
    for (int lane = 0; lane < 4; ++lane) EXPECT_TRUE(b.logged(summary(lane, {5}), true)) << "factory marks: " << lane;
}

TEST(KitReadBack, EveryCopysEntriesTogether) {
    SchemeBench b(Geometry::thisDevice().image(10));
    b.host.setValue("bad block detection", 2);
    for (int lane = 0; lane < 4; ++lane) {
        writeTable(b, lane, 2047, {.blocks = {3}});
        writeTable(b, lane, 2046, {.version = 2, .blocks = {6}});
    }
    b.build(kAllId);
    b.powerUp();
    for (int lane = 0; lane < 4; ++lane) EXPECT_TRUE(b.logged(summary(lane, {3, 6}), true)) << lane;
}
