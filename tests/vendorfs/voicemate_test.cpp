// The Voicemate2 layouts on the scheme bench: registration, the layout's
// Hamming code against its known answers, what Initialize refuses (the
// language count, a device too small for the groups, a work space too
// small, an image whose blocks would share one block).
#include <gtest/gtest.h>

#include "schemes/vendorfs/Voicemate2Layout.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
constexpr u32 V1 = 0x33, V2 = 0x41;
const Geometry kGeo{2048, 2048, 2, 256, 8, 16, 40};
}  // namespace

TEST(Voicemate2Registry, BothReleasesAreRegisteredByTheirNumbers) {
    EXPECT_TRUE(registeredAs(V1, "Voicemate2", "..\\BBMgr_Voicemate2.cpp"));
    EXPECT_TRUE(registeredAs(V2, "Voicemate2", "..\\BBMgr_Voicemate2_1_27.cpp"));
}

TEST(Voicemate2Ecc, KnownAnswers) {
    struct Case {
        const char* name;
        u32 len, at;
        u8 fill, value;
        u32 ecc;
    };
    const Case cases[] = {
        {"zeros", 128, 0, 0x00, 0x00, 0},
        {"ones", 128, 0, 0xFF, 0xFF, 0},
        {"bit_0_of_byte_0", 128, 0, 0x00, 0x01, 0x151555},
        {"bit_0_of_byte_0_of_4", 4, 0, 0x00, 0x01, 0x150005},
        // Byte 127 (every row bit set), bit 7 (every column bit set).
        {"bit_7_of_byte_127", 128, 127, 0x00, 0x80, 0x2A2AAA},
        {"bit_7_of_byte_3_of_4", 4, 3, 0x00, 0x80, 0x2A000A},
        // Bits 0 and 1 of one byte: an even byte, only column pair 0.
        {"bits_0_and_1_of_byte_9", 128, 9, 0x00, 0x03, 0x030000},
    };
    for (const Case& c : cases) {
        std::vector<u8> d(c.len, c.fill);
        d[c.at] = c.value;
        EXPECT_EQ(vm2::Ecc(d.data(), c.len), c.ecc) << c.name;
    }
}

namespace {
struct Refusal {
    const char* name;
    u32 id;
    Geometry geo;
    int langCnt;                  // -1: not set
    u32 workSpace;                // 0: the host's default
    std::vector<u32> dataBlocks;  // image blocks 82 .. 192 holding data (others erased)
    u32 code;
    const char* text;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
class Voicemate2Refuses : public ::testing::TestWithParam<Refusal> {};
}  // namespace

TEST_P(Voicemate2Refuses, AtInitialize) {
    const Refusal& c = GetParam();
    SchemeBench b(c.geo);
    if (c.langCnt >= 0) b.host.setValue("Voicemate2 - language cnt", static_cast<u32>(c.langCnt));
    if (c.workSpace) b.host.workSpaceSizeSet(c.workSpace);
    const auto fill = [&c, &b](u32 blk, u32 page, u8* bytes) {
        defaultImagePage(b.geo, blk, page, bytes);
        const bool stretch = c.id == V1 ? blk >= 82 && blk <= 192 : blk >= 88 && blk <= 128;
        if (stretch && std::find(c.dataBlocks.begin(), c.dataBlocks.end(), blk) == c.dataBlocks.end())
            std::fill(bytes, bytes + b.geo.pageBytes(), 0xFF);
    };
    b.image(fill);
    const auto err = errorOf([&] { b.build(c.id); });
    if (!c.text) {
        EXPECT_FALSE(err);
        return;
    }
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, c.code);
    EXPECT_EQ(err->text, std::optional<std::string>(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Voicemate2Refuses,
    ::testing::Values(
        Refusal{"v1_served", V1, kGeo, -1, 0, {192}, 0, nullptr},
        Refusal{"v1_one_block_of_the_stretch", V1, kGeo, -1, 0, {100}, 0, nullptr},
        Refusal{"v1_two_blocks_of_the_stretch",
                V1,
                kGeo,
                -1,
                0,
                {100, 192},
                553,
                "Image blocks 100 and 192 both hold data, but the layout puts both on block 192"},
        Refusal{"v2_two_blocks_of_the_stretch",
                V2,
                kGeo,
                4,
                0,
                {88, 90, 128},
                553,
                "Image blocks 88 and 90 both hold data, but the layout puts both on block 128"},
        Refusal{"v1_work_space_too_small",
                V1,
                kGeo,
                -1,
                100 * 2 * 528 - 1,
                {},
                545,
                "Work Space not large enough, check Database !!!"},
        Refusal{"v2_work_space_for_four_groups", V2, kGeo, 4, 140 * 2 * 528, {}, 0, nullptr},
        Refusal{"v2_work_space_too_small",
                V2,
                kGeo,
                4,
                140 * 2 * 528 - 1,
                {},
                545,
                "Work Space not large enough, check Database !!!"},
        Refusal{"v1_this_device_default_work_space",
                V1,
                Geometry::thisDevice(),
                -1,
                0,
                {},
                545,
                "Work Space not large enough, check Database !!!"},
        Refusal{"v2_language_count_missing", V2, kGeo, -1, 0, {}, 553, "Missing parameter: Voicemate2 - language cnt"},
        Refusal{"v2_language_count_3", V2, kGeo, 3, 0, {}, 553, "Parameter out of range: Voicemate2 - language cnt "},
        Refusal{"v2_language_count_6", V2, kGeo, 6, 0, {}, 553, "Parameter out of range: Voicemate2 - language cnt "},
        Refusal{"v2_five_groups_need_2439_blocks",
                V2,
                kGeo,
                5,
                0,
                {},
                553,
                "Device too small for the Voicemate2 layout (2048 blocks, 2439 needed)"},
        Refusal{"v1_needs_2037_blocks",
                V1,
                kGeo.resized(2036),
                -1,
                0,
                {},
                553,
                "Device too small for the Voicemate2 layout (2036 blocks, 2037 needed)"},
        Refusal{"v1_2037_blocks", V1, kGeo.resized(2037), -1, 0, {}, 0, nullptr}),
    [](const auto& tc) { return std::string(tc.param.name); });
