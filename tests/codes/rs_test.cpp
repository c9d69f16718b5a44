// The Reed-Solomon codes of the generated pages: the generic encoder's
// field and generator, each target system's generator and known answers,
// and the division against a symbol-serial register.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bbm/codes/codes.h"

namespace {
using Bytes = std::vector<u8>;
Bytes filled(size_t n, u8 v) { return Bytes(n, v); }
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}

// Only Pack and PackedBytes are about byte layout; the tests that pass PLAIN look at Alpha, Log,
// Generator and the symbol array of Encode, so these values do not bear on their results.
const ReedSolomon::Packing PLAIN{ReedSolomon::HIGH_FIRST, ReedSolomon::LSB_FIRST, 0, false};

TEST(ReedSolomon, GeneratorHasItsRootsAndTheFieldIsPrimitive) {
    for (const ReedSolomon::Params& p :
         {ReedSolomon::Params{9, 0x211, 1, 8, PLAIN}, ReedSolomon::Params{10, 0x409, 1, 8, PLAIN},
          ReedSolomon::Params{10, 0x409, 0, 6, PLAIN}, ReedSolomon::Params{8, 0x11D, 0, 32, PLAIN},
          ReedSolomon::Params{4, 0x13, 1, 4, PLAIN}}) {
        const ReedSolomon rs(p);
        const u32 n = (1u << p.symbolBits) - 1;
        // Indexed by field value, not by exponent. For 9-bit symbols n is 511, and 511 powers that
        // are nonzero, at most n and all different must be the whole multiplicative group, which
        // is what makes the polynomial primitive.
        std::vector<bool> seen(n + 1, false);
        for (u32 i = 0; i < n; ++i) {
            const u16 a = rs.Alpha(i);
            ASSERT_TRUE(a != 0 && a <= n && !seen[a]) << "α^" << i;
            seen[a] = true;
            EXPECT_EQ(rs.Log(a), i);
        }
        const std::vector<u16>& g = rs.Generator();
        // g[k] is the coefficient of x^k, so the vector has one entry more than there are roots
        // and ends with the leading 1.
        ASSERT_EQ(g.size(), p.roots + 1);
        EXPECT_EQ(g.back(), 1);
        // Zero has no logarithm and is handled apart. The sum of two logarithms is not reduced
        // here: with 9-bit symbols it can reach 510 + 510 = 1020, so Alpha has to accept exponents
        // beyond n.
        auto mul = [&](u16 a, u16 b) -> u16 { return (a && b) ? rs.Alpha(rs.Log(a) + rs.Log(b)) : 0; };
        for (u32 i = 0; i < p.roots; ++i) {
            const u16 x = rs.Alpha(p.firstRoot + i);
            u16 v = 0;
            for (size_t k = g.size(); k-- > 0;) v = mul(v, x) ^ g[k];  // Horner
            EXPECT_EQ(v, 0) << "root α^" << p.firstRoot + i;
        }
    }
}

// Long division of s(x)·x^n by g(x), one symbol at a time, in the field's
// own multiplication (shift and reduce), not the encoder's tables.
std::vector<u16> divide(const ReedSolomon::Params& p, const std::vector<u16>& g, const std::vector<u16>& s) {
    // Carry-less product first, then reduction from the top bit down; each step clears bit k
    // because fieldPoly has its own bit symbolBits set. With 4-bit symbols and polynomial 0x13, 8
    // times 2 gives 0x10, and the step for k = 4 turns it into 0x03.
    auto mul = [&](u32 a, u32 b) {
        u32 r = 0;
        for (u32 k = 0; k < p.symbolBits; ++k)
            if ((b >> k) & 1) r ^= a << k;
        for (u32 k = 2 * p.symbolBits; k-- > p.symbolBits;)
            if ((r >> k) & 1) r ^= p.fieldPoly << (k - p.symbolBits);
        return static_cast<u16>(r);
    };
    std::vector<u16> m(s.begin(), s.end());
    // The appended zeros are the factor x^roots. m runs from the highest power down, the opposite
    // of g.
    m.resize(s.size() + p.roots, 0);
    for (size_t d = 0; d < s.size(); ++d) {
        const u16 q = m[d];
        if (!q) continue;
        // g is monic, so the leading symbol itself is the quotient and no inverse is needed. The
        // step k = 0 cancels m[d]; the index roots - k turns g, stored lowest power first, into
        // the order of m.
        for (u32 k = 0; k <= p.roots; ++k) m[d + k] ^= mul(q, g[p.roots - k]);
    }
    // What is left in the last roots places is the remainder, highest power first, the order in
    // which Encode delivers its parity.
    return std::vector<u16>(m.end() - p.roots, m.end());
}

TEST(ReedSolomon, EncoderEqualsLongDivision) {
    std::mt19937 rng(9);
    for (const ReedSolomon::Params& p :
         {ReedSolomon::Params{9, 0x211, 1, 8, PLAIN}, ReedSolomon::Params{10, 0x409, 0, 6, PLAIN},
          ReedSolomon::Params{8, 0x11D, 0, 32, PLAIN}, ReedSolomon::Params{8, 0x11D, 1, 21, PLAIN},
          ReedSolomon::Params{5, 0x25, 1, 3, PLAIN}}) {
        const ReedSolomon rs(p);
        // One symbol is shorter than any of the parities, so the register is never filled by data.
        // With 5-bit symbols, 200 exceeds the code length of 31, but the remainder is still
        // defined and both sides must agree on it.
        for (size_t count : {1u, 10u, 200u}) {
            std::vector<u16> s(count);
            for (u16& v : s) v = static_cast<u16>(rng() & ((1u << p.symbolBits) - 1));
            std::vector<u16> parity(p.roots);
            rs.Encode(s.data(), s.size(), parity.data());
            EXPECT_EQ(parity, divide(p, rs.Generator(), s)) << int(p.symbolBits) << "-bit, " << count << " symbols";
        }
    }
}

TEST(ReedSolomon, PackingOrdersAndComplement) {
    // Two 9-bit roots: the register holds 0x101 (x^1) and 0x003 (x^0).
    ReedSolomon::Register r;
    // The coefficients sit in 16-bit fields from the top of the word down, highest power first:
    // x^1 in bits 63-48, x^0 in bits 47-32.
    r.w[0] = u64{0x101} << 48 | u64{0x003} << 32;
    auto packed = [&](ReedSolomon::Packing k) {
        const ReedSolomon rs({9, 0x211, 1, 2, k});
        // Two 9-bit symbols are 18 bits, or 22 with the 4 leading zeros, so three bytes either
        // way. The fill of 0x55 shows up if Pack leaves a byte or the padding bits unwritten.
        Bytes out(rs.PackedBytes(), 0x55);
        rs.Pack(r, out.data());
        return out;
    };
    // 0x101 puts its bit 0 in byte 0 and its bit 8 in bit 0 of byte 1; 0x003 follows in bits 1 and
    // 2, which makes byte 1 0x07.
    EXPECT_EQ(packed({ReedSolomon::HIGH_FIRST, ReedSolomon::LSB_FIRST, 0, false}), (Bytes{0x01, 0x07, 0x00}));
    EXPECT_EQ(packed({ReedSolomon::LOW_FIRST, ReedSolomon::LSB_FIRST, 0, false}), (Bytes{0x03, 0x02, 0x02}));
    // After 4 zero bits, bit 0 of 0x101 is the fifth bit of the string, 0x08 in byte 0. Its bit 8
    // and the two set bits of 0x003 are bits 12 to 14 of the string, giving 0x0E.
    EXPECT_EQ(packed({ReedSolomon::HIGH_FIRST, ReedSolomon::MSB_FIRST, 4, false}), (Bytes{0x08, 0x0E, 0x00}));
    // The complement covers the 6 padding bits of the last byte too, hence 0xFF and not 0x03.
    EXPECT_EQ(packed({ReedSolomon::HIGH_FIRST, ReedSolomon::LSB_FIRST, 0, true}), (Bytes{0xFE, 0xF8, 0xFF}));
}

TEST(ReedSolomon, GeneratorsOfTheTargetSystems) {
    // The NFC sector code: g0..g7 in logarithm form.
    const ReedSolomon nfc({9, 0x211, 1, 8, PLAIN});
    const u32 nfcLogs[8] = {36, 427, 227, 130, 112, 121, 209, 400};
    for (u32 k = 0; k < 8; ++k) EXPECT_EQ(nfc.Log(nfc.Generator()[k]), nfcLogs[k]) << "g" << k;
    // The Pantech chunk code: x^6 + α^966 x^5 + α^303 x^4 + α^603 x^3 + α^308 x^2 + α^976 x + α^15.
    const ReedSolomon pantech({10, 0x409, 0, 6, PLAIN});
    // Listed from g0 up, the reverse of the polynomial above. g0 is the product of the roots, α^(0
    // + 1 + ... + 5) = α^15; with α^10 = α^3 + 1 that is α^8 + α^5, the 0x120 of the value table.
    const u32 pantechLogs[6] = {15, 976, 308, 603, 303, 966};
    const u16 pantechValues[6] = {0x120, 0x1C7, 0x011, 0x3EE, 0x326, 0x03F};
    for (u32 k = 0; k < 6; ++k) {
        EXPECT_EQ(pantech.Log(pantech.Generator()[k]), pantechLogs[k]) << "g" << k;
        EXPECT_EQ(pantech.Generator()[k], pantechValues[k]) << "g" << k;
    }
    // The mixed style code: g_0 = α^(1 + 2 + ... + 8).
    const ReedSolomon mixed({10, 0x409, 1, 8, PLAIN});
    EXPECT_EQ(mixed.Generator()[0], mixed.Alpha(36));
}

struct RsAnswer {
    const char* name;
    std::function<void(const u8*, u8*)> run;
    Bytes data;
    Bytes expect;
};

class RsAnswers : public ::testing::TestWithParam<RsAnswer> {};

TEST_P(RsAnswers, KnownAnswer) {
    const RsAnswer& c = GetParam();
    // The buffer takes its size from the expected answer, so expect must be as long as the parity
    // that run writes: 9 bytes for NFC, 10 for MIXED, 8 for PANTECH.
    Bytes out(c.expect.size(), 0x5A);
    c.run(c.data.data(), out.data());
    EXPECT_EQ(out, c.expect);
}

const auto NFC = [](const u8* d, u8* p) { RsNfcSector(d, p); };
const auto MIXED = [](const u8* d, u8* p) { RsMixedSector(d, p); };
const auto PANTECH = [](const u8* d, u8* p) { RsPantechChunk(d, p); };
// A table sector of bad blocks 0, 5 and 2047.
Bytes tableWithBad0_5_2047() {
    // Two bits per block, four blocks per byte from the low bits up, 00 for bad. Block 5 is bits
    // 2-3 of byte 1 (0xF3), block 2047 bits 6-7 of byte 511 (0x3F).
    Bytes d = filled(512, 0xFF);
    d[0] = 0xFC;
    d[1] = 0xF3;
    d[511] = 0x3F;
    return d;
}
// Seven bytes, so that a 512-byte table with the tag behind it is exactly the 519 bytes the NFC
// code reads.
const Bytes BBT0_TAG{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF};
const Bytes BBT0_MIRROR_TAG{0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF};

// The codes are linear, so zero symbols give zero parity. The NFC code complements its input and
// its parity, which is why its erased sector answers with 0xFF throughout, while the other two map
// zero bytes to zero bytes.
INSTANTIATE_TEST_SUITE_P(Codes, RsAnswers,
                         ::testing::Values(RsAnswer{"NfcErased", NFC, filled(519, 0xFF), filled(9, 0xFF)},
                                           RsAnswer{"NfcEmptyTable",
                                                    NFC,
                                                    cat(filled(512, 0xFF), BBT0_TAG),
                                                    {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}},
                                           RsAnswer{"NfcEmptyMirrorTable",
                                                    NFC,
                                                    cat(filled(512, 0xFF), BBT0_MIRROR_TAG),
                                                    {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}},
                                           RsAnswer{"NfcBad0_5_2047",
                                                    NFC,
                                                    cat(tableWithBad0_5_2047(), BBT0_TAG),
                                                    {0x79, 0x16, 0xEB, 0xAB, 0xF6, 0x09, 0x5A, 0x7B, 0x8E}},
                                           RsAnswer{"MixedEmptyTable",
                                                    MIXED,
                                                    filled(512, 0xFF),
                                                    {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}},
                                           RsAnswer{"MixedBad0_5_2047",
                                                    MIXED,
                                                    tableWithBad0_5_2047(),
                                                    {0x03, 0xD7, 0xB6, 0xAD, 0xD1, 0x96, 0x34, 0x1F, 0x79, 0x9F}},
                                           RsAnswer{"MixedZero", MIXED, filled(512, 0), filled(10, 0)},
                                           RsAnswer{"PantechErased",
                                                    PANTECH,
                                                    filled(520, 0xFF),
                                                    {0x0A, 0xDD, 0xC5, 0xF4, 0x61, 0x41, 0xF2, 0xCB}},
                                           RsAnswer{"PantechZero", PANTECH, filled(520, 0), filled(8, 0)}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The NFC code reads bytes 0-518 only: byte 519 does not count, every bit
// of byte 518 does (the last, 3-bit symbol holds its top bits).
TEST(RsNfc, ReadsBytes0To518) {
    Bytes a = cat(filled(512, 0xFF), BBT0_TAG);
    a.push_back(0xFF);
    Bytes b = a;
    b[519] = 0x00;
    u8 pa[9], pb[9];
    RsNfcSector(a.data(), pa);
    RsNfcSector(b.data(), pb);
    EXPECT_EQ(Bytes(pa, pa + 9), Bytes(pb, pb + 9));
    // The shift drops the bit out of the u8 after 0x80, so the loop ends after eight passes.
    for (u8 bit = 1; bit; bit = static_cast<u8>(bit << 1)) {
        Bytes c = a;
        c[518] ^= bit;
        RsNfcSector(c.data(), pb);
        EXPECT_NE(Bytes(pa, pa + 9), Bytes(pb, pb + 9)) << "bit " << int(bit) << " of byte 518";
    }
}
