// The codes of the Monahans table page: the 6-byte code and the 3-byte code
// per 256 bytes against their known answers and, over random sectors,
// against the rules written out bit by bit (monahans_reference.h).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bbm/codes/monahans.h"
#include "reserve/monahans_reference.h"

namespace {

using Sector = std::vector<u8>;
Sector only(u32 at, u8 v) {
    Sector s(512, 0);
    s[at] = v;
    return s;
}

struct CodeCase {
    const char* name;
    Sector sector;
    monref::Ecc6 wordSize1, wordSize2, atmel;
};

class MonahansCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(MonahansCodes, KnownAnswers) {
    const CodeCase& c = GetParam();
    monref::Ecc6 got{};
    ECC_Monahans_6BYTE(c.sector.data(), got.data(), 1);
    EXPECT_EQ(got, c.wordSize1) << "word size 1";
    ECC_Monahans_6BYTE(c.sector.data(), got.data(), 2);
    EXPECT_EQ(got, c.wordSize2) << "word size 2";
    const Sector before = c.sector;
    ECC_Monahans_2_3BByte(c.sector.data(), got.data());
    EXPECT_EQ(got, c.atmel) << "3 bytes per 256";
    EXPECT_EQ(c.sector, before) << "the sector itself is left as it is";
    // The reference agrees with the known answers too.
    EXPECT_EQ(monref::ecc6(c.sector.data(), 1), c.wordSize1);
    EXPECT_EQ(monref::ecc6(c.sector.data(), 2), c.wordSize2);
    EXPECT_EQ(monref::atmelEcc(c.sector.data()), c.atmel);
}

constexpr monref::Ecc6 kZero{}, kOnes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
INSTANTIATE_TEST_SUITE_P(Sectors, MonahansCodes,
                         ::testing::Values(CodeCase{"Zeros", Sector(512, 0x00), kZero, kZero, kOnes},
                                           CodeCase{"Ones", Sector(512, 0xFF), kZero, kZero, kOnes},
                                           CodeCase{"FirstBit",
                                                    only(0, 0x01),
                                                    {0x55, 0x55, 0x15, 0x00, 0x00, 0x00},
                                                    {0x45, 0x55, 0x15, 0x04, 0x00, 0x00},
                                                    {0xAA, 0xA9, 0xAB, 0xFF, 0xFF, 0xFF}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Random sectors, and each with one bit flipped: the module's codes equal
// the rules bit by bit, and a flipped data bit changes the 6-byte code in
// exactly one of each parity pair (11 pairs of the bit's half).
TEST(MonahansCodes, RandomSectorsFollowTheRules) {
    std::mt19937 rng(36);
    for (int n = 0; n < 40; ++n) {
        Sector s(512);
        for (u8& b : s) b = static_cast<u8>(rng());
        if (n % 4 == 0) s[rng() % 512] ^= static_cast<u8>(1u << (rng() % 8));
        monref::Ecc6 got{};
        for (int ws : {1, 2}) {
            ECC_Monahans_6BYTE(s.data(), got.data(), static_cast<u8>(ws));
            ASSERT_EQ(got, monref::ecc6(s.data(), ws)) << "sector " << n << " word size " << ws;
            Sector flipped = s;
            flipped[rng() % 512] ^= static_cast<u8>(1u << (rng() % 8));
            monref::Ecc6 other{};
            ECC_Monahans_6BYTE(flipped.data(), other.data(), static_cast<u8>(ws));
            int changed = 0;
            for (int k = 0; k < 6; ++k) changed += __builtin_popcount(got[k] ^ other[k]);
            EXPECT_EQ(changed, 11) << "sector " << n;
        }
        ECC_Monahans_2_3BByte(s.data(), got.data());
        ASSERT_EQ(got, monref::atmelEcc(s.data())) << "sector " << n;
    }
}

}  // namespace
