// The PAN boot-area schemes on the scheme bench: registration, the rule
// that places a socket's bad blocks (what the target applies when it
// reads), the blocks counted, the allowance's range.
#include <gtest/gtest.h>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
constexpr u32 PAN = 0x7F, PAN_CONFIG = 0xA9;
}

TEST(PanRegistry, BothVariantsAreRegisteredByTheirNumbers) {
    EXPECT_TRUE(registeredAs(PAN, "PAN No Map style", "..\\BBMgr_PAN_No_Map.cpp"));
    EXPECT_TRUE(registeredAs(PAN_CONFIG, "PAN No Map Config style", "..\\BBMgr_PAN_No_Map_Config.cpp"));
}

namespace {
struct Placement {
    const char* name;
    std::vector<u32> bad;
    std::map<u32, u32> moved;  // logical -> physical; the others in place
};
void PrintTo(const Placement& c, std::ostream* os) { *os << c.name; }
class PanPlacement : public ::testing::TestWithParam<Placement> {};
}  // namespace

// On this device: boot area 512 blocks, reserve 480 to 511; every logical
// block below 480 on its own block or on the top of the boot area.
TEST_P(PanPlacement, BadBlocksTakeTheBootAreasTopGoodBlocks) {
    const Placement& c = GetParam();
    for (u32 id : {PAN, PAN_CONFIG}) {
        SCOPED_TRACE(id);
        SchemeBench b;
        b.bad(1, c.bad);
        b.build(id);
        b.powerUp();
        EXPECT_EQ(b.blocksProg(), 480u);
        EXPECT_EQ(b.blocksRead(), 480u);
        for (u32 log = 0; log < 480; ++log) {
            const auto it = c.moved.find(log);
            const u32 want = it == c.moved.end() ? log : it->second;
            ASSERT_EQ(b.phys(log), lanes(log, want, log, log)) << "logical " << log;
        }
        for (u32 blk : {479u, 480u, 511u, 512u, 2047u})
            EXPECT_EQ(b.host.blockSelected(BLOCK_OP_PROGRAM, blk), blk < 480) << blk;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PanPlacement,
    ::testing::Values(Placement{"three_seven_511", {3, 7, 511}, {{3, 510}, {7, 509}}},
                      Placement{"reserve_bad_blocks_stepped_over", {10, 479, 508, 510, 511}, {{10, 509}, {479, 507}}},
                      Placement{"above_the_boot_area_ignored", {20, 600, 2047}, {{20, 511}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(PanSettings, TheAllowanceIsACountOfTheBootAreasBlocks) {
    {
        SchemeBench b;
        b.host.setValue("# of Allowable Bad Blocks in Boot Area", 512);
        b.build(PAN_CONFIG);
    }
    SchemeBench b;
    b.host.setValue("# of Allowable Bad Blocks in Boot Area", 513);
    const auto err = errorOf([&] { b.build(PAN_CONFIG); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text,
              std::optional<std::string>("\"# of Allowable Bad Blocks in Boot Area\" 513 lies outside 0 to 512"));
}

TEST(PanLifecycle, EachVariantSaysGoodbyeInItsOwnWords) {
    for (const auto& [id, line] :
         {std::pair{PAN, "BBMgrPAN_No_Map: dtor\n"}, {PAN_CONFIG, "BBMgrPAN_No_Map_Config: dtor\n"}}) {
        SchemeBench b;
        b.build(id);
        const auto lines = b.destroyedLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
}
