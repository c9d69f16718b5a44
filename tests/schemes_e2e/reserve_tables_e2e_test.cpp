// The Samsung Windows CE style and the read-back scheme as jobs on four
// sockets: the replacement table (BBFI) of each socket byte for byte
// against a reference built from the layout's own steps, the image shifted
// by one page, the marks the scan finds; the read-back scheme reading a
// master's blocks into the image, its bad blocks left unread.
#include <set>

#include "schemes_e2e/reserve_reference.h"

using namespace reserveref;

namespace {

// --- Samsung Windows CE style -------------------------------------------------------
// This device's pages on 2048 blocks of 4 pages, 40 bad blocks allowed: the
// reserve is blocks 2008 to 2047, logical block 2007 the table's. The
// operator programs logical blocks 0 to 3 and the table's.
constexpr u32 WINCE = 0x10, D = 2048, M = 40, P = 2048, S = 64, PAGES = 4, T = D - M - 1, SHOWN = 4;

Scenario winceScenario(const std::array<std::vector<u32>, 4>& bad) {
    Scenario s;
    s.scheme = WINCE;
    s.imageBlocks = D - M;
    s.device = smallDevice(D, PAGES);
    s.bad = bad;
    s.selected = {{0, SHOWN - 1}, {T, T}};
    return s;
}

// The 3-byte ECC the table pages carry: the line parities of the 512 bytes
// (E(k)/O(k) over the odd-parity bytes whose index has bit k clear/set) and
// the column parities of their XOR, LP00 .. LP17 then CP0 .. CP5 from bit 0
// of byte 0, the bits of the two lowest pairs of byte 0 exchanged.
std::array<u8, 3> ecc512(const u8* d) {
    u32 lp = 0;  // bit 2k: E(k), bit 2k + 1: O(k)
    u8 x = 0;
    for (u32 i = 0; i < 512; ++i) {
        x ^= d[i];
        if (!(__builtin_popcount(d[i]) & 1)) continue;
        for (u32 k = 0; k < 9; ++k) lp ^= 1u << (2 * k + ((i >> k) & 1));
    }
    u32 cp = 0;
    for (u32 b = 0; b < 8; ++b)
        if ((x >> b) & 1)
            for (u32 k = 0; k < 3; ++k) cp ^= 1u << (2 * k + ((b >> k) & 1));
    u8 b0 = static_cast<u8>(lp);
    b0 = static_cast<u8>((b0 & 0xF0) | ((b0 & 0x5) << 1) | ((b0 >> 1) & 0x5));
    return {b0, static_cast<u8>(lp >> 8), static_cast<u8>(((lp >> 16) & 3) | (cp << 2))};
}

// One socket's table as the layout's steps build it.
struct Bbfi {
    u32 block = 0, count = 0;
    bool fails = false;
    std::vector<u8> pages;  // pages 1 .. 3 of the table block
    std::map<u32, u32> moves;
};
Bbfi bbfiOf(const EngineBench& e, const std::vector<u32>& bad) {
    Bbfi t;
    const u32 pageBytes = e.geo.pageBytes();
    t.pages.assign(static_cast<std::size_t>(pageBytes) * (PAGES - 1), 0xFF);
    auto slot = [](u32 j) { return j + 1 + S * ((j + 1) / P); };
    auto put = [&t](u32 s, u32 v) {
        t.pages[2 * s] = static_cast<u8>(v);
        t.pages[2 * s + 1] = static_cast<u8>(v >> 8);
    };
    u32 b = D - 1;
    while (listed(bad, b) && b > D - M - 2) ++t.count, --b;
    t.block = b;
    if (t.count >= M) {
        t.fails = true;
        return t;
    }
    u32 k = t.block - 1;
    std::vector<u32> complete;
    for (u32 j = 0; j < D; ++j) {
        if (listed(bad, j)) {
            ++t.count;
            while (listed(bad, k) && t.count <= M) --k, ++t.count;
            put(slot(j), k);
            t.moves[j] = k--;
        } else {
            put(slot(j), 0xFFFF);
        }
        if (slot(j) % (P + S) == P - 1) complete.push_back(slot(j) / (P + S));
    }
    t.fails = t.count >= M;
    put(0, t.count);
    std::vector<u8> image(pageBytes);
    e.imagePage(0, 0, image.data());
    for (u32 q : complete) {
        u8* page = &t.pages[static_cast<std::size_t>(q) * pageBytes];
        std::copy(image.begin() + 2 * P, image.end(), page + 2 * P);
        const auto ecc = ecc512(page);
        std::copy(ecc.begin(), ecc.end(), page + 2 * P + 8);
    }
    return t;
}

// The lane's device: the table block, the shown logical blocks with the
// image one page on, every other block erased (factory-bad ones as the
// factory left them).
void expectWince(const EngineBench& e, int lane) {
    SCOPED_TRACE("lane " + std::to_string(lane) + " (socket " + std::to_string(4 - lane) + ")");
    const std::vector<u32>& bad = e.scenario.bad[lane];
    const Bbfi t = bbfiOf(e, bad);
    ASSERT_FALSE(t.fails);
    const u32 pageBytes = e.geo.pageBytes();
    std::map<u32, u32> logOf;
    for (u32 b = 0; b < SHOWN; ++b) logOf[t.moves.count(b) ? t.moves.at(b) : b] = b;
    std::vector<u8> want(pageBytes);
    int faults = 0;
    for (u32 blk = 0; blk < D && faults < 5; ++blk) {
        if (listed(bad, blk)) {
            if (!e.untouched(lane, blk)) ADD_FAILURE() << "factory-bad block " << blk << " was written", ++faults;
            continue;
        }
        for (u32 pg = 0; pg < PAGES; ++pg) {
            const std::vector<u8> got = e.pageRead(lane, blk, pg);
            if (blk == t.block) {
                if (pg == 0)
                    e.imagePage(0, 0, want.data());
                else
                    want.assign(t.pages.begin() + (pg - 1) * pageBytes, t.pages.begin() + pg * pageBytes);
            } else if (const auto it = logOf.find(blk); it != logOf.end()) {
                const u32 n = it->second * PAGES + pg + 1;
                e.imagePage(n / PAGES, n % PAGES, want.data());
            } else {
                want.assign(pageBytes, 0xFF);
            }
            if (got != want) ADD_FAILURE() << "block " << blk << " page " << pg << " differs", ++faults;
        }
    }
}

const std::array<std::vector<u32>, 4> WINCE_BAD = {{{5, 2047}, {2, 2045}, {}, {1, 3, 2008}}};

}  // namespace

// Every socket's table in its highest good block, each bad block replaced
// downwards from just below it; garbage where the tables lie and a second
// job on the devices the first one wrote end the same.
TEST(WinceJob, EachSocketHoldsItsTableAndTheShiftedImage) {
    EngineBench e(winceScenario(WINCE_BAD));
    strictDevices(e);
    std::vector<u8> garbage(2 * P, 0x5C);
    for (int lane : {1, 2, 3})
        for (u32 pg = 1; pg < PAGES; ++pg) e.lane(lane).pageWriteRaw(D - 1, pg, garbage);
    expectTwoJobs(e, [&e](int lane) { expectWince(e, lane); });
    // Lane 0: table 2046, count 3; block 5 -> 2045, 2047 -> 2044.
    const Bbfi t = bbfiOf(e, WINCE_BAD[0]);
    EXPECT_EQ(t.block, 2046u);
    EXPECT_EQ(t.count, 3u);
    const std::vector<u8> page1 = e.pageRead(0, 2046, 1);
    EXPECT_EQ(page1[0], 3);
    EXPECT_EQ(page1[1], 0);
    EXPECT_EQ(page1[2 * 6], 0xFD);  // slot of block 5: 2045, low byte first
    EXPECT_EQ(page1[2 * 6 + 1], 0x07);
}

namespace {
class WinceSweep : public ::testing::TestWithParam<u32> {};
}

TEST_P(WinceSweep, TheSocketsTableFollowsIt) {
    const u32 pos = GetParam();
    std::array<std::vector<u32>, 4> bad = WINCE_BAD;
    bad[2] = {pos};
    EngineBench e(winceScenario(bad));
    e.run(jobSteps());
    expectSweep(e, pos, [&e](int lane) { expectWince(e, lane); });
}

INSTANTIATE_TEST_SUITE_P(Positions, WinceSweep,
                         ::testing::Values(0u, 1u, 3u, 4u, 2006u, 2007u, 2008u, 2009u, 2046u, 2047u));

namespace {
struct WinceLimit {
    const char* name;
    std::vector<u32> bad;  // lane 1's (socket 3)
    bool fails;
};
void PrintTo(const WinceLimit& c, std::ostream* os) { *os << c.name; }
class WinceLimits : public ::testing::TestWithParam<WinceLimit> {};
}  // namespace

// The table block takes a reserve block itself: 39 bad blocks fit, 40 do
// not; a bad block at the reserve's top costs two (stepped over for the
// table, then replaced): 19 fit, 20 do not.
TEST_P(WinceLimits, ASocketTheReserveCannotHoldFailsAlone) {
    const WinceLimit& c = GetParam();
    std::array<std::vector<u32>, 4> bad = WINCE_BAD;
    bad[1] = c.bad;
    EngineBench e(winceScenario(bad));
    e.run(jobSteps());
    if (c.fails) {
        expectFailedAlone(e, 1, "Number of bad blocks exceeds maximum on dut3");
    } else {
        expectJobPassed(e);
        expectWince(e, 1);
    }
    for (int lane : {0, 2, 3}) expectWince(e, lane);
}

INSTANTIATE_TEST_SUITE_P(Cases, WinceLimits,
                         ::testing::Values(WinceLimit{"thirty_nine", blockRun(1, 39), false},
                                           WinceLimit{"forty", blockRun(1, 40), true},
                                           WinceLimit{"top_nineteen", blockRun(2029, 19), false},
                                           WinceLimit{"top_twenty", blockRun(2028, 20), true},
                                           WinceLimit{"top_all_bad", blockRun(2008, 40), true}),
                         [](const auto& tc) { return std::string(tc.param.name); });

namespace {
struct MarkCase {
    const char* name;
    std::vector<u32> words;  // the spare words the factory marked
    u16 value;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }
class WinceMarks : public ::testing::TestWithParam<MarkCase> {};
}  // namespace

// The scan finds a bad block by this device's factory mark (spare word 0)
// and by the target's mark in spare byte 2 (the low byte of spare word 1);
// either way the block is replaced.
TEST_P(WinceMarks, TheScanFindsTheMark) {
    const MarkCase& c = GetParam();
    Scenario s = winceScenario({{{2}, {}, {}, {}}});
    s.markWords = c.words;
    s.markValue = c.value;
    EngineBench e(s);
    e.run(jobSteps());
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) expectWince(e, lane);
    EXPECT_TRUE(e.written(0, 2046, 0)) << "block 2 went to the reserve";
}

INSTANTIATE_TEST_SUITE_P(Marks, WinceMarks,
                         ::testing::Values(MarkCase{"factory_word_0", {0}, 0x0000},
                                           MarkCase{"target_spare_byte_2", {1}, 0xFF00}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// An image that ends before the table's logical block programs no table.
TEST(WinceImage, ShorterThanTheUserAreaGetsNoTable) {
    Scenario s = winceScenario({});
    s.imageBlocks = SHOWN;
    s.selected.clear();
    EngineBench e(s);
    e.run(jobSteps());
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) {
        for (u32 pg = 0; pg < PAGES; ++pg) EXPECT_FALSE(e.written(lane, D - 1, pg));
        // The last page of the last block: nothing follows in the image.
        EXPECT_FALSE(e.written(lane, SHOWN - 1, PAGES - 1));
        EXPECT_EQ(e.imageAt(lane, SHOWN - 1, PAGES - 2), (ImagePage{SHOWN - 1, PAGES - 1}));
    }
}

// --- BBM_ReadBack ------------------------------------------------------------------
namespace {
constexpr u32 READBACK = 0x8C, RB_BLOCKS = 64, RB_PAGES = 4, RB_IMAGE = 16;

// The master's pages: named as image pages of block 1000 + b.
void masterPage(const Geometry& g, u32 b, u32 p, u8* bytes) { defaultImagePage(g, 1000 + b, p, bytes); }

struct ReadCase {
    const char* name;
    std::map<std::string, u32> settings;
    std::array<std::vector<u32>, 4> bad;
    std::vector<u32> markWords;
    std::map<u32, u32> read;  // image block -> chip block read into it; the others keep the image
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
class ReadBackJob : public ::testing::TestWithParam<ReadCase> {};

std::map<u32, u32> window(u32 image, u32 chip, u32 n, std::set<u32> skip = {}) {
    std::map<u32, u32> m;
    for (u32 k = 0; k < n; ++k)
        if (!skip.count(image + k)) m[image + k] = chip + k;
    return m;
}
}  // namespace

// A read job on a master: each image block of the window gets its chip
// block, a block bad on any socket is left as the image had it.
TEST_P(ReadBackJob, TheWindowIsReadIntoTheImage) {
    const ReadCase& c = GetParam();
    Scenario s;
    s.scheme = READBACK;
    s.imageBlocks = RB_IMAGE;
    s.device = smallDevice(RB_BLOCKS, RB_PAGES);
    s.bad = c.bad;
    if (!c.markWords.empty()) s.markWords = c.markWords;
    s.settings = [&c](sim::Host& h) {
        for (const auto& [n, v] : c.settings) h.setValue(n, v);
    };
    EngineBench e(s);
    std::vector<u8> page(e.geo.pageBytes());
    for (int lane = 0; lane < 4; ++lane)
        for (u32 b = 0; b < RB_BLOCKS; ++b) {
            if (listed(c.bad[lane], b)) continue;
            for (u32 p = 0; p < RB_PAGES; ++p) {
                masterPage(e.geo, b, p, page.data());
                e.lane(lane).pageWriteRaw(b, p, page);
            }
        }
    std::map<std::pair<u32, u32>, std::vector<u8>> got;
    const u32 pageBytes = e.geo.pageBytes();
    e.readSink = [&](u64 offset, const u8* bytes, u64 len) {
        for (u64 at = 0; at + pageBytes <= len; at += pageBytes) {
            const u64 n = (offset + at) / pageBytes;
            got[{static_cast<u32>(n / RB_PAGES), static_cast<u32>(n % RB_PAGES)}].assign(bytes + at,
                                                                                         bytes + at + pageBytes);
        }
    };
    e.run({sim::Step::Read});
    expectJobPassed(e);
    expectReports(e, {});
    for (u32 b = 0; b < RB_IMAGE; ++b)
        for (u32 p = 0; p < RB_PAGES; ++p) {
            SCOPED_TRACE("image block " + std::to_string(b) + " page " + std::to_string(p));
            const auto it = got.find({b, p});
            ASSERT_NE(it, got.end());
            const auto r = c.read.find(b);
            if (r == c.read.end())
                e.imagePage(b, p, page.data());
            else
                masterPage(e.geo, r->second, p, page.data());
            EXPECT_EQ(it->second, page);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackJob,
    ::testing::Values(
        ReadCase{"in_place", {}, {{{}, {}, {5}, {}}}, {}, window(0, 0, RB_IMAGE, {5})},
        // The chip block read decides, not the image block it goes to.
        ReadCase{
            "moved",
            {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 4}},
            {{{2}, {13}, {}, {}}},
            {},
            window(0, 10, 4, {3})},
        ReadCase{"window_in_place",
                 {{"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 4}},
                 {{{}, {12}, {}, {}}},
                 {},
                 window(10, 10, 4, {12})},
        // From beyond the image: from block 0.
        ReadCase{"from_out_of_range", {{"BBM RB: Read Chip Blocks From", 5000}}, {}, {}, window(0, 0, RB_IMAGE)},
        ReadCase{"bad_blocks_read", {{"BBM RB: Read Bad Blocks", 1}}, {{{5}, {}, {}, {}}}, {}, window(0, 0, RB_IMAGE)},
        // A mark in spare word 3: the default scan does not see it, the
        // configured one does.
        ReadCase{"mark_elsewhere_unseen", {}, {{{6}, {}, {}, {}}}, {3}, window(0, 0, RB_IMAGE)},
        ReadCase{"mark_style",
                 {{"BBM RB: BB Mark Style", 2}, {"BBM RB: BB Mark Location", 3}},
                 {{{}, {6}, {}, {}}},
                 {3},
                 window(0, 0, RB_IMAGE, {6})}),
    [](const auto& tc) { return std::string(tc.param.name); });
