// "Monahans_FX41_MIX" as jobs on four sockets with different factory bad
// blocks, on a device of 320 blocks of 4 pages of 2048 + 64 bytes: M = 6
// Monahans blocks, R = 8 reserved, so the FlashFX 4.1 member serves blocks
// 6 to 311 as a device of 306 blocks (its reserve of 7 is 305 to 311, its
// map blocks the composite's logical 305 and 306) and the Monahans reserve
// is 312 to 319. What lands where: the Monahans area in place or on the
// Monahans replacements, block 0's relocation table over every bad block of
// the socket, the FlashFX area in place or on its own replacements, and its
// map pages byte for byte with the 4.1 spare area and the composite's
// marker; a socket one member cannot serve fails alone.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "reserve/monahans_reference.h"
#include "schemes_e2e/ffx_reference.h"
#include "schemes_e2e/layout_check.h"

using namespace testsupport;
using namespace e2e;

namespace {

constexpr u32 ID = 0xEC;
const Geometry kMix{320, 320, 4, 1024, 32, 16, 16};
constexpr u32 D = 320, M = 6, R = 8, FxD = D - M - R, FxR = FxD * 24 / 1024, FxUser = FxD - FxR;
constexpr u32 kMapLog = FxUser + M;  // the composite's logical blocks of the two map blocks
const monref::Reserve kMon{R, D, 0, true};
// V1 = 299 (five 1 bits), the block's 8192 bytes, V3 = 7 (three 1 bits).
const ffxref::Header kFxHeader{0x12B, 0x2000, 0x0007};
const u8 kMarker[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

using Bad = std::array<std::vector<u32>, 4>;
// Lane 1: a Monahans block, a FlashFX block and the FlashFX area's top
// block; lane 2: one in the Monahans reserve; lane 3: the FlashFX
// reserve's lowest block.
const Bad kBad = {{{}, {3, 100, 311}, {7, 200, 315}, {1, 2, 305}}};

Scenario scenarioOf(const Bad& bad) {
    Scenario s;
    s.scheme = ID;
    s.imageBlocks = kMix.imageBlocks;
    s.device = deviceOf(kMix);
    s.deviceBadMax = kMix.maxBad;
    s.bad = bad;
    s.markWords = {0, 2};  // the FlashFX member's mark: the low bytes of spare words 0 and 2
    s.markValue = 0xFF00;
    s.settings = [](sim::Host& h) { h.setValue("MON: Number of Reserved blocks", R); };
    return s;
}

// The FlashFX member's bad blocks, in its numbering.
std::vector<u32> fxBad(const std::vector<u32>& bad) {
    std::vector<u32> v;
    for (u32 b : bad)
        if (b >= M && b < D - R) v.push_back(b - M);
    return v;
}

// The ECC code and status byte of the 4.1 map page (default positions: the
// first piece's code at spare 8 and 12, status 0x0F at buffer byte 7),
// then the composite's marker over buffer bytes main to main + 7.
std::vector<u8> mapPage(const ffxref::Map& m, int copy) {
    std::vector<u8> p = ffxref::mapPage(kMix, kFxHeader, m, copy);
    std::vector<u8> stream(p.begin(), p.begin() + 2048);
    for (u32 i = 0; i < 2048; i += 2) std::swap(stream[i], stream[i + 1]);
    const auto code = ffxref::smartMedia(stream.data());
    for (u32 pos : {8u, 12u})
        for (u32 n = 0; n < 3; ++n) p[(2048 + pos + n) ^ 1] = code[n];
    std::copy(kMarker, kMarker + 8, p.begin() + 2048);
    return p;
}

void expectLane(const EngineBench& e, int lane) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    const std::vector<u32>& bad = e.scenario.bad[lane];
    const auto fx = ffxref::mapOf(FxD, FxR, fxBad(bad));
    ASSERT_TRUE(fx);
    Layout layout;
    for (u32 b = 1; b < M; ++b) {
        const bool listed = std::find(bad.begin(), bad.end(), b) != bad.end();
        layout.push_back({b, listed ? monref::replacementOf(bad, b, kMon) : b, 1});
    }
    for (u32 b = M; b < kMapLog; ++b) layout.push_back({b, ffxref::blockOf(*fx, FxD, b - M) + M, 1});
    expectLayout(e, lane, layout, {}, {0, fx->copy0 + M, fx->copy0 + M + 1});
    std::vector<u8> want(kMix.pageBytes());
    // The map blocks' other pages are the image's, from the Monahans member.
    for (int copy = 0; copy < 2; ++copy)
        for (u32 pg = 1; pg < 4; ++pg) {
            e.imagePage(kMapLog + copy, pg, want.data());
            EXPECT_EQ(e.pageRead(lane, fx->copy0 + M + copy, pg), want) << "map block " << copy << " page " << pg;
        }
    for (int copy = 0; copy < 2; ++copy) {
        const std::vector<u8> got = e.pageRead(lane, fx->copy0 + M + copy, 0), page = mapPage(*fx, copy);
        const auto diff = std::mismatch(got.begin(), got.end(), page.begin());
        EXPECT_TRUE(diff.first == got.end())
            << "map page copy " << copy << " differs from byte " << (diff.first - got.begin()) << ": "
            << int(*diff.first) << " for " << int(*diff.second);
    }
    // Block 0: the image, and in its last page the relocation table over
    // every bad block of the socket (the FlashFX area's too).
    for (u32 pg = 0; pg < 3; ++pg) {
        e.imagePage(0, pg, want.data());
        EXPECT_EQ(e.pageRead(lane, 0, pg), want) << "block 0 page " << pg;
    }
    e.imagePage(0, 3, want.data());
    const std::vector<u8> t = monref::table(bad, kMon);
    for (u32 i = 0; i < t.size(); ++i) want[i ^ 1] = t[i];
    EXPECT_EQ(e.pageRead(lane, 0, 3), want) << "the relocation table page";
}

TEST(MixJob, EachMemberPlacesItsRangeAndTheMapPagesCarryTheMarker) {
    EngineBench e(scenarioOf(kBad));
    strictDevices(e);
    e.run();
    expectJobPassed(e);
    expectNoViolations(e);
    expectReports(e, {});
    for (int lane = 0; lane < 4; ++lane) expectLane(e, lane);
    EXPECT_EQ(logCount(e, "Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #8 blocks "
                          "for BB(at the end of the chip)\n"),
              1);
    EXPECT_EQ(logCount(e, "Bad blocking scheme = Monahans BBM"), 1);
    EXPECT_EQ(logCount(e, "Bad blocking scheme = Datalight FlashFX Pro 4.1"), 1);
    // The FlashFX member numbers the bad reserved blocks it is told of.
    EXPECT_EQ(logCount(e, "RBA area bad blocks - Skt:1 Index:0"), 1);
    EXPECT_EQ(logCount(e, "RBA area bad blocks - Skt:3 Index:6"), 1);
}

// One bad block on socket 3 (lane 1) at the areas' edges: the Monahans
// area's last block, the FlashFX area's first (its block 0, which fails the
// socket) and last blocks and the first of its reserve, the Monahans
// reserve's edges; the other sockets keep theirs.
class MixSweep : public ::testing::TestWithParam<u32> {};

TEST_P(MixSweep, TheBlockLandsInItsMembersRange) {
    Bad bad = kBad;
    bad[1] = {GetParam()};
    EngineBench e(scenarioOf(bad));
    e.run();
    const bool fails = GetParam() == M;
    expectJobPassed(e, fails ? 0x2 : 0);
    expectReports(e, fails ? std::vector<sim::Host::FailReport>{laneFailed(1)} : std::vector<sim::Host::FailReport>{});
    for (int lane = 0; lane < 4; ++lane)
        if (!fails || lane != 1) expectLane(e, lane);
    if (fails) {
        EXPECT_EQ(logCount(e, "Block 0 is bad on Skt3"), 1);
        EXPECT_EQ(e.dataPages(1), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, MixSweep, ::testing::Values(M - 1, M, M + 1, D - R - FxR, D - R - 1, D - R, D - 1),
                         [](const auto& tc) { return std::to_string(tc.param); });

// A socket one member cannot serve fails alone, with that member's line;
// the other member leaves it alone, and the job goes on.
TEST(MixShortage, ASocketOneMemberCannotServeFailsAlone) {
    struct Case {
        const char* name;
        std::vector<u32> bad;  // lane 2's
        const char* line;
    };
    const Case cases[] = {
        {"FlashFxReserve", {10, 11, 12, 13, 14, 15}, "Reserved block array too small, need:6 blocks on DUT3 \n"},
        {"MonahansReserve",
         {1, 2, 3, 4, 5, 10, 11, 12, 13},
         "Found too many bad blocks: 9, on DUT2, max allowed is 8 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bad bad = kBad;
        bad[2] = c.bad;
        EngineBench e(scenarioOf(bad));
        e.run();
        expectJobPassed(e, 0x4);
        expectReports(e, {laneFailed(2)});
        EXPECT_EQ(logCount(e, c.line), 1);
        EXPECT_EQ(logCount(e, "BlockMapGenerate found too many blocks!\n"), 0);
        EXPECT_EQ(e.dataPages(2), 0u);
        for (int lane : {0, 1, 3}) expectLane(e, lane);
    }
}

}  // namespace
