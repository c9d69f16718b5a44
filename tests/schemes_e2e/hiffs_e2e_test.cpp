// The TD HIFFS map-sector scheme (0xD6, "MTK_MTD_MP") as jobs on four
// sockets: each socket's user blocks in place or replaced from the top of
// its reserve, its two map blocks at the reserve's bottom with their map
// sectors byte for byte against a reference written from the target's
// layout, the image blocks of the reserve never programmed. This device's
// pages on 256 blocks of 4 pages, 8 bad blocks allowed: the reserve is
// blocks 246 to 255, the map blocks logical 247 (copy 0) and 246 (copy 1).
#include <cstring>

#include "schemes_e2e/reserve_reference.h"

using namespace reserveref;

namespace {
constexpr u32 ID = 0xD6, D = 256, R = 8, PAGES = 4, S = D - R - 2;
const Geometry kGeo{D, D, PAGES, 2048, 64, 16, R};

// One socket as the target reads it.
struct Socket {
    u32 copy1 = 0, copy0 = 0;   // the map blocks: the first and second good from S
    std::map<u32, u32> moves;   // bad user block -> replacement
    std::vector<u8> sector[2];  // by copy
};
Socket socketOf(const std::vector<u32>& bad) {
    Socket s;
    u32 b = S;
    while (listed(bad, b)) ++b;
    s.copy1 = b++;
    while (listed(bad, b)) ++b;
    s.copy0 = b;
    u32 next = D - 1;
    for (u32 x : sorted(bad)) {
        if (x >= S) continue;
        while (listed(bad, next)) --next;
        s.moves[x] = next--;
    }
    std::vector<u8> sec(512, 0xFF);
    const u8 head[12] = {0x0E, 0xC7, 0xB3, 0x5D, 1, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(sec.data(), head, 12);
    auto entry = [&sec](u32 blk, std::array<u8, 4> v) {
        std::copy(v.begin(), v.end(), sec.begin() + 12 + 4 * (blk - S));
    };
    for (u32 k = S; k < D; ++k) entry(k, {0xFF, 0xFF, 0xFF, 0x00});
    entry(s.copy1, {0xFC, 0xFF, 0xFF, 0x00});
    entry(s.copy0, {0xFC, 0xFF, 0xFF, 0x00});
    for (u32 x : bad)
        if (x >= S) entry(x, {0xF9, 0xFF, 0xFF, 0x00});
    for (const auto& [x, r] : s.moves)
        entry(r, {static_cast<u8>(x), static_cast<u8>(x >> 8), static_cast<u8>(x >> 16), 0});
    std::fill(sec.begin() + 492, sec.begin() + 508, 0);
    u32 sum = 0;
    for (u32 w = 0; w < 127; ++w)
        for (u32 k = 0; k < 4; ++k) sum += static_cast<u32>(sec[4 * w + k]) << (8 * k);
    for (u32 k = 0; k < 4; ++k) sec[508 + k] = static_cast<u8>(sum >> (8 * k));
    s.sector[1] = sec;
    sec[4] = 0;
    --sum;
    for (u32 k = 0; k < 4; ++k) sec[508 + k] = static_cast<u8>(sum >> (8 * k));
    s.sector[0] = sec;
    return s;
}

// The image: the bench's pages, blank in the reserve's blocks above the
// map blocks (the target's data file leaves them empty).
void hiffsImage(u32 blk, u32 page, u8* bytes) {
    if (blk >= S + 2)
        std::memset(bytes, 0xFF, kGeo.pageBytes());
    else
        defaultImagePage(kGeo, blk, page, bytes);
}

Scenario hiffsScenario(const std::array<std::vector<u32>, 4>& bad) {
    Scenario s;
    s.scheme = ID;
    s.imageBlocks = D;
    s.device = smallDevice(D, PAGES);
    s.deviceBadMax = R;
    s.bad = bad;
    s.image = hiffsImage;
    return s;
}

// The lane's device: user blocks in place or moved, both map blocks
// (page 0 the sector, the rest of the page erased; pages 1 on the image's),
// nothing else written.
void expectHiffs(const EngineBench& e, int lane) {
    SCOPED_TRACE("lane " + std::to_string(lane) + " (socket " + std::to_string(4 - lane) + ")");
    const Socket s = socketOf(e.scenario.bad[lane]);
    expectLayout(e, lane, placed(S, s.moves), {}, {s.copy0, s.copy1});
    std::vector<u8> want(kGeo.pageBytes());
    for (const auto& [blk, log, copy] : {std::tuple{s.copy0, S + 1, 0}, std::tuple{s.copy1, S, 1}}) {
        std::fill(want.begin(), want.end(), 0xFF);
        std::copy(s.sector[copy].begin(), s.sector[copy].end(), want.begin());
        EXPECT_EQ(e.pageRead(lane, blk, 0), want) << "map copy " << copy << " in block " << blk;
        for (u32 pg = 1; pg < PAGES; ++pg) {
            e.imagePage(log, pg, want.data());
            EXPECT_EQ(e.pageRead(lane, blk, pg), want) << "block " << blk << " page " << pg;
        }
    }
}

// Lane 0: a user block and the reserve's bottom block; lane 1: the
// reserve's top block; lane 3: the second map block's place and a reserve
// block above it.
const std::array<std::vector<u32>, 4> kBad = {{{100, 246}, {5, 200, 255}, {}, {1, 247, 250}}};
}  // namespace

// Each socket's map sectors name its map blocks, bad reserve blocks and
// replacements; a second job on the devices the first one wrote ends the
// same.
TEST(HiffsJob, EachSocketHoldsItsMapSectors) {
    EngineBench e(hiffsScenario(kBad));
    expectTwoJobs(
        e, [&e](int lane) { expectHiffs(e, lane); },
        [&e](int job) {
            EXPECT_EQ(logCount(e, "The two sectors(#247, #246) of sector table are reserved as 'BBM map blocks' and "
                                  "there should be empty in your data file\n"),
                      job + 1);
        });
    // Lane 0: the map blocks move to 247 and 248; block 100 goes to 255,
    // entry 9 = 64 00 00 00; block 246's entry F9 FF FF 00.
    const std::vector<u8> copy1 = e.pageRead(0, 247, 0);
    EXPECT_EQ(std::vector<u8>(copy1.begin() + 12, copy1.begin() + 24),
              (std::vector<u8>{0xF9, 0xFF, 0xFF, 0, 0xFC, 0xFF, 0xFF, 0, 0xFC, 0xFF, 0xFF, 0}));
    EXPECT_EQ(std::vector<u8>(copy1.begin() + 48, copy1.begin() + 52), (std::vector<u8>{0x64, 0, 0, 0}));
    EXPECT_EQ(e.blockAt(0, 255), 100u);
    // Lane 1: 5 and 200 skip the listed 255: 254 and 253.
    EXPECT_EQ(e.blockAt(1, 254), 5u);
    EXPECT_EQ(e.blockAt(1, 253), 200u);
}

namespace {
class HiffsSweep : public ::testing::TestWithParam<u32> {};
}

TEST_P(HiffsSweep, TheSocketsMapFollowsIt) { sweepJob(hiffsScenario(kBad), GetParam(), expectHiffs); }

// The user area's edges, both map blocks' places, the reserve's edges.
INSTANTIATE_TEST_SUITE_P(Positions, HiffsSweep, ::testing::Values(0u, 1u, S - 1, S, S + 1, S + 2, D - 2, D - 1));

// The image blocks of the reserve above the map blocks are never
// programmed: an image with data in one is refused before any device is
// written, naming the block.
TEST(HiffsImage, DataInTheReserveIsRefused) {
    Scenario s = hiffsScenario(kBad);
    s.image = [](u32 blk, u32 page, u8* bytes) {
        hiffsImage(blk, page, bytes);
        if (blk == 252 && page == 3) bytes[100] = 0x00;
    };
    EngineBench e(s);
    e.run(jobSteps());
    const auto err = e.error();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text,
              std::optional<std::string>("Image block 252 lies in the reserve (blocks 246 to 255) and holds data"));
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u) << lane;
}
