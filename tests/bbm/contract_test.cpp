// One contract over every registered scheme, driven from the registry: build
// by number, power up with bad blocks, program every logical block, read
// every logical block back, power down, destroy, and leave nothing behind.
// A scheme that needs a geometry or settings of its own supplies them in a
// ContractSetup (tests/<folder>/contract_setup*.cpp).
//
// The job is as small as the contract needs: the scheme's pages on a device
// of 256 blocks (the image as large), with the bad blocks at the same places
// relative to its size, unless the scheme's layout needs more (a zone
// scheme's image reaches into its second zone of 1,024 blocks); on the
// accelerated FPGA, which moves pages fastest (nothing here depends on the
// kind: the standard FPGA's word path has tests and reference jobs of its
// own, and every scheme runs end to end on this device's own record in
// tests/schemes_e2e/registry_e2e_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "bbm/BadBlockMgr.h"
#include "schemes_e2e/voicemate_reference.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
// The least a scheme can be: the three pure operations and nothing else.
class BenchMinimal : public BadBlockMgr {
public:
    explicit BenchMinimal(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BenchMinimal, p); }
    int BlockNumTranslate(u32 log, u32 phys[4]) override { return BlockNumTranslate_Skip(log, phys, 0); }
    u32 NumBlocksProgGet() override { return m_img_blocks - m_blk_bad_max; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
};
}
BB_SCHEME_REGISTER(0x7FFF0001, "Bench minimal scheme", "..\\contract_test.cpp", BenchMinimal::Construct);

namespace {
// The contract's device: the scheme's pages on 256 blocks, or what its
// layout needs.
Geometry contractDevice(u32 id, const ContractSetup* setup) {
    const Geometry g = setup ? setup->geo : Geometry::thisDevice();
    switch (id) {
    case 0x15:
    case 0x36: return g.image(1100);   // zones of 1,024 blocks: the image reaches into the second
    case 0x56: return g.resized(512);  // the XOR order needs 128 MiB of main area
    case 0xEC: return g.resized(320);  // the FlashFX area's reserve holds the four bad blocks
    case 0x33:
    case 0x41: return g;  // the Voicemate2 groups lie above block 448
    case 0x76: return g;  // the Pantech drives are fixed ranges of 2048 blocks
    case 0xDA: return g;  // a reserved area needs 1,024 blocks
    default: return g.resized(256);
    }
}

// Schemes whose layout gives a run of logical blocks below their read
// count no block: the table schemes' blocks between those its bad-block
// allowance leaves and its two table blocks (on every lane); PocketMory's
// reserve blocks (in its set-up, n/2 - 16 to n/2 - 1) on a lane that
// holds a bad block's data in one. Such a block answers no block on those
// lanes, a block of the device on the others, and reads as nothing when a
// lane has none.
struct Unplaced {
    u32 first, last;
    bool everyLane;
};
// The Voicemate2 layouts: the blocks below the block their stretch shares
// (on every lane), and an erased last block of a region that a lane's bad
// blocks overflow (its set-up's image erases the last two of each).
std::vector<Unplaced> unplacedOf(u32 id, const Geometry& g) {
    if (id == 0xC5 || id == 0xE3) return {{g.blocks - g.maxBad, g.blocks - 3, true}};
    if (id == 0x94) return {{g.blocks - 18, g.blocks - 3, true}};  // its set-up's reserve
    if (id == 0x6F) return {{g.blocks / 2 - 16, g.blocks / 2 - 1, false}};
    // The TI layout's paddings (its set-up's regions), on every lane.
    if (id == 0x8D) return {{30, 39, true}, {80, 99, true}};
    // TD HIFFS: the image blocks of the reserve above its map blocks.
    if (id == 0xD6) return {{g.blocks - g.maxBad, g.blocks - 1, true}};
    // Pantech: the padding of drives 0 and 1 behind their 8 image blocks.
    if (id == 0x76) return {{8, 383, true}, {392, 1023, true}};
    if (id == 0x33 || id == 0x41) {
        const vm2ref::Release& r = id == 0x33 ? vm2ref::kV1 : vm2ref::kV2;
        std::vector<Unplaced> v = {{r.stretchFirst, r.stretchLast - 1, true}};
        for (u32 b : vm2ref::imageOf(r, g).erased)
            if (b < r.stretchFirst || b >= r.stretchLast) v.push_back({b, b, false});
        return v;
    }
    return {};
}
}

class Contract : public ::testing::TestWithParam<u32> {};

TEST_P(Contract, PowerUpProgramReadAndGiveEverythingBack) {
    const u32 id = GetParam();
    const ContractSetup* setup = ContractSetup::find(id);
    SchemeBench b(contractDevice(id, setup), sim::FpgaKind::Accelerated);
    if (setup && setup->prepare) setup->prepare(b);
    const u32 n = b.geo.blocks;
    // 37, 500, 1024 and 1948 on lane 0 of this device.
    for (int lane = 0; lane < 4; ++lane)
        b.bad(lane, {37u + lane, n / 4 - 12 + 13 * lane, n / 2 + lane, n - 100 - lane});

    b.build(id);
    BadBlockMgr::BB_QUERY_FN f = nullptr;
    const char* name = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &f) && BadBlockMgr::BBSchemeGetName(f, &name));
    EXPECT_TRUE(b.logged(std::string("Bad blocking scheme = ") + name, true));

    b.powerUp();
    ASSERT_LE(b.blocksProg(), n);
    b.program();
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_TRUE(b.flash(lane).refused().empty())
            << "lane " << lane << ": the device refused " << b.flash(lane).refused().front();
        EXPECT_GT(b.flash(lane).pagesWritten(), 0u) << "lane " << lane;
    }
    const std::vector<Unplaced> unplacedRuns = unplacedOf(id, b.geo);
    for (u32 log = 0; log < std::min(b.blocksRead(), b.geo.imageBlocks); ++log) {
        const Lanes p = b.phys(log);
        const auto unplaced = std::find_if(unplacedRuns.begin(), unplacedRuns.end(),
                                           [log](const Unplaced& u) { return log >= u.first && log <= u.last; });
        if (unplaced != unplacedRuns.end()) {
            if (unplaced->everyLane) {
                ASSERT_EQ(p, allLanes(0xFFFFFFFFu)) << "logical " << log;
            }
            const bool nowhere = std::count(p.begin(), p.end(), 0xFFFFFFFFu) != 0;
            for (int lane = 0; lane < 4; ++lane) {
                if (p[lane] != 0xFFFFFFFFu) {
                    ASSERT_LT(p[lane], n) << "logical " << log << " lane " << lane;
                }
            }
            u8* out = nullptr;
            b.scheme().PageDataGetRead(log, 0, out, b.window(log));
            if (nowhere) {
                EXPECT_EQ(out, nullptr) << "logical " << log;
            }
            continue;
        }
        for (int lane = 0; lane < 4; ++lane) ASSERT_LT(p[lane], n) << "logical " << log << " lane " << lane;
        ImagePageInfo& w = b.window(log);
        for (u32 pg : {0u, b.geo.pagesPerBlock - 1}) {
            u8* out = nullptr;
            b.scheme().PageDataGetRead(log, pg, out, w);
        }
    }
    b.powerDown();
    b.destroy();
}

INSTANTIATE_TEST_SUITE_P(Registered, Contract, ::testing::ValuesIn(testsupport::registeredSchemeIds()),
                         [](const auto& tc) { return testsupport::schemeCaseName(tc.param); });
