// The byte services, required settings and the image-size check schemes use.
#include <gtest/gtest.h>

#include "bbm/kit/words.h"
#include "support/scheme_bench.h"

using namespace testsupport;

struct SwapCase {
    u8 width;
    std::vector<u8> in, out;  // out empty: the call fails with text
    const char* text;
};

class SwapEndian : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwapEndian, ReversesEachUnitInPlaceOrIntoACopy) {
    const SwapCase& c = GetParam();
    SchemeBench b;
    b.build(0x0);
    std::vector<u8> src = c.in, dst(c.in.size(), 0);
    const auto e =
        errorOf([&] { b.scheme().BBMgr_SwapEndian(src.data(), static_cast<u32>(src.size()), dst.data(), c.width); });
    if (c.text) {
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->text.value_or(""), c.text);
        return;
    }
    ASSERT_FALSE(e);
    EXPECT_EQ(dst, c.out);
    EXPECT_EQ(src, c.in);
    b.scheme().BBMgr_SwapEndian(src.data(), static_cast<u32>(src.size()), nullptr, c.width);
    EXPECT_EQ(src, c.out) << "in place";
}

INSTANTIATE_TEST_SUITE_P(Framework, SwapEndian,
                         ::testing::Values(SwapCase{8, {1, 2, 3}, {1, 2, 3}, nullptr},
                                           SwapCase{16, {1, 2, 3, 4}, {2, 1, 4, 3}, nullptr},
                                           SwapCase{32, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}, nullptr},
                                           SwapCase{16, {1, 2, 3}, {}, "wrong parameters A\n"},
                                           SwapCase{32, {1, 2, 3, 4, 5, 6}, {}, "wrong parameters A\n"},
                                           SwapCase{12, {1, 2}, {}, "wrong parameters 2\n"}));

TEST(SwapEndian, DefaultsAreTheBusWidthAndAWholePage) {
    SchemeBench b;
    b.build(0x0);
    std::vector<u8> page(b.geo.pageBytes());
    for (std::size_t k = 0; k < page.size(); ++k) page[k] = static_cast<u8>(k);
    b.scheme().BBMgr_SwapEndian(page.data(), 0, nullptr, 0);
    for (std::size_t k = 0; k < page.size(); ++k) ASSERT_EQ(page[k], static_cast<u8>(k ^ 1)) << k;
    const auto e = errorOf([&] { b.scheme().BBMgr_SwapEndian(nullptr, 4, nullptr, 16); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text.value_or(""), "wrong parameters 1\n");
}

TEST(Flexmemcpy, TablePagesReadBackInBusWordsBecomeBytes) {
    SchemeBench b(Geometry::x8LargePage());
    b.build(0x0);
    // Bus words as the engine hands them: word k in bytes 2k (high), 2k + 1.
    u16 words[2], wide[2];
    kit::BusWords(words).Put(0, 0x00A5), kit::BusWords(words).Put(1, 0x005A);
    kit::BusWords(wide).Put(0, 0x12A5), kit::BusWords(wide).Put(1, 0x345A);
    u8 out[4] = {};
    b.scheme().BBTable_Flexmemcpy(out, reinterpret_cast<u8*>(words), 2, 0);  // the bus: 8 bits
    EXPECT_EQ(std::vector<u8>(out, out + 2), (std::vector<u8>{0xA5, 0x5A}));
    b.scheme().BBTable_Flexmemcpy(out, reinterpret_cast<u8*>(wide), 2, 16);
    EXPECT_EQ(std::vector<u8>(out, out + 4), (std::vector<u8>{0x12, 0xA5, 0x34, 0x5A}));
    const auto e = errorOf([&] { b.scheme().BBTable_Flexmemcpy(out, reinterpret_cast<u8*>(wide), 2, 32); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text.value_or(""), "BBTable_Flexmemcpy Error\n");
}

TEST(RequiredSetting, MissingRaises553WithTheCallersPlace) {
    SchemeBench b;
    b.build(0x0);
    b.host.setValue("Blocks of Private Area", 12);
    u32 v = 0;
    EXPECT_TRUE(b.scheme().SFValueGetPrivate("Blocks of Private Area", &v, 77, "schemes/skip/BBMgr_X.cpp"));
    EXPECT_EQ(v, 12u);
    const auto e = errorOf([&] { b.scheme().SFValueGetPrivate("QMP Partition 1 Start", &v, 77, "schemes/x.cpp"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text.value_or(""), "Missing parameter: QMP Partition 1 Start");
    EXPECT_EQ(e->line, 77);
    EXPECT_EQ(e->file, "schemes/x.cpp");
}

TEST(UserDataSize, TheImageMustFitTheSchemesRoom) {
    struct Case {
        u64 size;
        u32 max;
        const char* text;
    };
    for (const Case& c :
         {Case{4096, 4096, nullptr}, Case{0, 4096, nullptr},
          Case{4097, 4096, "User data image size exceeds maximum available size (4097 bytes provided, 4096 bytes max)"},
          Case{5000000000ull, 0xFFFFFFF0u,
               "User data image size exceeds maximum available size (4294967295 bytes provided, 4294967280 bytes "
               "max)"}}) {
        SchemeBench b;
        b.build(0x0);
        b.userDataSizeSet(c.size);
        u32 got = 0;
        const auto e = errorOf([&] { got = b.scheme().UserDataSizeCheck(c.max); });
        if (!c.text) {
            ASSERT_FALSE(e);
            EXPECT_EQ(got, c.size);
        } else {
            ASSERT_TRUE(e) << c.size;
            EXPECT_EQ(e->code, 41u);
            EXPECT_EQ(e->text.value_or(""), c.text);
        }
    }
}
