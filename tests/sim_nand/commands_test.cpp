// The NAND model's command table, driven through the FPGA's lane ports.
#include <optional>
#include <sstream>

#include "sim_nand/BusRig.h"

namespace {

using namespace rig;
using sim::NandFaults;
using sim::NandGeometry;

// Sends NAND commands, addresses and data through the FPGA's ports to four device models and
// checks the answers. A compare read returns one flag per lane, bit i set when lane i differs from
// the expected value in an unmasked bit; counters and page contents are read from the devices
// directly. An operation runs as command, address, data, confirm and status polls. The polls leave
// the device in status mode and the compare mask changed, so a data read afterwards needs 0x00 and
// its own mask. The fixture gives each of its tests a new rig.
struct NandCommands : ::testing::Test {
    BusRig r;
};

TEST_F(NandCommands, ResetAndIdOnFourLanesFlagTheLaneThatAnswersWrong) {
    NandFaults f;
    f.wrongId.push_back({2, 1, 0x00BD});  // lane 2: device ID wrong at the second ID command only
    r.dev[2].faultsSet(f);
    r.resetAll();
    for (int pass = 1; pass <= 3; ++pass) {
        r.cmd(0x90);
        r.addr(0x00);
        EXPECT_EQ(r.expect(0x00AD), 0) << "pass " << pass;
        EXPECT_EQ(r.expect(0x00BC), pass == 2 ? 0x4 : 0) << "pass " << pass;
        // The lane's read register keeps what lane 2 drove in the last cycle. Reading it takes no
        // new cycle, so the compare below goes on with the third ID word.
        EXPECT_EQ(BusRig::dutRead(2).read(), pass == 2 ? 0x00BD : 0x00BC);
        EXPECT_EQ(r.compare({0x0090, 0x0055, 0x0056}), 0);
    }
    for (auto& d : r.dev) EXPECT_EQ(d.counters().idCommands, 3u);
}

TEST_F(NandCommands, ProgramOnlyClearsBitsUntilTheBlockIsErased) {
    const std::vector<u16> a = pattern(r.geo(), 1), b = pattern(r.geo(), 2);
    std::vector<u16> both(a.size());
    // Programming turns ones into zeros and never back, so a page programmed twice holds the AND:
    // 0x0FF0 and then 0x3C3C leave 0x0C30.
    for (size_t k = 0; k < a.size(); ++k) both[k] = static_cast<u16>(a[k] & b[k]);
    const u32 row = 7 * 64 + 3;
    r.resetAll();
    r.program(row, a);
    EXPECT_EQ(r.waitReady(), 0);
    EXPECT_EQ(r.statusFail(), 0);
    r.readSetup(row);
    EXPECT_EQ(r.compare(a), 0);

    r.program(row, b);
    EXPECT_EQ(r.waitReady(), 0);
    r.readSetup(row);
    EXPECT_EQ(r.compare(both), 0);
    for (auto& d : r.dev) EXPECT_EQ(d.pageRead(7, 3), bytesOf(r.geo(), both));

    r.erase(7);
    EXPECT_EQ(r.waitReady(), 0);
    EXPECT_EQ(r.statusFail(), 0);
    r.readSetup(row);
    EXPECT_EQ(r.compare(std::vector<u16>(r.geo().pageUnits(), 0xFFFF)), 0);
    for (auto& d : r.dev) {
        EXPECT_TRUE(d.pageErased(7, 3));
        EXPECT_EQ(d.eraseCount(7), 1u);
        EXPECT_EQ(d.pagesStored(), 0u);
    }
}

struct FailCase {
    const char* name;
    unsigned lane;
    bool erase;
};
struct StatusFail : ::testing::TestWithParam<FailCase> {};

TEST_P(StatusFail, OnlyTheFailingLaneShowsStatusFailAndKeepsItsContents) {
    const FailCase c = GetParam();
    BusRig r;
    const std::vector<u16> data = pattern(r.geo(), 3);
    // Fills page 0 so that a failed erase can be told from a good one; in an empty block both
    // would read as erased. The program case uses page 1 instead.
    for (auto& d : r.dev) d.pageWriteRaw(5, 0, bytesOf(r.geo(), pattern(r.geo(), 9)));
    NandFaults f;
    if (c.erase)
        f.eraseFail.push_back(5);
    else
        f.programFail.push_back({5, 1});
    r.dev[c.lane].faultsSet(f);
    r.resetAll();
    if (c.erase)
        r.erase(5);
    else
        r.program(5 * 64 + 1, data);
    // A failed operation still ends: the lane turns ready, and status bit 0 alone tells of the
    // failure.
    EXPECT_EQ(r.waitReady(), 0);
    EXPECT_EQ(r.statusFail(), 1u << c.lane);
    for (unsigned i = 0; i < 4; ++i) {
        const bool failed = i == c.lane;
        if (c.erase)
            EXPECT_EQ(r.dev[i].pageErased(5, 0), !failed) << i;
        else
            EXPECT_EQ(r.dev[i].pageRead(5, 1),
                      failed ? std::vector<std::uint8_t>(r.geo().pageBytes(), 0xFF) : bytesOf(r.geo(), data))
                << i;
    }
    // A reset clears the failure.
    r.resetAll();
    // The fault itself is still set in the device; the status it left behind is what has gone.
    EXPECT_EQ(r.statusFail(), 0);
}
INSTANTIATE_TEST_SUITE_P(Nand, StatusFail,
                         ::testing::Values(FailCase{"program_lane0", 0, false}, FailCase{"program_lane3", 3, false},
                                           FailCase{"erase_lane1", 1, true}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(NandCommands, PerLaneAddressesAndDataReachEachLaneAndCompareAgainstEachLane) {
    const std::array<u32, 4> rows{0x000140, 0x000540, 0x000940, 0x000D40};
    r.resetAll();
    r.cmd(0x80);
    r.address(0, rows);
    for (u32 k = 0; k < 8; ++k) r.perLane({u16(0x1000 + k), u16(0x2000 + k), u16(0x3000 + k), u16(0x4000 + k)}, false);
    r.cmd(0x10);
    EXPECT_EQ(r.waitReady(), 0);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(r.dev[i].unitRead(rows[i] / 64, rows[i] % 64, 7), 0x1000 * (i + 1) + 7) << i;
        EXPECT_EQ(r.dev[i].pagesStored(), 1u);
    }
    // Per-lane compare: NAND mode 0x08 compares lane i with its own register.
    r.readSetup(rows);
    // readSetup() polled the status and left the mask at 0xFFBF, so without this line only bit 6
    // would be compared.
    r.cmpMask = 0;
    for (u32 k = 0; k < 8; ++k) {
        // In cycle 6 lane 1 is given 0x2007 to compare with the 0x2006 it stored, so flag 0x2 must
        // rise there and nowhere else.
        for (unsigned i = 0; i < 4; ++i)
            BusRig::dutAddr(i) = static_cast<u16>(0x1000 * (i + 1) + k + (i == 1 && k == 6));
        r.nandMode |= 0x08;
        const u16 flags = r.port;
        r.nandMode &= static_cast<u16>(~0x08);
        EXPECT_EQ(flags, k == 6 ? 0x2 : 0) << k;
        EXPECT_EQ(BusRig::dutRead(3).read(), 0x4000 + k);
    }
}

TEST_F(NandCommands, ALaneSwitchedOffInTheSocketRegisterSeesNoCycle) {
    r.resetAll();
    // auto makes this a copy, so it keeps the present counts while the device goes on counting.
    const auto before = r.dev[1].counters();
    r.fpga.activeLanesSet(0xD);
    EXPECT_EQ(r.socket.read() >> 12, 0xD);
    r.program(64, pattern(r.geo(), 4));
    EXPECT_EQ(r.waitReady(), 0);
    EXPECT_EQ(r.dev[1].counters().commands, before.commands);
    EXPECT_EQ(r.dev[1].counters().dataInCycles, before.dataInCycles);
    EXPECT_TRUE(r.dev[1].pageErased(1, 0));
    EXPECT_FALSE(r.dev[3].pageErased(1, 0));
    // Read compare: the switched-off lane never mismatches.
    r.readSetup(64);
    // compare() ORs the flags of four cycles against a wrong value: lanes 0, 2 and 3 mismatch,
    // which is 0xD, and lane 1 adds nothing.
    EXPECT_EQ(r.compare(std::vector<u16>(4, 0x1234)), 0xD);
}

TEST_F(NandCommands, AWordIsStoredHighByteFirstAndDumpsKeepThatLayout) {
    r.resetAll();
    r.program(0, {0x1234, 0xABCD});
    EXPECT_EQ(r.waitReady(), 0);
    const std::vector<std::uint8_t> p = r.dev[0].pageRead(0, 0);
    EXPECT_EQ(p[0], 0x12);
    EXPECT_EQ(p[1], 0x34);
    EXPECT_EQ(p[2], 0xAB);
    EXPECT_EQ(p[3], 0xCD);
    EXPECT_EQ(p[4], 0xFF);

    std::stringstream dump;
    // One block is written out in full, erased pages included: 64 pages of 4224 bytes.
    r.dev[0].dumpSave(dump, 0, 1);
    EXPECT_EQ(dump.str().size(), 64u * 4224u);
    EXPECT_EQ(dump.str().substr(0, 5), std::string("\x12\x34\xAB\xCD\xFF", 5));
    sim::NandDevice copy;
    EXPECT_EQ(copy.dumpLoad(dump, 3), 64u);
    EXPECT_EQ(copy.pageRead(3, 0), p);
    EXPECT_EQ(copy.pagesStored(), 1u);  // erased pages of the dump cost nothing
    // 100 bytes are less than one page, which dumpLoad() refuses by throwing.
    std::stringstream partial(std::string(100, '\0'));
    EXPECT_THROW(copy.dumpLoad(partial), std::runtime_error);
}

TEST_F(NandCommands, StatusThenReadModeReturnsToDataOutputWithoutANewArrayRead) {
    for (auto& d : r.dev) d.pageWriteRaw(2, 5, bytesOf(r.geo(), {0x1111, 0x2222, 0x3333, 0x4444}));
    r.resetAll();
    r.cmd(0x00);
    r.address(1, 2 * 64 + 5);
    r.cmd(0x30);
    EXPECT_EQ(r.waitReady(), 0);
    const auto loads = r.dev[0].counters().pageLoads;
    // waitReady() left the device in status mode, so this 0x00 is needed before data can be read.
    // It carries no address, so the column stays where it was: output begins at column 1 with
    // 0x2222 and, after the status read below, goes on with 0x3333.
    r.cmd(0x00);
    EXPECT_EQ(r.expect(0x2222), 0);
    r.cmd(0x70);
    EXPECT_EQ(r.expect(0x40, u16(~0x40)), 0);
    r.cmd(0x00);
    EXPECT_EQ(r.expect(0x3333), 0);
    EXPECT_EQ(r.expect(0x4444), 0);
    EXPECT_EQ(r.dev[0].counters().pageLoads, loads);
}

TEST_F(NandCommands, BusyLastsItsPollsAndModelTimeCoversTheOperation) {
    r.dev[0].timing().programPolls = 5;
    r.resetAll();
    const std::uint64_t t0 = r.fpga.nowNs();
    r.program(0, {0x0000});
    r.cmd(0x70);
    // Bit 0 of the flags is lane 0, the device whose poll count was changed. Its first ready read
    // ends the loop and is not counted.
    int busyReads = 0;
    while (r.expect(0x40, u16(~0x40)) & 1) ++busyReads;
    EXPECT_EQ(busyReads, 5);
    EXPECT_GE(r.fpga.nowNs() - t0, r.dev[0].timing().programNs);
}

TEST_F(NandCommands, StuckBusyAndAbsentDevicesFailTheirLanesOnly) {
    NandFaults stuck, absent;
    stuck.stuckBusy = true;
    absent.absent = true;
    r.dev[0].faultsSet(stuck);
    r.dev[3].faultsSet(absent);
    // Sent without resetAll(), which would expect no busy lane, while lane 0 never turns ready.
    r.cmd(0xFF);
    EXPECT_EQ(r.waitReady(), 0x1);  // an absent device floats: all ones reads "ready"
    r.cmd(0x90);
    r.addr(0x00);
    // Lane 3 floats at 0xFFFF and lane 0 gives no ID while it is busy, so both mismatch.
    EXPECT_EQ(r.expect(0x00AD), 0x8 | 0x1);
    EXPECT_EQ(BusRig::dutRead(3).read(), 0xFFFF);
}

TEST_F(NandCommands, ChipEnableHighMakesEveryLaneIgnoreCycles) {
    r.resetAll();
    const auto before = r.dev[2].counters();
    r.fpga.pinLevelSet(8, 1);
    // With the pin high the whole program passes the devices by: its cycles count as ignored, not
    // as commands.
    r.program(0, {0x0000});
    EXPECT_EQ(r.dev[2].counters().commands, before.commands);
    EXPECT_GT(r.dev[2].counters().ignoredCycles, before.ignoredCycles);
    r.fpga.pinLevelSet(8, 0);
    EXPECT_TRUE(r.dev[2].pageErased(0, 0));
}

// The data-port cycles of a page loop, with nothing else on the bus between
// them, reach each device exactly as single cycles would: a device looked at
// or changed directly between two of them has seen every cycle before and
// sees every cycle after.
TEST_F(NandCommands, ADeviceUsedDirectlyBetweenDataPortCyclesSeesEachCycleInOrder) {
    r.resetAll();
    const std::vector<u16> units = pattern(r.geo(), 7);
    NandFaults absent;
    absent.absent = true;

    // Program: lane 1 misses data cycles 10..19 while it is absent, so the
    // rest of its data lands ten columns early and its last ten stay erased.
    // A copy of lane 2 taken after cycle 7 holds those 8 cycles and no
    // later one; lane 2 itself goes on.
    const auto inBefore = r.dev[1].counters().dataInCycles;
    r.cmd(0x80);
    r.address(0, 9);
    std::optional<sim::NandDevice> copy;
    for (u32 k = 0; k < units.size(); ++k) {
        // These changes come before the write of cycle k, so the copy made at k == 8 has cycles 0
        // to 7. The count is checked after the write, so at k == 5 it must have grown by 6.
        if (k == 10) r.dev[1].faultsSet(absent);
        if (k == 20) r.dev[1].faultsSet({});
        if (k == 8) copy.emplace(r.dev[2]);
        r.port = units[k];
        if (k == 5) {
            EXPECT_EQ(r.dev[1].counters().dataInCycles, inBefore + 6);
        }
    }
    EXPECT_EQ(copy->counters().dataInCycles, inBefore + 8);
    r.cmd(0x10);
    EXPECT_EQ(r.waitReady(), 0);
    // What lane 1 should hold: unit 20 lands in column 10. The vector is ten units short, and
    // bytesOf() leaves those last columns at 0xFF.
    std::vector<u16> lane1(units.begin(), units.begin() + 10);
    lane1.insert(lane1.end(), units.begin() + 20, units.end());
    EXPECT_EQ(r.dev[0].pageRead(0, 9), bytesOf(r.geo(), units));
    EXPECT_EQ(r.dev[1].pageRead(0, 9), bytesOf(r.geo(), lane1));
    EXPECT_EQ(r.dev[2].pageRead(0, 9), bytesOf(r.geo(), units));
    EXPECT_EQ(r.dev[2].counters().dataInCycles, inBefore + units.size());
    EXPECT_EQ(copy->counters().dataInCycles, inBefore + 8);
    // The copy took data cycles but never the 0x10 that stores them in the page.
    EXPECT_TRUE(copy->pageErased(0, 9));

    // Read back (lane 1 differs from column 10 on): lane 2 goes absent for
    // one cycle, twice (it floats and keeps its column); lane 3 sees its
    // counter move with every cycle.
    r.readSetup(9);
    const auto outBefore = r.dev[3].counters().dataOutCycles;
    for (u32 k = 0; k < 100; ++k) ASSERT_EQ(r.expect(units[k]), k >= 10 ? 0x2 : 0x0) << k;
    EXPECT_EQ(r.dev[3].counters().dataOutCycles, outBefore + 100);
    // The same with only the compare value written between the reads.
    for (u32 k = 100; k < 150; ++k) {
        r.cmpValue = units[k];
        ASSERT_EQ(r.port.read(), 0x2) << k;
        if (k == 120) {
            EXPECT_EQ(r.dev[3].counters().dataOutCycles, outBefore + 121);
        }
    }
    // In cycle 150 lane 2 reads as 0xFFFF and its column stays put, so in cycle 151 it gives
    // units[150], one behind, and mismatches again. The second absence, in cycle 152, puts it two
    // behind: cycle 153 gives units[151].
    r.dev[2].faultsSet(absent);
    r.cmpValue = units[150];
    EXPECT_EQ(r.port.read(), 0x4 | 0x2);
    r.dev[2].faultsSet({});
    r.cmpValue = units[151];
    EXPECT_EQ(r.port.read(), 0x4 | 0x2);
    EXPECT_EQ(BusRig::dutRead(2).read(), units[150]);
    // Lane 3 has had 100 + 50 + 2 data cycles; the dutRead() accesses do not count.
    EXPECT_EQ(r.dev[3].counters().dataOutCycles, outBefore + 152);
    r.dev[2].faultsSet(absent);
    EXPECT_EQ(r.expect(units[152]), 0x4 | 0x2);
    EXPECT_EQ(BusRig::dutRead(2).read(), 0xFFFF);
    r.dev[2].faultsSet({});
    EXPECT_EQ(r.expect(units[153]), 0x4 | 0x2);
    EXPECT_EQ(BusRig::dutRead(2).read(), units[151]);  // two cycles missed now
    EXPECT_EQ(BusRig::dutRead(0).read(), units[153]);
    EXPECT_EQ(r.dev[3].counters().dataOutCycles, outBefore + 154);
}

}  // namespace
