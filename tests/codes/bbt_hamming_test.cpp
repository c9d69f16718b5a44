// The two-copy BBT tables' Hamming code: its known answers, and a single
// flipped data bit changing the code by exactly that bit's term.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/codes/codes.h"

namespace {
struct Case {
    const char* name;
    std::vector<u8> data;
    u16 code;
};
std::vector<u8> with(u8 fill, u32 byte, u8 value) {
    std::vector<u8> d(256, fill);
    d[byte] = value;
    return d;
}
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
class BbtHamming : public ::testing::TestWithParam<Case> {};
}  // namespace

TEST_P(BbtHamming, KnownAnswers) { EXPECT_EQ(BbtHamming256(GetParam().data.data()), GetParam().code); }

INSTANTIATE_TEST_SUITE_P(Codes, BbtHamming,
                         ::testing::Values(Case{"AllZero", std::vector<u8>(256, 0x00), 0x0000},
                                           Case{"AllOnes", std::vector<u8>(256, 0xFF), 0x0000},
                                           Case{"FirstBit", with(0x00, 0, 0x01), 0xB000},
                                           Case{"LastBit", with(0x00, 255, 0x80), 0x07FF},
                                           // Bit 1 of byte 0 (p = 1): bits 13 and 15.
                                           Case{"SecondBit", with(0x00, 0, 0x02), 0xA001},
                                           // Both bits: their terms cancel bit 15.
                                           Case{"FirstTwoBits", with(0x00, 0, 0x03), 0x1001}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Data only read: the code of a block with one more set bit is the XOR of
// the two blocks' codes when those bits do not overlap.
TEST(BbtHammingCode, IsLinearOverTheBits) {
    std::vector<u8> a(256), b(256, 0), ab(256);
    for (u32 k = 0; k < 256; ++k) a[k] = static_cast<u8>(k * 37 + 11);
    b[100] = 0x10;
    for (u32 k = 0; k < 256; ++k) ab[k] = a[k] ^ b[k];
    EXPECT_EQ(BbtHamming256(ab.data()), BbtHamming256(a.data()) ^ BbtHamming256(b.data()));
    // p = 804: bits 2-10 hold 201, four ones.
    EXPECT_EQ(BbtHamming256(b.data()), (8 * 100 + 4) | 1u << 12 | 1u << 13 | 1u << 15);
}
