// The two-bit table's bytes for known bad blocks, in both layouts, with tag,
// version and the 16-bit exchange, and how a read-back entry is judged.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "bbm/codes/codes.h"

namespace {
using List = std::vector<BadBlockMgr::BadBlkTable>;
List listOf(const std::vector<u32>& blocks) {
    List l;
    for (u32 b : blocks) l.push_back({b, 0});
    return l;
}
}

struct AreaCase {
    const char* name;
    std::vector<u32> bad;
    std::map<u32, u8> bytes;  // area bytes other than 0xFF
};

class Bbt0Bytes : public ::testing::TestWithParam<AreaCase> {};

TEST_P(Bbt0Bytes, EachBadBlockClearsItsBitPair) {
    const AreaCase& c = GetParam();
    std::vector<u8> page(2112, 0x11);
    Bbt0Table t(page.data(), 2112, Bbt0Table::LINEAR, 0, 512);
    const List l = listOf(c.bad);
    EXPECT_EQ(t.Build(l.data(), static_cast<u32>(l.size())), 0u);
    for (u32 i = 0; i < 512; ++i) {
        const auto it = c.bytes.find(i);
        ASSERT_EQ(page[i], it == c.bytes.end() ? 0xFF : it->second) << "byte " << i;
    }
    EXPECT_EQ(page[512], 0x11) << "nothing past the area";
    for (u32 b : c.bad) EXPECT_TRUE(t.IsBad(b, Bbt0Table::BAD_IF_00)) << b;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, Bbt0Bytes,
    ::testing::Values(AreaCase{"none", {}, {}},
                      AreaCase{"first_fifth_last", {0, 5, 2047}, {{0, 0xFC}, {1, 0xF3}, {511, 0x3F}}},
                      AreaCase{"six", {6}, {{1, 0xCF}}}, AreaCase{"seven", {7}, {{1, 0x3F}}},
                      AreaCase{"four_in_one_byte", {7, 5, 4, 6}, {{1, 0x00}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// A whole table page as a 16-bit device gets it: table, "Bbt0", version,
// then every word's two bytes exchanged.
TEST(Bbt0Page, SixteenBitExchangeSwapsEveryWordIncludingTagAndVersion) {
    std::vector<u8> page(4224, 0xFF);
    Bbt0Table t(page.data(), 4224, Bbt0Table::LINEAR, 0, 512);
    const List l = listOf({0, 5, 2047});
    t.Build(l.data(), 3);
    Bbt0Table::PutTag(page.data() + 512, Bbt0Table::COPY_MAIN, true);
    const std::vector<u8> x8(page.begin() + 512, page.begin() + 518);
    EXPECT_EQ(x8, (std::vector<u8>{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF}));
    Bbt0Table::Exchange16(page.data(), 4224);
    EXPECT_EQ(page[0], 0xF3);
    EXPECT_EQ(page[1], 0xFC);
    EXPECT_EQ(page[510], 0x3F);
    EXPECT_EQ(page[511], 0xFF);
    const std::vector<u8> x16(page.begin() + 512, page.begin() + 518);
    EXPECT_EQ(x16, (std::vector<u8>{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01}));
    // Bus word 256 as the engine sends it: high byte first.
    EXPECT_EQ((page[512] << 8) | page[513], 0x6242);
    Bbt0Table::Exchange16(page.data(), 4224);
    EXPECT_EQ(Bbt0Table::TagAt(page.data() + 512), Bbt0Table::COPY_MAIN) << "the exchange undoes itself";
}

// Sectors of 512 data and 16 spare bytes: blocks 2048 on lie in the second
// sector's data, and the spare bytes between stay the writer's.
TEST(Bbt0Page, SectorLayoutSkipsTheSpareBytesOfEachSector) {
    std::vector<u8> page(2112, 0xAA);
    Bbt0Table t(page.data(), 2112, Bbt0Table::SECTORS);
    EXPECT_EQ(t.Capacity(), 8192u);
    const List l = listOf({1, 2048, 4095, 8191});
    EXPECT_EQ(t.Build(l.data(), 4), 0u);
    EXPECT_EQ(page[0], 0xF3);
    EXPECT_EQ(page[511], 0xFF);
    for (u32 i = 512; i < 528; ++i) ASSERT_EQ(page[i], 0xAA) << i;
    EXPECT_EQ(page[528], 0xFC);
    EXPECT_EQ(page[1039], 0x3F);
    EXPECT_EQ(page[3 * 528 + 511], 0x3F);
    EXPECT_EQ(page[2111], 0xAA);
}

TEST(Bbt0Page, BlocksBeyondTheAreaAreCountedAndNeverWritten) {
    std::vector<u8> page(600, 0x11);
    Bbt0Table t(page.data(), 600, Bbt0Table::LINEAR, 0, 512);
    const List l = listOf({102, 2048, 5000});
    EXPECT_EQ(t.Build(l.data(), 3), 2u);
    EXPECT_EQ(page[25], 0xCF);
    for (u32 i = 512; i < 600; ++i) ASSERT_EQ(page[i], 0x11) << i;
    EXPECT_EQ(t.Entry(2048), 3u);
}

TEST(Bbt0Read, EntriesOtherThan11And00CountByTheReadersRule) {
    u8 area[1] = {0xE4};  // blocks 0..3: 00, 01, 10, 11
    Bbt0Table t(area, 1);
    const bool strict[4] = {true, false, false, false};
    const bool loose[4] = {true, true, true, false};
    for (u32 b = 0; b < 4; ++b) {
        EXPECT_EQ(t.Entry(b), b);
        EXPECT_EQ(t.IsBad(b, Bbt0Table::BAD_IF_00), strict[b]) << b;
        EXPECT_EQ(t.IsBad(b, Bbt0Table::BAD_IF_NOT_11), loose[b]) << b;
    }
}

TEST(Bbt0Read, TagsNameTheCopy) {
    u8 b[5];
    Bbt0Table::PutTag(b, Bbt0Table::COPY_MIRROR, false);
    EXPECT_EQ(std::vector<u8>(b, b + 4), (std::vector<u8>{0x31, 0x74, 0x62, 0x42}));
    EXPECT_EQ(Bbt0Table::TagAt(b), Bbt0Table::COPY_MIRROR);
    b[3] = 0x43;
    EXPECT_EQ(Bbt0Table::TagAt(b), Bbt0Table::COPY_NONE);
}
