// "Samsung PocketMory Filesystem" through the engine, on a small device of
// this module's pages (256 blocks of 16 pages): four sockets with their own
// bad blocks; each socket's device holds the image blocks where the
// target's block map puts them, the VFL context page and the flag page
// written out byte by byte in pocketmory_layout.h, and nothing else.
#include <gtest/gtest.h>

#include "schemes_e2e/layout_check.h"
#include "schemes_e2e/pocketmory_layout.h"
#include "support/engine_bench.h"

using namespace testsupport;

namespace {
constexpr u32 kPocketMory = 0x6F;
constexpr u32 kBlocks = 256;
const Geometry kGeo = {kBlocks, kBlocks, 16, 2048, 64, 16, 8};  // this module's pages
const pmtest::Parts kParts = pmtest::layoutOf(kBlocks);
// Partition 4's data: 26 to 95; partition 5: 104 to 111; the reserve: 112
// to 127; partition 7's data: 128 to 239.
constexpr u32 kFlagPage = 14;  // the page before the last
constexpr u32 kContext = 104;

// The reserve blank, as a PocketMory image holds it (its pages are left
// unprogrammed); in partition 4 a page of all 0xFF (left unprogrammed) and
// one with a single 0xFE.
void image(const pmtest::Parts& parts, u32 bankBlocks, u32 blk, u32 page, u8* bytes) {
    defaultImagePage(kGeo, blk, page, bytes);
    const u32 x = blk % bankBlocks;
    if (x >= parts[5].start && x < parts[6].start) std::fill(bytes, bytes + kGeo.pageBytes(), 0xFF);
    if (blk == 27 && (page == 3 || page == 4)) {
        std::fill(bytes, bytes + kGeo.pageBytes(), 0xFF);
        if (page == 4) bytes[100] = 0xFE;
    }
}

Scenario job(std::array<std::vector<u32>, 4> bad, const pmtest::Parts& parts = kParts, u32 option = 0) {
    Scenario s;
    s.scheme = kPocketMory;
    s.imageBlocks = kBlocks;
    s.device = deviceOf(kGeo);
    s.deviceBadMax = kGeo.maxBad;
    s.bad = std::move(bad);
    s.settings = [parts, option](sim::Host& h) { pmtest::settings(h, parts, option); };
    const u32 bankBlocks = option & 0x0F000000u ? kBlocks / 2 : kBlocks;
    s.image = [parts, bankBlocks](u32 blk, u32 page, u8* bytes) { image(parts, bankBlocks, blk, page, bytes); };
    // The operator's blocks; the scheme leaves the pads out and adds block 0
    // and the context block.
    s.selected = {{1, 30}, {88, 130}, {236, 255}};
    return s;
}

// The image blocks programmed: the data of the partitions among the
// operator's blocks, block 0 and the context block.
bool programmed(u32 log) {
    if (log == 0 || log == kContext) return true;
    const bool chosen = log <= 30 || (log >= 88 && log <= 130) || log >= 236;
    for (const pmtest::Part& p : kParts)
        if (log >= p.start && log < p.start + p.length) return chosen;
    return false;
}

void expectSocket(const EngineBench& e, int lane, const std::vector<u32>& bad) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    const pmtest::Bank bank{kParts, kBlocks, 0, bad};
    e2e::Layout layout;
    for (u32 log = 1; log < kBlocks; ++log)
        if (programmed(log) && log != kContext) layout.push_back({log, bank.phys(log), 1});
    const u32 context = bank.phys(kContext);
    e2e::expectLayout(e, lane, layout, [](u32 log, u32 page) { return !(log == 27 && page == 3); }, {0, context});
    const u32 main = kGeo.mainWords * 2;
    std::vector<u8> want(kGeo.pageBytes());
    for (u32 pg = 0; pg < kGeo.pagesPerBlock; ++pg) {
        e.imagePage(0, pg, want.data());
        EXPECT_EQ(e.pageRead(lane, 0, pg), pg == kFlagPage ? pmtest::flagPage(bank, main, kGeo.pageBytes()) : want)
            << "block 0 page " << pg;
        e.imagePage(kContext, pg, want.data());
        EXPECT_EQ(e.pageRead(lane, context, pg), pg == 0 ? pmtest::contextPage(bank, 0, main, kGeo.pageBytes()) : want)
            << "context block " << context << " page " << pg;
    }
}

// Lane 0: a TOC block after the first, a bad pair in partition 3, a bad
// block in partition 4 and one in partition 7; lane 1 none; lane 3 the
// TOC's first block, the first context slot, a reserve block and a block
// after partition 7's data. Lane 2's single bad block is swept.
const std::array<std::vector<u32>, 4> kBad = {{{3, 12, 30, 130}, {}, {}, {2, 105, 113, 250}}};

class PocketMorySweep : public ::testing::TestWithParam<u32> {};
}  // namespace

TEST_P(PocketMorySweep, EverySocketHoldsItsMapItsContextAndItsFlags) {
    std::array<std::vector<u32>, 4> bad = kBad;
    bad[2] = {GetParam()};
    EngineBench e(job(bad));
    e.run();
    if (GetParam() == 0) {
        expectJobPassed(e, 0x4);
        // The framework's own check comes first.
        EXPECT_TRUE(e.logged("Block 0 is bad on Skt2", true));
        EXPECT_EQ(e.dataPages(2), 0u);
    } else {
        expectJobPassed(e);
        e2e::expectReports(e, {});
    }
    e2e::expectBadBlockSummaries(e);
    for (int lane = 0; lane < 4; ++lane)
        if (lane != 2 || GetParam() != 0) expectSocket(e, lane, bad[lane]);
}

// Block 0; the TOC (2, 3, its last block 9); partition 3's pairs (10, 11,
// its last data block 17, after its data 18, its last block 25); partition
// 4 (its first block 26, last data block 95, the block after 96, its last
// block 103); the context slots (104, 105, 111); the reserve (112, 127);
// partition 7 (128, its last data block 239, its pad 240, 255).
INSTANTIATE_TEST_SUITE_P(Positions, PocketMorySweep,
                         ::testing::Values(0u, 2u, 3u, 9u, 10u, 11u, 17u, 18u, 25u, 26u, 95u, 96u, 103u, 104u, 105u,
                                           111u, 112u, 127u, 128u, 239u, 240u, 255u),
                         [](const auto& tc) { return "Block" + std::to_string(tc.param); });

// Two banks (Option 1 bit 24) of 128 blocks, the layout in each: bank 1's
// logical blocks from 128 on its physical blocks from 128, its bad blocks
// replaced from its own reserve, its own context and flag pages; a socket
// whose bank-1 system block is bad fails alone.
TEST(PocketMoryEndToEnd, TwoBanksEachWithItsMapContextAndFlags) {
    const pmtest::Parts parts = pmtest::layoutOf(128);
    Scenario s = job({{{128}, {158, 200}, {30}, {}}}, parts, 0x01000000u);
    s.selected = {};
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x1);
    EXPECT_TRUE(e.logged("System block is bad, 128 bad block in socket 4 \n", true));
    const u32 main = kGeo.mainWords * 2;
    for (int lane = 1; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        e2e::Layout layout;
        std::vector<u32> own;
        for (u32 bank = 0; bank < 2; ++bank) {
            const pmtest::Bank b{parts, 128, 128 * bank, s.bad[lane]};
            for (u32 x = 0; x < 128; ++x) {
                bool data = false;
                for (const pmtest::Part& p : parts) data = data || (x >= p.start && x < p.start + p.length);
                if (x == 0 || x == parts[4].start)
                    own.push_back(b.phys(x));
                else if (data)
                    layout.push_back({128 * bank + x, b.phys(x), 1});
            }
            const std::vector<u8> context = pmtest::contextPage(b, bank, main, kGeo.pageBytes());
            EXPECT_EQ(e.pageRead(lane, b.phys(parts[4].start), 0), context) << "bank " << bank;
            EXPECT_EQ(e.pageRead(lane, 128 * bank, kFlagPage), pmtest::flagPage(b, main, kGeo.pageBytes()))
                << "bank " << bank;
        }
        e2e::expectLayout(
            e, lane, layout, [](u32 log, u32 page) { return !(log == 27 && page == 3); }, own);
    }
    EXPECT_EQ(e.blockAt(1, 128 + 48), 158u) << "bank 1's block 30 on its reserve's first block";
    EXPECT_EQ(e.blockAt(2, 48), 30u);
}

// A reserve block that holds a bad block's data has no room for image data
// of its own: a socket that would need it fails at power-up; one without
// bad blocks takes the image's reserve as it is.
TEST(PocketMoryEndToEnd, ImageDataInAReserveBlockThatReplacesFailsTheSocket) {
    Scenario s = job({{{30}, {}, {}, {}}});
    s.image = [](u32 blk, u32 page, u8* bytes) { defaultImagePage(kGeo, blk, page, bytes); };
    s.selected = {{26, 30}, {112, 113}};
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x1);
    EXPECT_TRUE(e.logged("Image block 112 has no block on Skt4", true));
    EXPECT_EQ(e.blockAt(1, 112), 112u);
    EXPECT_EQ(e.blockAt(1, 113), 113u);
}

TEST(PocketMory, RegisteredByNumberWithItsNameFileAndClassChain) {
    ASSERT_TRUE(registeredAs(kPocketMory, "Samsung PocketMory Filesystem", "..\\BBMgr_SAM_PocketMory.cpp"));
    SchemeBench b(kGeo);
    pmtest::settings(b.host, kParts);
    b.build(kPocketMory);
    EXPECT_TRUE(b.debug.contains("BBMgr_SAMSUNG_Pocketmory: ctor\n"));
    EXPECT_TRUE(b.debug.contains("BBMgr_SAMSUNG_Pocketmory: Initialize\n"));
    EXPECT_TRUE(b.debug.contains("m_dwTotBankNum = 1\n"));
    EXPECT_EQ(b.destroyedLines(),
              (std::vector<std::string>{"BBMgr_SAMSUNG_Pocketmory: dtor\n", "BadBlockMgr: dtor\n"}));
}

namespace {
struct Refusal {
    const char* name;
    Geometry geo;
    std::function<void(pmtest::Parts&)> change;
    u32 option;
    const char* missing;  // a setting left out
    u32 code;
    const char* text;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
class PocketMoryRefuses : public ::testing::TestWithParam<Refusal> {};
const Geometry kLarge = Geometry::thisDevice();
const Geometry kSmallSpare = {256, 256, 16, 2048, 32, 8, 8};
}  // namespace

// The settings index the maps, count the pads and size the record's tables:
// Initialize refuses what they cannot serve, naming the setting.
TEST_P(PocketMoryRefuses, AtInitialize) {
    const Refusal& c = GetParam();
    SchemeBench b(c.geo);
    pmtest::Parts parts = pmtest::layoutOf(c.geo.blocks);
    if (c.change) c.change(parts);
    pmtest::settings(b.host, parts, c.option, c.missing ? c.missing : "");
    const auto err = errorOf([&] { b.build(kPocketMory); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, c.code);
    EXPECT_EQ(err->file, "schemes/vendorfs/BBMgr_SAM_PocketMory.cpp");
    EXPECT_EQ(err->text, std::optional<std::string>(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PocketMoryRefuses,
    ::testing::Values(
        Refusal{"MissingOption", kGeo, {}, 0, "PocketMory 3 Option", 553, "Missing parameter: PocketMory 3 Option"},
        Refusal{"EndPastTheDevice", kGeo, [](pmtest::Parts& p) { p[6].end = 300; }, 0, nullptr, 553,
                "Partition End Address exceeds device size."},
        Refusal{"EndAtTheDevicesEnd", kGeo, [](pmtest::Parts& p) { p[6].end = 256; }, 0, nullptr, 553,
                "PocketMory 7 End 256 lies beyond the 256 blocks of a bank (banks: 1)."},
        Refusal{"TwoBanksOfTheWholeLayout",
                kGeo,
                {},
                0x10000000u,
                nullptr,
                553,
                "PocketMory 7 End 255 lies beyond the 128 blocks of a bank (banks: 2)."},
        Refusal{"EndBeforeStart", kGeo, [](pmtest::Parts& p) { p[1].end = 1, p[1].length = 0; }, 0, nullptr, 553,
                "PocketMory 2 End 1 lies before its Start 2."},
        Refusal{"LengthPastTheEnd", kGeo, [](pmtest::Parts& p) { p[2].length = 17; }, 0, nullptr, 553,
                "PocketMory 3 Length 17 exceeds the partition's 16 blocks."},
        Refusal{"Overlapping", kGeo, [](pmtest::Parts& p) { p[2].start = 9; }, 0, nullptr, 553,
                "PocketMory 3 Start 9 lies inside partition 2 (blocks 2 to 9)."},
        Refusal{"NineContextBlocks", kGeo, [](pmtest::Parts& p) { p[4].end = 112, p[5].start = 113; }, 0, nullptr, 553,
                "PocketMory 5: 9 blocks before partition 6; the context has flags for 8."},
        Refusal{"ReserveOf801", kLarge,
                [](pmtest::Parts& p) {
                    p[3] = {26, 100, 50}, p[4] = {101, 108, 1}, p[5] = {109, 909, 0}, p[6] = {910, 2047, 1000};
                },
                0, nullptr, 553, "PocketMory 6: 801 blocks before partition 7; the context has flags for 800."},
        Refusal{"SpareTooSmall",
                kSmallSpare,
                {},
                0,
                nullptr,
                552,
                "PocketMory needs a spare area of 64 bytes on 2048-byte pages (this device: 32)."}),
    [](const auto& tc) { return std::string(tc.param.name); });
