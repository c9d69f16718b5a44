// "BBM ICERA" and "BBM ICERA 4bit ECC": registration, the settings
// refused at Initialize, the default layout on this device, a tolerated bad
// header block left out on its socket alone.
#include <gtest/gtest.h>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
constexpr u32 ICERA = 0x98, ICERA4 = 0xF0;

struct Refusal {
    const char* name;
    std::map<std::string, u32> settings;
    const char* text;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
class IceraRefused : public ::testing::TestWithParam<std::tuple<u32, Refusal>> {};
class IceraDefaults : public ::testing::TestWithParam<u32> {};
}  // namespace

TEST(IceraRegistry, RegisteredByTheirNumbers) {
    EXPECT_TRUE(registeredAs(ICERA, "BBM ICERA", "..\\BBMgr_ICERA.cpp"));
    EXPECT_TRUE(registeredAs(ICERA4, "BBM ICERA 4bit ECC", "..\\BBMgr_ICERA_4bitECC.cpp"));
}

TEST_P(IceraRefused, AtInitializeWithItsText) {
    const auto& [id, c] = GetParam();
    SchemeBench b;
    for (const auto& [n, v] : c.settings) b.host.setValue(n, v);
    const auto err = errorOf([&] { b.build(id); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IceraRefused,
    ::testing::Combine(::testing::Values(ICERA, ICERA4),
                       ::testing::Values(Refusal{"header_allowance_too_large",
                                                 {{"ICERA: Max BB in Header Area", 3}},
                                                 "Too many BB allowed in header area!"},
                                         // Partition 1 then runs up to the end and over partition 2.
                                         Refusal{"second_partition_without_first_blocks",
                                                 {{"ICERA: Filesystem 2nd Partition Start Block", 100}},
                                                 "FS partition settings overlapped!"},
                                         Refusal{"first_blocks_over_second",
                                                 {{"ICERA: Filesystem 2nd Partition Start Block", 100},
                                                  {"ICERA: Filesystem 1st Partition Blocks", 85}},
                                                 "FS partition settings overlapped!"},
                                         Refusal{"boot_copies_beyond_the_file_system",
                                                 {{"ICERA: Boot Code Blocks", 4}},
                                                 "Filesystem start block error"},
                                         Refusal{"header_copies_beyond_the_device",
                                                 {{"ICERA: Header Copies", 2049}},
                                                 "\"ICERA: Header Copies\" 2049 lies outside 0 to 2048"})),
    [](const auto& tc) {
        return std::string(std::get<0>(tc.param) == ICERA ? "ecc1_" : "ecc4_") + std::get<1>(tc.param).name;
    });

// Defaults: header blocks 0-3 in place, boot copies 4-7 skipped from 4,
// boot spare 8-15 not programmed, one partition from 16 to the user area's
// end (2008 blocks programmed).
TEST_P(IceraDefaults, TheLayoutOfThisDevice) {
    SchemeBench b;
    b.bad(0, {5});
    b.bad(1, {2000});
    BadBlockMgr& s = b.build(GetParam());
    b.powerUp();
    EXPECT_EQ(b.blocksProg(), 2008u);
    EXPECT_EQ(b.blocksRead(), 2008u);
    EXPECT_FALSE(s.BBMDisturbBlankCheck());
    for (u32 blk = 8; blk < 16; ++blk) EXPECT_FALSE(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, blk)) << blk;
    for (u32 blk : {0u, 7u, 16u, 2007u}) EXPECT_TRUE(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, blk)) << blk;
    EXPECT_EQ(b.phys(3), allLanes(3));
    EXPECT_EQ(b.phys(5), lanes(6, 5, 5, 5));
    EXPECT_EQ(b.phys(7), lanes(8, 7, 7, 7));
    EXPECT_EQ(b.phys(2000), lanes(2000, 2001, 2000, 2000));
    // Pages 0 and 1 of a header block per socket, the others the image's.
    EXPECT_EQ(b.page(0, 0).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(b.page(3, 1).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(b.page(3, 2).mode, BadBlockMgr::DATA_MODE_SHARED);
    EXPECT_EQ(b.page(4, 0).mode, BadBlockMgr::DATA_MODE_SHARED);
}

// Two bad header blocks tolerated: a socket with block 2 bad gets no data
// for it, the others do; the blank check looks only where data goes.
TEST_P(IceraDefaults, AToleratedBadHeaderBlockIsLeftOnItsSocket) {
    SchemeBench b;
    b.host.setValue("ICERA: Max BB in Header Area", 2);
    b.bad(1, {2});
    BadBlockMgr& s = b.build(GetParam());
    b.powerUp();
    EXPECT_TRUE(s.BBMDisturbBlankCheck());
    for (u32 pg : {0u, 1u, 2u}) {
        const PageData d = b.page(2, pg);
        EXPECT_EQ(d.lane(1), nullptr) << pg;
        for (int lane : {0, 2, 3}) EXPECT_NE(d.lane(lane), nullptr) << pg;
    }
    EXPECT_NE(b.page(3, 0).lane(1), nullptr);
    EXPECT_TRUE(b.host.failReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Schemes, IceraDefaults, ::testing::Values(ICERA, ICERA4),
                         [](const auto& tc) { return std::string(tc.param == ICERA ? "ecc1" : "ecc4"); });
