// The MediaTek spare-area ECC: the targets' known answers; every single-bit
// error located through the bit tables the targets give (not through the
// encoder); and which spare bytes each layout writes, and with what.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bbm/codes/codes.h"
#include "codes/bytes.h"

using namespace codes_test;

namespace {
Bytes random(size_t n, u32 seed) {
    std::mt19937 rng(seed);
    return randomBytes(rng, n);
}

enum class Code { V1, V2Half, V2Spare8 };
struct CodeShape {
    size_t dataBytes, eccBytes;
};
CodeShape shape(Code c) {
    switch (c) {
    case Code::V1: return {512, 4};
    case Code::V2Half: return {256, 3};
    default: return {8, 2};
    }
}
Bytes encode(Code c, const Bytes& data) {
    Bytes ecc(shape(c).eccBytes);
    switch (c) {
    case Code::V1: GetECCVal(data.data(), ecc.data()); break;
    case Code::V2Half: make_ecc_256_ECC2(ecc.data(), data.data()); break;
    case Code::V2Spare8: make_ecc_8_ECC2(ecc.data(), data.data()); break;
    }
    return ecc;
}
}

// ===== Known answers ========================================================

struct KnownAnswer {
    const char* name;
    Code code;
    Bytes data;
    Bytes ecc;
};

class MtkEccAnswers : public ::testing::TestWithParam<KnownAnswer> {};

TEST_P(MtkEccAnswers, KnownAnswer) { EXPECT_EQ(encode(GetParam().code, GetParam().data), GetParam().ecc); }

INSTANTIATE_TEST_SUITE_P(
    Codes, MtkEccAnswers,
    ::testing::Values(KnownAnswer{"V1Zeros", Code::V1, filled(512, 0x00), {0x00, 0x00, 0x00, 0x00}},
                      KnownAnswer{"V1Ones", Code::V1, filled(512, 0xFF), {0x00, 0x00, 0x00, 0x00}},
                      KnownAnswer{"V1Byte300", Code::V1, withByte(512, 300, 0x10), {0x9B, 0x06, 0x64, 0x09}},
                      KnownAnswer{"V2HalfZeros", Code::V2Half, filled(256, 0x00), {0x7F, 0xF7, 0xFF}},
                      KnownAnswer{"V2HalfOnes", Code::V2Half, filled(256, 0xFF), {0x7F, 0xF7, 0xFF}},
                      KnownAnswer{"V2HalfByte100", Code::V2Half, withByte(256, 100, 0x01), {0x32, 0x04, 0xDF}},
                      KnownAnswer{"V2Spare8Zeros", Code::V2Spare8, filled(8, 0x00), {0x7F, 0x7F}},
                      KnownAnswer{"V2Spare8Ones", Code::V2Spare8, filled(8, 0xFF), {0x7F, 0x7F}},
                      KnownAnswer{"V2Spare8Byte5", Code::V2Spare8, withByte(8, 5, 0x80), {0x2F, 0x50}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ===== Single-bit errors, through the bit tables ============================

namespace {
// One bit of a code, as the targets' tables name it: E(k), O(k), CPn, the
// parity of the whole block, or a constant.
struct Term {
    enum Kind { E, O, CP, ALL, ZERO, ONE } kind;
    int n = 0;
};
constexpr Term E(int k) { return {Term::E, k}; }
constexpr Term O(int k) { return {Term::O, k}; }
constexpr Term CP(int n) { return {Term::CP, n}; }
constexpr Term ALL{Term::ALL}, ZERO{Term::ZERO}, ONE{Term::ONE};

// The term over a block of zeros but bit `bit` of byte `byte`: only that
// byte has odd parity, and X is that one bit.
int termOfOneBit(const Term& t, u32 byte, u32 bit) {
    switch (t.kind) {
    case Term::E: return !((byte >> t.n) & 1);
    case Term::O: return (byte >> t.n) & 1;
    case Term::CP: return static_cast<int>(((bit >> (t.n / 2)) & 1) == static_cast<u32>(t.n & 1));
    case Term::ALL: return 1;
    case Term::ZERO: return 0;
    default: return 1;
    }
}
bool isConstant(const Term& t) { return t.kind == Term::ZERO || t.kind == Term::ONE; }
}

struct BitTable {
    const char* name;
    Code code;
    bool inverted;                         // every term stored complemented
    std::vector<std::vector<Term>> bytes;  // bit 0 first
};

class MtkEccSingleBit : public ::testing::TestWithParam<BitTable> {};

// Every bit of the block, alone on zeros: the code is the table's terms for
// that position (constants included); the O terms read back the byte index
// and the odd CP terms the bit. Over random data the same flip changes
// exactly the table's non-constant terms that depend on the position.
TEST_P(MtkEccSingleBit, EveryBitLocatedAsTheTableSays) {
    const BitTable& t = GetParam();
    const size_t n = shape(t.code).dataBytes;
    const Bytes base = random(n, 11);
    const Bytes baseEcc = encode(t.code, base);
    for (u32 byte = 0; byte < n; ++byte)
        for (u32 bit = 0; bit < 8; ++bit) {
            const Bytes got = encode(t.code, withByte(n, byte, static_cast<u8>(1u << bit)));
            Bytes flipped = base;
            flipped[byte] ^= static_cast<u8>(1u << bit);
            const Bytes gotFlipped = encode(t.code, flipped);
            Bytes want(t.bytes.size()), wantDiff(t.bytes.size());
            u32 foundByte = 0, foundBit = 0;
            for (size_t i = 0; i < t.bytes.size(); ++i)
                for (size_t j = 0; j < 8; ++j) {
                    const Term& term = t.bytes[i][j];
                    const int v = termOfOneBit(term, byte, bit);
                    const int stored = isConstant(term) || !t.inverted ? v : v ^ 1;
                    want[i] |= static_cast<u8>(stored << j);
                    // Every term is 0 over zeros and linear: a flip changes it where the one bit sets it.
                    if (!isConstant(term)) wantDiff[i] |= static_cast<u8>(v << j);
                    const int seen = ((got[i] >> j) & 1) ^ (t.inverted ? 1 : 0);
                    if (term.kind == Term::O) foundByte |= static_cast<u32>(seen) << term.n;
                    if (term.kind == Term::CP && term.n % 2) foundBit |= static_cast<u32>(seen) << (term.n / 2);
                }
            ASSERT_EQ(got, want) << "byte " << byte << " bit " << bit;
            EXPECT_EQ(foundByte, byte);
            EXPECT_EQ(foundBit, bit);
            Bytes diff(gotFlipped.size());
            for (size_t i = 0; i < diff.size(); ++i) diff[i] = gotFlipped[i] ^ baseEcc[i];
            ASSERT_EQ(diff, wantDiff) << "over random data, byte " << byte << " bit " << bit;
        }
}

INSTANTIATE_TEST_SUITE_P(Codes, MtkEccSingleBit,
                         ::testing::Values(BitTable{"V1",
                                                    Code::V1,
                                                    false,
                                                    {{CP(0), CP(2), CP(4), E(0), E(1), E(2), E(3), E(4)},
                                                     {E(5), E(6), E(7), E(8), ZERO, ZERO, ZERO, ZERO},
                                                     {CP(1), CP(3), CP(5), O(0), O(1), O(2), O(3), O(4)},
                                                     {O(5), O(6), O(7), O(8), ZERO, ZERO, ZERO, ZERO}}},
                                           BitTable{"V2Half",
                                                    Code::V2Half,
                                                    true,
                                                    {{E(1), E(2), E(3), E(4), E(5), E(6), E(7), ZERO},
                                                     {O(5), O(6), O(7), ZERO, CP(0), CP(2), CP(4), E(0)},
                                                     {CP(1), CP(3), CP(5), O(0), O(1), O(2), O(3), O(4)}}},
                                           BitTable{"V2Spare8",
                                                    Code::V2Spare8,
                                                    true,
                                                    {{CP(0), CP(2), CP(4), E(0), E(1), E(2), ALL, ZERO},
                                                     {CP(1), CP(3), CP(5), O(0), O(1), O(2), ONE, ZERO}}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// ===== Spare layouts ========================================================

namespace {
// What one run of spare bytes receives: a code over a main sector or half
// sector, the 8-byte code over spare bytes, the value word, the checksum.
struct Slot {
    enum Kind { V1_SECTOR, V2_HALF, V2_SPARE8, VALUE, CHECKSUM } kind;
    u32 at;       // first spare byte
    u32 arg = 0;  // sector, half sector (256-byte units) or first spare byte covered
};
Slot v1(u32 at, u32 sector) { return {Slot::V1_SECTOR, at, sector}; }
Slot v2(u32 at, u32 half) { return {Slot::V2_HALF, at, half}; }
Slot spare8(u32 at, u32 over) { return {Slot::V2_SPARE8, at, over}; }
Slot value(u32 at) { return {Slot::VALUE, at}; }
Slot checksum(u32 at) { return {Slot::CHECKSUM, at}; }
// Version 2, large page: sector s's two halves in segment s, with the 8-byte
// code over the segment's first eight bytes on a table page.
std::vector<Slot> v2Segments(u32 sectors, bool table) {
    std::vector<Slot> s;
    for (u32 k = 0; k < sectors; ++k) {
        s.push_back(v2(16 * k + 8, 2 * k));
        s.push_back(v2(16 * k + 11, 2 * k + 1));
        if (table) s.push_back(spare8(16 * k + 14, 16 * k));
    }
    return s;
}

constexpr u32 kValue = 0x12345678;
// The WCT targets' table pages: every sector, and the value word only under FMD4.
constexpr MtkSpareLayout kWctLarge = [] {
    MtkSpareLayout l = MtkSpareLayout::Large();
    l.tableSectors = 4;
    l.tableValue = false;
    return l;
}();
constexpr MtkSpareLayout kEightSectors{true, 8, 8, true};
}

struct LayoutCase {
    const char* name;
    u32 mainWords, spareWords, wordBytes;
    MtkSpareLayout layout;
    int version;
    bool table;
    std::vector<Slot> slots;  // in the order they are written (the checksum last)
};

class MtkSpareLayouts : public ::testing::TestWithParam<LayoutCase> {};

// The page's main area and spare area hold random bytes, so that each sector
// has its own code and a byte left alone is seen as left. The expectation is
// the spare area as it was, with the slots' bytes in place; the checksum is
// summed here from the bytes, little-endian.
TEST_P(MtkSpareLayouts, WritesExactlyItsSlots) {
    const LayoutCase& c = GetParam();
    const u32 mainBytes = c.mainWords * c.wordBytes, spareBytes = c.spareWords * c.wordBytes;
    const MtkSpare spare(c.mainWords, c.spareWords, c.wordBytes, c.layout);
    ASSERT_EQ(spare.Problem(), nullptr);
    const Bytes main = random(mainBytes, 3);
    const Bytes before = random(spareBytes, 5);

    Bytes want = before;
    for (const Slot& s : c.slots) {
        switch (s.kind) {
        case Slot::V1_SECTOR: GetECCVal(main.data() + 512 * s.arg, want.data() + s.at); break;
        case Slot::V2_HALF: make_ecc_256_ECC2(want.data() + s.at, main.data() + 256 * s.arg); break;
        case Slot::V2_SPARE8: make_ecc_8_ECC2(want.data() + s.at, want.data() + s.arg); break;
        case Slot::VALUE:
            for (u32 k = 0; k < 4; ++k) want[s.at + k] = static_cast<u8>(kValue >> (8 * k));
            break;
        case Slot::CHECKSUM: {
            u32 sum = 0;
            for (u32 i = 0; i < s.at; i += 2) sum += want[i] + 256u * want[i + 1];
            want[s.at] = static_cast<u8>(sum), want[s.at + 1] = static_cast<u8>(sum >> 8);
            break;
        }
        }
    }

    for (u32 v : {kValue, 0u}) {
        Bytes got = before;
        if (c.version == 1)
            spare.SetSpareAreaValues(main.data(), got.data(), c.table, v);
        else
            spare.SetSpareAreaValues_Ver2(main.data(), got.data(), c.table, v);
        std::string wrong;
        for (u32 i = 0; i < spareBytes; ++i)
            if (got[i] != want[i]) wrong += " " + std::to_string(i);
        EXPECT_EQ(wrong, "") << "spare bytes that differ, value " << v;
        if (c.version == 1) break;  // version 2 ignores the value: both runs agree
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, MtkSpareLayouts,
    ::testing::Values(
        // An 8-bit 2048 + 64 page and an 8-bit 512 + 16 page.
        LayoutCase{"LargeOrdinaryV1",
                   2048,
                   64,
                   1,
                   MtkSpareLayout::Large(),
                   1,
                   false,
                   {v1(44, 0), v1(48, 1), v1(52, 2), v1(56, 3), checksum(62)}},
        LayoutCase{"LargeTableV1", 2048, 64, 1, MtkSpareLayout::Large(), 1, true, {v1(8, 0), v1(24, 1), value(4)}},
        LayoutCase{"SmallOrdinaryV1", 512, 16, 1, MtkSpareLayout::Small(), 1, false, {v1(8, 0), checksum(14)}},
        LayoutCase{"SmallTableV1", 512, 16, 1, MtkSpareLayout::Small(), 1, true, {v1(0, 0), value(12)}},
        LayoutCase{"LargeOrdinaryV2", 2048, 64, 1, MtkSpareLayout::Large(), 2, false, v2Segments(4, false)},
        LayoutCase{"LargeTableV2", 2048, 64, 1, MtkSpareLayout::Large(), 2, true, v2Segments(2, true)},
        LayoutCase{"SmallOrdinaryV2", 512, 16, 1, MtkSpareLayout::Small(), 2, false, {v2(8, 0), v2(11, 1)}},
        LayoutCase{"SmallTableV2", 512, 16, 1, MtkSpareLayout::Small(), 2, true, {v2(8, 0), v2(11, 1), spare8(14, 0)}},
        // The WCT targets' table pages.
        LayoutCase{"WctTableV1", 2048, 64, 1, kWctLarge, 1, true, {v1(8, 0), v1(24, 1), v1(40, 2), v1(56, 3)}},
        LayoutCase{"WctTableV2", 2048, 64, 1, kWctLarge, 2, true, v2Segments(4, true)},
        // 16-bit bus, 2048 + 64 words: the spare area is 128 bytes, its checksum in
        // bytes 126, 127 over bytes 0..125.
        LayoutCase{"X16LargeOrdinaryV1",
                   2048,
                   64,
                   2,
                   MtkSpareLayout::Large(),
                   1,
                   false,
                   {v1(44, 0), v1(48, 1), v1(52, 2), v1(56, 3), checksum(126)}},
        LayoutCase{"X16SmallOrdinaryV1", 2048, 64, 2, MtkSpareLayout::Small(), 1, false, {v1(8, 0), checksum(126)}},
        LayoutCase{"X16LargeTableV1", 2048, 64, 2, MtkSpareLayout::Large(), 1, true, {v1(8, 0), v1(24, 1), value(4)}},
        // A layout that protects all eight sectors of the 4096-byte main area.
        LayoutCase{"X16EightSectorsV2", 2048, 64, 2, kEightSectors, 2, false, v2Segments(8, false)},
        LayoutCase{"X16EightSectorsTableV2", 2048, 64, 2, kEightSectors, 2, true, v2Segments(8, true)}),
    [](const auto& tc) { return std::string(tc.param.name); });

// An erased page and a zero page get the same fixed code bytes, in place.
TEST(MtkSpareLayouts, ErasedAndZeroPagesGetTheFixedBytes) {
    const MtkSpare spare(2048, 64, 1, MtkSpareLayout::Large());
    for (u8 fill : {u8{0xFF}, u8{0x00}}) {
        const Bytes main = filled(2048, fill);
        Bytes s = filled(64, 0xFF);
        spare.SetSpareAreaValues(main.data(), s.data(), false, 0);
        EXPECT_EQ(Bytes(s.begin() + 44, s.begin() + 60), filled(16, 0x00));
        // Bytes 0..43 and 60, 61 of 0xFF (23 words of 0xFFFF) and eight words of 0: 23 x 0xFFFF = 0xFFE9.
        EXPECT_EQ(s[62], 0xE9);
        EXPECT_EQ(s[63], 0xFF);
        s = filled(64, 0xFF);
        spare.SetSpareAreaValues_Ver2(main.data(), s.data(), false, 0);
        for (u32 k = 0; k < 4; ++k)
            EXPECT_EQ(Bytes(s.begin() + 16 * k + 8, s.begin() + 16 * k + 14),
                      (Bytes{0x7F, 0xF7, 0xFF, 0x7F, 0xF7, 0xFF}))
                << "segment " << k;
    }
}

struct LayoutFit {
    const char* name;
    u32 mainWords, spareWords, wordBytes;
    MtkSpareLayout layout;
    bool fits;
};

class MtkSpareFit : public ::testing::TestWithParam<LayoutFit> {};

// A layout that would write past the page's areas, or its checksum over its
// own ECC, is refused before any page is generated.
TEST_P(MtkSpareFit, ProblemNamesLayoutsThatDoNotFit) {
    const LayoutFit& c = GetParam();
    const char* problem = MtkSpare(c.mainWords, c.spareWords, c.wordBytes, c.layout).Problem();
    EXPECT_EQ(problem == nullptr, c.fits) << (problem ? problem : "fits");
}

INSTANTIATE_TEST_SUITE_P(
    Codes, MtkSpareFit,
    ::testing::Values(LayoutFit{"Large", 2048, 64, 1, MtkSpareLayout::Large(), true},
                      LayoutFit{"Small", 512, 16, 1, MtkSpareLayout::Small(), true},
                      LayoutFit{"WctLarge", 2048, 64, 1, kWctLarge, true},
                      LayoutFit{"X16EightSectors", 2048, 64, 2, kEightSectors, true},
                      LayoutFit{"EightSectorsOn8BitPage", 2048, 64, 1, kEightSectors, false},
                      LayoutFit{"LargeOnSmallPage", 512, 16, 1, MtkSpareLayout::Large(), false},
                      LayoutFit{"LargeOn32SpareBytes", 2048, 32, 1, MtkSpareLayout::Large(), false},
                      LayoutFit{"OneLargeSectorUnderTheChecksum", 512, 48, 1, MtkSpareLayout{true, 1, 1, true}, false},
                      LayoutFit{"SmallWithTwoSectors", 2048, 64, 1, MtkSpareLayout{false, 2, 1, true}, false},
                      LayoutFit{"SmallOn8SpareBytes", 512, 8, 1, MtkSpareLayout::Small(), false},
                      LayoutFit{"OddSpare", 512, 17, 1, MtkSpareLayout::Small(), false},
                      LayoutFit{"NoSector", 2048, 64, 1, MtkSpareLayout{true, 0, 2, true}, false}),
    [](const auto& tc) { return std::string(tc.param.name); });
