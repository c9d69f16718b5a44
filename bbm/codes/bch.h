// Binary BCH parity, table-driven, and the BCH codes that target systems
// keep in the spare areas of the pages the schemes generate.
//
// A code is its generator g(x) over GF(2) (degree up to 256), either given
// or built from the field: the product of the minimal polynomials of
// α, α^3, ..., α^(2t-1), α a root of the field's primitive polynomial. The
// parity of a message M(x) is the remainder of M(x)·x^deg modulo g(x); the
// message is a byte stream whose first bit is the highest power, each byte
// taken from its most or from its least significant bit. The encoder moves
// four bytes per step through four 256-entry tables of byte remainders.
// Encoding is reentrant: the register lives in the caller's Parity.
#pragma once
#include <vector>

#include "types.h"

class BinaryBch {
public:
    static constexpr u32 MAX_DEGREE = 256;
    static constexpr u32 WORDS = MAX_DEGREE / 64;

    // A polynomial over GF(2): bit k % 64 of word k / 64 is the coefficient of x^k.
    struct Poly {
        u64 w[WORDS + 1] = {};
        u32 Degree() const;  // 0 for the zero polynomial
        bool Coef(u32 k) const { return (w[k / 64] >> (k % 64)) & 1; }
        void Flip(u32 k) { w[k / 64] ^= u64{1} << (k % 64); }
        bool operator==(const Poly& o) const;
        // From the bits of v (bit k = x^k), up to degree 63.
        static Poly FromBits(u64 v);
        // From characters '0'/'1', the first the coefficient of x^0.
        static Poly FromCoefficients(const char* lowFirst);
        Poly Times(const Poly& o) const;
    };

    enum BitOrder : u8 { MSB_FIRST, LSB_FIRST };  // which bit of a byte comes first
    enum PowerOrder : u8 { HIGH_FIRST, LOW_FIRST };

    // The generator of the t-error-correcting code over GF(2^m), m = 2 to 16;
    // fieldPoly holds the primitive polynomial with its x^m bit.
    static Poly Generator(u32 m, u32 fieldPoly, u32 t);

    // g must have degree 8 to MAX_DEGREE and g0 = 1.
    explicit BinaryBch(const Poly& g);

    u32 Degree() const { return m_degree; }
    const Poly& GeneratorPoly() const { return m_g; }

    // The division register; after Feed, Remainder() is the parity of
    // everything fed so far.
    class Parity {
    public:
        Poly Remainder() const;

    private:
        friend class BinaryBch;
        u64 m_reg[WORDS] = {};  // left-aligned: bit 63 of word 0 = x^(deg-1)
        u32 m_degree = 0;
        u32 m_words = 0;
    };
    Parity Begin() const;
    void Feed(Parity& p, const u8* data, size_t n, BitOrder order) const;
    Poly Remainder(const u8* data, size_t n, BitOrder order) const;

    // Writes coefficients x^(bits-1) .. x^0 of r (HIGH_FIRST) or x^0 ..
    // x^(bits-1) (LOW_FIRST) as a bit stream from stream bit `first` of out:
    // stream bit i is bit 7 - i % 8 (MSB_FIRST) or bit i % 8 (LSB_FIRST) of
    // out[i / 8]. Bits of out outside the stream keep their values.
    static void Pack(const Poly& r, u32 bits, PowerOrder powers, BitOrder order, u8* out, u32 first = 0);

private:
    template <u32 W>
    void feedWords(u64* reg, const u8* data, size_t n, const u8* map) const;

    Poly m_g;
    u32 m_degree;
    u32 m_words;
    // Table s, row b (m_words words from (256 s + b)·m_words): the
    // left-aligned remainder of b(x)·x^(deg + 8s), s = 0 to 3. Four bytes
    // move per step through all four (one when the degree is below 32).
    std::vector<u64> m_table;
};

// The codes of the target systems, each a configuration of BinaryBch.
// Unless said otherwise the parity bytes are written whole and the data are
// only read. All but the MX51 codes name their field and t; the MX51 codes
// are given by their generators (the coefficients of x^0, x^1, ... as
// characters), which are those of GF(2^13) x^13 + x^4 + x^3 + x + 1 with
// t = 8 and t = 4.
//   ECC_Skip_MX51_14BYTE   14 bytes over a 524-byte chunk (MX51 DPS, BADT)
//   ECC_Skip_iMX51_8BYTE   8 bytes over 520 bytes (i.MX51 2K-page Bbt0)
//   BCH_4bits_m13          8 bytes over 512 (MBBS versioned table)
//   BchPairSkipSector      13 bytes over 512 + 3 spare (pair-skip table)
//   BchBtssSector          13 bytes over 512 (BTSS list and status pages)
//   BchMtkSector           52 bits in place in a 528-byte sector (MediaTek)
//   BchIceraFragment       8 bytes over a fragment (ICERA 4-bit ECC)
//   BchPocketMoryCode      7 bytes over 512 (PocketMory spare)
// The boot-ROM code (t = 16 over GF(2^15)) is CalBootRomEcc in bch/.
extern const char MX51_14BYTE_GENERATOR[];
extern const char IMX51_8BYTE_GENERATOR[];

// MX51 skip (4096 + 224-byte pages): 14 bytes over a 524-byte chunk. GF(2^13)
// x^13 + x^4 + x^3 + x + 1, t = 8. The message is the complement of the
// chunk read as 262 little-endian 16-bit words, each from bit 15 down. With
// R the remainder, V is 128 bits: bits 0-15 zero, 16-23 one, bit 24 + k =
// NOT R_k; the parity is V's 16-bit halves from bits 112-127 down to bits
// 16-31, each half low byte first (so parity byte 12 is always FF).
void ECC_Skip_MX51_14BYTE(const u8* data, u8* parity);

// i.MX51 2K-page table (Bbt0): 8 bytes over 520 bytes, the same form with
// t = 4: V is 64 bits, bits 0-11 one, bit 12 + k = NOT R_k; the parity is
// V's 16-bit halves from bits 48-63 down to bits 0-15, each low byte first.
void ECC_Skip_iMX51_8BYTE(const u8* data, u8* parity);

// Two-bit table of the MBBS schemes: GF(2^13) x^13 + x^11 + x^10 + x^9 + x^7
// + x^4 + 1, t = 4, over len data bytes, each from bit 7 (byte 0 bit 7 the
// highest power). parity[0 .. parityLen-1]: the 52 parity bits from x^51
// down, most significant bit first, then zero bits.
void BCH_4bits_m13(const u8* data, u8* parity, u32 len, u32 parityLen);

// Pair-skip table pages: 13 bytes over a 512-byte sector and its first 3
// spare bytes. GF(2^13) x^13 + x^4 + x^3 + x + 1, t = 8. The message is the
// sector with the two bytes of each 16-bit unit exchanged, then spare bytes
// 2, 1, 0; each byte from bit 0 up, the first bit the highest power.
// parity[i] bit k = the remainder's coefficient of x^(8i + k).
void BchPairSkipSector(const u8* sector, const u8* spare, u8* parity);

// BTSS list and status pages: 13 bytes over a 512-byte sector. GF(2^13)
// x^13 + x^4 + x^3 + x + 1, t = 8, bytes from bit 7; the parity from x^103
// down, most significant bit first.
void BchBtssSector(const u8* sector, u8* parity);

// MediaTek 4-bit sector ECC, in place on a 528-byte sector: GF(2^13)
// x^13 + x^4 + x^3 + x + 1, t = 4 over bytes 0-519, each from bit 0 up
// (byte 0 bit 0 the highest power). The parity continues that order: byte
// 520 bit 0 = x^51, ..., byte 526 bit 3 = x^0. Bits 4-7 of byte 526, byte
// 527 and bytes 0-519 keep their values.
void BchMtkSector(u8* sector);

// ICERA 4-bit fragment parity: GF(2^13) x^13 + x^10 + x^8 + x^7 + x^5 + x^3
// + x^2 + x + 1, t = 4, over len bytes read as len / 4 whole 32-bit words
// (at most the code's 8139 data bits; longer fragments are cut there), the
// bytes in order, each from bit 0 up. parity = 8 bytes:
// the register as the target holds it (bit i = the remainder's coefficient
// of x^(51-i)), little-endian, the top 12 bits zero.
void BchIceraFragment(const u8* data, u32 len, u8* parity);

// PocketMory spare code: (x + 1) times the t = 4 generator over GF(2^13)
// x^13 + x^4 + x^3 + x + 1 (degree 53), over len bytes from bit 7; code = 7
// bytes, the parity from x^52 down, most significant bit first, the last
// three bits zero.
void BchPocketMoryCode(const u8* data, u32 len, u8* code);
