// The Monahans family and the boot-ROM scheme at Initialize: registered
// under their numbers, names and files; this device (4096 + 128 bytes a
// page) refused; settings refused with 553 and the scheme's text, those that
// index blocks or size the table checked against the device and the page,
// before any socket is touched.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {

struct Scheme {
    u32 id;
    const char* name;
    const char* file;
};
constexpr Scheme kSchemes[] = {
    {0x6C, "Monahans BBM", "..\\BBMgr_Monahans.cpp"},
    {0xC9, "Monahans with AtmelECC", "..\\BBMgr_Monahans_AtmelECC.cpp"},
    {0xE6, "Monahans with InternalECC", "..\\BBMgr_Monahans_InternalECC.cpp"},
    {0xE9, "Monahans with InternalECC V2", "..\\BBMgr_Monahans_InternalECC_V2.cpp"},
    {0xF8, "Monahans with BCH ECC", "..\\BBMgr_Monahans_with_BCH_ECC.cpp"},
    {0xE1, "Boot Rom", "..\\BBMgr_BootRom.cpp"},
};
const char* reserveSetting(u32 id) {
    return id == 0xE1 ? "RBA area: Number of blocks" : "MON: Number of Reserved blocks";
}
// A device these schemes serve: 48 blocks of 2048 + 64 bytes, x16.
const Geometry kX16{48, 40, 4, 1024, 32, 16, 16};

std::string fileOf(const char* registered) { return std::string(registered + 3, std::strlen(registered) - 3); }

class MonahansFamily : public ::testing::TestWithParam<Scheme> {};

TEST_P(MonahansFamily, RegisteredAndRefusesThisDevice) {
    const Scheme& s = GetParam();
    EXPECT_TRUE(registeredAs(s.id, s.name, s.file));
    SchemeBench b;
    b.host.setValue(reserveSetting(s.id), 16);
    const auto err = errorOf([&] { b.build(s.id); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, "Only Large page devices supportted by this BBM now");
    EXPECT_NE(err->file.find(fileOf(s.file)), std::string::npos) << err->file;
}

INSTANTIATE_TEST_SUITE_P(Schemes, MonahansFamily, ::testing::ValuesIn(kSchemes),
                         [](const auto& tc) { return schemeCaseName(tc.param.id); });

struct Refusal {
    const char* name;
    u32 id;
    std::map<std::string, u32> settings;
    const char* text;  // null: accepted
    Geometry geo = kX16;
};
class MonahansSettings : public ::testing::TestWithParam<Refusal> {};

TEST_P(MonahansSettings, RefusedWithTheSchemesText) {
    const Refusal& c = GetParam();
    SchemeBench b(c.geo);
    for (const auto& [n, v] : c.settings) b.host.setValue(n, v);
    const auto err = errorOf([&] { b.build(c.id); });
    if (!c.text) {
        EXPECT_FALSE(err) << err->what();
        return;
    }
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::string(c.text));
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(b.flash(lane).pagesWritten(), 0u);
}

const char* const R = "MON: Number of Reserved blocks";
const char* const N = "MON: Next Block of Reserved Area";
const char* const RBA = "RBA area: Number of blocks";
const char* const S = "RBA area: Start block";
// 600 blocks: room for a reserve as large as the table page holds.
const Geometry kLarge{600, 8, 2, 1024, 32, 16, 16};

INSTANTIATE_TEST_SUITE_P(
    Cases, MonahansSettings,
    ::testing::Values(
        Refusal{"MonMissing", 0x6C, {}, "Missed Special Feature 'MON: Number of Reserved blocks'"},
        Refusal{"MonOverDevice", 0xE9, {{R, 49}}, "the value of 'MON: Number of Reserved blocks' is over range!"},
        Refusal{"MonWholeDevice", 0x6C, {{R, 48}}, nullptr},
        // 4R + 4 bytes of table must leave room in the 2048-byte main area.
        Refusal{"MonTableFills", 0xC9, {{R, 511}}, "No Enough space for the BB table\n", kLarge},
        Refusal{"MonTableFits", 0xC9, {{R, 510}}, nullptr, kLarge},
        Refusal{"BootRomTableFills", 0xE1, {{RBA, 511}}, "No Enough space for the BB table\n", kLarge},
        Refusal{
            "NextBelowReserve", 0x6C, {{R, 8}, {N, 7}}, "\"MON: Next Block of Reserved Area\" 7 lies outside 8 to 48"},
        Refusal{"NextBeyondDevice",
                0xF8,
                {{R, 8}, {N, 49}},
                "\"MON: Next Block of Reserved Area\" 49 lies outside 8 to 48"},
        Refusal{"BootRomMissing", 0xE1, {{R, 8}}, "Missed Special Feature 'RBA area: Number of blocks'"},
        Refusal{"BootRomOverDevice", 0xE1, {{RBA, 49}}, "the value of 'RBA area: Number of blocks' is over range!"},
        Refusal{"StartBeyondDevice", 0xE1, {{RBA, 8}, {S, 48}}, "\"RBA area: Start block\" 48 lies outside 0 to 47"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// What the engine is told of each block's on-chip ECC: on for every block
// of "Monahans with InternalECC", below "OMAP ECC Block Cnt" off for V2 (a
// negative count is none), off for the others.
TEST(MonahansOnChipEcc, PerBlockAsTheSchemeAndItsCountSay) {
    struct Case {
        u32 id;
        std::optional<u32> count;
        std::array<u8, 3> blocks0_1_5;
    };
    const Case cases[] = {{0xE6, {}, {15, 15, 15}}, {0xE9, {}, {0, 15, 15}},           {0xE9, 0u, {15, 15, 15}},
                          {0xE9, 5u, {0, 0, 15}},   {0xE9, 0xFFFFFFFFu, {15, 15, 15}}, {0x6C, {}, {0, 0, 0}},
                          {0xF8, {}, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(schemeCaseName(c.id) + " count " + (c.count ? std::to_string(*c.count) : "absent"));
        SchemeBench b(kX16);
        b.host.setValue(R, 8);
        if (c.count) b.host.setValue("OMAP ECC Block Cnt", *c.count);
        BadBlockMgr& s = b.build(c.id);
        EXPECT_EQ((std::array<u8, 3>{s.QueryExpOnChipECCState(0), s.QueryExpOnChipECCState(1),
                                     s.QueryExpOnChipECCState(5)}),
                  c.blocks0_1_5);
    }
}

}  // namespace
