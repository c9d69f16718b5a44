// "MTK_MTD_MP" (0xD5), "Palm MultiPartition" (0x5D) and "Skip in Partitions
// with Table" (0xB7) through the engine, each job on four simulated sockets
// of a small device record: every socket's flash against a reference of the
// scheme's layout written here, one bad block swept over the blocks the
// layout depends on (partition starts and ends, reserves, table blocks, the
// data the table names), the sockets a layout cannot serve failed alone
// with their lines, the settings refused at Initialize; and the block
// table's bytes on every socket.
#include <gtest/gtest.h>

#include <set>

#include "bbm/codes/bch.h"
#include "schemes_e2e/layout_check.h"
#include "support/engine_bench.h"

using namespace testsupport;
using e2e::Layout;

namespace {

constexpr u32 kNone = 0xFFFFFFFFu;

sim::NandGeometry x16Device(u32 blocks, u32 pagesPerBlock) {
    sim::NandGeometry g;
    g.blocks = blocks;
    g.pagesPerBlock = pagesPerBlock;
    return g;
}

std::vector<u32> range(u32 first, u32 count) {
    std::vector<u32> v;
    for (u32 k = 0; k < count; ++k) v.push_back(first + k);
    return v;
}

// The k-th good block (from 0) counted from `from`, blocks below it
// counting as good; kNone past the device.
u32 goodBlock(const std::vector<u32>& badList, u32 from, u32 k, u32 devBlocks) {
    const std::set<u32> bad(badList.begin(), badList.end());
    for (u32 b = from; b < devBlocks; ++b) {
        if (bad.count(b)) continue;
        if (k-- == 0) return b;
    }
    return kNone;
}

// What the job must leave: per lane either the layout or a failure with
// its line (empty: failed by the framework's own checks).
struct LaneWant {
    Layout layout;
    bool failed = false;
    std::string line;
};

void expectLanes(const EngineBench& e, const std::array<LaneWant, 4>& want) {
    u8 failed = 0;
    std::vector<sim::Host::FailReport> reports;
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const LaneWant& w = want[lane];
        if (w.failed) {
            failed = static_cast<u8>(failed | (1u << lane));
            reports.push_back(e2e::laneFailed(lane));
            if (!w.line.empty()) {
                EXPECT_EQ(e2e::logCount(e, w.line), 1) << w.line;
            }
        }
        e2e::expectLayout(e, lane, w.failed ? Layout{} : w.layout);
    }
    expectJobPassed(e, failed);
    e2e::expectReports(e, reports);
    e2e::expectBadBlockSummaries(e);
}

bool blockZeroBad(const std::vector<u32>& bad) { return std::count(bad.begin(), bad.end(), 0u) > 0; }

std::optional<sim::HostError> initializeError(const Scenario& s) {
    EngineBench e(s);
    e.run();
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u) << "lane " << lane;
    return e.step(sim::Step::Initialize).error;
}

}  // namespace

struct Registration {
    u32 id;
    const char* name;
    const char* file;
};
class PartitionSchemesRegistered : public ::testing::TestWithParam<Registration> {};

TEST_P(PartitionSchemesRegistered, UnderTheirNumbersNamesAndFiles) {
    const Registration& r = GetParam();
    EXPECT_TRUE(registeredAs(r.id, r.name, r.file));
}

INSTANTIATE_TEST_SUITE_P(
    Mpf, PartitionSchemesRegistered,
    ::testing::Values(Registration{0x78, "Skip with Partition style", "..\\BBMgr_Skip_Partition_OMAP_boot.cpp"},
                      Registration{0x95, "Skip with Partition style", "..\\BBMgr_Skip_Partition_NO_OMAP_boot.cpp"},
                      Registration{0xD7, "Skip with Partition V21 style", "..\\BBMgr_Skip_Partition_V21.cpp"},
                      Registration{0xCB, "Mixed style Multiple Partition", "..\\BBMgr_PhoenixSkipType.cpp"},
                      Registration{0xD5, "MTK_MTD_MP", "..\\BBMgr_MTK_MTD_MP.cpp"},
                      Registration{0xB7, "Skip in Partitions with Table", "..\\BBMgr_Skip_Partition_Table.cpp"},
                      Registration{0x5D, "Palm MultiPartition", "..\\BBMgr_Palm_MultiPartition.cpp"}),
    [](const auto& tc) {
        char name[16];
        std::snprintf(name, sizeof name, "id%02X", tc.param.id);
        return std::string(name);
    });

// ----- MTK_MTD_MP -------------------------------------------------------------------

namespace {
// 64 blocks of 4 pages of 4096 main-area bytes. Partitions (physical
// start, data blocks): 0 (0, 10), 1 (20, 5), 2 unused, 3 (p3Start, 4); in
// the image back to back: 0-9, 10-14, 15-18.
constexpr u32 kMtdBlockBytes = 4 * 4096;
struct MtdPart {
    u32 phys, blocks;
};

Scenario mtdScenario(const std::array<std::vector<u32>, 4>& bad, u32 p3Start = 40,
                     const std::function<void(sim::Host&)>& more = {}) {
    Scenario s;
    s.scheme = 0xD5;
    s.device = x16Device(64, 4);
    s.deviceBadMax = 8;
    s.imageBlocks = 19;
    s.bad = bad;
    s.settings = [p3Start, more](sim::Host& h) {
        const u32 parts[4][2] = {{0, 10}, {20, 5}, {kNone, 0}, {p3Start, 4}};
        for (u32 j = 0; j < 4; ++j) {
            if (parts[j][0] == kNone) continue;
            h.setValue("Partition " + std::to_string(j) + " Physical Start", parts[j][0] * kMtdBlockBytes);
            // A partial block at the end of the size counts for nothing.
            h.setValue("Partition " + std::to_string(j) + " Data Size", parts[j][1] * kMtdBlockBytes + 4095);
        }
        if (more) more(h);
    };
    return s;
}

// Each partition's data from its physical start, counting good blocks from
// block 0; a socket on which a partition's last block runs off the device
// fails with its line.
LaneWant mtdWant(const std::vector<u32>& bad, u32 p3Start, int lane) {
    LaneWant w;
    if (blockZeroBad(bad)) return {{}, true, ""};
    const MtdPart parts[3] = {{0, 10}, {20, 5}, {p3Start, 4}};
    const u32 partNo[3] = {0, 1, 3};
    u32 log = 0;
    for (u32 k = 0; k < 3; ++k) {
        for (u32 i = 0; i < parts[k].blocks; ++i, ++log) {
            // The skip walk counts good blocks from block 0: the x-th good block.
            const u32 phys = goodBlock(bad, 0, parts[k].phys + i, 64);
            if (phys == kNone) {
                return {{}, true,
                        "Not enough good blocks for partition " + std::to_string(partNo[k]) + " on Skt" +
                            std::to_string(4 - lane) + " \n"};
            }
            w.layout.push_back({log, phys, 1});
        }
    }
    return w;
}

class MtdSweep : public ::testing::TestWithParam<u32> {};
}  // namespace

TEST_P(MtdSweep, EveryBadBlockBelowABlockMovesItWhicheverPartitionItLiesIn) {
    const std::array<std::vector<u32>, 4> bad = {{{3}, {GetParam()}, {15, 16}, {50}}};
    EngineBench e(mtdScenario(bad));
    e.run();
    std::array<LaneWant, 4> want;
    for (int lane = 0; lane < 4; ++lane) want[lane] = mtdWant(bad[lane], 40, lane);
    expectLanes(e, want);
    EXPECT_EQ(e2e::logCount(e, "Partition #1: PhyStartBlock#20, DataStartBlock#10, DataBlocks#5\n"), 1);
    EXPECT_EQ(e2e::logCount(e, "Partition #3: PhyStartBlock#40, DataStartBlock#15, DataBlocks#4\n"), 1);
    EXPECT_EQ(e2e::logCount(e, "Please note data blocks should be continuously allocated, NO padding data!!!!\n"), 1);
    for (u32 b = 0; b < 64; ++b) EXPECT_EQ(e.host().blockSelected(BLOCK_OP_PROGRAM, b), b < 19) << "block " << b;
}

// Partition starts and ends, the gap between partitions, the device's end.
INSTANTIATE_TEST_SUITE_P(Edges, MtdSweep, ::testing::Values(0u, 1u, 9u, 10u, 19u, 20u, 24u, 39u, 40u, 43u, 63u),
                         [](const auto& tc) { return "block" + std::to_string(tc.param); });

TEST(MtdEndToEnd, ASocketWhoseBadBlocksPushThePartitionOffTheDeviceFailsAlone) {
    // Partition 3 on blocks 58-61: three bad blocks below take socket 3's
    // last block past block 63; two leave socket 4 on 62 and 63.
    const std::array<std::vector<u32>, 4> bad = {{{5, 6}, {5, 6, 7}, {}, {61}}};
    EngineBench e(mtdScenario(bad, 58));
    e.run();
    std::array<LaneWant, 4> want;
    for (int lane = 0; lane < 4; ++lane) want[lane] = mtdWant(bad[lane], 58, lane);
    ASSERT_TRUE(want[1].failed);
    ASSERT_FALSE(want[0].failed);
    expectLanes(e, want);
}

namespace {
struct MtdRefused {
    const char* name;
    std::function<void(sim::Host&)> set;
    const char* text;
};
void PrintTo(const MtdRefused& c, std::ostream* os) { *os << c.name; }
class MtdSettings : public ::testing::TestWithParam<MtdRefused> {};
}  // namespace

TEST_P(MtdSettings, ThatPutTwoBlocksOnOneOrPastTheDeviceAreRefused) {
    const auto err = initializeError(mtdScenario({}, 40, GetParam().set));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>(GetParam().text));
    EXPECT_EQ(err->file, "schemes/mpf/BBMgr_MTK_MTD_MP.cpp");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MtdSettings,
    ::testing::Values(MtdRefused{"Overlap",
                                 [](sim::Host& h) { h.setValue("Partition 1 Physical Start", 9 * kMtdBlockBytes); },
                                 "Partition 1 shares blocks with Partition 0."},
                      MtdRefused{"PastTheDevice",
                                 [](sim::Host& h) { h.setValue("Partition 3 Physical Start", 62 * kMtdBlockBytes); },
                                 "Partition 3 (blocks 62 to 65) does not fit on the device's 64 blocks."}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ----- Palm MultiPartition ------------------------------------------------------------

namespace {
// 128 blocks of 4 pages, 12 bad blocks allowed. Boot 0-19 (reserve 18-19),
// tokens 20-49 (reserve 47-49), OS image 50-127; 128 - 12 + 3 + 2 = 121
// image blocks programmed.
constexpr u32 kPalmBlocks = 128, kPalmImage = 121;

Scenario palmScenario(const std::array<std::vector<u32>, 4>& bad, const std::function<void(sim::Host&)>& more = {}) {
    Scenario s;
    s.scheme = 0x5D;
    s.device = x16Device(kPalmBlocks, 4);
    s.deviceBadMax = 12;
    s.imageBlocks = kPalmImage;
    s.bad = bad;
    s.settings = [more](sim::Host& h) {
        h.setValue("PMP: BootCode Parition MaxBB", 2);
        h.setValue("PMP: Tokens Parition MaxBB", 3);
        h.setValue("PMP: Tokens Parition Physical Block starts", 20);
        h.setValue("PMP: OS Image Parition Physical Block starts", 50);
        if (more) more(h);
    };
    return s;
}

// Each partition's data skips its own bad blocks from its first block; a
// partition whose data does not fit below the next partition (or the
// device end) fails the socket with that partition's line.
LaneWant palmWant(const std::vector<u32>& bad, int lane) {
    if (blockZeroBad(bad)) return {{}, true, ""};
    struct P {
        u32 start, data, next;
        const char* name;
    };
    const P parts[3] = {{0, 18, 20, "bootcode"}, {20, 27, 50, "tokens"}, {50, kPalmImage - 50, kPalmBlocks, "OS image"}};
    LaneWant w;
    for (const P& p : parts) {
        u32 inside = 0;
        for (u32 b : bad) inside += b >= p.start && b < p.next;
        for (u32 k = 0; k < p.data; ++k) {
            const u32 phys = goodBlock(bad, p.start, k, kPalmBlocks);
            if (phys == kNone || phys >= p.next)
                return {{}, true,
                        "There are too many bad blocks#" + std::to_string(inside) + " in " + p.name +
                            " partition on DUT" + std::to_string(4 - lane) + " \n"};
            w.layout.push_back({p.start + k, phys, 1});
        }
    }
    return w;
}

void palmCheck(const std::array<std::vector<u32>, 4>& bad) {
    EngineBench e(palmScenario(bad));
    e.run();
    std::array<LaneWant, 4> want;
    for (int lane = 0; lane < 4; ++lane) want[lane] = palmWant(bad[lane], lane);
    expectLanes(e, want);
    for (u32 b = 0; b < kPalmImage; ++b)
        EXPECT_EQ(e.host().blockSelected(BLOCK_OP_PROGRAM, b), !(b >= 18 && b < 20) && !(b >= 47 && b < 50))
            << "block " << b;
}

class PalmSweep : public ::testing::TestWithParam<u32> {};
}  // namespace

TEST_P(PalmSweep, OneBadBlockOnSocket3MovesOnlyItsOwnPartitionsData) {
    palmCheck({{{10}, {GetParam()}, {20}, {127}}});
}

// Each partition's first and last data block, its reserve's edges, the
// programmed range's end and the device's last block.
INSTANTIATE_TEST_SUITE_P(Edges, PalmSweep,
                         ::testing::Values(0u, 1u, 17u, 18u, 19u, 20u, 21u, 46u, 47u, 49u, 50u, 51u, 120u, 121u, 127u),
                         [](const auto& tc) { return "block" + std::to_string(tc.param); });

namespace {
struct PalmCase {
    const char* name;
    std::vector<u32> bad;  // socket 3's
};
void PrintTo(const PalmCase& c, std::ostream* os) { *os << c.name; }
class PalmShortage : public ::testing::TestWithParam<PalmCase> {};
}  // namespace

TEST_P(PalmShortage, FailsOnlyTheShortSocketWithItsPartitionsLine) {
    const std::array<std::vector<u32>, 4> bad = {{{10}, GetParam().bad, {20}, {127}}};
    ASSERT_TRUE(palmWant(bad[1], 1).failed);
    palmCheck(bad);
}

// A bad block on the tokens start moves the tokens data: with three more in
// the tokens partition its last block would land on the OS image's first.
// The OS image partition holds its data up to the programmed end with 7
// blocks to spare.
INSTANTIATE_TEST_SUITE_P(Cases, PalmShortage,
                         ::testing::Values(PalmCase{"ThreeInBootCode", {1, 2, 3}},
                                           PalmCase{"FourInTokens", {25, 30, 35, 40}},
                                           PalmCase{"TokensStartAndThreeMore", {20, 21, 22, 23}},
                                           PalmCase{"EightInTheOsImage", range(60, 8)}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(PalmEndToEnd, SevenBadBlocksInTheOsImageStillFit) {
    const std::array<std::vector<u32>, 4> bad = {{{10}, range(60, 7), {20}, {127}}};
    ASSERT_FALSE(palmWant(bad[1], 1).failed);
    palmCheck(bad);
}

namespace {
struct PalmRefused {
    const char* name;
    std::function<void(sim::Host&)> set;
    const char* text;
};
void PrintTo(const PalmRefused& c, std::ostream* os) { *os << c.name; }
class PalmSettings : public ::testing::TestWithParam<PalmRefused> {};
}  // namespace

TEST_P(PalmSettings, AreRefusedAtInitialize) {
    const auto err = initializeError(palmScenario({}, GetParam().set));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>(GetParam().text));
    EXPECT_EQ(err->file, "schemes/mpf/BBMgr_Palm_MultiPartition.cpp");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PalmSettings,
    ::testing::Values(
        PalmRefused{"MissingTokensStart",
                    [](sim::Host& h) { h.clearSetting("PMP: Tokens Parition Physical Block starts"); },
                    "Missed PMP: Tokens Parition Physical Block starts'"},
        PalmRefused{"BootReserveAboveTokensStart",
                    [](sim::Host& h) { h.setValue("PMP: BootCode Parition MaxBB", 21); },
                    "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
        PalmRefused{"TokensReserveFillsThePartition", [](sim::Host& h) { h.setValue("PMP: Tokens Parition MaxBB", 30); },
                    "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        PalmRefused{"OsImageBeforeTokens",
                    [](sim::Host& h) { h.setValue("PMP: OS Image Parition Physical Block starts", 10); },
                    "PMP: OS Image Parition Physical Block starts 10 must lie after 20 and below 128"},
        PalmRefused{"ReservesAboveTheAllowance",
                    [](sim::Host& h) {
                        h.setValue("PMP: BootCode Parition MaxBB", 6);
                        h.setValue("PMP: Tokens Parition MaxBB", 7);
                    },
                    "PMP: the boot and tokens MaxBB (6 + 7) exceed the 12 bad blocks allowed"}),
    [](const auto& tc) { return std::string(tc.param.name); });
