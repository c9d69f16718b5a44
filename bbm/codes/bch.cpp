#include "bbm/codes/bch.h"

#include <array>
#include <vector>

namespace {
constexpr std::array<u8, 256> makeReversed() {
    std::array<u8, 256> r{};
    for (u32 b = 0; b < 256; ++b) {
        u32 v = 0;
        for (int k = 0; k < 8; ++k) v |= ((b >> k) & 1) << (7 - k);
        r[b] = static_cast<u8>(v);
    }
    return r;
}
constexpr std::array<u8, 256> makeIdentity() {
    std::array<u8, 256> r{};
    for (u32 b = 0; b < 256; ++b) r[b] = static_cast<u8>(b);
    return r;
}
constexpr std::array<u8, 256> REVERSED = makeReversed();
constexpr std::array<u8, 256> IDENTITY = makeIdentity();

// A polynomial over GF(2^m) with coefficients as field elements.
using FieldPoly = std::vector<u32>;
}

u32 BinaryBch::Poly::Degree() const {
    for (u32 i = WORDS + 1; i-- > 0;)
        if (w[i]) return i * 64 + 63 - static_cast<u32>(__builtin_clzll(w[i]));
    return 0;
}

bool BinaryBch::Poly::operator==(const Poly& o) const {
    for (u32 i = 0; i <= WORDS; ++i)
        if (w[i] != o.w[i]) return false;
    return true;
}

BinaryBch::Poly BinaryBch::Poly::FromBits(u64 v) {
    Poly p;
    p.w[0] = v;
    return p;
}

BinaryBch::Poly BinaryBch::Poly::FromCoefficients(const char* lowFirst) {
    Poly p;
    for (u32 k = 0; lowFirst[k] && k <= MAX_DEGREE; ++k)
        if (lowFirst[k] == '1') p.Flip(k);
    return p;
}

BinaryBch::Poly BinaryBch::Poly::Times(const Poly& o) const {
    Poly r;
    const u32 da = Degree();
    for (u32 i = 0; i <= da; ++i) {
        if (!Coef(i)) continue;
        for (u32 j = 0; j + i <= MAX_DEGREE; ++j)
            if (o.Coef(j)) r.Flip(i + j);
    }
    return r;
}

BinaryBch::Poly BinaryBch::Generator(u32 m, u32 fieldPoly, u32 t) {
    const u32 n = (1u << m) - 1;
    std::vector<u32> alpha(n);
    u32 e = 1;
    for (u32 i = 0; i < n; ++i) {
        alpha[i] = e;
        e <<= 1;
        if (e >> m) e ^= fieldPoly;
    }
    std::vector<u32> logOf(n + 1, 0);
    for (u32 i = 0; i < n; ++i) logOf[alpha[i]] = i;
    auto mul = [&](u32 a, u32 b) { return (a && b) ? alpha[(logOf[a] + logOf[b]) % n] : 0u; };

    std::vector<bool> used(n, false);
    Poly g = Poly::FromBits(1);
    for (u32 i = 1; i < 2 * t; i += 2) {
        if (used[i % n]) continue;
        // The minimal polynomial of α^i: the product of (x + α^j) over the
        // conjugates j = i·2^s; its coefficients come out in GF(2).
        FieldPoly mp{1};
        u32 j = i % n;
        do {
            used[j] = true;
            FieldPoly next(mp.size() + 1, 0);
            for (size_t k = 0; k < mp.size(); ++k) {
                next[k + 1] ^= mp[k];
                next[k] ^= mul(mp[k], alpha[j]);
            }
            mp = next;
            j = (2 * j) % n;
        } while (j != i % n);
        Poly f;
        for (size_t k = 0; k < mp.size(); ++k)
            if (mp[k]) f.Flip(static_cast<u32>(k));
        g = g.Times(f);
    }
    return g;
}

BinaryBch::BinaryBch(const Poly& g)
    : m_g(g), m_degree(g.Degree()), m_words((m_degree + 63) / 64), m_table(4 * 256 * static_cast<size_t>(m_words), 0) {
    // g without x^deg, left-aligned in m_words words (word 0 the highest).
    u64 low[WORDS] = {};
    const u32 shift = 64 * m_words - m_degree;
    for (u32 k = 0; k < m_degree; ++k) {
        if (!g.Coef(k)) continue;
        const u32 pos = k + shift;  // bit position counted from the container's bit 0
        low[m_words - 1 - pos / 64] |= u64{1} << (pos % 64);
    }
    for (u32 b = 0; b < 256; ++b) {
        u64 r[WORDS] = {};
        r[0] = static_cast<u64>(b) << 56;
        for (u32 s = 0; s < 4; ++s) {
            for (int step = 0; step < 8; ++step) {
                const bool top = r[0] >> 63;
                for (u32 i = 0; i < m_words; ++i) r[i] = (r[i] << 1) | (i + 1 < m_words ? r[i + 1] >> 63 : 0);
                if (top)
                    for (u32 i = 0; i < m_words; ++i) r[i] ^= low[i];
            }
            for (u32 i = 0; i < m_words; ++i) m_table[(256 * s + b) * m_words + i] = r[i];
        }
    }
}

BinaryBch::Parity BinaryBch::Begin() const {
    Parity p;
    p.m_degree = m_degree;
    p.m_words = m_words;
    return p;
}

template <u32 W>
void BinaryBch::feedWords(u64* reg, const u8* data, size_t n, const u8* map) const {
    u64 r[W];
    for (u32 i = 0; i < W; ++i) r[i] = reg[i];
    const u64* t0 = m_table.data();
    size_t k = 0;
    if (m_degree >= 32) {
        const u64* t1 = t0 + 256 * W;
        const u64* t2 = t1 + 256 * W;
        const u64* t3 = t2 + 256 * W;
        for (; k + 4 <= n; k += 4) {
            const u32 x = static_cast<u32>(r[0] >> 32) ^
                          (static_cast<u32>(map[data[k]]) << 24 | static_cast<u32>(map[data[k + 1]]) << 16 |
                           static_cast<u32>(map[data[k + 2]]) << 8 | map[data[k + 3]]);
            const u64* a = t3 + (x >> 24) * W;
            const u64* b = t2 + ((x >> 16) & 0xFF) * W;
            const u64* c = t1 + ((x >> 8) & 0xFF) * W;
            const u64* d = t0 + (x & 0xFF) * W;
            for (u32 i = 0; i + 1 < W; ++i) r[i] = ((r[i] << 32) | (r[i + 1] >> 32)) ^ a[i] ^ b[i] ^ c[i] ^ d[i];
            r[W - 1] = (r[W - 1] << 32) ^ a[W - 1] ^ b[W - 1] ^ c[W - 1] ^ d[W - 1];
        }
    }
    for (; k < n; ++k) {
        const u64* t = t0 + ((r[0] >> 56) ^ map[data[k]]) * W;
        for (u32 i = 0; i + 1 < W; ++i) r[i] = ((r[i] << 8) | (r[i + 1] >> 56)) ^ t[i];
        r[W - 1] = (r[W - 1] << 8) ^ t[W - 1];
    }
    for (u32 i = 0; i < W; ++i) reg[i] = r[i];
}

void BinaryBch::Feed(Parity& p, const u8* data, size_t n, BitOrder order) const {
    const u8* map = order == LSB_FIRST ? REVERSED.data() : IDENTITY.data();
    switch (m_words) {
    case 1: feedWords<1>(p.m_reg, data, n, map); break;
    case 2: feedWords<2>(p.m_reg, data, n, map); break;
    case 3: feedWords<3>(p.m_reg, data, n, map); break;
    default: feedWords<4>(p.m_reg, data, n, map); break;
    }
}

BinaryBch::Poly BinaryBch::Parity::Remainder() const {
    Poly r;
    const u32 shift = 64 * m_words - m_degree;
    for (u32 k = 0; k < m_degree; ++k) {
        const u32 pos = k + shift;
        if ((m_reg[m_words - 1 - pos / 64] >> (pos % 64)) & 1) r.Flip(k);
    }
    return r;
}

BinaryBch::Poly BinaryBch::Remainder(const u8* data, size_t n, BitOrder order) const {
    Parity p = Begin();
    Feed(p, data, n, order);
    return p.Remainder();
}

void BinaryBch::Pack(const Poly& r, u32 bits, PowerOrder powers, BitOrder order, u8* out, u32 first) {
    for (u32 i = 0; i < bits; ++i) {
        const u32 k = powers == HIGH_FIRST ? bits - 1 - i : i;
        const u32 s = first + i;
        const u8 mask = static_cast<u8>(order == MSB_FIRST ? 0x80u >> (s % 8) : 1u << (s % 8));
        if (r.Coef(k))
            out[s / 8] |= mask;
        else
            out[s / 8] &= static_cast<u8>(~mask);
    }
}

const char MX51_14BYTE_GENERATOR[] =
    "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001";
const char IMX51_8BYTE_GENERATOR[] = "11010101011000011101010111000010000011000100101000101";

namespace {
const BinaryBch& gf13t8() {
    static const BinaryBch code(BinaryBch::Generator(13, 0x201B, 8));
    return code;
}
const BinaryBch& gf13t4() {
    static const BinaryBch code(BinaryBch::Generator(13, 0x201B, 4));
    return code;
}

// The complement of n bytes with the two bytes of each 16-bit unit
// exchanged: a little-endian word read from bit 15 down is its high byte
// from bit 7, then its low byte.
template <size_t N>
std::array<u8, N> complementedWords(const u8* data) {
    std::array<u8, N> m;
    for (size_t i = 0; i < N; i += 2) {
        m[i] = static_cast<u8>(~data[i + 1]);
        m[i + 1] = static_cast<u8>(~data[i]);
    }
    return m;
}

// V's 16-bit halves from the most significant down to half `lowest`, each
// low byte first; v holds V little-endian.
void halvesHighFirst(const u8* v, u32 halves, u32 lowest, u8* parity) {
    u32 o = 0;
    for (u32 h = halves; h-- > lowest;) {
        parity[o++] = v[2 * h];
        parity[o++] = v[2 * h + 1];
    }
}
}

void ECC_Skip_MX51_14BYTE(const u8* data, u8* parity) {
    static const BinaryBch code(BinaryBch::Poly::FromCoefficients(MX51_14BYTE_GENERATOR));
    const std::array<u8, 524> m = complementedWords<524>(data);
    const BinaryBch::Poly r = code.Remainder(m.data(), m.size(), BinaryBch::MSB_FIRST);
    u8 v[16] = {0, 0, 0xFF};
    for (u32 k = 0; k < 104; ++k)
        if (!r.Coef(k)) v[3 + k / 8] |= static_cast<u8>(1u << (k % 8));
    halvesHighFirst(v, 8, 1, parity);
}

void ECC_Skip_iMX51_8BYTE(const u8* data, u8* parity) {
    static const BinaryBch code(BinaryBch::Poly::FromCoefficients(IMX51_8BYTE_GENERATOR));
    const std::array<u8, 520> m = complementedWords<520>(data);
    const BinaryBch::Poly r = code.Remainder(m.data(), m.size(), BinaryBch::MSB_FIRST);
    u8 v[8] = {0xFF, 0x0F};
    for (u32 k = 0; k < 52; ++k)
        if (!r.Coef(k)) v[(12 + k) / 8] |= static_cast<u8>(1u << ((12 + k) % 8));
    halvesHighFirst(v, 4, 0, parity);
}

void BCH_4bits_m13(const u8* data, u8* parity, u32 len, u32 parityLen) {
    static const BinaryBch code(BinaryBch::Generator(13, 0x2E91, 4));
    u8 out[8] = {};
    BinaryBch::Pack(code.Remainder(data, len, BinaryBch::MSB_FIRST), 52, BinaryBch::HIGH_FIRST, BinaryBch::MSB_FIRST,
                    out);
    for (u32 i = 0; i < parityLen; ++i) parity[i] = i < sizeof out ? out[i] : 0;
}

void BchPairSkipSector(const u8* sector, const u8* spare, u8* parity) {
    std::array<u8, 515> m;
    for (size_t i = 0; i < 512; i += 2) {
        m[i] = sector[i + 1];
        m[i + 1] = sector[i];
    }
    m[512] = spare[2];
    m[513] = spare[1];
    m[514] = spare[0];
    const BinaryBch::Poly r = gf13t8().Remainder(m.data(), m.size(), BinaryBch::LSB_FIRST);
    BinaryBch::Pack(r, 104, BinaryBch::LOW_FIRST, BinaryBch::LSB_FIRST, parity);
}

void BchBtssSector(const u8* sector, u8* parity) {
    const BinaryBch::Poly r = gf13t8().Remainder(sector, 512, BinaryBch::MSB_FIRST);
    BinaryBch::Pack(r, 104, BinaryBch::HIGH_FIRST, BinaryBch::MSB_FIRST, parity);
}

void BchMtkSector(u8* sector) {
    const BinaryBch::Poly r = gf13t4().Remainder(sector, 520, BinaryBch::LSB_FIRST);
    BinaryBch::Pack(r, 52, BinaryBch::HIGH_FIRST, BinaryBch::LSB_FIRST, sector + 520);
}

void BchIceraFragment(const u8* data, u32 len, u8* parity) {
    static const BinaryBch code(BinaryBch::Generator(13, 0x25AF, 4));
    constexpr u32 DATA_BITS = 8191 - 52;
    BinaryBch::Parity p = code.Begin();
    len &= ~3u;  // whole 32-bit words only
    u32 whole = len;
    if (8 * len > DATA_BITS) whole = DATA_BITS / 8;
    code.Feed(p, data, whole, BinaryBch::LSB_FIRST);
    BinaryBch::Poly r = p.Remainder();
    if (whole < len) {
        // The last few bits of the code's capacity, from bit 0 of the next
        // byte up, one division step each.
        for (u32 b = 0; b < DATA_BITS % 8; ++b) {
            const bool feedback = r.Coef(51) != (((data[whole] >> b) & 1) != 0);
            BinaryBch::Poly s;
            for (u32 k = 51; k > 0; --k)
                if (r.Coef(k - 1)) s.Flip(k);
            if (feedback)
                for (u32 k = 0; k < 52; ++k)
                    if (code.GeneratorPoly().Coef(k)) s.Flip(k);
            r = s;
        }
    }
    for (u32 i = 0; i < 8; ++i) parity[i] = 0;
    BinaryBch::Pack(r, 52, BinaryBch::HIGH_FIRST, BinaryBch::LSB_FIRST, parity);
}

void BchPocketMoryCode(const u8* data, u32 len, u8* code) {
    static const BinaryBch bch(BinaryBch::Generator(13, 0x201B, 4).Times(BinaryBch::Poly::FromBits(0x3)));
    for (u32 i = 0; i < 7; ++i) code[i] = 0;
    BinaryBch::Pack(bch.Remainder(data, len, BinaryBch::MSB_FIRST), 53, BinaryBch::HIGH_FIRST, BinaryBch::MSB_FIRST,
                    code);
}
