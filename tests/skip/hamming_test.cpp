// The word Hamming codes of the DPS record pages: known answers, the byte
// form equal to the word form, and that one flipped bit is located.
#include <gtest/gtest.h>

#include <array>

#include "bbm/codes/codes.h"

namespace {
using Sector = std::array<u8, 512>;

Sector filled(u8 v) {
    Sector s;
    s.fill(v);
    return s;
}
Sector oneBit(u32 byte, u32 bit) {
    Sector s = filled(0);
    s[byte] = static_cast<u8>(1u << bit);
    return s;
}
std::array<u8, 3> stored(u32 code) {
    std::array<u8, 3> b{};
    EccStoreLowFirst(b.data(), code, 3);
    return b;
}
}

struct WordCase {
    const char* what;
    Sector data;
    std::array<u8, 3> code;
};

class WordHamming : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordHamming, KnownAnswers) {
    const WordCase& c = GetParam();
    EXPECT_EQ(stored(make_ecc_512byte(c.data.data())), c.code);
    std::array<u16, 256> w{};
    for (int k = 0; k < 256; ++k) w[k] = static_cast<u16>(c.data[2 * k] | (c.data[2 * k + 1] << 8));
    EXPECT_EQ(make_ecc_256word(w.data()), make_ecc_512byte(c.data.data())) << "byte and word forms agree";
}

// Bit 0 of word 0 is bit 0 of byte 0 (little-endian words); bit 15 of word
// 255 is bit 7 of byte 511: every line and column pair takes its odd half.
INSTANTIATE_TEST_SUITE_P(Codes, WordHamming,
                         ::testing::Values(WordCase{"zeros", filled(0x00), {0xFF, 0xFF, 0xFF}},
                                           WordCase{"ones", filled(0xFF), {0xFF, 0xFF, 0xFF}},
                                           WordCase{"bit0word0", oneBit(0, 0), {0xAA, 0xAA, 0xAA}},
                                           WordCase{"bit15word255", oneBit(511, 7), {0x55, 0x55, 0x55}},
                                           WordCase{"bit8word0", oneBit(1, 0), {0xAA, 0xAA, 0x6A}}),
                         [](const auto& tc) { return std::string(tc.param.what); });

TEST(WordHamming, OneFlippedBitChangesOneHalfOfEveryPair) {
    const u32 base = make_ecc_512byte(filled(0).data());
    for (u32 byte : {0u, 1u, 77u, 300u, 511u})
        for (u32 bit = 0; bit < 8; ++bit) {
            const u32 diff = base ^ make_ecc_512byte(oneBit(byte, bit).data());
            // Twelve pairs (8 line, 4 column): exactly one bit of each.
            for (int p = 0; p < 12; ++p) EXPECT_EQ(__builtin_popcount((diff >> (2 * p)) & 3), 1);
            u32 word = 0, pos = 0;
            for (int k = 0; k < 8; ++k) word |= ((diff >> (2 * k + 1)) & 1) << k;
            for (int k = 0; k < 4; ++k) pos |= ((diff >> (16 + 2 * k + 1)) & 1) << k;
            EXPECT_EQ(word, byte / 2);
            EXPECT_EQ(pos, bit + 8 * (byte % 2));
        }
}

struct SpareCase {
    std::array<u8, 3> spare;
    u16 code;
};

class SpareHamming : public ::testing::TestWithParam<SpareCase> {};

TEST_P(SpareHamming, KnownAnswers) { EXPECT_EQ(make_ecc_3byte(GetParam().spare.data()), GetParam().code); }

// 0x3FF stored low byte first is FF 03. Bit 0 of byte 0 is bit 0 of word 0
// (line bit 0, columns 0, 2, 4, 6 -> bits 2, 4, 6, 8): ~0x155 = 0x2AA.
// Bit 0 of byte 2 is bit 0 of word 1: ~0x156 = 0x2A9.
INSTANTIATE_TEST_SUITE_P(Codes, SpareHamming,
                         ::testing::Values(SpareCase{{0, 0, 0}, 0x3FF}, SpareCase{{0xFF, 0xFF, 0xFF}, 0x3FF},
                                           SpareCase{{1, 0, 0}, 0x2AA}, SpareCase{{0, 0, 1}, 0x2A9}));
