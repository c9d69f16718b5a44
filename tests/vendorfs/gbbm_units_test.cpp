// The GBBM and XSR control units byte for byte, written out here as the
// target reads them: the headers, the partition page, the map sectors (a
// replacement relative to the RBA start, areas kept apart, sectors of 127
// entries), the EPIA record, the spare layouts and the large-page layout
// with its spare entries taken from the units' spare offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "schemes/vendorfs/GbbmUnits.h"

using namespace gbbm;

namespace {
using Bytes = std::vector<u8>;

// 512 bytes: head, then `fill`.
Bytes unitOf(const Bytes& head, u8 fill = 0xFF) {
    Bytes u(kUnitBytes, fill);
    std::copy(head.begin(), head.end(), u.begin());
    return u;
}
Bytes ascii(const char* s) { return Bytes(s, s + std::strlen(s)); }
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

kit::LaneList listOf(std::vector<BadBlockMgr::BadBlkTable>& v) { return {v.data(), static_cast<u32>(v.size())}; }
BadBlockMgr::BadBlkTable pair(u32 bad, u32 repl) {
    BadBlockMgr::BadBlkTable e{};
    e.bad_blk = bad;
    e.repl_blk = repl;
    return e;
}

u8 eccOf(const u8* d, int k, bool invert) {
    EccGen3(d, invert);
    return ecc_gen[k];
}
}  // namespace

TEST(GbbmUnits, Headers) {
    struct Case {
        const char* tag;
        u32 block;
        Bytes head;
    };
    const Case cases[] = {
        {"ULOCKPCH", 2003, cat(ascii("ULOCKPCH"), {0x01, 0x00, 0xD3, 0x07, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"LOCKPCHD", 2046, cat(ascii("LOCKPCHD"), {0x01, 0x00, 0xFE, 0x07, 0, 0, 0, 0, 0, 0, 0, 0})},
        // Only the low 16 bits of a block number are stored.
        {"ULOCKPCH", 0x12345, cat(ascii("ULOCKPCH"), {0x01, 0x00, 0x45, 0x23, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        Bytes u(kUnitBytes, 0x5A);
        PcbHeader(u.data(), c.tag, c.block);
        EXPECT_EQ(u, unitOf(c.head)) << c.tag << " " << c.block;
    }
}

TEST(GbbmUnits, PartitionPage) {
    Bytes u(kUnitBytes, 0x5A);
    PartitionPage(u.data(), 0x00011000, nullptr, 0);
    EXPECT_EQ(u, unitOf(cat(ascii("XSRPARTI"), {0x00, 0x10, 0x01, 0x00, 0, 0, 0, 0})));

    const Partition two[2] = {{0x11223344, 2, 3, 0x100}, {5, 6, 7, 8}};
    PartitionPage(u.data(), 0x00011000, two, 2);
    const Bytes e0 = {0x44, 0x33, 0x22, 0x11, 2, 0, 0, 0, 3, 0, 0, 0, 0x00, 0x01, 0, 0};
    const Bytes e1 = {5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0};
    EXPECT_EQ(u, unitOf(cat(cat(cat(ascii("XSRPARTI"), {0x00, 0x10, 0x01, 0x00, 2, 0, 0, 0}), e0), e1)));

    // 31 entries fill the unit to its last byte.
    std::vector<Partition> full(kMaxPartitions, Partition{9, 9, 9, 9});
    full.back() = {0xA1, 0xA2, 0xA3, 0xA4};
    PartitionPage(u.data(), 0x00011000, full.data(), kMaxPartitions);
    EXPECT_EQ(Bytes(u.end() - 16, u.end()), Bytes({0xA1, 0, 0, 0, 0xA2, 0, 0, 0, 0xA3, 0, 0, 0, 0xA4, 0, 0, 0}));
}

TEST(GbbmUnits, MapSectors) {
    const Areas a{1000, 2000, 2048};
    const Bytes sig = {0xFE, 0xFC, 0x01, 0x00};
    // Locked 0x0123 -> 2007, unlocked 1500 -> 2004, an RBA block and one
    // more of each area, in list order.
    std::vector<BadBlockMgr::BadBlkTable> v = {pair(0x0123, 2007), pair(1500, 2004), pair(2010, 2010), pair(999, 2006),
                                               pair(1000, 2005)};
    Bytes u(4 * kUnitBytes, 0x5A);
    EXPECT_EQ(MapSectors(u.data(), 2, listOf(v), a, true), 2u);
    EXPECT_EQ(Bytes(u.begin(), u.begin() + 512), unitOf(cat(sig, {0x23, 0x01, 0x07, 0x00, 0xE7, 0x03, 0x06, 0x00})));
    EXPECT_EQ(Bytes(u.begin() + 512, u.begin() + 1024), unitOf(sig)) << "an empty sector carries its signature";
    EXPECT_EQ(u[1024], 0x5A) << "only the sectors asked for are written";
    EXPECT_EQ(MapSectors(u.data(), 1, listOf(v), a, false), 2u);
    EXPECT_EQ(Bytes(u.begin(), u.begin() + 512), unitOf(cat(sig, {0xDC, 0x05, 0x04, 0x00, 0xE8, 0x03, 0x05, 0x00})));

    // 200 entries: 127 in sector 0, 73 in sector 1; with one sector the
    // rest are not stored.
    std::vector<BadBlockMgr::BadBlkTable> many;
    for (u32 k = 0; k < 200; ++k) many.push_back(pair(1000 + k, 2004 + k));
    EXPECT_EQ(MapSectors(u.data(), 4, listOf(many), a, false), 200u);
    EXPECT_EQ(Bytes(u.begin() + 508, u.begin() + 512), Bytes({0x66, 0x04, 0x82, 0x00}));  // entry 126: 1126 -> 2130
    EXPECT_EQ(Bytes(u.begin() + 512, u.begin() + 520), cat(sig, {0x67, 0x04, 0x83, 0x00}));
    EXPECT_EQ(Bytes(u.begin() + 512 + 4 + 4 * 72, u.begin() + 512 + 8 + 4 * 72), Bytes({0xAF, 0x04, 0xCB, 0x00}));
    EXPECT_EQ(u[512 + 8 + 4 * 72], 0xFF);
    EXPECT_EQ(Bytes(u.begin() + 1024, u.begin() + 1536), unitOf(sig));
    Bytes one(kUnitBytes);
    EXPECT_EQ(MapSectors(one.data(), 1, listOf(many), a, false), 200u);
    EXPECT_EQ(Bytes(one.end() - 4, one.end()), Bytes({0x66, 0x04, 0x82, 0x00}));
}

TEST(GbbmUnits, EpiaRecord) {
    u8 info[2 * kEpiaText];
    std::memset(info, 0xFF, sizeof info);
    const std::string longText(300, 'x');
    std::memcpy(info, longText.data(), kEpiaText);  // the first 252 of 300 characters
    std::memcpy(info + kEpiaText, "abc", 3);
    Bytes u(kUnitBytes, 0x5A);
    EpiaPage(u.data(), 0x01020304, 0x100, info);
    // The header, then the two texts as the record holds them.
    Bytes want(8 + 2 * kEpiaText, 0xFF);
    const u8 header[8] = {0x04, 0x03, 0x02, 0x01, 0x00, 0x01, 0x00, 0x00};
    std::copy(header, header + 8, want.begin());
    std::fill(want.begin() + 8, want.begin() + 8 + kEpiaText, u8('x'));
    std::copy_n("abc", 3, want.begin() + 8 + kEpiaText);
    EXPECT_EQ(u, want);
}

TEST(GbbmUnits, SmallSpares) {
    Bytes unit(kUnitBytes);
    for (u32 i = 0; i < kUnitBytes; ++i) unit[i] = static_cast<u8>(i * 7 + 3);
    const u8 e0 = eccOf(unit.data(), 0, false), e1 = eccOf(unit.data(), 1, false), e2 = eccOf(unit.data(), 2, false);
    const Areas a{100, 2000, 2048};
    struct Case {
        u8 unitNo;
        Bytes spare;
    };
    // 64 pages per block: 2000 x 64 = 0x01F400, 2047 x 64 = 0x01FFC0.
    const Case cases[] = {
        {UNIT_UPCB, {0x00, 0xF4, 0x01, 0xFE, 0xFF, 0xFF, e0, e1, e2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {UNIT_LPCB, {0xC0, 0xFF, 0x01, 0xFE, 0xFF, 0xFF, e0, e1, e2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {UNIT_UNLOCKED_MAP, {0x02, 0xF4, 0x01, 0xFE, 0xFF, 0xFF, e0, e1, e2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {UNIT_LOCKED_MAP, {0xFE, 0xFF, 0xFF, e0, e1, e2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {UNIT_UPCB_2, {0xFE, 0xFF, 0xFF, e0, e1, e2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {UNIT_EPIA, {0xFE, 0xFF, 0xFF, e0, e1, e2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {UNIT_PARTITION, Bytes(16, 0x5A)},  // nothing written
    };
    for (const Case& c : cases) {
        Bytes spare(16, 0x5A);
        SmallSpare(unit.data(), spare.data(), c.unitNo, SmallSparePage(c.unitNo, a, 64));
        EXPECT_EQ(spare, c.spare) << "unit " << int(c.unitNo);
    }
    Bytes large(16, 0x5A);
    LargeSpare(large.data());
    EXPECT_EQ(large,
              Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}));
    Bytes swapped = {1, 2, 3, 4};
    SwapPairs(swapped.data(), 4);
    EXPECT_EQ(swapped, Bytes({2, 1, 4, 3}));
}

// A page of this device (4 KB main area, spare at 0x1000): the units'
// spare entries are read from and written to 0x1000; bytes 0x800 to 0xFFF
// and the spare area after the four entries are left alone.
TEST(GbbmUnits, LargePageLayout) {
    constexpr u32 P = 4096 + 128, S = 4096;
    Bytes A(P, 0xFF), B(P, 0xFF), page(P, 0x5A);
    for (u32 i = 0; i < kUnitBytes; ++i) A[i] = static_cast<u8>(i), B[i] = static_cast<u8>(255 - i);
    LargeSpare(A.data() + S);
    for (u32 i = 0; i < 16; ++i) B[S + i] = static_cast<u8>(0xB0 + i);
    A[0x800] = 0x11;  // not a spare byte on this page
    const u8 a0 = eccOf(A.data(), 0, true), a1 = eccOf(A.data(), 1, true), a2 = eccOf(A.data(), 2, true);
    const u8 b0 = eccOf(B.data(), 0, true), b1 = eccOf(B.data(), 1, true), b2 = eccOf(B.data(), 2, true);
    LargePage(page.data(), S, {A.data(), A.data() + S, true}, {B.data(), B.data() + S, true});
    for (u32 copy = 0; copy < 2; ++copy) {
        EXPECT_EQ(Bytes(page.begin() + 0x200 * copy, page.begin() + 0x200 * copy + 512),
                  Bytes(A.begin(), A.begin() + 512));
        EXPECT_EQ(Bytes(page.begin() + 0x400 + 0x200 * copy, page.begin() + 0x600 + 0x200 * copy),
                  Bytes(B.begin(), B.begin() + 512));
        EXPECT_EQ(Bytes(page.begin() + S + 16 * copy, page.begin() + S + 16 * copy + 16),
                  Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, a0, a1, a2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(Bytes(page.begin() + S + 32 + 16 * copy, page.begin() + S + 48 + 16 * copy),
                  Bytes({0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, b0, b1, b2, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF}));
    }
    EXPECT_EQ(Bytes(page.begin() + 0x800, page.begin() + S), Bytes(S - 0x800, 0x5A));
    EXPECT_EQ(Bytes(page.begin() + S + 64, page.end()), Bytes(P - S - 64, 0x5A));

    // Without ECC, and with a half whose entries the page keeps.
    Bytes page2(P, 0x5A);
    LargePage(page2.data(), S, {A.data(), A.data() + S, false}, {B.data(), nullptr, false});
    EXPECT_EQ(Bytes(page2.begin() + S, page2.begin() + S + 16),
              Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(page2.begin() + S + 32, page2.begin() + S + 64), Bytes(32, 0x5A));
}
