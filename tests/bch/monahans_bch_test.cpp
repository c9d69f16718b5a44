// The boot-ROM BCH codec: its tables and generator, the known answers of
// the boot-ROM page formats, linearity, and the byte-wise encoder against
// the one-coefficient-per-step division.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "bbm/codes/bch.h"
#include "bch/Monahans_BCH.h"

namespace {
using Bytes = std::vector<u8>;

Bytes parity(const Bytes& in) {
    Bytes out(30, 0x5A);
    CalBootRomEcc(in.data(), out.data());
    return out;
}
Bytes block(u32 at, u8 v) {
    Bytes b(2080, 0);
    b[at] = v;
    return b;
}
Bytes randomBlock(std::mt19937& rng) {
    Bytes b(2080);
    for (u8& x : b) x = static_cast<u8>(rng());
    return b;
}

// One codec for the suite: its tables are large.
const BCH& codec() {
    static const std::unique_ptr<BCH> b = std::make_unique<BCH>();
    return *b;
}

// The parity the slow way: one int per codeword bit, the data spread as the
// boot-ROM format orders them, the remainder by the int-per-bit division.
Bytes literalParity(const Bytes& in) {
    std::vector<int> msg(BCH::CODE_BITS), rem(BCH::PARITY_BITS);
    for (u32 j = 0; j < 2080; ++j)
        for (u32 k = 0; k < 8; ++k) msg[16879 - (8 * j + k)] = (in[j] >> k) & 1;
    codec().encode(msg.data(), rem.data());
    Bytes out(30, 0);
    for (u32 j = 0; j < 30; ++j)
        for (u32 t = 0; t < 8; ++t) out[j] |= static_cast<u8>(rem[8 * j + t] << (7 - t));
    return out;
}
}

TEST(MonahansBch, Tables) {
    const auto& exp = BCH::exp2IntConversionTable;
    EXPECT_EQ(exp[0], 1);
    EXPECT_EQ(exp[1], 2);
    EXPECT_EQ(exp[15], 3);
    EXPECT_EQ(exp[32767], 0);
    std::vector<bool> seen(32768, false);
    for (int i = 0; i < 32767; ++i) {
        ASSERT_TRUE(exp[i] >= 1 && exp[i] <= 32767 && !seen[exp[i]]) << i;
        seen[exp[i]] = true;
        ASSERT_EQ(codec().int2ExpConversionTable[exp[i]], i);
    }
    EXPECT_EQ(codec().int2ExpConversionTable[0], 0x7FFF);

    const auto& root = BCH::root;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(root[i], i + 1);
    EXPECT_TRUE(std::is_sorted(root.begin(), root.end()));
    EXPECT_EQ(std::adjacent_find(root.begin(), root.end()), root.end()) << "distinct";
    for (int r : root) EXPECT_TRUE(std::binary_search(root.begin(), root.end(), 2 * r % 32767)) << "coset of " << r;

    const int pp[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
    EXPECT_TRUE(std::equal(pp, pp + 16, BCH::pp));
}

TEST(MonahansBch, FieldArithmeticInTheLogDomain) {
    const BCH& b = codec();
    EXPECT_EQ(b.add(0x7FFF, 0x7FFF), 0x7FFF);
    EXPECT_EQ(b.add(5, 0x7FFF), 5);
    EXPECT_EQ(b.add(7, 7), 0x7FFF);
    EXPECT_EQ(b.add(0, 1), 15);  // 1 + α = α^15 (x^15 + x + 1)
    EXPECT_EQ(b.multiply(0x7FFF, 3), 0x7FFF);
    EXPECT_EQ(b.multiply(3, 0x7FFF), 0x7FFF);
    EXPECT_EQ(b.multiply(32766, 1), 0);
    EXPECT_EQ(b.multiply(20000, 20000), 40000 - 32767);
}

TEST(MonahansBch, GeneratorIsTheProductOfTheMinimalPolynomials) {
    const BCH& b = codec();
    EXPECT_EQ(b.generatorPoly[0], 1);
    EXPECT_EQ(b.generatorPoly[240], 1);
    EXPECT_EQ(std::count(b.generatorPoly, b.generatorPoly + 241, 1), 139);
    EXPECT_EQ(std::count(b.generatorPoly, b.generatorPoly + 241, 0), 241 - 139);
    const BinaryBch::Poly g = BinaryBch::Generator(15, 0x8003, 16);
    for (u32 k = 0; k <= 240; ++k) EXPECT_EQ(b.generatorPoly[k], int(g.Coef(k))) << "x^" << k;
    EXPECT_EQ(g.Degree(), 240u);
}

TEST(MonahansBch, KnownAnswers) {
    EXPECT_EQ(parity(Bytes(2080, 0)), Bytes(30, 0));
    EXPECT_EQ(parity(block(0, 0x01)),
              (Bytes{0x00, 0x55, 0x0B, 0xAE, 0x78, 0x36, 0xA7, 0x5C, 0x39, 0xF8, 0xC5, 0xA7, 0x94, 0x29, 0xB7,
                     0xFD, 0x80, 0xE0, 0x1D, 0x57, 0x27, 0xED, 0xD6, 0xAE, 0x04, 0x31, 0xE1, 0xED, 0xE9, 0xF3}));
    Bytes counting(2080);
    for (u32 j = 0; j < 2080; ++j) counting[j] = static_cast<u8>(j);
    EXPECT_EQ(parity(counting),
              (Bytes{0x52, 0xAA, 0x4E, 0xDF, 0xC7, 0x82, 0x42, 0x55, 0x9A, 0x88, 0x3E, 0x41, 0x19, 0x7E, 0xD7,
                     0x47, 0xBB, 0x4F, 0x27, 0x3E, 0x58, 0x8B, 0x18, 0xC1, 0x9A, 0x94, 0x49, 0xAD, 0xFD, 0x15}));
    // x^240 alone: the generator's coefficients of x^0 .. x^239, x^0 in bit 7 of byte 0.
    Bytes gen(30, 0);
    for (u32 k = 0; k < 240; ++k)
        if (codec().generatorPoly[k]) gen[k / 8] |= static_cast<u8>(0x80 >> (k % 8));
    EXPECT_EQ(parity(block(2079, 0x80)), gen);
    EXPECT_EQ(gen[0] & 0x80, 0x80);
}

TEST(MonahansBch, LinearAndRepeatable) {
    std::mt19937 rng(8);
    for (int round = 0; round < 20; ++round) {
        const Bytes a = randomBlock(rng), b = randomBlock(rng);
        Bytes ab(2080);
        for (u32 i = 0; i < 2080; ++i) ab[i] = a[i] ^ b[i];
        const Bytes pa = parity(a), pb = parity(b), pab = parity(ab);
        for (u32 i = 0; i < 30; ++i) ASSERT_EQ(pab[i], pa[i] ^ pb[i]) << "byte " << i;
        EXPECT_EQ(parity(a), pa) << "a second call gives the same bytes";
    }
}

TEST(MonahansBch, ByteWiseEncoderEqualsTheOneBitPerStepDivision) {
    std::mt19937 rng(9);
    std::vector<Bytes> blocks{block(0, 0x01), block(2079, 0x80), block(1040, 0x24)};
    for (int i = 0; i < 3; ++i) blocks.push_back(randomBlock(rng));
    for (const Bytes& b : blocks) EXPECT_EQ(parity(b), literalParity(b));
}

TEST(MonahansBch, RemainderOfShortAndEdgeDividends) {
    const BCH& b = codec();
    // A dividend below the divisor's degree is its own remainder.
    std::vector<int> a{1, 0, 1}, rem(240, 7);
    b.findRemainderGF2(a.data(), 2, b.generatorPoly, 240, rem.data());
    EXPECT_EQ(rem[0], 1);
    EXPECT_EQ(rem[1], 0);
    EXPECT_EQ(rem[2], 1);
    EXPECT_EQ(std::count(rem.begin() + 3, rem.end(), 0), 237);
    // g itself leaves nothing.
    std::vector<int> g(b.generatorPoly, b.generatorPoly + 241);
    b.findRemainderGF2(g.data(), 240, b.generatorPoly, 240, rem.data());
    EXPECT_EQ(std::count(rem.begin(), rem.end(), 0), 240);
}
