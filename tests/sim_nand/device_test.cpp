// Geometries, faults and strictness of the NAND model.
#include <algorithm>
#include <sstream>

#include "sim_nand/BusRig.h"

namespace {

using namespace rig;
using sim::NandFaults;
using sim::NandGeometry;

// Checks the NAND model over three geometries, with injected faults and in strict mode, where a
// device records cycles it would not accept. The tests read results in two ways: as lane flags
// from a compare, bit i for lane i, and from the device itself, such as its stored pages and its
// violations. Faults and strict mode are set on a device before the cycles they should affect. The
// last tests look at storage: what survives a power cycle, and when lanes share a stored page.
struct GeoCase {
    const char* name;
    NandGeometry geo;
};
struct Geometries : ::testing::TestWithParam<GeoCase> {};

// Every geometry: program through the ports, read back main and spare,
// erase; x8 lanes take only the low byte of a bus word.
TEST_P(Geometries, ProgramReadEraseRoundTripThroughTheLanes) {
    const NandGeometry& g = GetParam().geo;
    BusRig r(sim::FpgaConfig::of(sim::FpgaKind::Standard), g);
    const std::vector<u16> data = pattern(g, 5);
    // The last page of the last block has the highest row address, 2047 * 64 + 63 = 0x1FFFF on the
    // x16 device, which needs a third row byte.
    const u32 block = g.blocks - 1, row = block * g.pagesPerBlock + g.pagesPerBlock - 1;
    r.resetAll();
    r.cmd(0x90);
    r.addr(0x00);
    EXPECT_EQ(r.expect(g.id[0]), 0);
    EXPECT_EQ(r.expect(g.id[1]), 0);

    if (!g.readConfirm) r.cmd(0x00);  // small page: program from the main-area pointer
    r.cmd(0x80);
    r.address(0, {row, row, row, row});
    // The upper byte 0xA5 is junk that 8-bit lanes must drop: 0xA53C is stored as 0x3C.
    for (u16 w : data) r.port = static_cast<u16>(g.busWidth == 8 ? (0xA500 | w) : w);
    r.cmd(0x10);
    EXPECT_EQ(r.waitReady(), 0);
    EXPECT_EQ(r.statusFail(), 0);
    for (auto& d : r.dev) EXPECT_EQ(d.pageRead(block, g.pagesPerBlock - 1), bytesOf(g, data));

    r.readSetup(row);
    EXPECT_EQ(r.compare(data), 0);
    // The spare area alone: large page by column, small page by the 0x50 pointer.
    std::vector<u16> spare(data.begin() + g.mainUnits, data.end());
    if (g.readConfirm) {
        r.readSetup(row, g.mainUnits);
    } else {
        // After 0x50, column 0 means the first spare unit. No 0x30 follows, because a device
        // without a read confirm starts the page read after the last address cycle.
        r.cmd(0x50);
        r.address(0, {row, row, row, row});
        EXPECT_EQ(r.waitReady(), 0);
        r.cmd(0x00);
    }
    EXPECT_EQ(r.compare(spare), 0);

    r.erase(block);
    EXPECT_EQ(r.waitReady(), 0);
    for (auto& d : r.dev) {
        EXPECT_EQ(d.pagesStored(), 0u);
        EXPECT_TRUE(d.violations().empty());
    }
}
INSTANTIATE_TEST_SUITE_P(Nand, Geometries,
                         ::testing::Values(GeoCase{"x16_2048_64", NandGeometry::x16Default()},
                                           GeoCase{"x8_2048_64", NandGeometry::x8LargePage()},
                                           GeoCase{"x8_512_16", NandGeometry::x8SmallPage()}),
                         [](const auto& i) { return std::string(i.param.name); });

// The factory mark as the power-up scan reads it: spare unit 0 of pages 0 and 1.
u16 markFlags(BusRig& r, u32 block, u32 page) {
    // Returns the lanes whose mark unit is not all ones; an 8-bit device is compared on its low
    // byte alone. Each call loads the page anew, which matters for faults that count loads.
    r.readSetup(block * r.geo().pagesPerBlock + page, r.geo().mainUnits);
    return r.expect(0xFFFF, r.geo().busWidth == 8 ? 0xFF00 : 0);
}

TEST(NandFaults, FactoryBadBlocksCarryTheirMarkOnTheLanesThatHaveThem) {
    BusRig r;
    NandFaults f;
    f.factoryBad = {3, 9};
    r.dev[1].faultsSet(f);
    f.factoryBad = {9};
    // Lane 2 now carries the mark of block 9 on page 1 but not on page 0, hence 0x2 for page 0 and
    // 0x2 | 0x4 = 0x6 for page 1.
    f.markPage0 = false;
    r.dev[2].faultsSet(f);
    r.resetAll();
    EXPECT_EQ(markFlags(r, 3, 0), 0x2);
    EXPECT_EQ(markFlags(r, 3, 1), 0x2);
    EXPECT_EQ(markFlags(r, 9, 0), 0x2);
    EXPECT_EQ(markFlags(r, 9, 1), 0x6);
    EXPECT_EQ(markFlags(r, 4, 0), 0);
    EXPECT_EQ(r.dev[1].unitRead(3, 0, 2048), 0x0000);
    EXPECT_EQ(r.dev[1].unitRead(3, 0, 2049), 0xFFFF);
}

TEST(NandFaults, SeededRandomBadBlocksRepeatForTheSameSeed) {
    NandFaults f;
    f.randomBadCount = 40;
    f.randomSeed = 7;
    sim::NandDevice a, b, c;
    a.faultsSet(f);
    b.faultsSet(f);
    f.randomSeed = 8;
    c.faultsSet(f);
    EXPECT_EQ(a.factoryBadBlocks().size(), 40u);
    EXPECT_EQ(a.factoryBadBlocks(), b.factoryBadBlocks());
    EXPECT_NE(a.factoryBadBlocks(), c.factoryBadBlocks());
    // Block 0 must not be among the blocks drawn at random.
    EXPECT_EQ(std::count(a.factoryBadBlocks().begin(), a.factoryBadBlocks().end(), 0u), 0);
    for (u32 blk : a.factoryBadBlocks()) EXPECT_EQ(a.unitRead(blk, 0, 2048), 0x0000);
}

TEST(NandFaults, ABlockThatGoesBadShowsItsMarkOnlyAtTheNextScan) {
    BusRig r;
    NandFaults f;
    f.goesBad.push_back({12, 2});  // two mark-page loads: one scan of pages 0 and 1
    r.dev[3].faultsSet(f);
    r.resetAll();
    // These two calls use up both loads, in whichever order the operands of | are evaluated, so
    // the next scan is the first to see the mark.
    EXPECT_EQ(markFlags(r, 12, 0) | markFlags(r, 12, 1), 0);
    EXPECT_EQ(markFlags(r, 12, 0) | markFlags(r, 12, 1), 0x8);
}

TEST(NandFaults, BitFlipsHitTheirPlaceForTheirNumberOfReads) {
    BusRig r;
    NandFaults f;
    f.bitFlips.push_back({1, 2, 10, 0x0100, 2});
    r.dev[0].faultsSet(f);
    r.resetAll();
    const std::vector<u16> erased(16, 0xFFFF);
    // Each readSetup() is one read of the page. In the first two, unit 10 gives 0xFEFF; the third
    // is past the count of 2. The last cycle compared is unit 15, so dutRead(0) shows 0xFFFF each
    // time.
    for (int read = 0; read < 3; ++read) {
        r.readSetup(64 + 2);
        EXPECT_EQ(r.compare(erased), read < 2 ? 0x1 : 0) << read;
        EXPECT_EQ(BusRig::dutRead(0).read(), 0xFFFF);
    }
    EXPECT_TRUE(r.dev[0].pageErased(1, 2));  // the contents never change
}

// run is a plain function pointer, so the lambdas cannot capture and get the rig as their
// argument. expect is a part of the message to look for.
struct StrictCase {
    const char* name;
    void (*run)(BusRig&);
    const char* expect;
};
struct Strict : ::testing::TestWithParam<StrictCase> {};

TEST_P(Strict, ADeviceRecordsWhatItWouldNotAccept) {
    BusRig r;
    // Strict mode is on before the reset, so the reset itself must leave no record: the check
    // below searches the first violation alone.
    for (auto& d : r.dev) d.strictSet(true);
    r.resetAll();
    GetParam().run(r);
    // ASSERT ends the test here when nothing was recorded, because front() must not be called on
    // an empty list.
    ASSERT_FALSE(r.dev[0].violations().empty());
    EXPECT_NE(r.dev[0].violations().front().find(GetParam().expect), std::string::npos)
        << r.dev[0].violations().front();
}
INSTANTIATE_TEST_SUITE_P(
    Nand, Strict,
    ::testing::Values(StrictCase{"command_while_busy",
                                 [](BusRig& r) {
                                     r.program(0, {0x0000});
                                     // Sent without a status poll, so the device is still
                                     // programming when it arrives.
                                     r.cmd(0x00);
                                 },
                                 "while busy"},
                      StrictCase{"row_out_of_range", [](BusRig& r) { r.program(2048u * 64u, {0x0000}); },
                                 "row out of range"},
                      StrictCase{"program_over_data",
                                 [](BusRig& r) {
                                     r.program(0, {0x00FF});
                                     // Waiting keeps a busy violation from being recorded first in
                                     // place of the one this case looks for.
                                     r.waitReady();
                                     r.program(0, {0xFF00});
                                 },
                                 "non-erased"},
                      StrictCase{"data_outside_program", [](BusRig& r) { r.port = 0x1234; }, "outside a program"},
                      // An all-ones program leaves the page erased, yet it was programmed.
                      StrictCase{"program_twice",
                                 [](BusRig& r) {
                                     r.program(64, {0xFFFF});
                                     r.waitReady();
                                     r.program(64, {0xFFFF});
                                 },
                                 "programmed twice"},
                      StrictCase{"program_out_of_order",
                                 [](BusRig& r) {
                                     r.program(64 + 5, {0x1234});
                                     r.waitReady();
                                     r.program(64 + 3, {0x1234});
                                 },
                                 "out of order at block 1 page 3 after page 5"}),
    [](const auto& i) { return std::string(i.param.name); });

// What a device accepts: pages in ascending order with gaps, a block
// programmed again after its erase, a factory-bad block marked again,
// pages in any order on a small-page device, and data read once the host
// has waited out the page read.
TEST(Strict, ADeviceAcceptsWhatARealOneAccepts) {
    BusRig r;
    NandFaults f;
    f.factoryBad = {7};
    for (auto& d : r.dev) {
        d.strictSet(true);
        d.faultsSet(f);
    }
    r.resetAll();
    for (u32 p : {0u, 2u, 9u, 63u}) {
        r.program(64 + p, {0x1234});
        EXPECT_EQ(r.waitReady(), 0);
    }
    r.erase(1);
    EXPECT_EQ(r.waitReady(), 0);
    // Page 1 after page 63 is accepted because the erase started the block's page order again.
    r.program(64 + 1, {0x4321});
    EXPECT_EQ(r.waitReady(), 0);
    // Page 1 before page 0 would be out of order in a good block; in a factory-bad one it is
    // accepted.
    for (u32 p : {1u, 0u}) {
        r.program(7 * 64 + p, {0x0000});
        EXPECT_EQ(r.waitReady(), 0);
    }
    r.cmd(0x00);
    r.address(0, 64 + 1);
    r.cmd(0x30);
    // Moves model time on by the read time instead of polling the status. Without it the next
    // command would meet a busy device.
    r.fpga.wait(r.dev[0].timing().readNs);
    r.cmd(0x00);
    EXPECT_EQ(r.compare({0x4321}), 0);
    // What follows << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    for (auto& d : r.dev) EXPECT_TRUE(d.violations().empty()) << d.violations().front();

    BusRig s(sim::FpgaConfig::of(sim::FpgaKind::Standard), NandGeometry::x8SmallPage());
    for (auto& d : s.dev) d.strictSet(true);
    s.resetAll();
    // Rows 37 and 35 go down within one block, which a large-page device would record.
    for (u32 row : {32u + 5, 32u + 3}) {
        s.cmd(0x00);
        s.program(row, {0x12});
        EXPECT_EQ(s.waitReady(), 0);
    }
    for (auto& d : s.dev) EXPECT_TRUE(d.violations().empty()) << d.violations().front();
}

TEST(NandDevice, ContentsSurvivePowerCyclesAndStorageStaysSparse) {
    BusRig r;
    r.resetAll();
    // Programs blocks 0, 512, 1024 and 1536. The block number is also the seed, so the page read
    // back later has data of its own.
    for (u32 b = 0; b < 2048; b += 512) r.program(b * 64, pattern(r.geo(), b));
    EXPECT_EQ(r.waitReady(), 0);
    r.fpga.powerSet(false);
    r.fpga.powerSet(true);
    r.resetAll();
    r.readSetup(1536 * 64);
    EXPECT_EQ(r.compare(pattern(r.geo(), 1536)), 0);
    for (auto& d : r.dev) EXPECT_EQ(d.pagesStored(), 4u);
}

// A page is stored once for every lane that holds its bytes, whether the
// lanes were programmed together or loaded one after another from a dump
// (more pages than were stored last); a lane whose page changes, or that
// is erased, holds its own, the others keep theirs.
TEST(NandDevice, LanesHoldingTheSameBytesShareOnePageUntilOneChangesIt) {
    BusRig r;
    const NandGeometry& g = r.geo();
    r.resetAll();
    const std::vector<u16> units = pattern(g, 3);
    r.program(9, units);
    EXPECT_EQ(r.waitReady(), 0);
    // Without this check four null pointers would pass as one shared page.
    ASSERT_NE(r.dev[0].pageData(0, 9), nullptr);
    for (auto& d : r.dev) EXPECT_EQ(d.pageData(0, 9), r.dev[0].pageData(0, 9));

    sim::NandDevice source(g);
    std::vector<std::uint8_t> page(g.pageBytes());
    for (u32 b = 0; b < 3; ++b)
        for (u32 p = 0; p < g.pagesPerBlock; ++p) {
            // Neighbouring pages of a block differ by 7 in every byte, so a page loaded one place
            // off would show. Sums are cut to 8 bits.
            for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i * 31 + p * 7 + b * 101);
            source.pageWriteRaw(b, p, page);
        }
    std::stringstream dump;
    source.dumpSave(dump, 0, 3);
    for (auto& d : r.dev) {
        // Lets each lane read the whole dump from its start. clear() comes first because seekg()
        // does nothing on a stream whose fail flag is set.
        dump.clear();
        dump.seekg(0);
        EXPECT_EQ(d.dumpLoad(dump, 5), 3 * g.pagesPerBlock);
    }
    for (u32 b = 0; b < 3; ++b)
        for (u32 p = 0; p < g.pagesPerBlock; ++p) {
            EXPECT_EQ(r.dev[0].pageRead(5 + b, p), source.pageRead(b, p));
            for (auto& d : r.dev) ASSERT_EQ(d.pageData(5 + b, p), r.dev[0].pageData(5 + b, p)) << b << ' ' << p;
        }

    std::vector<std::uint8_t> changed = source.pageRead(1, 3);
    // Byte 100 was 3100 + 21 + 101 = 3222 modulo 256, or 0x96, so the page really changes. Source
    // block 1 was loaded from block 5 on and is block 6 in the lanes.
    changed[100] = 0x00;
    // Noted before lanes 2 and 1 change, to show that lanes 0 and 3 keep the very same storage and
    // not an equal copy.
    const std::uint8_t* shared = r.dev[0].pageData(6, 3);
    r.dev[2].pageWriteRaw(6, 3, changed);
    r.dev[1].eraseAll();
    EXPECT_EQ(r.dev[2].pageRead(6, 3), changed);
    EXPECT_TRUE(r.dev[1].pageErased(6, 3));
    EXPECT_TRUE(r.dev[1].pageErased(0, 9));
    for (unsigned i : {0u, 3u}) {
        EXPECT_EQ(r.dev[i].pageData(6, 3), shared);
        EXPECT_EQ(r.dev[i].pageRead(6, 3), source.pageRead(1, 3));
        EXPECT_EQ(r.dev[i].pageRead(0, 9), bytesOf(g, units));
    }
}

}  // namespace
