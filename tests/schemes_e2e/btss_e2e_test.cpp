// "Skip MPF BTSS" through the engine on four sockets of a small device
// (64 blocks of 8 pages of this device's size): block 0 of every socket
// holds its bad-block list page three times and its status page, byte for
// byte as the target's boot code reads them (written out here, the codes'
// check values among them); the partitions' data lies on each socket's good
// blocks; a second job on the same devices writes the same.
#include <gtest/gtest.h>

#include "bbm/codes/codes.h"
#include "schemes_e2e/multi_tables.h"

using namespace testsupport;
using namespace multitables;
using mpftest::Part;

namespace {

constexpr u32 kPage = tablepages::kPageBytes;
constexpr u32 kMain = 4096;

void parity(tablepages::Layout& l) {
    for (u32 s = 0; s < 4; ++s) BchBtssSector(&l.b[512 * s], &l.b[kMain + 4 + 14 * s]);
}

std::vector<u8> listPage(std::vector<u32> bad) {
    bad = tablepages::sorted(bad);
    tablepages::Layout l(kPage);
    l.at(0, {0xBA, 0xDD, 0xB1, 0x0C}).be16(4, static_cast<u32>(bad.size()));
    for (u32 k = 0; k < bad.size(); ++k) l.be16(6 + 2 * k, bad[k]);
    const u32 end = 6 + 2 * static_cast<u32>(bad.size());
    l.le16(end, CRC16_BTSS.Compute(l.b.data(), end));
    parity(l);
    return l.b;
}

std::vector<u8> statusPage(const std::vector<u32>& bad) {
    tablepages::Layout l(kPage);
    l.text(0, "STAT").be16(4, static_cast<u32>(bad.size())).at(6, {0, 1, 0, 1, 0, 0, 0, 0, 0, 0});
    l.at(1266, {0, 0, 0, 0});
    l.le16(2020, CRC16_BTSS.Compute(l.b.data(), 2020));
    parity(l);
    return l.b;
}

Scenario btssScenario(const std::vector<Part>& parts, std::array<std::vector<u32>, 4> bad) {
    return smallScenario(0xED, smallDevice(), std::move(bad),
                         [parts](sim::Host& h) { setPartitionsWithAttributes(h, parts); });
}

// What every socket holds: its record in block 0 (pages 0 to 3), the
// partitions' data on its good blocks, image block 0 from page 4 on in
// block 0; a failed socket holds nothing.
void expectBtss(const EngineBench& e, const std::vector<Part>& parts, e2e::Layout extra = {}) {
    u8 failed = 0;
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        bool fails = false;
        e2e::Layout l = qmpLayout(parts, e.scenario.bad[lane], &fails);
        if (fails) {
            failed |= static_cast<u8>(1u << lane);
            e2e::expectLayout(e, lane, {});
            continue;
        }
        l.insert(l.end(), extra.begin(), extra.end());
        e2e::expectLayout(e, lane, l, {}, {0});
        const std::vector<u8> list = listPage(e.scenario.bad[lane]);
        for (u32 pg = 0; pg < 3; ++pg) EXPECT_EQ(structureOf(e.pageRead(lane, 0, pg)), list) << "page " << pg;
        EXPECT_EQ(structureOf(e.pageRead(lane, 0, 3)), statusPage(e.scenario.bad[lane]));
        for (u32 pg = 4; pg < e.geo.pagesPerBlock; ++pg) EXPECT_EQ(e.imageAt(lane, 0, pg), (ImagePage{0, pg})) << pg;
    }
    expectJobPassed(e, failed);
}

const std::vector<Part> kParts = {{0, 29, 20}, {30, 59, 20}};
const std::array<std::vector<u32>, 4> kBad = {{{}, {5, 20}, {63, 31}, {1, 2, 3}}};

}  // namespace

TEST(BtssEndToEnd, BlockZeroHoldsEachSocketsListAndStatusPages) {
    EngineBench e(btssScenario(kParts, kBad));
    e.host().workSpaceSizeSet(8 * kPage);
    e.run();
    expectBtss(e, kParts);
    e2e::expectReports(e, {});
    e2e::expectBadBlockSummaries(e);
    // The check values: no bad blocks, and a sector of 512 bytes FF.
    const std::vector<u8> list = structureOf(e.pageRead(0, 0, 0));
    EXPECT_EQ(std::vector<u8>(list.begin(), list.begin() + 8),
              (std::vector<u8>{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00, 0x34, 0xF7}));
    EXPECT_EQ(std::vector<u8>(list.begin() + kMain + 18, list.begin() + kMain + 31),
              (std::vector<u8>{0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65, 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A}));
    const std::vector<u8> status = structureOf(e.pageRead(0, 0, 3));
    EXPECT_EQ(std::vector<u8>(status.begin(), status.begin() + 16),
              (std::vector<u8>{0x53, 0x54, 0x41, 0x54, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_NE(structureOf(e.pageRead(1, 0, 0)), structureOf(e.pageRead(2, 0, 0)));

    // A second job on the devices the first one wrote: the same.
    e.run();
    expectBtss(e, kParts);
}

// Every single bad-block position over the partitions' edges and the
// device's last block, on socket 3 (lane 1) while the others keep theirs;
// block 0 bad fails the socket.
class BtssSweep : public ::testing::TestWithParam<u32> {};

TEST_P(BtssSweep, ASingleBadBlockOnOneSocket) {
    std::array<std::vector<u32>, 4> bad = kBad;
    bad[1] = {GetParam()};
    EngineBench e(btssScenario(kParts, bad));
    e.host().workSpaceSizeSet(8 * kPage);
    e.run();
    expectBtss(e, kParts);
}

INSTANTIATE_TEST_SUITE_P(Positions, BtssSweep, ::testing::Values(0u, 1u, 29u, 30u, 59u, 60u, 63u),
                         [](const auto& tc) { return "block" + std::to_string(tc.param); });

// Without a partition over block 0 the record still lies in device block 0
// of every socket, and the image's block 0 from page 4 on.
TEST(BtssEndToEnd, TheRecordStaysInBlockZeroWithoutAPartitionThere) {
    const std::vector<Part> parts = {{10, 29, 10}};
    EngineBench e(btssScenario(parts, kBad));
    e.host().workSpaceSizeSet(8 * kPage);
    e.run();
    expectBtss(e, parts, {{0, 0, 1}});
}

// The work space must hold two pages per socket; every partition's four
// settings are required.
TEST(BtssEndToEnd, RefusedAtInitialize) {
    struct Case {
        const char* name;
        u32 workSpace;
        const char* cleared;
        u32 code;
        const char* text;
    };
    for (const Case& c :
         {Case{"work space", 8 * kPage - 1, nullptr, 545, "Work Space not large enough, check Database !!!"},
          Case{"attribute", 8 * kPage, "QMP Partition 9 Attribute", 553,
               "Missing parameter: QMP Partition 9 Attribute"}}) {
        SCOPED_TRACE(c.name);
        Scenario s = btssScenario(kParts, kBad);
        EngineBench e(s);
        e.host().workSpaceSizeSet(c.workSpace);
        if (c.cleared) e.host().clearSetting(c.cleared);
        e.run();
        ASSERT_TRUE(e.step(sim::Step::Initialize).error);
        EXPECT_EQ(e.error()->code, c.code);
        EXPECT_EQ(e.error()->text.value_or(""), c.text);
        for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u);
    }
}
