// The translation of the skip schemes that carry the skip rule in a class
// of their own: the log-th good block of each lane counted from block 0,
// and a lane that runs past the device end refused with error 40 without
// text, whether that lane's socket is still active or not.
#include <gtest/gtest.h>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
struct Own {
    u32 id;
    std::function<void(SchemeBench&)> settings;
};
void PrintTo(const Own& o, std::ostream* os) { *os << "scheme " << o.id; }
class OwnSkipTranslation : public ::testing::TestWithParam<Own> {};
}

TEST_P(OwnSkipTranslation, PastTheDeviceEndOnAnyLaneRaises40) {
    const u32 id = GetParam().id;
    SchemeBench b;
    if (GetParam().settings) GetParam().settings(b);
    // Lane 1 fails at power-up (block 0 bad; for Skip_Inventec block 9) and
    // is no longer active; three of its bad blocks are listed.
    b.bad(1, id == 0x58 ? std::vector<u32>{9, 20, 30, 40} : std::vector<u32>{0, 20, 30});
    b.bad(2, {13, 14});
    b.build(id);
    b.powerUp();
    ASSERT_EQ(b.host.lanesActive(), 0xD);
    EXPECT_EQ(b.phys(13)[2], 15u);
    EXPECT_EQ(b.phys(14)[2], 16u);
    EXPECT_EQ(b.phys(2044), lanes(2044, 2047, 2046, 2044));
    // Only the failed lane runs past the end.
    const auto e = errorOf([&] { b.phys(2045); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_FALSE(e->text);
    b.destroy();
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, OwnSkipTranslation,
    ::testing::Values(Own{0x17, {}}, Own{0xC0, {}}, Own{0x62, {}}, Own{0x8A, {}}, Own{0x8B, {}}, Own{0xB0, {}},
                      Own{0xBA, {}}, Own{0x58, {}},
                      Own{0x5E,
                          [](SchemeBench& b) {
                              b.host.setValue("Required good block area: Start block", 100);
                              b.host.setValue("Required good block area: Number of blocks", 2);
                          }},
                      Own{0x6B, [](SchemeBench& b) { b.host.setValue("Blocks of Private Area", 2008); }},
                      Own{0x3C, [](SchemeBench& b) { b.host.setValue("Bad Block Marker Offset", 2); }}, Own{0x96, {}},
                      Own{0x92, {}}),
    [](const auto& tc) { return "id" + std::to_string(tc.param.id); });
