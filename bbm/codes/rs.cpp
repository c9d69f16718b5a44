#include "bbm/codes/rs.h"

ReedSolomon::ReedSolomon(const Params& p)
    : m_m(p.symbolBits), m_n((1u << p.symbolBits) - 1), m_roots(p.roots), m_pack(p.packing), m_exp(m_n),
      m_log(m_n + 1, 0), m_gen{1} {
    u32 e = 1;
    for (u32 i = 0; i < m_n; ++i) {
        m_exp[i] = static_cast<u16>(e);
        m_log[e] = i;
        e <<= 1;
        if (e >> m_m) e ^= p.fieldPoly;
    }
    auto mul = [this](u32 a, u32 b) -> u16 { return (a && b) ? m_exp[(m_log[a] + m_log[b]) % m_n] : 0; };
    // Multiply by (x + α^(f+i)) one root at a time; m_gen[j] = coefficient of x^j.
    for (u32 i = 0; i < m_roots; ++i) {
        const u16 root = Alpha(p.firstRoot + i);
        m_gen.insert(m_gen.begin(), 0);
        for (size_t j = 0; j + 1 < m_gen.size(); ++j) m_gen[j] ^= mul(m_gen[j + 1], root);
    }
    m_words = m_roots <= 16 ? (m_roots + 3) / 4 : MAX_ROOTS / 4;  // the widths Feed has a loop for
    m_rows.assign(static_cast<size_t>(m_n + 1) * m_words, 0);
    for (u32 v = 0; v <= m_n; ++v)
        for (u32 k = 0; k < m_roots; ++k)
            m_rows[static_cast<size_t>(v) * m_words + k / 4] |= static_cast<u64>(mul(v, m_gen[m_roots - 1 - k]))
                                                                << (48 - 16 * (k % 4));
}

template <u32 W>
void ReedSolomon::feedWords(Register& reg, const u16* symbols, size_t count) const {
    u64 r[W];
    for (u32 i = 0; i < W; ++i) r[i] = reg.w[i];
    const u64* rows = m_rows.data();
    for (size_t j = 0; j < count; ++j) {
        const u64* row = rows + static_cast<size_t>((symbols[j] ^ static_cast<u32>(r[0] >> 48)) & m_n) * W;
        for (u32 i = 0; i + 1 < W; ++i) r[i] = ((r[i] << 16) | (r[i + 1] >> 48)) ^ row[i];
        r[W - 1] = (r[W - 1] << 16) ^ row[W - 1];
    }
    for (u32 i = 0; i < W; ++i) reg.w[i] = r[i];
}

void ReedSolomon::Feed(Register& r, const u16* symbols, size_t count) const {
    switch (m_words) {
    case 1: feedWords<1>(r, symbols, count); break;
    case 2: feedWords<2>(r, symbols, count); break;
    case 3: feedWords<3>(r, symbols, count); break;
    case 4: feedWords<4>(r, symbols, count); break;
    default: feedWords<MAX_ROOTS / 4>(r, symbols, count); break;
    }
}

void ReedSolomon::Encode(const u16* symbols, size_t count, u16* parity) const {
    Register r;
    Feed(r, symbols, count);
    for (u32 k = 0; k < m_roots; ++k) parity[k] = r.Coef(k);
}

void ReedSolomon::Pack(const Register& r, u8* out) const {
    const u32 bytes = PackedBytes();
    for (u32 i = 0; i < bytes; ++i) out[i] = 0;
    u32 bit = m_pack.leadBits;
    for (u32 s = 0; s < m_roots; ++s) {
        const u16 v = r.Coef(m_pack.powers == HIGH_FIRST ? s : m_roots - 1 - s);
        for (u32 k = 0; k < m_m; ++k, ++bit)
            if ((v >> k) & 1)
                out[bit / 8] |= static_cast<u8>(m_pack.bytes == LSB_FIRST ? 1u << (bit % 8) : 0x80u >> (bit % 8));
    }
    if (m_pack.complement)
        for (u32 i = 0; i < bytes; ++i) out[i] = static_cast<u8>(~out[i]);
}

namespace {
const ReedSolomon& nfcCode() {
    static const ReedSolomon code({9, 0x211, 1, 8, {ReedSolomon::HIGH_FIRST, ReedSolomon::LSB_FIRST, 0, true}});
    return code;
}
const ReedSolomon& mixedCode() {
    static const ReedSolomon code({10, 0x409, 1, 8, {ReedSolomon::LOW_FIRST, ReedSolomon::LSB_FIRST, 0, false}});
    return code;
}
const ReedSolomon& pantechCode() {
    static const ReedSolomon code({10, 0x409, 0, 6, {ReedSolomon::HIGH_FIRST, ReedSolomon::MSB_FIRST, 4, false}});
    return code;
}

struct Reversed {
    u8 v[256];
    constexpr Reversed() : v{} {
        for (u32 b = 0; b < 256; ++b)
            for (u32 k = 0; k < 8; ++k) v[b] = static_cast<u8>(v[b] | ((b >> k) & 1) << (7 - k));
    }
};
constexpr Reversed REVERSED;
}

void RsNfcSector(const u8* sector, u8* parity) {
    constexpr u32 MESSAGE_BITS = 519 * 8;
    constexpr u32 SYMBOLS = (MESSAGE_BITS + 8) / 9;
    u16 sym[SYMBOLS];
    // A bit window over the complemented bytes, low bits first; the last
    // symbol takes what is left (3 bits).
    u32 acc = 0, have = 0;
    size_t next = 0;
    for (u32 j = 0; j < SYMBOLS; ++j) {
        while (have < 9 && next < 519) {
            acc |= static_cast<u32>(static_cast<u8>(~sector[next++])) << have;
            have += 8;
        }
        sym[j] = static_cast<u16>(acc & 0x1FF);
        acc >>= 9;
        have = have >= 9 ? have - 9 : 0;
    }
    const ReedSolomon& rs = nfcCode();
    ReedSolomon::Register r;
    rs.Feed(r, sym, SYMBOLS);
    rs.Pack(r, parity);
}

void RsMixedSector(const u8* data, u8* parity) {
    u16 sym[512];
    for (u32 i = 0; i < 512; ++i) sym[i] = data[i];
    const ReedSolomon& rs = mixedCode();
    ReedSolomon::Register r;
    rs.Feed(r, sym, 512);
    rs.Pack(r, parity);
}

void RsPantechChunk(const u8* chunk, u8* parity) {
    u16 sym[520];
    for (u32 i = 0; i < 520; ++i) sym[i] = static_cast<u16>(REVERSED.v[chunk[i]] << 2);
    const ReedSolomon& rs = pantechCode();
    ReedSolomon::Register r;
    rs.Feed(r, sym, 520);
    rs.Pack(r, parity);
}
