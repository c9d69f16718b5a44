// The CRCs of the generated pages: the target systems' known answers, and
// each table-driven CRC against a bit-serial register written the way the
// target systems describe theirs, over random data.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bbm/codes/codes.h"

namespace {
std::vector<u8> bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }
std::vector<u8> filled(size_t n, u8 v) { return std::vector<u8>(n, v); }
std::vector<u8> concat(std::vector<u8> a, const std::vector<u8>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One bit at a time, in the register's own terms: a reflected register takes
// each byte least significant bit first and shifts right with the reversed
// polynomial; a plain one takes bits most significant first and shifts left.
struct Serial {
    int width;
    u32 poly;  // as the register XORs it (reversed for a reflected register)
    bool reflected;
    u32 start;  // the register before the first bit
    u32 xorOut;
};
u32 serialCrc(const Serial& s, const std::vector<u8>& d) {
    const u32 mask = s.width == 32 ? 0xFFFFFFFFu : (1u << s.width) - 1;
    u32 c = s.start;
    for (u8 byte : d)
        for (int k = 0; k < 8; ++k) {
            if (s.reflected) {
                const u32 bit = (byte >> k) & 1;
                c = ((c ^ bit) & 1) ? (c >> 1) ^ s.poly : c >> 1;
            } else {
                const u32 bit = (byte >> (7 - k)) & 1;
                const u32 out = (c >> (s.width - 1)) & 1;
                c = ((c << 1) & mask) ^ (out != bit ? s.poly : 0);
            }
        }
    return (c ^ s.xorOut) & mask;
}
}

struct CrcCode {
    const char* name;
    const Crc* crc;
    Serial serial;
};
const CrcCode BZIP2{"Bzip2", &CRC32_BZIP2, {32, 0x04C11DB7, false, 0xFFFFFFFF, 0xFFFFFFFF}};
const CrcCode IEEE{"Ieee", &CRC32_IEEE, {32, 0xEDB88320, true, 0xFFFFFFFF, 0xFFFFFFFF}};
const CrcCode HCC{"HccEffs", &CRC32_HCC_EFFS, {32, 0x84088000, true, 1, 0}};
const CrcCode BTSS{"Btss", &CRC16_BTSS, {16, 0x8005, false, 0x4F4E, 0}};
const CrcCode LEXMARK{"Lexmark", &CRC16_LEXMARK, {16, 0x8408, true, 0xFFFF, 0}};

class CrcCodes : public ::testing::TestWithParam<CrcCode> {};

TEST_P(CrcCodes, TableEqualsBitSerialOverRandomData) {
    const CrcCode& c = GetParam();
    std::mt19937 rng(7);
    for (size_t n : {0u, 1u, 2u, 3u, 17u, 512u, 2040u}) {
        std::vector<u8> d(n);
        for (u8& b : d) b = static_cast<u8>(rng());
        EXPECT_EQ(c.crc->Compute(d.data(), n), serialCrc(c.serial, d)) << n << " bytes";
        // In two pieces through Update, as a caller that builds a page in parts.
        const size_t cut = n / 3;
        const u32 reg = c.crc->Update(c.crc->Update(c.crc->Begin(), d.data(), cut), d.data() + cut, n - cut);
        EXPECT_EQ(c.crc->End(reg), c.crc->Compute(d.data(), n));
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, CrcCodes, ::testing::Values(BZIP2, IEEE, HCC, BTSS, LEXMARK),
                         [](const auto& tc) { return std::string(tc.param.name); });

struct CrcAnswer {
    const char* name;
    CrcCode code;
    std::vector<u8> data;
    u32 expect;
};

class CrcAnswers : public ::testing::TestWithParam<CrcAnswer> {};

TEST_P(CrcAnswers, KnownAnswer) {
    const CrcAnswer& c = GetParam();
    EXPECT_EQ(c.code.crc->Compute(c.data.data(), c.data.size()), c.expect);
    EXPECT_EQ(serialCrc(c.code.serial, c.data), c.expect) << "the bit-serial register agrees";
}

INSTANTIATE_TEST_SUITE_P(
    Codes, CrcAnswers,
    ::testing::Values(CrcAnswer{"Bzip2Check", BZIP2, bytes("123456789"), 0xFC891918},
                      CrcAnswer{"IeeeCheck", IEEE, bytes("123456789"), 0xCBF43926},
                      CrcAnswer{"HccErasedList", HCC, filled(2040, 0xFF), 0xC84FE713},
                      CrcAnswer{"HccNothing", HCC, {}, 1}, CrcAnswer{"BtssCheck", BTSS, bytes("123456789"), 0x2771},
                      CrcAnswer{"BtssEmptyList", BTSS, {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00}, 0xF734},
                      CrcAnswer{"LexmarkCheck", LEXMARK, bytes("123456789"), 0x6F91}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The Lexmark spare area keeps the low byte of the register.
TEST(CrcLexmark, SectorBytes) {
    EXPECT_EQ(CRC16_LEXMARK.Compute(filled(512, 0xFF).data(), 512) & 0xFF, 0x96u);
    EXPECT_EQ(CRC16_LEXMARK.Compute(filled(512, 0x00).data(), 512) & 0xFF, 0x68u);
    EXPECT_EQ(CRC16_LEXMARK.TableEntry(1), 0x1189u);
}

// calc_crc as the PalmOne target computes it: the register loaded with the
// complement of the first word, every further byte shifted in from the right.
u32 palmOneLiteral(const std::vector<u8>& d) {
    u32 tab[256];
    for (u32 i = 0; i < 256; ++i) {
        u32 r = i << 24;
        for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        tab[i] = r;
    }
    u32 r = ~(static_cast<u32>(d[0]) << 24 | static_cast<u32>(d[1]) << 16 | static_cast<u32>(d[2]) << 8 | d[3]);
    for (size_t i = 4; i < d.size(); ++i) r = ((r << 8) | d[i]) ^ tab[r >> 24];
    return ~r;
}

TEST(CrcPalmOne, KnownAnswersAndTheShiftThroughRegister) {
    const std::vector<u8> zeros = filled(4, 0);
    EXPECT_EQ(CrcPalmOne(zeros.data(), 4), 0u);
    const std::vector<u8> check = concat(bytes("123456789"), filled(4, 0));
    EXPECT_EQ(CrcPalmOne(check.data(), check.size()), 0xFC891918u);
    std::mt19937 rng(11);
    for (size_t n : {4u, 5u, 12u, 2048u}) {
        std::vector<u8> d(n);
        for (u8& b : d) b = static_cast<u8>(rng());
        EXPECT_EQ(CrcPalmOne(d.data(), n), palmOneLiteral(d)) << n << " bytes";
    }
}
