// The binary BCH codes of the generated pages: the table-driven division
// against a bit-serial register, each target system's generator and known
// answers, linearity, and the layouts the known answers leave open checked
// against the target's own description of its register.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bbm/codes/codes.h"
#include "codes/bytes.h"

using namespace codes_test;

namespace {

// Coefficients as 0/1 ints, index = power of x.
using Bits = std::vector<int>;
Bits polyBits(const BinaryBch::Poly& p, u32 n) {
    Bits b(n);
    for (u32 k = 0; k < n; ++k) b[k] = p.Coef(k);
    return b;
}
// The remainder of M(x)·x^deg modulo g, M's first bit the highest power,
// one register stage per coefficient.
Bits serialRemainder(const Bits& g, const Bits& message) {
    const size_t deg = g.size() - 1;
    Bits r(deg, 0);
    for (int bit : message) {
        const int fb = bit ^ r[deg - 1];
        for (size_t k = deg - 1; k > 0; --k) r[k] = r[k - 1] ^ (g[k] & fb);
        r[0] = fb & g[0];
    }
    return r;
}
Bits messageBits(const Bytes& d, bool lsbFirst) {
    Bits m;
    for (u8 b : d)
        for (int k = 0; k < 8; ++k) m.push_back((b >> (lsbFirst ? k : 7 - k)) & 1);
    return m;
}
}

// ---- the table-driven division ----

TEST(BinaryBch, TableDivisionEqualsTheBitSerialRegister) {
    std::mt19937 rng(5);
    for (u32 deg : {8u, 13u, 52u, 53u, 63u, 64u, 65u, 104u, 128u, 129u, 240u, 256u}) {
        BinaryBch::Poly g;
        g.Flip(0);
        g.Flip(deg);
        for (u32 k = 1; k < deg; ++k)
            if (rng() & 1) g.Flip(k);
        const BinaryBch code(g);
        ASSERT_EQ(code.Degree(), deg);
        for (bool lsb : {false, true})
            for (size_t n : {0u, 1u, 7u, 33u, 520u}) {
                const Bytes d = randomBytes(rng, n);
                const BinaryBch::Poly r =
                    code.Remainder(d.data(), n, lsb ? BinaryBch::LSB_FIRST : BinaryBch::MSB_FIRST);
                EXPECT_EQ(polyBits(r, deg + 1),
                          [&] {
                              Bits s = serialRemainder(polyBits(g, deg + 1), messageBits(d, lsb));
                              s.push_back(0);
                              return s;
                          }())
                    << "degree " << deg << ", " << n << " bytes, lsb first " << lsb;
                // Fed in two pieces, as a caller that builds a message in parts.
                BinaryBch::Parity p = code.Begin();
                code.Feed(p, d.data(), n / 2, lsb ? BinaryBch::LSB_FIRST : BinaryBch::MSB_FIRST);
                code.Feed(p, d.data() + n / 2, n - n / 2, lsb ? BinaryBch::LSB_FIRST : BinaryBch::MSB_FIRST);
                EXPECT_TRUE(p.Remainder() == r);
            }
    }
}

TEST(BinaryBch, PackPlacesEachCoefficientAndKeepsTheBitsAround) {
    BinaryBch::Poly r;
    r.Flip(0);
    r.Flip(9);
    // High first, MSB first, from stream bit 4: x^9 is stream bit 4 + 1.
    u8 out[3] = {0xAA, 0xAA, 0xAA};
    BinaryBch::Pack(r, 11, BinaryBch::HIGH_FIRST, BinaryBch::MSB_FIRST, out, 4);
    EXPECT_EQ(out[0], 0xA4);  // kept 1010, then x^10 = 0, x^9 = 1, x^8 = 0, x^7 = 0
    EXPECT_EQ(out[1], 0x02);  // x^6 .. x^0 = 0000001, then the kept bit 0
    EXPECT_EQ(out[2], 0xAA);
    u8 low[2] = {0, 0};
    BinaryBch::Pack(r, 16, BinaryBch::LOW_FIRST, BinaryBch::LSB_FIRST, low);
    EXPECT_EQ(low[0], 0x01);
    EXPECT_EQ(low[1], 0x02);
}

// ---- generators ----

BinaryBch::Poly fromHighFirst(const std::string& s) {
    BinaryBch::Poly p;
    std::string bits;
    for (char c : s)
        if (c == '0' || c == '1') bits += c;
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') p.Flip(static_cast<u32>(bits.size() - 1 - i));
    return p;
}
BinaryBch::Poly fromBytesBelow(u32 deg, const Bytes& msbFirst) {
    BinaryBch::Poly p;
    p.Flip(deg);
    for (u32 k = 0; k < deg; ++k) {
        const u32 i = deg - 1 - k;  // stream index of x^k
        if ((msbFirst[i / 8] >> (7 - i % 8)) & 1) p.Flip(k);
    }
    return p;
}

TEST(BinaryBch, GeneratorsOfTheTargetSystems) {
    const BinaryBch::Poly t8 = BinaryBch::Generator(13, 0x201B, 8);
    const BinaryBch::Poly t4 = BinaryBch::Generator(13, 0x201B, 4);
    EXPECT_TRUE(t8 == BinaryBch::Poly::FromCoefficients(MX51_14BYTE_GENERATOR));
    EXPECT_TRUE(t4 == BinaryBch::Poly::FromCoefficients(IMX51_8BYTE_GENERATOR));
    EXPECT_TRUE(t8 ==
                fromBytesBelow(104, {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23}));
    EXPECT_TRUE(t4 == fromHighFirst("1010 0010 1001 0001 1000 0010 0001 1101 0101 1100 0011 0101 0101 1"));
    EXPECT_TRUE(BinaryBch::Generator(13, 0x2E91, 4) == BinaryBch::Poly::FromBits(0x1381A10BDA2D8FULL));
    EXPECT_TRUE(BinaryBch::Generator(13, 0x25AF, 4) == BinaryBch::Poly::FromBits(0x1000061B19E2E9ULL));
    EXPECT_TRUE(t4.Times(BinaryBch::Poly::FromBits(3)) == BinaryBch::Poly::FromBits(0x3CF650C4FC8BFDULL));
    EXPECT_EQ(t8.Degree(), 104u);
    EXPECT_EQ(t4.Degree(), 52u);
}

// ---- the codes ----

struct BchCode {
    const char* name;
    size_t in;
    size_t out;
    std::function<void(const u8*, u8*)> run;
};

const BchCode MX51_14{"Mx51Chunk", 524, 14, [](const u8* d, u8* p) { ECC_Skip_MX51_14BYTE(d, p); }};
const BchCode IMX51_8{"Imx51Table", 520, 8, [](const u8* d, u8* p) { ECC_Skip_iMX51_8BYTE(d, p); }};
const BchCode MBBS{"MbbsSector", 512, 8, [](const u8* d, u8* p) { BCH_4bits_m13(d, p, 512, 8); }};
// 512 sector bytes, then the three spare bytes.
const BchCode PAIR{"PairSkipSector", 515, 13, [](const u8* d, u8* p) { BchPairSkipSector(d, d + 512, p); }};
const BchCode BTSS{"BtssSector", 512, 13, [](const u8* d, u8* p) { BchBtssSector(d, p); }};
// The whole sector in, bytes 520-527 out.
const BchCode MTK{"MtkSector", 528, 8, [](const u8* d, u8* p) {
                      u8 s[528];
                      std::copy(d, d + 528, s);
                      BchMtkSector(s);
                      EXPECT_TRUE(std::equal(s, s + 520, d)) << "bytes 0-519 unchanged";
                      std::copy(s + 520, s + 528, p);
                  }};
const BchCode ICERA528{"IceraFragment", 528, 8, [](const u8* d, u8* p) { BchIceraFragment(d, 528, p); }};
const BchCode ICERA520{"IceraLastFragment", 520, 8, [](const u8* d, u8* p) { BchIceraFragment(d, 520, p); }};
const BchCode POCKETMORY{"PocketMory", 512, 7, [](const u8* d, u8* p) { BchPocketMoryCode(d, 512, p); }};

Bytes parityOf(const BchCode& c, const Bytes& d) {
    Bytes p(c.out, 0x5A);
    c.run(d.data(), p.data());
    return p;
}

class BchCodes : public ::testing::TestWithParam<BchCode> {};

// parity(a XOR b) XOR parity(0) = parity(a) XOR parity(b): linear codes, and
// those that complement data or parity (affine) alike.
TEST_P(BchCodes, LinearOverRandomBlocks) {
    const BchCode& c = GetParam();
    std::mt19937 rng(21);
    const Bytes zero = parityOf(c, filled(c.in, 0));
    for (int round = 0; round < 20; ++round) {
        const Bytes a = randomBytes(rng, c.in), b = randomBytes(rng, c.in);
        Bytes ab(c.in);
        for (size_t i = 0; i < c.in; ++i) ab[i] = a[i] ^ b[i];
        const Bytes pa = parityOf(c, a), pb = parityOf(c, b), pab = parityOf(c, ab);
        for (size_t i = 0; i < c.out; ++i) ASSERT_EQ(pab[i] ^ zero[i], pa[i] ^ pb[i]) << "byte " << i;
    }
}

TEST_P(BchCodes, OneChangedBitChangesTheParity) {
    const BchCode& c = GetParam();
    const Bytes base = parityOf(c, filled(c.in, 0));
    // MTK keeps bytes 520-527 and ICERA's fragment may cover its own parity
    // in the page, but every protected bit counts.
    const size_t protectedBytes = c.name == std::string("MtkSector") ? 520 : c.in;
    for (size_t i = 0; i < protectedBytes; i += 37)
        EXPECT_NE(parityOf(c, withByte(c.in, i, 0x10)), base) << "byte " << i;
    EXPECT_EQ(parityOf(c, filled(c.in, 0x3C)), parityOf(c, filled(c.in, 0x3C))) << "repeatable";
}

INSTANTIATE_TEST_SUITE_P(Codes, BchCodes,
                         ::testing::Values(MX51_14, IMX51_8, MBBS, PAIR, BTSS, MTK, ICERA528, ICERA520, POCKETMORY),
                         [](const auto& tc) { return std::string(tc.param.name); });

struct BchAnswer {
    const char* name;
    BchCode code;
    Bytes data;
    Bytes expect;
};

class BchAnswers : public ::testing::TestWithParam<BchAnswer> {};

TEST_P(BchAnswers, KnownAnswer) {
    const BchAnswer& c = GetParam();
    ASSERT_EQ(c.data.size(), c.code.in);
    EXPECT_EQ(parityOf(c.code, c.data), c.expect);
}

Bytes ffThen(size_t n, Bytes tail) {
    Bytes b(n - tail.size(), 0xFF);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, BchAnswers,
    ::testing::Values(
        BchAnswer{"Mx51Erased", MX51_14, filled(524, 0xFF), filled(14, 0xFF)},
        BchAnswer{"Mx51Zero",
                  MX51_14,
                  filled(524, 0),
                  {0x34, 0xC6, 0x10, 0xDA, 0x92, 0x29, 0xEC, 0x4C, 0x8F, 0xFE, 0xA0, 0xEC, 0xFF, 0x1D}},
        BchAnswer{"Imx51Erased", IMX51_8, filled(520, 0xFF), filled(8, 0xFF)},
        BchAnswer{"Imx51Zero", IMX51_8, filled(520, 0), {0xFB, 0x9B, 0x27, 0xE6, 0x89, 0x1E, 0xFF, 0xCF}},
        BchAnswer{"MbbsZero", MBBS, filled(512, 0), filled(8, 0)},
        BchAnswer{"MbbsErased", MBBS, filled(512, 0xFF), {0xE6, 0xAB, 0xA8, 0xAE, 0x6F, 0x98, 0x90, 0x00}},
        BchAnswer{"MbbsLastBit", MBBS, withByte(512, 511, 0x01), {0x38, 0x1A, 0x10, 0xBD, 0xA2, 0xD8, 0xF0, 0x00}},
        BchAnswer{"PairSkipZero", PAIR, filled(515, 0), filled(13, 0)},
        BchAnswer{"PairSkipErased",
                  PAIR,
                  filled(515, 0xFF),
                  {0xC5, 0x27, 0xB4, 0xB1, 0xFF, 0xF9, 0xD5, 0xAA, 0x7B, 0xF6, 0xF9, 0x83, 0x43}},
        BchAnswer{"BtssZero", BTSS, filled(512, 0), filled(13, 0)},
        BchAnswer{"BtssErased",
                  BTSS,
                  filled(512, 0xFF),
                  {0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65, 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A}},
        BchAnswer{"BtssLastBit",
                  BTSS,
                  withByte(512, 511, 0x01),
                  {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23}},
        BchAnswer{"MtkZero", MTK, filled(528, 0), filled(8, 0)},
        BchAnswer{"MtkErased", MTK, filled(528, 0xFF), {0x26, 0x20, 0x98, 0x1B, 0x87, 0x6E, 0xFC, 0xFF}},
        BchAnswer{"MtkFirstBit", MTK, withByte(528, 0, 0x01), {0x2E, 0xE9, 0xE9, 0x94, 0xB3, 0x1F, 0x0E, 0x00}},
        BchAnswer{"MtkLastBit", MTK, withByte(528, 519, 0x80), {0xA2, 0xC4, 0x20, 0x5C, 0x1D, 0x56, 0x0D, 0x00}},
        // Bytes 520-527 before the call do not count; the kept bits stay.
        BchAnswer{"MtkOldParityIgnored",
                  MTK,
                  ffThen(528, {0, 0, 0, 0, 0, 0, 0x5A, 0xC3}),
                  {0x26, 0x20, 0x98, 0x1B, 0x87, 0x6E, 0x5C, 0xC3}},
        BchAnswer{"IceraZero", ICERA528, filled(528, 0), filled(8, 0)},
        BchAnswer{"IceraTopBit", ICERA528, withByte(528, 527, 0x80), {0x00, 0x00, 0x86, 0x8D, 0x79, 0x74, 0x09, 0x00}},
        BchAnswer{
            "IceraLastTopBit", ICERA520, withByte(520, 519, 0x80), {0x00, 0x00, 0x86, 0x8D, 0x79, 0x74, 0x09, 0x00}},
        BchAnswer{"PocketMoryZero", POCKETMORY, filled(512, 0), filled(7, 0)},
        BchAnswer{"PocketMoryErased", POCKETMORY, filled(512, 0xFF), {0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}},
        BchAnswer{
            "PocketMoryLastBit", POCKETMORY, withByte(512, 511, 0x01), {0xE7, 0xB2, 0x86, 0x27, 0xE4, 0x5F, 0xE8}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ---- layouts the known answers leave open, against the targets' registers ----

// The MX51 chunk codes, step by step as the target describes them: the
// complemented chunk as little-endian 16-bit words from bit 15, a register
// over the given generator, V built from the complemented remainder.
Bytes mx51Literal(const Bytes& d, const char* generator, u32 deg, u32 onesFrom, u32 onesTo, u32 lowestHalf) {
    Bits g;
    for (const char* c = generator; *c; ++c) g.push_back(*c == '1');
    Bits m;
    for (size_t i = 0; i < d.size(); i += 2) {
        const u32 w = static_cast<u32>(static_cast<u8>(~d[i])) | static_cast<u32>(static_cast<u8>(~d[i + 1])) << 8;
        for (int k = 15; k >= 0; --k) m.push_back((w >> k) & 1);
    }
    const Bits r = serialRemainder(g, m);
    std::vector<int> v(onesTo + deg + 1, 0);
    for (u32 k = onesFrom; k <= onesTo; ++k) v[k] = 1;
    for (u32 k = 0; k < deg; ++k) v[onesTo + 1 + k] = !r[k];
    const u32 halves = static_cast<u32>(v.size()) / 16;
    Bytes out;
    for (u32 h = halves; h-- > lowestHalf;) {
        u32 half = 0;
        for (u32 k = 0; k < 16; ++k) half |= static_cast<u32>(v[16 * h + k]) << k;
        out.push_back(static_cast<u8>(half));
        out.push_back(static_cast<u8>(half >> 8));
    }
    return out;
}

TEST(BchLayouts, Mx51CodesAsTheTargetBuildsThem) {
    std::mt19937 rng(3);
    for (int round = 0; round < 8; ++round) {
        const Bytes a = randomBytes(rng, 524);
        EXPECT_EQ(parityOf(MX51_14, a), mx51Literal(a, MX51_14BYTE_GENERATOR, 104, 16, 23, 1));
        const Bytes b = randomBytes(rng, 520);
        EXPECT_EQ(parityOf(IMX51_8, b), mx51Literal(b, IMX51_8BYTE_GENERATOR, 52, 0, 11, 0));
    }
}

TEST(BchLayouts, PairSkipSectorAsTheTargetBuildsIt) {
    std::mt19937 rng(4);
    const Bits g = polyBits(BinaryBch::Generator(13, 0x201B, 8), 105);
    for (int round = 0; round < 8; ++round) {
        const Bytes d = randomBytes(rng, 515);
        Bytes m;
        for (size_t i = 0; i < 512; i += 2) {
            m.push_back(d[i + 1]);
            m.push_back(d[i]);
        }
        m.push_back(d[514]);
        m.push_back(d[513]);
        m.push_back(d[512]);
        const Bits r = serialRemainder(g, messageBits(m, true));
        Bytes expect(13, 0);
        for (u32 i = 0; i < 13; ++i)
            for (u32 k = 0; k < 8; ++k) expect[i] |= static_cast<u8>(r[8 * i + k] << k);
        EXPECT_EQ(parityOf(PAIR, d), expect);
    }
}

// The ICERA register: shifts right, XORs the reversed generator, one data
// bit at a time from bit 0 of byte 0, over the whole 32-bit words; a
// fragment is cut at 8139 bits.
Bytes iceraLiteral(const Bytes& d) {
    u64 r = 0;
    u32 bits = 0;
    for (size_t i = 0; i < d.size() / 4 * 4; ++i)
        for (int k = 0; k < 8 && bits < 8139; ++k, ++bits) {
            const u64 f = (r ^ (d[i] >> k)) & 1;
            r >>= 1;
            if (f) r ^= 0x974798D860000ULL;
        }
    Bytes out(8);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<u8>(r >> (8 * i));
    return out;
}

TEST(BchLayouts, IceraFragmentsAsTheTargetRegisterAndTheCut) {
    std::mt19937 rng(6);
    for (size_t n : {4u, 6u, 520u, 528u, 1016u, 1017u, 1020u, 1100u}) {
        const Bytes d = randomBytes(rng, n);
        u8 p[8];
        BchIceraFragment(d.data(), static_cast<u32>(n), p);
        EXPECT_EQ(Bytes(p, p + 8), iceraLiteral(d)) << n << " bytes";
    }
    // A byte past the last whole word does not count.
    {
        const Bytes d = randomBytes(rng, 7);
        u8 p4[8], p7[8];
        BchIceraFragment(d.data(), 4, p4);
        BchIceraFragment(d.data(), 7, p7);
        EXPECT_EQ(Bytes(p4, p4 + 8), Bytes(p7, p7 + 8));
    }
    // Past the code's 8139 data bits nothing counts.
    Bytes a = randomBytes(rng, 1100), b = a;
    b[1017] ^= 0xF8;
    for (size_t i = 1018; i < b.size(); ++i) b[i] = static_cast<u8>(~b[i]);
    u8 pa[8], pb[8];
    BchIceraFragment(a.data(), 1100, pa);
    BchIceraFragment(b.data(), 1100, pb);
    EXPECT_EQ(Bytes(pa, pa + 8), Bytes(pb, pb + 8));
}
