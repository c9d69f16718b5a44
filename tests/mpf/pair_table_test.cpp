// "Skip in Partitions with Table"'s last table page, which only blocks of
// more than 117 pages reach: the free area's pairs that lie on the device
// and their positions, and every sector's parity written anew. Asked of the
// scheme directly for that page (a whole job on such a device would program
// blocks of 128 pages for nothing else).
#include <gtest/gtest.h>

#include "bbm/codes/bch.h"
#include "support/scheme_bench.h"

using namespace testsupport;

TEST(PairTableLastPage, NamesTheFreePairsOnTheDeviceAndRecodesEverySector) {
    // 4096 blocks of 128 pages: table page 235 is page 86 of table block 70.
    SchemeBench b(Geometry{4096, 72, 128, 2048, 64, 16, 40});
    b.host.setValue("SPWT:Table Partition Start Block", 64);
    b.host.setValue("SPWT:Table Partition Block Number", 4096 - 16 - 64);
    b.host.setValue("SPWT:Data Partition Start Block", 0);
    b.host.setValue("SPWT:Free Block Numer", 16);
    // Socket 3 loses the free area's pair 4090-4091: its last pair has no
    // room on the device.
    b.bad(1, {4090});
    b.build(0xB7);
    b.powerUp();
    const PageData d = b.page(70, 86);
    ASSERT_EQ(d.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const auto byte = [](const u8* page, u32 i) { return page[i ^ 1u]; };  // structure byte i on a 16-bit bus
    const auto entry = [&](const u8* page, u32 at) {
        return static_cast<u32>(byte(page, at) | byte(page, at + 1) << 8 | byte(page, at + 2) << 16 |
                                byte(page, at + 3) << 24);
    };
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const u8* page = d.lane(lane);
        ASSERT_NE(page, nullptr);
        const u32 pairs = lane == 1 ? 7 : 8;
        EXPECT_EQ(entry(page, 2256), pairs);
        for (u32 j = 0; j < pairs; ++j) {
            const u32 want = lane == 1 && j >= 5 ? 4080 + 2 * j + 2 : 4080 + 2 * j;
            EXPECT_EQ(entry(page, 2260 + 4 * j), want) << "pair " << j;
        }
        EXPECT_EQ(entry(page, 2260 + 4 * pairs), 0xA5A5A5A5u) << "the image's bytes after the last pair";
        for (u32 s = 0; s < 8; ++s) {
            u8 sector[512], spare[3], parity[13];
            for (u32 i = 0; i < 512; ++i) sector[i] = byte(page, 512 * s + i);
            for (u32 i = 0; i < 3; ++i) spare[i] = byte(page, 4096 + 16 * s + i);
            BchPairSkipSector(sector, spare, parity);
            for (u32 i = 0; i < 13; ++i) EXPECT_EQ(byte(page, 4096 + 16 * s + 3 + i), parity[i]) << "sector " << s;
        }
    }
}
