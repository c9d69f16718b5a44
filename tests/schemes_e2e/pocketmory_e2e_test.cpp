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
void image(u32 blk, u32 page, u8* bytes) {
    defaultImagePage(kGeo, blk, page, bytes);
    if (blk >= kParts[5].start && blk < kParts[6].start) std::fill(bytes, bytes + kGeo.pageBytes(), 0xFF);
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
    s.image = image;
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
