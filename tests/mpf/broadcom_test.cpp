// "BroadCom XOR Remapping" on devices of other sizes: the start offset of
// the target's order by the main area's size, and the geometries that have
// no such order, refused when the job starts.
#include <gtest/gtest.h>

#include "mpf/qmp_settings.h"
#include "support/scheme_bench.h"

using namespace testsupport;
using namespace mpftest;

namespace {
constexpr u32 BROADCOM = 0x56;

// 16-bit devices of 64 pages of 2048 + 64 words: 256 KiB of main area a block.
Geometry x16Blocks(u32 blocks) { return {blocks, blocks, 64, 2048, 64, 16, 20}; }

struct OrderCase {
    const char* name;
    Geometry geo;
    std::vector<std::pair<u32, u32>> placed;  // logical block, device block (every lane)
};
class XorOrder : public ::testing::TestWithParam<OrderCase> {};
}

// One partition over the whole device, no bad blocks: logical block p is the
// device block at position p.
TEST_P(XorOrder, PlacesEachBlockByTheOffsetOfTheDevicesSize) {
    const OrderCase& c = GetParam();
    SchemeBench b(c.geo);
    setPartitions(b.host, {{0, c.geo.blocks - 1, c.geo.blocks / 2}});
    b.build(BROADCOM);
    b.powerUp();
    for (const auto& [log, dev] : c.placed) EXPECT_EQ(b.phys(log), (Lanes{dev, dev, dev, dev})) << "logical " << log;
}

INSTANTIATE_TEST_SUITE_P(Sizes, XorOrder,
                         ::testing::Values(
                             // 128 MiB, offset 0x18000000: block number XOR 0x1F0.
                             OrderCase{"mib128", x16Blocks(512), {{0, 496}, {15, 511}, {16, 480}, {496, 0}, {511, 15}}},
                             // 256 MiB, offset 0x10000000: XOR 0x3F0.
                             OrderCase{"mib256", x16Blocks(1024), {{0, 1008}, {17, 993}, {1008, 0}, {1023, 15}}},
                             // 512 MiB (this device), offset 0: XOR 0x7F0.
                             OrderCase{"mib512", x16Blocks(2048), {{0, 2032}, {8, 2040}, {2032, 0}, {2047, 15}}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

namespace {
struct RefusedCase {
    const char* name;
    Geometry geo;
    const char* text;
};
class XorOrderRefused : public ::testing::TestWithParam<RefusedCase> {};
}

TEST_P(XorOrderRefused, AtInitializeWithAClearText) {
    const RefusedCase& c = GetParam();
    SchemeBench b(c.geo);
    setPartitions(b.host, {{0, c.geo.blocks - 1, c.geo.blocks / 2}});
    const auto e = errorOf([&] { b.build(BROADCOM); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text.value_or(""), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, XorOrderRefused,
    ::testing::Values(
        // 64 MiB: the order would place blocks beyond the device.
        RefusedCase{"mib64", Geometry::smallPage(),
                    "BroadCom XOR Remapping needs a device of at least 128 MiB of main area; this one has 65536 KiB."},
        RefusedCase{"mib127", x16Blocks(508),
                    "BroadCom XOR Remapping needs a device of at least 128 MiB of main area; this one has 130048 KiB."},
        // 384 MiB: the order runs over 512 MiB.
        RefusedCase{"mib384", x16Blocks(1536),
                    "The block order takes device block 0 outside this device's 1536 blocks."}),
    [](const auto& tc) { return std::string(tc.param.name); });
