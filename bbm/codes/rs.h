// Reed-Solomon parity, table-driven, and the Reed-Solomon codes that target
// systems keep in the spare areas of the pages the schemes generate.
//
// A code is its field GF(2^m) (m = 2 to 16, the primitive polynomial with
// its x^m bit, α = x) and its generator g(x) = (x + α^f)(x + α^(f+1)) ...
// (x + α^(f+n-1)), f the first root and n the number of roots. The parity of
// the message symbols s_0, s_1, ... (s_0 the highest power) is the remainder
// of (s_0 x^(K-1) + ... + s_(K-1)) x^n modulo g(x). The encoder moves one
// symbol per step through a table of the products of every field element
// with g's coefficients, the register's symbols four to a 64-bit word.
//
// Output packing: the n parity symbols, highest power first or lowest first,
// are written as one bit string behind `leadBits` zero bits, each symbol from
// its bit 0 up; stream bit i is bit i % 8 of byte i / 8 (LSB_FIRST) or bit
// 7 - i % 8 (MSB_FIRST); the bytes are complemented or not. The last byte is
// filled with zero bits (before the complement).
//
// The codes of the target systems, each a configuration of this encoder
// (functions at the end of this file):
//   RsNfcSector       GF(2^9) x^9 + x^4 + 1, roots α^1..α^8: 9 bytes over a
//                     528-byte sector's bytes 0-518 (NFC two-bit tables,
//                     U-Boot tables, the IMX35 two-copy table)
//   RsMixedSector     GF(2^10) x^10 + x^3 + 1, roots α^1..α^8: 10 bytes over
//                     512 data bytes (mixed style tables)
//   RsPantechChunk    GF(2^10) x^10 + x^3 + 1, roots α^0..α^5: 8 bytes over
//                     a 520-byte chunk (Pantech system block)
#pragma once
#include <vector>

#include "types.h"

class ReedSolomon {
public:
    static constexpr u32 MAX_ROOTS = 32;

    enum PowerOrder : u8 { HIGH_FIRST, LOW_FIRST };
    enum BitOrder : u8 { LSB_FIRST, MSB_FIRST };  // where a byte's first stream bit goes
    struct Packing {
        PowerOrder powers;
        BitOrder bytes;
        u8 leadBits;
        bool complement;
    };
    struct Params {
        u8 symbolBits;  // m
        u32 fieldPoly;
        u32 firstRoot;
        u32 roots;  // 1 to MAX_ROOTS
        Packing packing;
    };

    explicit ReedSolomon(const Params& p);

    u32 SymbolBits() const { return m_m; }
    u32 Roots() const { return m_roots; }
    // Bytes of packed parity.
    u32 PackedBytes() const { return (m_pack.leadBits + m_roots * m_m + 7) / 8; }
    // The generator's coefficients g_0 .. g_n (g_n = 1) as field elements.
    const std::vector<u16>& Generator() const { return m_gen; }
    // α^i and the logarithm of a non-zero element.
    u16 Alpha(u32 i) const { return m_exp[i % m_n]; }
    u32 Log(u16 v) const { return m_log[v]; }

    // The division register: 16-bit lanes, four to a word, the coefficient
    // of x^(n-1) in the top lane of word 0, x^0 in lane n - 1.
    struct Register {
        u64 w[MAX_ROOTS / 4] = {};
        u16 Coef(u32 lane) const { return static_cast<u16>(w[lane / 4] >> (48 - 16 * (lane % 4))); }
    };
    // Symbols count by their low m bits.
    void Feed(Register& r, const u16* symbols, size_t count) const;
    // parity[0 .. n-1]: the remainder, the coefficient of x^(n-1) first.
    void Encode(const u16* symbols, size_t count, u16* parity) const;
    // Writes PackedBytes() bytes of the register's parity as the packing says.
    void Pack(const Register& r, u8* out) const;

private:
    u32 m_m;
    u32 m_n;  // 2^m - 1
    u32 m_roots;
    Packing m_pack;
    std::vector<u16> m_exp;  // α^i, i = 0 .. n-1
    std::vector<u32> m_log;  // log of 1 .. n; entry 0 unused
    std::vector<u16> m_gen;
    u32 m_words;
    // Row v (m_words words from v·m_words): v·g_(n-1), v·g_(n-2), ..., v·g_0
    // in the register's lanes.
    std::vector<u64> m_rows;

    template <u32 W>
    void feedWords(Register& r, const u16* symbols, size_t count) const;
};

// The 9-bit code of NFC sector spares: the message is bytes 0-518 of the
// sector, complemented, read as one bit string (bit 8i + k = bit k of byte
// i) and cut into 9-bit symbols from bit 0 up, the last symbol of 3 bits;
// parity = 9 bytes: the remainder highest power first, each symbol from its
// bit 0, as one such bit string, complemented. Erased bytes 0-518 give nine
// FF bytes. Reads bytes 0-518 only.
void RsNfcSector(const u8* sector, u8* parity);

// The 10-bit code of the mixed style table sectors: one symbol per data byte
// (byte 0 the highest power), 512 bytes; parity = 10 bytes: the remainder
// lowest power first, each symbol from its bit 0, as one bit string (bit i =
// bit i % 8 of byte i / 8). Nothing is complemented.
void RsMixedSector(const u8* data, u8* parity);

// The 10-bit code of the Pantech system-block chunks: 520 bytes, each
// byte's bits reversed into symbol bits 9 to 2 (bits 1, 0 zero), byte 0 the
// highest power; parity = 8 bytes: 4 zero bits, then the remainder highest
// power first, each symbol from its bit 0 up, the first bit of each byte in
// its bit 7.
void RsPantechChunk(const u8* chunk, u8* parity);
