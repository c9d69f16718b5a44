// "WSP NAND Training": registration, the reserve and table blocks of this
// device ("Bad Block Table Size" 40: the reserve 2006 - 2047, user blocks
// 0 - 2005) with the next free block, mask and list a socket's tables
// carry, and settings or pages the tables cannot fit refused.
#include <gtest/gtest.h>

#include "reserve/table_bytes.h"

using namespace testsupport;

namespace {
constexpr u32 ID = 0x94;

void settings(SchemeBench& b, u32 bbt, u32 mask) {
    b.host.setValue("Bad Block Table Size", bbt);
    b.host.setValue("Bit Mask Table Size", mask);
}
}  // namespace

TEST(WspRegistry, RegisteredByItsNumber) {
    EXPECT_TRUE(registeredAs(ID, "WSP NAND Training", "..\\BBMgr_MTK_WSP.cpp"));
}

// Socket 3: bad block 100 takes 2006, next free 2007, mask byte 12 = EF,
// list 64 00. Socket 2: 100 takes 2007 past the bad 2006, next free 2008.
// Socket 4: 40 bad user blocks take 2006 - 2045, next free 2046; its list
// of 40 bytes carries the first 20. Socket 1: 39 bad user blocks and 2047:
// the tables on 2046 and 2045, the replacements 2006 - 2044.
TEST(WspThisDevice, ReserveTablesAndTheList) {
    SchemeBench b;
    settings(b, 40, 256);
    std::vector<u32> forty, thirtyNine = {2047};
    for (u32 k = 1; k <= 40; ++k) forty.push_back(10 * k);
    for (u32 k = 1; k <= 39; ++k) thirtyNine.push_back(10 * k);
    b.bad(0, forty);
    b.bad(1, {100});
    b.bad(2, {100, 2006});
    b.bad(3, thirtyNine);
    b.build(ID);
    b.powerUp();
    EXPECT_EQ(b.phys(100), lanes(2015, 2006, 2007, 2015));
    EXPECT_EQ(b.phys(400), lanes(2045, 400, 400, 400));
    EXPECT_EQ(b.phys(390), lanes(2044, 390, 390, 2044));
    EXPECT_EQ(b.phys(2005), allLanes(2005));
    EXPECT_EQ(b.phys(2047), lanes(2047, 2047, 2047, 2046));
    EXPECT_EQ(b.phys(2046), lanes(2046, 2046, 2046, 2045));
    EXPECT_EQ(b.phys(2006), allLanes(0xFFFFFFFFu));
    for (u32 blk : {2006u, 2045u}) EXPECT_FALSE(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, blk)) << blk;
    for (u32 blk : {2005u, 2046u, 2047u}) EXPECT_TRUE(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, blk)) << blk;
    const std::vector<u8> next[4] = {{0xFE, 0x07}, {0xD7, 0x07}, {0xD8, 0x07}, {0xFD, 0x07}};
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(tableBytes(b, 2047, 0, lane, 12, 2), next[lane]) << lane;
    EXPECT_EQ(tableBytes(b, 2047, 3, 1, 11, 3), (std::vector<u8>{0xFF, 0xEF, 0xFF}));
    std::vector<u8> list = {0x64, 0x00};
    list.resize(40, 0xFF);
    EXPECT_EQ(tableBytes(b, 2046, 4, 2, 0, 40), list);
    std::vector<u8> first20;
    for (u32 k = 1; k <= 20; ++k) first20.push_back(static_cast<u8>(10 * k)), first20.push_back(0);
    EXPECT_EQ(tableBytes(b, 2046, 4, 0, 0, 40), first20);
}

namespace {
struct Refusal {
    const char* name;
    Geometry geo;
    std::map<std::string, u32> settings;
    u32 code;
    const char* text;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
class WspRefused : public ::testing::TestWithParam<Refusal> {};
const Geometry kSmall{64, 64, 8, 2048, 64, 8, 8};
}  // namespace

TEST_P(WspRefused, AtInitializeWithItsText) {
    const Refusal& c = GetParam();
    SchemeBench b(c.geo);
    for (const auto& [n, v] : c.settings) b.host.setValue(n, v);
    const auto err = errorOf([&] { b.build(ID); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, c.code);
    EXPECT_EQ(err->text, std::optional<std::string>(c.text));
}

INSTANTIATE_TEST_SUITE_P(Cases, WspRefused,
                         ::testing::Values(Refusal{"table_size_missing",
                                                   kSmall,
                                                   {{"Bit Mask Table Size", 8}},
                                                   553,
                                                   "Missing parameter: Bad Block Table Size"},
                                           Refusal{"mask_size_missing",
                                                   kSmall,
                                                   {{"Bad Block Table Size", 8}},
                                                   553,
                                                   "Missing parameter: Bit Mask Table Size"},
                                           // The reserve would leave no user block (or wrap below block 0).
                                           Refusal{"reserve_over_the_device",
                                                   kSmall,
                                                   {{"Bad Block Table Size", 62}, {"Bit Mask Table Size", 8}},
                                                   553,
                                                   "\"Bad Block Table Size\" 62 lies outside 0 to 61"},
                                           // Five pages a block: one list page of 1024 bytes.
                                           Refusal{"list_beyond_the_block",
                                                   {2048, 2048, 5, 2048, 64, 8, 40},
                                                   {{"Bad Block Table Size", 1025}, {"Bit Mask Table Size", 256}},
                                                   553,
                                                   "\"Bad Block Table Size\" 1025 lies outside 0 to 1024"},
                                           // 54 user blocks need 7 bytes of mask; page 3 holds 2048.
                                           Refusal{"mask_short_of_the_user_blocks",
                                                   kSmall,
                                                   {{"Bad Block Table Size", 8}, {"Bit Mask Table Size", 6}},
                                                   553,
                                                   "\"Bit Mask Table Size\" 6 lies outside 7 to 2048"},
                                           Refusal{"mask_beyond_the_page",
                                                   kSmall,
                                                   {{"Bad Block Table Size", 8}, {"Bit Mask Table Size", 2049}},
                                                   553,
                                                   "\"Bit Mask Table Size\" 2049 lies outside 7 to 2048"},
                                           // Pages of more than 512 words whose main area holds no 2048 bytes
                                           // for the chunk ECC.
                                           Refusal{"pages_without_room_for_the_ecc",
                                                   {64, 64, 8, 1024, 32, 8, 8},
                                                   {{"Bad Block Table Size", 8}, {"Bit Mask Table Size", 8}},
                                                   552,
                                                   "Pages of 1024 + 32 bytes hold no table ECC"}),
                         [](const auto& tc) { return std::string(tc.param.name); });
