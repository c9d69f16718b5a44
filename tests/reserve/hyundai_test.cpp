// "HYUNDAI": registration, the reserved area and table blocks of this
// device (2048 blocks: the reserve 2006 - 2045, replacements counted down
// from 2045, tables on 2046 and 2047) and the table page a socket gets,
// devices without a reserved area refused.
#include <gtest/gtest.h>

#include "reserve/table_bytes.h"

using namespace testsupport;

namespace {
constexpr u32 ID = 0xDA;

// The table page of the first table block.
std::vector<u8> tablePage(SchemeBench& b, int lane, u32 first, u32 n) { return tableBytes(b, 2046, 0, lane, first, n); }
}  // namespace

TEST(HyundaiRegistry, RegisteredByItsNumber) {
    EXPECT_TRUE(registeredAs(ID, "HYUNDAI", "..\\BBMgr_HyundaiTelecom.cpp"));
}

// Bad blocks 10, 700 and 2045 on socket 3: 10 takes 2044 (2045 passed
// over), 700 takes 2043, 2045 none; three reserve blocks used. A socket
// without bad blocks: 81 7E 00 00, then erased bytes and the ECC.
TEST(HyundaiThisDevice, ReserveTablesAndTablePage) {
    SchemeBench b;
    b.bad(1, {10, 700, 2045});
    b.build(ID);
    EXPECT_TRUE(b.logged("Device Total Blocks=2048, Reserved Area Blocks = 40", true));
    EXPECT_TRUE(b.logged("User Block Start=0", true));
    b.powerUp();
    EXPECT_EQ(b.blocksProg(), 2048u);
    EXPECT_EQ(b.phys(10), lanes(10, 2044, 10, 10));
    EXPECT_EQ(b.phys(700), lanes(700, 2043, 700, 700));
    EXPECT_EQ(b.phys(2046), allLanes(2046));
    for (u32 blk : {2006u, 2045u}) EXPECT_FALSE(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, blk)) << blk;
    for (u32 blk : {2005u, 2046u, 2047u}) EXPECT_TRUE(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, blk)) << blk;
    EXPECT_EQ(tablePage(b, 1, 0, 20), (std::vector<u8>{0x81, 0x7E, 3,    0,    10, 0, 0xFC, 0x07, 0xBC, 0x02,
                                                       0xFB, 0x07, 0xFD, 0x07, 0,  0, 0xFF, 0xFF, 0xFF, 0xFF}));
    std::vector<u8> empty = {0x81, 0x7E, 0, 0};
    empty.resize(4096, 0xFF);
    EXPECT_EQ(tablePage(b, 0, 0, 4096), empty);
    // The ECC of that page's first 512 bytes: their bytes' XOR is 0x81 ^
    // 0x7E = 0xFF (even column parities), the odd-parity bytes none.
    EXPECT_EQ(tablePage(b, 0, 4096 + 6, 3), (std::vector<u8>{0xFF, 0xFF, 0xFF}));
}

TEST(HyundaiGeometry, DevicesWithoutAReservedAreaAreRefused) {
    SchemeBench b(Geometry::thisDevice().resized(512));
    const auto err = errorOf([&] { b.build(ID); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 552u);
    EXPECT_EQ(err->text, std::optional<std::string>("Devices of 512 blocks hold no reserved area"));
}
