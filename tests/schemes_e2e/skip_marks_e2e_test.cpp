// The mark-table skip schemes through the engine's power-up scan, on four
// sockets with their own factory bad blocks: a block marked in every one of
// the scheme's positions (the whole word, or the byte its table tests) is
// found bad and skipped; a block marked elsewhere (in other words, in the
// other byte, or in only some of the positions) is found good, erased and
// programmed like any other.
#include <gtest/gtest.h>

#include "schemes_e2e/skip_layout.h"

using namespace testsupport;
using namespace skiplayout;

namespace {

struct Marked {
    u32 word;
    u16 value;
};

struct MarkCase {
    const char* name;
    u32 id;
    std::function<void(sim::Host&)> settings;
    std::vector<u32> markWords;     // the factory's marks: these words of pages 0 and 1 ...
    u16 markValue;                  // ... hold this value
    std::vector<Marked> elsewhere;  // the marks of blocks that are not bad
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

std::function<void(sim::Host&)> bbMark(u32 offset, std::optional<u32> masks) {
    return [offset, masks](sim::Host& h) {
        h.setValue("Bad Block Marker Offset", offset);
        if (masks) h.setValue("Bad Block Mark Masks", *masks);
    };
}

const std::array<std::vector<u32>, 4> kBad = {{{3}, {7, 20}, {}, {2, 3}}};
constexpr u32 kImage = 12;
// Marked elsewhere, (lane, block): none of them bad.
const std::vector<std::pair<int, u32>> kElsewhere = {{0, 6}, {2, 4}, {3, 5}};

class MarkTableScan : public ::testing::TestWithParam<MarkCase> {};

}  // namespace

TEST_P(MarkTableScan, BlocksMarkedInTheSchemesPositionsAreBadAndOthersAreNot) {
    const MarkCase& c = GetParam();
    Scenario s;
    s.scheme = c.id;
    s.imageBlocks = kImage;
    s.bad = kBad;
    s.settings = c.settings;
    s.markWords = c.markWords;
    s.markValue = c.markValue;
    EngineBench e(s);
    for (const auto& [lane, blk] : kElsewhere)
        for (u32 pg : {0u, 1u}) {
            std::vector<u8> page(e.geo.pageBytes(), 0xFF);
            for (const Marked& m : c.elsewhere) {
                page[2 * (e.geo.mainWords + m.word)] = static_cast<u8>(m.value >> 8);
                page[2 * (e.geo.mainWords + m.word) + 1] = static_cast<u8>(m.value);
            }
            e.lane(lane).pageWriteRaw(blk, pg, page);
        }
    e.run();
    expectJobPassed(e);
    EXPECT_EQ(linesStarting(e, "Skt"),
              (std::vector<std::string>{"Skt4 bad blocks= < 1> 3,", "Skt3 bad blocks= < 2> 7, 20,",
                                        "Skt2 bad blocks= < 0>", "Skt1 bad blocks= < 2> 2, 3,"}));
    for (int lane = 0; lane < 4; ++lane) expectFlash(e, lane, plainSkip(kBad[lane], kImage));
    EXPECT_EQ(e.blockAt(0, 6), 5u) << "socket 4's block 6, marked elsewhere, holds logical 5";
    EXPECT_EQ(e.blockAt(2, 4), 4u);
    EXPECT_EQ(e.blockAt(3, 5), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, MarkTableScan,
    ::testing::Values(
        // Words 0, 5 and the offset's, whole; marked in 0 and 5 alone: good.
        MarkCase{"BBMark_words", 0x3C, bbMark(7, std::nullopt), {0, 5, 7}, 0x0000, {{0, 0x0000}, {5, 0x0000}}},
        // The low bytes of words 0, 5 and 7; the high bytes marked: good.
        MarkCase{"BBMark_lowBytes", 0x3C, bbMark(7, 1), {0, 5, 7}, 0xFF00, {{0, 0x00FF}, {5, 0x00FF}, {7, 0x00FF}}},
        // The high bytes; the low bytes marked: good.
        MarkCase{"BBMark_highBytes", 0x3C, bbMark(7, 2), {0, 5, 7}, 0x00FF, {{0, 0xFF00}, {5, 0xFF00}, {7, 0xFF00}}},
        // The low byte of word 5; word 0 (the device's own position) and the
        // high byte of word 5 marked: good.
        MarkCase{"Magellan", 0x96, {}, {5}, 0xFF00, {{0, 0x0000}, {5, 0x00FF}}},
        // The low bytes of words 0, 1 and 5; words 0 and 5 marked: good.
        MarkCase{"Emp", 0x92, {}, {0, 1, 5}, 0xFF00, {{0, 0x0000}, {5, 0x0000}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// "EMP File System for SDKR2A" needs its blocks 0 and 1: a socket with
// either bad fails alone, with a line for each (block 0 also with the
// framework's); other bad blocks are skipped.
TEST(EmpSdkr2a, BadBlocksZeroAndOneFailTheirSocketsAlone) {
    Scenario s;
    s.scheme = 0x92;
    s.imageBlocks = kImage;
    const std::array<std::vector<u32>, 4> bad = {{{0, 1}, {}, {1}, {2}}};
    s.bad = bad;
    s.markWords = {0, 1, 5};
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x5);
    EXPECT_TRUE(e.logged("Bad blocking scheme = EMP File System for SDKR2A", true));
    EXPECT_EQ(linesStarting(e, "Block 0"), (std::vector<std::string>{"Block 0 is bad on Skt4"}));
    EXPECT_EQ(linesStarting(e, "\t"),
              (std::vector<std::string>{"\tMBBS block of DUT1\tis bad\n", "\tIFBS block of DUT1\tis bad\n",
                                        "\tIFBS block of DUT3\tis bad\n"}));
    const auto& reports = e.host().failReports();
    ASSERT_EQ(reports.size(), 4u);
    const u8 lanes[] = {0x1, 0x1, 0x1, 0x4};
    const u32 data[] = {1, 0, 0, 0};
    for (std::size_t k = 0; k < reports.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(reports[k].op, AlgorithmTypes::READ);
        EXPECT_EQ(reports[k].lanes, lanes[k]);
        EXPECT_EQ(reports[k].address, 0u);
        EXPECT_EQ(reports[k].data, data[k]);
    }
    expectFlash(e, 0, {});
    expectFlash(e, 1, plainSkip(bad[1], kImage));
    expectFlash(e, 2, {});
    expectFlash(e, 3, plainSkip(bad[3], kImage));
    EXPECT_EQ(e.blockAt(3, 3), 2u);
}

// "Bad Block Mark Masks" names the part of each marked word a 16-bit bus
// tests (0 to 2). Any other value would leave no word tested: every block
// would count good, and the check of the image's marks would end every job
// blaming the image. Such a value is refused at Initialize, naming the
// setting, and no device is written.
TEST(BBMarkMasks, AValueThatNamesNoPartOfTheWordIsRefused) {
    for (u32 masks : {3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(masks);
        Scenario s;
        s.scheme = 0x3C;
        s.imageBlocks = kImage;
        s.bad = kBad;
        s.settings = bbMark(7, masks);
        EngineBench e(s);
        e.run();
        const auto err = e.error();
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text.value_or(""), "\"Bad Block Mark Masks\" " + std::to_string(masks) + " lies outside 0 to 2");
        EXPECT_EQ(err->file, "schemes/skip/BBMgr_Skip_BBMark.cpp");
        for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u) << lane;
    }
}
