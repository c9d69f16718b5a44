// The GMPF table schemes ("Generic MPF NFC_IMX_ECC & BBT", "Generic MPF NFC
// BBT ECC", "MPF MECC", "MPF IECC") as jobs on four sockets with different
// factory bad blocks: each socket's flash against the layout (partitions,
// the table copies with their codes, byte for byte, from
// generic_tables_reference.h), what the host was told; single bad blocks
// swept over the blocks the layout depends on; a second job on the devices
// the first wrote, in a new module life and in the same one; garbage where
// the tables live; settings refused.
#include <gtest/gtest.h>

#include <cstdio>

#include "schemes_e2e/generic_tables_reference.h"

using namespace testsupport;
using namespace mpftest;
using namespace e2e;
using namespace gmpfref;

namespace {

// A small device of this device's pages: 64 blocks of 4 pages, x16.
const Geometry SMALL{64, 64, 4, 2048, 64, 16, 6};

struct Member {
    const char* name;
    u32 id;
    Table table;
    std::vector<Part> parts;  // the last partition holds the table's copies
};
void PrintTo(const Member& m, std::ostream* os) { *os << m.name; }

// Partition 1: blocks 0-19 with 16 of data; 2: 20-43 with 20; 3: the top
// 20 blocks with 12 (the image's table: a last partition full of data, so
// that its data reaches the last block).
const std::vector<Part> PARTS = {{0, 19, 16}, {20, 43, 20}, {44, 63, 12}};
const std::vector<Part> FULL_LAST = {{0, 19, 16}, {20, 43, 20}, {44, 63, 20}};
const Member IMX{"imx_ecc", 0xAD, Table::IMAGE, FULL_LAST};
const Member IMX35{"imx35_rs", 0xDC, Table::RS, PARTS};
const Member MECC{"mecc", 0xEA, Table::V1, PARTS};
const Member IECC{"iecc", 0x101, Table::NONE, PARTS};

bool top(const Member& m) { return m.table == Table::RS || m.table == Table::V1; }
u32 copies(const Member& m) { return m.table == Table::NONE ? 0 : m.table == Table::IMAGE ? 1 : 2; }

// The bench's page; page 0 of the last block begins with the table's
// placeholder.
void image(u32 blk, u32 page, u8* bytes) {
    defaultImagePage(SMALL, blk, page, bytes);
    if (blk == SMALL.blocks - 1 && page == 0) std::memcpy(bytes, MAIN_TAG, 6);
}
Bytes imageBytes(u32 blk, u32 page) {
    Bytes b(SMALL.pageBytes());
    image(blk, page, b.data());
    return b;
}

Scenario scenario(const Member& m, const std::array<std::vector<u32>, 4>& bad, u32 detection = 2) {
    Scenario s;
    s.scheme = m.id;
    s.imageBlocks = SMALL.blocks;
    s.device = deviceOf(SMALL);
    s.deviceBadMax = SMALL.maxBad;
    s.bad = bad;
    s.image = image;
    const std::vector<Part> parts = m.parts;
    s.settings = [parts, detection](sim::Host& h) {
        setPartitions(h, parts);
        h.setValue("BBT Enabled", 0u);
        h.setValue("bad block detection", detection);
    };
    return s;
}

// Every lane's device: the partitions' data where the layout puts it, the
// table copies in page 0 of the blocks of the last logical blocks (their
// other pages the image's), nothing else; a lane the layout fails holds
// nothing. Answers the lanes the layout fails.
u8 expectMember(const EngineBench& e, const Member& m, const std::array<std::vector<u32>, 4>& bad) {
    u8 failed = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const Placement pl = placement(m.parts, bad[lane], top(m));
        if (pl.fails) {
            failed = static_cast<u8>(failed | 1u << lane);
            expectLayout(e, lane, {});
            continue;
        }
        Layout layout;
        std::vector<u32> tables;
        for (const auto& [log, phys] : pl.phys) {
            layout.push_back({log, phys, 1});
            if (log + copies(m) >= SMALL.blocks) tables.push_back(phys);
        }
        expectLayout(e, lane, layout, {}, tables);
        for (const auto& [log, phys] : pl.phys) {
            if (log + copies(m) < SMALL.blocks) continue;
            SCOPED_TRACE("lane " + std::to_string(lane) + " table copy in block " + std::to_string(phys));
            EXPECT_EQ(e.pageRead(lane, phys, 0),
                      tablePage(m.table, SMALL, bad[lane], log != SMALL.blocks - 1, imageBytes(log, 0)));
            for (u32 pg = 1; pg < SMALL.pagesPerBlock; ++pg) EXPECT_EQ(e.pageRead(lane, phys, pg), imageBytes(log, pg));
        }
    }
    return failed;
}

// Socket 4 with two bad blocks, socket 3 with a bad top block, socket 2
// with bad blocks at partition edges and next to the top, socket 1 none.
const std::array<std::vector<u32>, 4> BAD = {std::vector<u32>{5, 30}, {63}, {1, 20, 43, 62}, {}};

class GmpfJob : public ::testing::TestWithParam<Member> {};

}  // namespace

// The layout's own check values, before anything is checked against it.
TEST(GmpfReference, FollowsTheCheckValues) {
    Bytes sector(528, 0xFF);
    std::memcpy(sector.data() + 512, MAIN_TAG, 6);
    EXPECT_EQ(rs9(sector.data()), (std::array<u8, 9>{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    std::memcpy(sector.data() + 512, MIRROR_TAG, 6);
    EXPECT_EQ(rs9(sector.data()), (std::array<u8, 9>{0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}));
    std::memcpy(sector.data() + 512, MAIN_TAG, 6);
    sector[0] = 0xFC, sector[1] = 0xF3, sector[511] = 0x3F;  // bad blocks 0, 5 and 2047
    EXPECT_EQ(rs9(sector.data()), (std::array<u8, 9>{0x79, 0x16, 0xEB, 0xAB, 0xF6, 0x09, 0x5A, 0x7B, 0x8E}));
    // The 512-byte code of that table: CP0 and CP1 clear.
    EXPECT_EQ(hamming512(sector.data()), 0xFCFFFFu);
    EXPECT_EQ(hamming512(Bytes(512, 0xFF).data()), 0xFFFFFFu);
    EXPECT_EQ(hamming3(MAIN_TAG), 0x1AAu);
    Bytes data(512, 0xFF);
    EXPECT_EQ(eccV1(data.data()), (std::array<u8, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    data[0] = 0xFC;  // bad block 0
    EXPECT_EQ(eccV1(data.data()), (std::array<u8, 4>{0xFF, 0xFE, 0xFF, 0xFE}));
}

TEST(GmpfRegistry, HoldsEachMemberUnderItsNumberNameAndFile) {
    EXPECT_TRUE(registeredAs(0xAD, "Generic MPF NFC_IMX_ECC & BBT", "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT.cpp"));
    EXPECT_TRUE(registeredAs(0xDC, "Generic MPF NFC BBT ECC", "..\\BBMgr_GMPF_NFC_IMX35_BBT.cpp"));
    EXPECT_TRUE(registeredAs(0xEA, "MPF MECC", "..\\BBMgr_MPF_MECC.cpp"));
    EXPECT_TRUE(registeredAs(0x101, "MPF IECC", "..\\BBMgr_MPF_IECC.cpp"));
}

// Fresh devices: the factory marks decide; each socket gets its table
// copies on blocks of their own, the bad top block stepped over; a socket
// short of blocks in a partition fails alone.
TEST_P(GmpfJob, EachSocketHoldsItsPartitionsAndItsTableCopies) {
    const Member& m = GetParam();
    EngineBench e(scenario(m, BAD));
    strictDevices(e);
    std::vector<bool> selected;
    e.run(userSteps(), [&selected](sim::Host& h) {
        for (u32 b = 0; b < SMALL.blocks; ++b) selected.push_back(h.blockSelected(BLOCK_OP_PROGRAM, b));
    });
    const u8 failed = expectMember(e, m, BAD);
    expectJobPassed(e, failed);
    std::vector<sim::Host::FailReport> reports;
    for (int lane = 0; lane < 4; ++lane)
        if (failed & (1u << lane)) reports.push_back(laneFailed(lane));
    expectReports(e, reports);
    expectBadBlockSummaries(e);
    expectNoViolations(e);
    if (m.id == 0xAD) {
        // Its last partition has no spare block: the bad top block and the
        // one below it fail their sockets.
        EXPECT_EQ(failed, 0x6);
        EXPECT_EQ(logCount(e, "Not enough blocks in partition 2 on DUT3 \n"), 1);
    } else {
        EXPECT_EQ(failed, 0);
    }
    if (top(m)) {
        EXPECT_EQ(logCount(e, "Mapped socket: 3  BB/PP-table blocks to: 62 "), 1);
        EXPECT_EQ(logCount(e, "Mapped socket: 2  BB/PP-table blocks to: 63 "), 0);
        // The last partition's data from its end downward.
        for (u32 b = 44; b < 64; ++b) EXPECT_EQ(selected[b], b >= 52) << b;
    }
    if (m.table != Table::NONE) {
        EXPECT_TRUE(e.logged("PreProgram (BB-table) Block # 63 "));
    }
}

INSTANTIATE_TEST_SUITE_P(Members, GmpfJob, ::testing::Values(IMX, IMX35, MECC, IECC),
                         [](const auto& tc) { return std::string(tc.param.name); });

namespace {
struct Position {
    Member m;
    u32 blk;
};
void PrintTo(const Position& p, std::ostream* os) { *os << p.m.name << "_" << p.blk; }
class GmpfSweep : public ::testing::TestWithParam<Position> {};

std::vector<Position> positions() {
    std::vector<Position> out;
    for (const Member& m : {IMX, IMX35, MECC, IECC})
        for (u32 b : {0u, 15u, 16u, 19u, 20u, 39u, 40u, 43u, 44u, 51u, 52u, 60u, 61u, 62u, 63u}) out.push_back({m, b});
    return out;
}
}  // namespace

// One bad block on socket 2 (lane 2) at each block the layout depends on
// (the partitions' first and last blocks, the ends of their data, the
// table's blocks and the ones its copies move to), the other sockets
// keeping theirs.
TEST_P(GmpfSweep, TheSocketSkipsItWhereverItLies) {
    const Position& p = GetParam();
    std::array<std::vector<u32>, 4> bad = BAD;
    bad[2] = {p.blk};
    EngineBench e(scenario(p.m, bad));
    e.run();
    const u8 failed = expectMember(e, p.m, bad);
    expectJobPassed(e, failed);
}

INSTANTIATE_TEST_SUITE_P(Positions, GmpfSweep, ::testing::ValuesIn(positions()), [](const auto& tc) {
    return std::string(tc.param.m.name) + "_" + std::to_string(tc.param.blk);
});

namespace {
class GmpfSecondJob : public ::testing::TestWithParam<Member> {};
}

// A second job on the devices the first one wrote, the module loaded afresh,
// with the table scan required: the tables give the bad blocks (socket 4's
// block 30 has lost its factory mark, only its table knows it), and the
// placement and tables are those of the first job.
TEST_P(GmpfSecondJob, ReadsTheTablesBackAndLaysOutTheSame) {
    const Member& m = GetParam();
    // The image's table has no spare block at the top: no bad block there.
    std::array<std::vector<u32>, 4> bad = BAD;
    if (m.table == Table::IMAGE) bad[1] = {}, bad[2] = {1, 20, 43};
    EngineBench e(scenario(m, bad));
    e.run();
    expectJobPassed(e);
    for (u32 pg = 0; pg < 2; ++pg) e.lane(0).pageWriteRaw(30, pg, Bytes(SMALL.pageBytes(), 0xFF));
    // Required from here on: a socket without a table would fail.
    e.host().setValue("bad block detection", 1u);
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const Placement pl = placement(m.parts, bad[lane], top(m));
        for (const auto& [log, phys] : pl.phys) {
            std::vector<u8> want = imageBytes(log, 0);
            if (log + copies(m) >= SMALL.blocks)
                want = tablePage(m.table, SMALL, bad[lane], log != SMALL.blocks - 1, imageBytes(log, 0));
            EXPECT_EQ(e.pageRead(lane, phys, 0), want) << "logical " << log;
        }
    }
    EXPECT_TRUE(e.logged("BB-Signature found in device: 4  block: 63  index: 0") || m.id == 0xAD);
}

INSTANTIATE_TEST_SUITE_P(Members, GmpfSecondJob, ::testing::Values(IMX, IMX35, MECC),
                         [](const auto& tc) { return std::string(tc.param.name); });

namespace {
// What lies where socket 3's tables live when the second job starts.
struct Garbage {
    const char* name;
    std::function<void(Bytes& page)> spoil;  // of the main copy's page 0 (null: random bytes in all four)
};
void PrintTo(const Garbage& g, std::ostream* os) { *os << g.name; }
class GmpfGarbage : public ::testing::TestWithParam<Garbage> {};
}  // namespace

// Socket 3 (lane 1) without a sound table while the others have one: it
// fails alone ("Fresh and Reprogram devices are mixed", address 0x4242),
// the others get the first job's layout again.
TEST_P(GmpfGarbage, WhereTheTablesLiveFailsOnlyThatSocket) {
    const Garbage& g = GetParam();
    std::array<std::vector<u32>, 4> bad = BAD;
    bad[1] = {};
    EngineBench e(scenario(IMX35, bad));
    e.run();
    expectJobPassed(e);
    if (g.spoil) {
        Bytes page = e.pageRead(1, 63, 0);
        g.spoil(page);
        e.lane(1).pageWriteRaw(63, 0, page);
    } else {
        for (u32 blk = 60; blk < 64; ++blk) {
            Bytes page(SMALL.pageBytes());
            for (std::size_t k = 0; k < page.size(); ++k) page[k] = static_cast<u8>(k * 37 + blk);
            e.lane(1).pageWriteRaw(blk, 0, page);
        }
    }
    e.run();
    const auto& up = e.step(sim::Step::PowerUp);
    EXPECT_FALSE(up.error);
    EXPECT_EQ(up.lanesFailed, 0x2);
    ASSERT_EQ(up.reports.size(), 1u);
    EXPECT_EQ(up.reports[0].address, 0x4242u);
    EXPECT_EQ(up.reports[0].data, 1u);
    EXPECT_TRUE(e.logged("Fresh and Reprogram devices are mixed 3", true));
    for (int lane : {0, 2, 3}) {
        const Placement pl = placement(IMX35.parts, bad[lane], true);
        for (const auto& [log, phys] : pl.phys)
            if (log + 2 < SMALL.blocks) {
                EXPECT_EQ(e.pageRead(lane, phys, 1), imageBytes(log, 1)) << lane;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GmpfGarbage,
                         ::testing::Values(Garbage{"random_bytes", {}},
                                           // A bad block added to the table without its code.
                                           Garbage{"table_changed_ecc_kept", [](Bytes& p) { p[1] &= 0xFC; }},
                                           Garbage{"ecc_changed", [](Bytes& p) { p[520] ^= 0x10; }},
                                           // Only the mirror is left.
                                           Garbage{"main_copy_erased",
                                                   [](Bytes& p) { std::fill(p.begin(), p.end(), 0xFF); }}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Two power-ups in one module life see what two in separate lives see: a
// socket whose tables were erased between them fails at the second, as it
// does when the module is loaded afresh.
TEST(GmpfPowerUps, TwoInOneModuleLifeAsInTwoLives) {
    std::array<std::vector<u32>, 4> bad = BAD;
    bad[1] = {};
    EngineBench e(scenario(IMX35, bad));
    e.run();
    expectJobPassed(e);
    // The same module: a power-up that finds every socket's table, then
    // socket 2's erased (a fresh device put in), then a power-up again.
    sim::Job job(e.host(), e.prog().algorithm());
    job.begin({sim::Step::Program});
    ASSERT_TRUE(job.run(sim::Step::Initialize).ok());
    const sim::StepResult first = job.run(sim::Step::PowerUp);
    EXPECT_TRUE(first.ok());
    EXPECT_EQ(first.lanesFailed, 0);
    job.run(sim::Step::PowerDown);
    for (u32 blk = 60; blk < 64; ++blk) e.lane(2).pageWriteRaw(blk, 0, Bytes(SMALL.pageBytes(), 0xFF));
    const sim::StepResult second = job.run(sim::Step::PowerUp);
    job.run(sim::Step::PowerDown);
    // A new module life, every socket in use again.
    e.host().lanesUsedSet(0xF);
    e.run({});
    const sim::StepResult& fresh = e.step(sim::Step::PowerUp);
    for (const sim::StepResult* r : {&second, &fresh}) {
        EXPECT_EQ(r->lanesFailed, 0x4);
        ASSERT_EQ(r->reports.size(), 1u);
        EXPECT_EQ(r->reports[0].address, 0x4242u);
    }
}

// "BBT Enabled" 1: no table, every partition upward, the last blocks carry
// the image's data.
TEST(GmpfTableOff, LeavesTheImageInTheLastBlocks) {
    for (const Member& m : {IMX35, MECC}) {
        SCOPED_TRACE(m.name);
        Scenario s = scenario(m, BAD);
        const auto parts = m.parts;
        s.settings = [parts](sim::Host& h) {
            setPartitions(h, parts);
            h.setValue("BBT Enabled", 1u);
        };
        EngineBench e(s);
        e.run();
        expectJobPassed(e);
        Member off = m;
        off.table = Table::NONE;
        EXPECT_EQ(expectMember(e, off, BAD), 0);
    }
}

namespace {
struct Refusal {
    const char* name;
    u32 id;
    std::function<void(sim::Host&)> settings;
    const char* text;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
class GmpfRefused : public ::testing::TestWithParam<Refusal> {};
void parts(sim::Host& h, const std::vector<Part>& p) {
    setPartitions(h, p);
    h.setValue("BBT Enabled", 0u);
}
}  // namespace

// Settings the family cannot serve end the job at Initialize, before any
// socket is touched.
TEST_P(GmpfRefused, AtInitializeWithItsText) {
    const Refusal& c = GetParam();
    Scenario s = scenario(IMX35, BAD);
    s.scheme = c.id;
    s.settings = c.settings;
    EngineBench e(s);
    e.run();
    const auto err = e.step(sim::Step::Initialize).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>(c.text));
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u) << lane;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GmpfRefused,
    ::testing::Values(Refusal{"table_switch_missing", 0xDC, [](sim::Host& h) { setPartitions(h, PARTS); },
                              "Missing parameter: BBT Enabled"},
                      Refusal{"table_switch_missing_mecc", 0xEA, [](sim::Host& h) { setPartitions(h, PARTS); },
                              "Missing parameter: BBT Enabled"},
                      Refusal{"table_switch_out_of_range", 0xDC,
                              [](sim::Host& h) {
                                  setPartitions(h, PARTS);
                                  h.setValue("BBT Enabled", 2u);
                              },
                              "\"BBT Enabled\" 2 lies outside 0 to 1"},
                      Refusal{"end_before_start", 0xDC,
                              [](sim::Host& h) {
                                  parts(h, {{0, 19, 16}, {30, 25, 0}});
                              },
                              "Partition Start address exceeds end address."},
                      Refusal{"length_beyond_size", 0xEA,
                              [](sim::Host& h) {
                                  parts(h, {{0, 19, 21}});
                              },
                              "Partition length exceeds partition size."},
                      Refusal{"overlap", 0xAD,
                              [](sim::Host& h) {
                                  parts(h, {{0, 19, 16}, {19, 63, 20}});
                              },
                              "Partition overlap."},
                      Refusal{"used_after_unused", 0x101,
                              [](sim::Host& h) {
                                  parts(h, {{0, 19, 16}, {UNUSED, UNUSED, 0}, {44, 63, 12}});
                              },
                              "Partition overlap."},
                      Refusal{"end_beyond_device", 0xDC,
                              [](sim::Host& h) {
                                  parts(h, {{0, 65, 16}});
                              },
                              "Partition End Address exceeds device size."}),
    [](const auto& tc) { return std::string(tc.param.name); });

// An image without the placeholder where the table goes ends the program
// with its error; no socket gets a table.
TEST(GmpfImageTable, WithoutThePlaceholderIsRefused) {
    Scenario s = scenario(IMX, {});
    s.image = [](u32 blk, u32 page, u8* bytes) { defaultImagePage(SMALL, blk, page, bytes); };
    EngineBench e(s);
    e.run();
    const auto err = e.step(sim::Step::Program).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 552u);
    EXPECT_EQ(err->text, std::optional<std::string>("Bbt0 Signature not found in image.bin"));
    EXPECT_TRUE(e.logged("BB-TABLE not found in image.bin - 0", true));
    for (int lane = 0; lane < 4; ++lane) EXPECT_FALSE(e.written(lane, 63, 0)) << lane;
}

// "MPF IECC" keeps no table: with the table scan required it still finds
// the factory marks and every socket passes; the blocks from "Internal ECC
// Starting Block #" on are the device's to correct, so a bit error in a
// spare area there is not a verify failure, below it it is.
TEST(GmpfOnChipEcc, FromItsStartBlockTheSpareAreaIsTheDevices) {
    Scenario s = scenario(IECC, BAD, 1);
    const auto settings = s.settings;
    s.settings = [settings](sim::Host& h) {
        settings(h);
        h.setValue("Internal ECC Starting Block #", 20u);
    };
    EngineBench e(s);
    // A spare word of block 10's page 1 (socket 1) and of block 21's
    // (socket 4) read with a flipped bit (no blank check: it would see it).
    sim::NandFaults f3 = e.lane(3).faults(), f0 = e.lane(0).faults();
    f3.bitFlips.push_back({10, 1, 2048 + 10, 0x0100});
    f0.bitFlips.push_back({21, 1, 2048 + 10, 0x0100});
    e.lane(3).faultsSet(f3);
    e.lane(0).faultsSet(f0);
    e.run({sim::Step::Erase, sim::Step::Program, sim::Step::Verify});
    EXPECT_FALSE(e.error());
    EXPECT_EQ(e.step(sim::Step::PowerUp).lanesFailed, 0);
    EXPECT_EQ(e.step(sim::Step::Verify).lanesFailed, 0x8);
    EXPECT_TRUE(e.logged("BBM Use BBMARK_DEFAULT BB mark style\n", true));
    EXPECT_TRUE(e.logged("BBMgr_MPF_IECC was built on "));
    EXPECT_TRUE(e.logged("Int. ECC Block# :20 dbg:1"));
    for (int lane : {0, 1, 2}) {
        const Placement pl = placement(IECC.parts, BAD[lane], false);
        for (const auto& [log, phys] : pl.phys) EXPECT_EQ(e.blockAt(lane, phys), log) << lane;
    }
}

// On a device of 4,096 blocks the table's second half lies in sector 1's
// data (bad block 2048 in page byte 528, bits 0-1) under its own code.
TEST(GmpfTwoSectors, BlocksFrom2048OnLieInSectorOne) {
    const Geometry big{4096, 4096, 2, 2048, 64, 16, 80};
    const std::vector<Part> parts = {{0, 9, 8}, {4080, 4095, 8}};
    const std::array<std::vector<u32>, 4> bad = {std::vector<u32>{5, 2048, 4095}, {2049, 3000}, {}, {4093, 4094}};
    for (const Member& member : {IMX35, MECC}) {
        SCOPED_TRACE(member.name);
        Member m = member;
        m.parts = parts;
        Scenario s = scenario(m, bad);
        s.imageBlocks = big.blocks;
        s.device = deviceOf(big);
        s.deviceBadMax = big.maxBad;
        s.image = [big](u32 blk, u32 page, u8* bytes) { defaultImagePage(big, blk, page, bytes); };
        EngineBench e(s);
        // The whole device's blank check adds nothing here.
        e.run({sim::Step::Erase, sim::Step::Program, sim::Step::Verify});
        expectJobPassed(e);
        for (int lane = 0; lane < 4; ++lane) {
            SCOPED_TRACE("lane " + std::to_string(lane));
            const Placement pl = placement(parts, bad[lane], true);
            for (u32 log : {big.blocks - 1, big.blocks - 2}) {
                Bytes page(big.pageBytes());
                defaultImagePage(big, log, 0, page.data());
                const Bytes want = tablePage(m.table, big, bad[lane], log != big.blocks - 1, page);
                EXPECT_EQ(e.pageRead(lane, pl.phys.at(log), 0), want) << "logical " << log;
            }
            // Structure byte 528 is the second byte of bus word 264.
            const Bytes main = e.pageRead(lane, pl.phys.at(big.blocks - 1), 0);
            EXPECT_EQ(main[529] & 0x03, lane == 0 ? 0 : 3);
            if (m.table == Table::RS && lane != 2) {
                EXPECT_NE(Bytes(main.begin() + 1047, main.begin() + 1056), Bytes(9, 0xFF)) << "sector 1's code";
            }
        }
    }
}

// On an 8-bit device with 512-byte pages the family's mark is spare byte 5
// alone: a factory mark there makes the block bad, and it is skipped.
TEST(GmpfSmallPages, TheMarkAtSpareByteFiveAloneMakesTheBlockBad) {
    const Geometry small{128, 128, 8, 512, 16, 8, 4};
    const std::vector<Part> parts = {{0, 63, 60}, {64, 127, 60}};
    Scenario s;
    s.scheme = 0x101;
    s.imageBlocks = small.blocks;
    s.device = deviceOf(small);
    s.deviceBadMax = small.maxBad;
    s.bad = {std::vector<u32>{10}, {}, {70, 71}, {}};
    s.markWords = {5};
    s.settings = [parts](sim::Host& h) { setPartitions(h, parts); };
    EngineBench e(s);
    e.run();
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) {
        const Placement pl = placement(parts, s.bad[lane], false);
        Layout layout;
        for (const auto& [log, phys] : pl.phys) layout.push_back({log, phys, 1});
        expectLayout(e, lane, layout);
    }
}
