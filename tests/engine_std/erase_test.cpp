// Erase (the whole device, or through the scheme's map) and the blank check
// on the standard path.
#include <gtest/gtest.h>

#include "std_rig.h"

using namespace stdtest;
using sim::Step;

namespace {

// 64 bytes are enough: any byte other than 0xFF makes pageErased() false for the whole page.
std::vector<std::uint8_t> dirtyPage() { return std::vector<std::uint8_t>(64, 0x12); }

// A full erase clears factory-bad blocks only without bad-block handling;
// blocks beyond the scheme's blocks go even when the host did not select
// them for erase.
struct FullEraseCase {
    const char* name;
    std::uint32_t scheme;
    bool badKept;
    bool beyondErased;  // block 2010 (beyond Skip's 2,008 blocks)
};
void PrintTo(const FullEraseCase& c, std::ostream* os) { *os << c.name; }

class StdFullErase : public ::testing::TestWithParam<FullEraseCase> {};

TEST_P(StdFullErase, ErasesWhatTheJobAllows) {
    const FullEraseCase& c = GetParam();
    Rig rig;
    const sim::NandGeometry& g = rig.geometry();
    rig.image(makeImage(g, 4), c.scheme);
    rig.host().blockSelectionReset(4, 4);  // erase selects blocks 0-3 only
    rig.factoryBad(2, {2});
    for (int s = 1; s <= 4; ++s) {
        // Block 1 is selected, 100 is unselected but within Skip's blocks, and 2010 is unselected
        // and beyond them, so each rule shows on a block of its own.
        rig.socket(s).pageWriteRaw(1, 0, dirtyPage());
        rig.socket(s).pageWriteRaw(100, 0, dirtyPage());
        rig.socket(s).pageWriteRaw(2010, 0, dirtyPage());
    }
    const auto r = rig.run({Step::Erase});
    const auto& e = stepOf(r, Step::Erase);
    ASSERT_FALSE(e.error) << e.error->what();
    EXPECT_EQ(e.result, 0u);
    // A bad block left out of the erase does not count as a failure of its socket.
    EXPECT_EQ(e.lanesFailed, 0);
    for (int s = 1; s <= 4; ++s) {
        EXPECT_TRUE(rig.socket(s).pageErased(1, 0)) << "socket " << s;
        EXPECT_FALSE(rig.socket(s).pageErased(100, 0)) << "socket " << s;
        EXPECT_EQ(rig.socket(s).pageErased(2010, 0), c.beyondErased) << "socket " << s;
    }
    // The mark is the first word after the main area. It reads 0x0000 while the block is untouched
    // and no longer does once the block is erased.
    EXPECT_EQ(rig.socket(2).unitRead(2, 0, g.mainUnits) == 0x0000, c.badKept);
    EXPECT_EQ(rig.socket(2).eraseCount(2), c.badKept ? 0u : 1u);
    // The skip holds per socket: socket 1 is good at block 2, so its block is erased under both
    // schemes.
    EXPECT_EQ(rig.socket(1).eraseCount(2), 1u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, StdFullErase,
                         ::testing::Values(FullEraseCase{"none", 0, false, false},
                                           FullEraseCase{"skip", 1, true, true}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(StdErase, ThroughTheSchemeErasesTheSelectedLogicalBlocksWhereTheyLie) {
    // The scheme's settings outlive a test, so they are reset before use as well as at the end; an
    // ASSERT that fails returns before the last reset.
    perSocketReset();
    perSocket().needBBMErase = true;
    Rig rig;
    rig.image(makeImage(rig.geometry(), 6), PER_SOCKET_SCHEME_ID);
    rig.host().blockSelectionReset(6, 3);  // logical blocks 0-2
    rig.factoryBad(3, {1});
    for (int s = 1; s <= 4; ++s)
        for (std::uint32_t b = 0; b < 6; ++b)
            if (!(s == 3 && b == 1)) rig.socket(s).pageWriteRaw(b, 4, dirtyPage());
    const auto r = rig.run({Step::Erase});
    const auto& e = stepOf(r, Step::Erase);
    ASSERT_FALSE(e.error) << e.error->what();
    EXPECT_EQ(e.result, 0u);
    EXPECT_EQ(e.lanesFailed, 0);
    for (int s = 1; s <= 4; ++s) {
        // Socket 3 skips its bad block 1, so logical blocks 0, 1, 2 lie at 0, 2, 3; on the other
        // sockets they lie at 0, 1, 2.
        const std::vector<std::uint32_t> erased =
            s == 3 ? std::vector<std::uint32_t>{0, 2, 3} : std::vector<std::uint32_t>{0, 1, 2};
        // Going over all six blocks also checks that the unselected ones keep a count of 0, such
        // as block 4 on socket 3.
        for (std::uint32_t b = 0; b < 6; ++b) {
            const bool want = std::find(erased.begin(), erased.end(), b) != erased.end();
            EXPECT_EQ(rig.socket(s).eraseCount(b), want ? 1u : 0u) << "socket " << s << " block " << b;
        }
    }
    EXPECT_EQ(rig.socket(3).unitRead(1, 0, rig.geometry().mainUnits), 0x0000);
    perSocketReset();
}

// A word that does not read erased fails its socket's blank check, unless a
// scheme that writes into blank areas leaves that lane out of the block.
struct BlankCase {
    const char* name;
    bool disturbed;
    // Bit n stands for lane n, which is socket 4 - n: 0x6 is lanes 1 and 2, sockets 3 and 2.
    std::uint8_t page0Lanes;  // lanes the scheme gives page 0 of block 2
    int dirtySocket;
    bool reported;
};
void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.name; }

class StdBlankCheck : public ::testing::TestWithParam<BlankCase> {};

TEST_P(StdBlankCheck, FailsOnlyTheCheckedSocketThatIsNotBlank) {
    const BlankCase& c = GetParam();
    perSocketReset();
    perSocket().disturbBlankCheck = c.disturbed;
    perSocket().partial = {{2, 0, c.page0Lanes}};
    Rig rig;
    const sim::NandGeometry& g = rig.geometry();
    rig.image(makeImage(g, 4), PER_SOCKET_SCHEME_ID);
    rig.run({Step::Erase});
    std::vector<std::uint8_t> page(g.pageBytes(), 0xFF);
    page[2 * 100] = 0x7F;  // word 100
    // The word that is not blank sits on page 7 while the lanes are set for page 0: page 0's lanes
    // decide for the whole block.
    rig.socket(c.dirtySocket).pageWriteRaw(2, 7, page);
    const auto r = rig.run({Step::BlankCheck});
    const auto& b = stepOf(r, Step::BlankCheck);
    ASSERT_FALSE(b.error) << b.error->what();
    EXPECT_EQ(b.result, 0u);
    const u8 lane = static_cast<u8>(1u << (4 - c.dirtySocket));
    EXPECT_EQ(b.lanesFailed, c.reported ? lane : 0);
    ASSERT_EQ(b.reports.size(), c.reported ? 1u : 0u);
    if (c.reported) {
        EXPECT_EQ(b.reports[0].op, AlgorithmTypes::BLANK_CHECK);
        // The word offset is added to the row: 2 << 12 is 8192, page 7 makes it 8199, and word 100
        // gives 8299.
        EXPECT_EQ(b.reports[0].address, 100 + (7 | 2u << 12));
        EXPECT_EQ(b.reports[0].data, 0xFFFF);
    }
    // The engine's own window ends at the last byte of its two-page buffer.
    if (c.disturbed) {
        EXPECT_EQ(perSocket().windowBytes.size(), 4u);
        for (std::uint64_t bytes : perSocket().windowBytes) EXPECT_EQ(bytes, 2u * g.pageBytes());
    }
    perSocketReset();
}

// With the flag off the lane mask has no effect, so socket 4 is reported although 0x6 lacks lane
// 0. With it on, the same socket passes, and a mask of 0x0 leaves no lane to fail.
INSTANTIATE_TEST_SUITE_P(Cases, StdBlankCheck,
                         ::testing::Values(BlankCase{"plain", false, 0xF, 2, true},
                                           BlankCase{"plainIgnoresPageData", false, 0x6, 4, true},
                                           BlankCase{"disturbedCheckedLane", true, 0x6, 2, true},
                                           BlankCase{"disturbedLaneLeftOut", true, 0x6, 4, false},
                                           BlankCase{"disturbedNoLane", true, 0x0, 2, false}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
