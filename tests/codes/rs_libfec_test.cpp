// The Reed-Solomon codes against an implementation we did not write:
// libfec's general integer-symbol encoder with the same field, first root
// and number of roots (the message shortened by libfec's padding), and on
// top of it the symbol forming, packing and complement the target systems
// describe, written out here from their descriptions.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <fec.h>
}

#include "bbm/codes/codes.h"

namespace {
using Bytes = std::vector<u8>;
using Symbols = std::vector<unsigned int>;

struct Fec {
    void* rs;
    int nroots;
    Fec(int symsize, int gfpoly, int fcr, int nroots_, int dataSymbols)
        : rs(init_rs_int(symsize, gfpoly, fcr, 1, nroots_, (1 << symsize) - 1 - nroots_ - dataSymbols)),
          nroots(nroots_) {}
    ~Fec() {
        if (rs) free_rs_int(rs);
    }
    Fec(const Fec&) = delete;
    Fec& operator=(const Fec&) = delete;
    // parity[0] is the highest power, as libfec returns it.
    Symbols Parity(Symbols data) const {
        Symbols p(nroots);
        encode_rs_int(rs, data.data(), p.data());
        return p;
    }
};

Bytes randomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (u8& x : b) x = static_cast<u8>(rng());
    return b;
}

// A bit string, bit i = bit i % 8 of byte i / 8 or bit 7 - i % 8.
struct BitString {
    std::vector<int> bits;
    void Put(u32 v, u32 n) {  // from bit 0 of v up
        for (u32 k = 0; k < n; ++k) bits.push_back((v >> k) & 1);
    }
    Bytes ToBytes(bool msbFirst) const {
        Bytes out((bits.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i]) out[i / 8] |= static_cast<u8>(msbFirst ? 0x80 >> (i % 8) : 1 << (i % 8));
        return out;
    }
};
}

TEST(ReedSolomonLibfec, GenericEncoderAgreesOverRandomBlocks) {
    std::mt19937 rng(17);
    struct Case {
        int m, poly, fcr, roots, count;
    };
    for (const Case& c : {Case{9, 0x211, 1, 8, 462}, Case{10, 0x409, 1, 8, 512}, Case{10, 0x409, 0, 6, 520},
                          Case{8, 0x11D, 0, 16, 200}, Case{12, 0x1053, 1, 24, 1000}}) {
        const ReedSolomon rs({static_cast<u8>(c.m),
                              static_cast<u32>(c.poly),
                              static_cast<u32>(c.fcr),
                              static_cast<u32>(c.roots),
                              {ReedSolomon::HIGH_FIRST, ReedSolomon::LSB_FIRST, 0, false}});
        const Fec fec(c.m, c.poly, c.fcr, c.roots, c.count);
        ASSERT_NE(fec.rs, nullptr);
        for (int round = 0; round < 10; ++round) {
            Symbols data(c.count);
            std::vector<u16> ours(c.count);
            for (int i = 0; i < c.count; ++i) ours[i] = static_cast<u16>(data[i] = rng() & ((1u << c.m) - 1));
            std::vector<u16> parity(c.roots);
            rs.Encode(ours.data(), ours.size(), parity.data());
            EXPECT_EQ(Symbols(parity.begin(), parity.end()), fec.Parity(data))
                << c.m << "-bit, " << c.roots << " roots";
        }
    }
}

// The NFC sector code: bytes 0-518 complemented as one little-endian bit
// string in 9-bit symbols (the last of 3 bits); the parity highest power
// first, each symbol from bit 0, as such a bit string, complemented.
TEST(ReedSolomonLibfec, NfcSectorAgrees) {
    std::mt19937 rng(18);
    const Fec fec(9, 0x211, 1, 8, 462);
    for (int round = 0; round < 20; ++round) {
        const Bytes d = randomBytes(rng, 528);
        BitString in;
        for (size_t i = 0; i < 519; ++i) in.Put(static_cast<u8>(~d[i]), 8);
        Symbols s;
        for (size_t b = 0; b < in.bits.size(); b += 9) {
            unsigned v = 0;
            for (size_t k = 0; k < 9 && b + k < in.bits.size(); ++k) v |= static_cast<unsigned>(in.bits[b + k]) << k;
            s.push_back(v);
        }
        ASSERT_EQ(s.size(), 462u);
        BitString out;
        for (unsigned v : fec.Parity(s)) out.Put(v, 9);
        Bytes expect = out.ToBytes(false);
        for (u8& x : expect) x = static_cast<u8>(~x);
        u8 p[9];
        RsNfcSector(d.data(), p);
        EXPECT_EQ(Bytes(p, p + 9), expect);
    }
}

// The mixed style code: a symbol per byte; the parity lowest power first,
// each symbol from bit 0, as a little-endian bit string.
TEST(ReedSolomonLibfec, MixedSectorAgrees) {
    std::mt19937 rng(19);
    const Fec fec(10, 0x409, 1, 8, 512);
    for (int round = 0; round < 20; ++round) {
        const Bytes d = randomBytes(rng, 512);
        const Symbols parity = fec.Parity(Symbols(d.begin(), d.end()));
        BitString out;
        for (size_t k = parity.size(); k-- > 0;) out.Put(parity[k], 10);
        u8 p[10];
        RsMixedSector(d.data(), p);
        EXPECT_EQ(Bytes(p, p + 10), out.ToBytes(false));
    }
}

// The Pantech chunk code: each byte's bits reversed into symbol bits 9-2;
// the parity behind 4 zero bits, highest power first, each symbol from bit
// 0, the first bit of a byte in its bit 7.
TEST(ReedSolomonLibfec, PantechChunkAgrees) {
    std::mt19937 rng(20);
    const Fec fec(10, 0x409, 0, 6, 520);
    for (int round = 0; round < 20; ++round) {
        const Bytes d = randomBytes(rng, 520);
        Symbols s;
        for (u8 b : d) {
            unsigned v = 0;
            for (int k = 0; k < 8; ++k) v |= ((b >> k) & 1u) << (9 - k);
            s.push_back(v);
        }
        BitString out;
        out.Put(0, 4);
        for (unsigned v : fec.Parity(s)) out.Put(v, 10);
        u8 p[8];
        RsPantechChunk(d.data(), p);
        EXPECT_EQ(Bytes(p, p + 8), out.ToBytes(true));
    }
}
