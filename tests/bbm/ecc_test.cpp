// The 3-byte sector codes: known answers, and that a single flipped data bit
// is located by the code.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "bbm/codes/codes.h"

namespace {
using Sector = std::array<u8, 512>;
using Code = std::array<u8, 3>;

// EccGen3 leaves its result in the shared array ecc_gen, so the three bytes are copied out before
// another call can overwrite them.
Code eccGen3(const Sector& s, bool invert) {
    EccGen3(s.data(), invert);
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}
// Takes the sector by value, so data() yields a writable pointer into a private copy; whatever
// make_ecc_512 does with it, the caller's sector stays as it was.
Code ecc512(Sector s) {
    make_ecc_512(s.data());
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}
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
}

struct KnownAnswer {
    const char* what;
    Sector data;
    Code gen3, gen3Inverted, e512;
};

class SectorEcc : public ::testing::TestWithParam<KnownAnswer> {};

TEST_P(SectorEcc, KnownAnswers) {
    const KnownAnswer& c = GetParam();
    EXPECT_EQ(eccGen3(c.data, false), c.gen3);
    EXPECT_EQ(eccGen3(c.data, true), c.gen3Inverted);
    EXPECT_EQ(ecc512(c.data), c.e512);
}

// Each pair holds its E bit low and its O bit high. The parities cancel in both uniform sectors,
// hence the zeros. Bit 0 of byte 0 has address 0 under EccGen3, so every pair reads 01 and each
// byte is 0x55. make_ecc_512 gives the same bit address 24, with bits 3 and 4 set, so the first
// two pairs read 10 and byte 0 becomes 0x5A.
INSTANTIATE_TEST_SUITE_P(
    Codes, SectorEcc,
    ::testing::Values(
        KnownAnswer{"zeros", filled(0x00), {0, 0, 0}, {0xFF, 0xFF, 0xFF}, {0, 0, 0}},
        KnownAnswer{"ones", filled(0xFF), {0, 0, 0}, {0xFF, 0xFF, 0xFF}, {0, 0, 0}},
        KnownAnswer{"bit0_of_byte0", oneBit(0, 0), {0x55, 0x55, 0x55}, {0xAA, 0xAA, 0xAA}, {0x5A, 0x55, 0x55}},
        KnownAnswer{"bit7_of_byte511", oneBit(511, 7), {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55}, {0xA5, 0xAA, 0xAA}}),
    [](const auto& tc) { return std::string(tc.param.what); });

// The change a single flipped bit makes: exactly one bit of every E/O pair,
// the O bits spelling the bit's address.
struct Located {
    const char* what;
    std::function<Code(const Sector&)> code;
    // Address bit of each pair, in pair order (byte 0 bits 0-1 first).
    std::array<int, 12> pairBit;
    std::function<u32(u32 byte, u32 bit)> address;
};

class SingleBitError : public ::testing::TestWithParam<Located> {};

TEST_P(SingleBitError, ChangesOneBitOfEveryPairAndLocatesIt) {
    const Located& c = GetParam();
    Sector s;
    u32 x = 12345;
    // The fixed seed gives the same uneven sector on every run; the u32 arithmetic wraps by
    // definition.
    for (u8& b : s) b = static_cast<u8>((x = x * 1103515245u + 12345u) >> 16);
    const Code before = c.code(s);
    for (const auto& [byte, bit] : {std::pair<u32, u32>{0, 0}, {1, 3}, {77, 5}, {256, 7}, {510, 1}, {511, 6}}) {
        Sector t = s;
        t[byte] ^= static_cast<u8>(1u << bit);
        const Code after = c.code(t);
        const u32 addr = c.address(byte, bit);
        for (int pair = 0; pair < 12; ++pair) {
            // Pair 6, for example, sits in code byte 1 at bits 4-5. A diff of 0 or 3 means that
            // neither or both bits of the pair changed, and matches no expectation.
            const u8 diff = static_cast<u8>(((before[pair / 4] ^ after[pair / 4]) >> (2 * (pair % 4))) & 3);
            const u8 expect = ((addr >> c.pairBit[pair]) & 1) ? 2 : 1;  // O changes, else E
            EXPECT_EQ(diff, expect) << c.what << " byte " << byte << " bit " << bit << " pair " << pair;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, SingleBitError,
                         ::testing::Values(
                             // Line parities on the byte index (9 bits), then columns on the bit (3 bits).
                             Located{"EccGen3",
                                     [](const Sector& s) { return eccGen3(s, false); },
                                     {3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2},
                                     [](u32 byte, u32 bit) { return (byte << 3) | bit; }},
                             Located{"make_ecc_512",
                                     [](const Sector& s) { return ecc512(s); },
                                     {3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2},
                                     [](u32 byte, u32 bit) {
                                         // Bytes count backwards inside each 4-byte word, and the
                                         // word index starts at address bit 5. Byte 77, bit 5: (3
                                         // - 1) * 8 + 5 = 21, plus 32 because word 19 is odd, plus
                                         // 9 << 6 = 576, gives 629.
                                         return ((3 - byte % 4) * 8 + bit) | (((byte >> 2) & 1) << 5) |
                                                ((byte >> 3) << 6);
                                     }}),
                         [](const auto& tc) { return std::string(tc.param.what); });
