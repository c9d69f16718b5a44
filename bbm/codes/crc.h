// Table-driven CRCs, and the CRCs that target systems keep in the pages the
// schemes generate.
//
// A CRC is given as the usual catalogue model: width (8 to 32 bits),
// polynomial in normal form (x^width left out, bit k = coefficient of x^k),
// reflected or not (reflected: each byte enters least significant bit first
// and the register shifts right; the result comes out in the same order),
// initial value as the catalogue states it (for a reflected CRC the register
// starts at that value bit-reversed), and the final XOR. The 256-entry table
// is built when the object is, at compile time for the configurations below.
#pragma once
#include "types.h"

class Crc {
public:
    struct Params {
        u8 width;
        u32 poly;
        bool reflected;
        u32 init;
        u32 xorOut;
    };

    constexpr explicit Crc(const Params& p)
        : m_width(p.width), m_reflected(p.reflected), m_mask(maskOf(p.width)), m_init(0),
          m_xorOut(p.xorOut), m_table{} {
        const u32 poly = p.reflected ? reflect(p.poly, p.width) : p.poly;
        m_init = (p.reflected ? reflect(p.init, p.width) : p.init) & m_mask;
        for (u32 i = 0; i < 256; ++i) {
            u32 r;
            if (m_reflected) {
                r = i;
                for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ poly : r >> 1;
            } else {
                r = i << (m_width - 8);
                for (int k = 0; k < 8; ++k) r = (r >> (m_width - 1) & 1) ? (r << 1) ^ poly : r << 1;
            }
            m_table[i] = r & m_mask;
        }
    }

    // The register before any data, after data, and the CRC of a register.
    u32 Begin() const { return m_init; }
    u32 Update(u32 reg, const u8* data, size_t n) const {
        if (m_reflected) {
            for (size_t i = 0; i < n; ++i) reg = (reg >> 8) ^ m_table[(reg ^ data[i]) & 0xFF];
        } else {
            const int top = m_width - 8;
            for (size_t i = 0; i < n; ++i) reg = ((reg << 8) ^ m_table[((reg >> top) ^ data[i]) & 0xFF]) & m_mask;
        }
        return reg;
    }
    u32 End(u32 reg) const { return (reg ^ m_xorOut) & m_mask; }
    u32 Compute(const u8* data, size_t n) const { return End(Update(Begin(), data, n)); }
    u32 TableEntry(u32 i) const { return m_table[i & 0xFF]; }

private:
    static constexpr u32 maskOf(u8 width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }
    static constexpr u32 reflect(u32 v, u8 width) {
        u32 r = 0;
        for (int k = 0; k < width; ++k) r |= ((v >> k) & 1) << (width - 1 - k);
        return r;
    }

    u8 m_width;
    bool m_reflected;
    u32 m_mask;
    u32 m_init;
    u32 m_xorOut;
    u32 m_table[256];
};

// CRC-32/BZIP2 (0x04C11DB7, not reflected, init and final XOR 0xFFFFFFFF).
extern const Crc CRC32_BZIP2;
// CRC-32 of IEEE 802.3 (0x04C11DB7 reflected = 0xEDB88320, init and final
// XOR 0xFFFFFFFF): the FlashFX Pro 3.3 bad-block header.
extern const Crc CRC32_IEEE;
// The HCC EFFS list page: x^32 + x^16 + x^12 + x^5 + 1 reflected (the
// register shifts right and XORs 0x84088000), the register starting at 1,
// no final XOR.
extern const Crc CRC32_HCC_EFFS;
// The BTSS list and status pages: 0x8005, not reflected, init 0x4F4E, no
// final XOR.
extern const Crc CRC16_BTSS;
// CRC-16/MCRF4XX (0x1021 reflected = 0x8408, init 0xFFFF, no final XOR): the
// Lexmark sector CRC, of which the spare area keeps the low byte.
extern const Crc CRC16_LEXMARK;

// PalmOne table page (calc_crc): n >= 4 bytes; the register is loaded with
// the complement of the first four bytes read big-endian and the further
// bytes are shifted through it, which equals CRC-32/BZIP2 of the first
// n - 4 bytes XOR the last four bytes read big-endian.
u32 CrcPalmOne(const u8* data, u32 n);
