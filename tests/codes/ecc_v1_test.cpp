// The 4-byte Hamming code ECC_V1: its known answers, and the property a
// reader's correction relies on (one flipped data bit changes exactly 12
// bits of the code: one of each line pair and one of each column pair).
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "bbm/codes/ecc_v1.h"
#include "codes/bytes.h"

using namespace codes_test;

namespace {
struct Answer {
    const char* name;
    std::function<void(Bytes&)> prepare;  // of 512 bytes of 0xFF
    std::array<u8, 4> expect;
};
void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }
class EccV1Answers : public ::testing::TestWithParam<Answer> {};

std::array<u8, 4> code(const Bytes& d) {
    std::array<u8, 4> out{};
    EccV1Sector(d.data(), out.data());
    return out;
}
}  // namespace

TEST_P(EccV1Answers, MatchTheCheckValue) {
    Bytes d = filled(512, 0xFF);
    GetParam().prepare(d);
    EXPECT_EQ(code(d), GetParam().expect);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EccV1Answers,
    ::testing::Values(Answer{"erased", [](Bytes&) {}, {0xFF, 0xFF, 0xFF, 0xFF}},
                      Answer{"zeros", [](Bytes& d) { d.assign(512, 0); }, {0xFF, 0xFF, 0xFF, 0xFF}},
                      // A table with bad block 0: X = 0x03, every row parity 0.
                      Answer{"bad_block_0", [](Bytes& d) { d[0] = 0xFC; }, {0xFF, 0xFE, 0xFF, 0xFE}},
                      // Byte 511, bit 7: every O(k) and CP1, CP3, CP5 set.
                      Answer{"last_bit", [](Bytes& d) { d.assign(512, 0), d[511] = 0x80; }, {0xF0, 0x00, 0xFF, 0xFF}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(EccV1, OneFlippedDataBitChangesTwelveCodeBits) {
    std::mt19937 rng(7);
    const Bytes d = randomBytes(rng, 512);
    const auto base = code(d);
    for (u32 i : {0u, 1u, 255u, 256u, 511u})
        for (u32 b = 0; b < 8; ++b) {
            Bytes e = d;
            e[i] ^= static_cast<u8>(1u << b);
            const auto c = code(e);
            int changed = 0;
            for (int k = 0; k < 4; ++k) changed += __builtin_popcount(static_cast<u8>(c[k] ^ base[k]));
            EXPECT_EQ(changed, 12) << "byte " << i << " bit " << b;
        }
}

// NANDCalcSwEcc, the same terms as one 24-bit code: erased and zero data
// give 0 (the BCM5892 header page stores its complement, FF FF FF); one set
// bit sets its three column terms and its nine line terms.
TEST(NandSwEcc, MatchesTheCheckValues) {
    struct Case {
        const char* name;
        u32 at;
        u8 value;
        u8 fill;
        u32 expect;
    };
    for (const Case& c : {Case{"erased", 0, 0xFF, 0xFF, 0}, Case{"zeros", 0, 0x00, 0x00, 0},
                          // bit 0 of byte 0: CP0, CP2, CP4 and every E(k)
                          Case{"first_bit", 0, 0x01, 0x00, 0xFFF000},
                          // bit 7 of byte 511: CP1, CP3, CP5 and every O(k)
                          Case{"last_bit", 511, 0x80, 0x00, 0x000FFF}}) {
        Bytes d = filled(512, c.fill);
        d[c.at] = c.value;
        EXPECT_EQ(NANDCalcSwEcc(d.data(), 512), c.expect) << c.name;
    }
}
