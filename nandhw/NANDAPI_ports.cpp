// NANDHardwareAPI: the processor-driven bus. A write of the gang data port is
// one bus cycle on every enabled lane; a read is one read cycle on every
// enabled lane and answers, per lane, whether the value read differed from
// the compare-value register outside the compare mask.
//
// The page loops run for every word of every page: they touch only the
// registers and the buffer and take four elements per pass.
#include <bit>

#include "nandhw/NANDAPI.h"

namespace {
inline u16 word16(const u8* b, u32 k) { return static_cast<u16>((b[2 * k] << 8) | b[2 * k + 1]); }
}

void NANDHardwareAPI::SetCLE(bool on) {
    if (on)
        m_BUS_CTRL_REG |= m_CleMask;
    else
        m_BUS_CTRL_REG &= ~m_CleMask;
}

void NANDHardwareAPI::SetALE(bool on) {
    if (on)
        m_BUS_CTRL_REG |= m_AleMask;
    else
        m_BUS_CTRL_REG &= ~m_AleMask;
}

void NANDHardwareAPI::AddrWriteSet(const u16 addr[4]) {
    for (int i = 0; i < 4; ++i) m_DUT_ADDR_REG[i] = addr[i];
    const u16 enabled = m_DUT_ENABLE_REG;
    m_DUT_ENABLE_REG = 0xFFFF;
    m_BUS_CTRL_REG |= m_AleMask;
    m_DATA_REG = 0;  // strobe: each lane takes its own register's value
    m_BUS_CTRL_REG &= ~m_AleMask;
    m_DUT_ENABLE_REG = enabled;
    for (int i = 0; i < 4; ++i) m_DUT_ADDR_REG[i] = 0;
}

void NANDHardwareAPI::DataWriteBuff8(const u8* buf, u32 n) {
    const hw::Reg16 port = m_DATA_REG;
    u32 k = 0;
    for (; k + 4 <= n; k += 4) {
        port = buf[k];
        port = buf[k + 1];
        port = buf[k + 2];
        port = buf[k + 3];
    }
    for (; k < n; ++k) port = buf[k];
}

void NANDHardwareAPI::DataWriteBuff16(const u8* buf, u32 n) {
    const hw::Reg16 port = m_DATA_REG;
    u32 k = 0;
    for (; k + 4 <= n; k += 4) {
        port = word16(buf, k);
        port = word16(buf, k + 1);
        port = word16(buf, k + 2);
        port = word16(buf, k + 3);
    }
    for (; k < n; ++k) port = word16(buf, k);
}

u16 NANDHardwareAPI::DataCompareBuff8(const u8* buf, u32 n) {
    const hw::Reg16 port = m_DATA_REG;
    const hw::Reg16 expect = m_COMPARE_REG;
    u16 flags = 0;
    u32 k = 0;
    for (; k + 4 <= n; k += 4) {
        expect = buf[k];
        flags |= port.read();
        expect = buf[k + 1];
        flags |= port.read();
        expect = buf[k + 2];
        flags |= port.read();
        expect = buf[k + 3];
        flags |= port.read();
    }
    for (; k < n; ++k) {
        expect = buf[k];
        flags |= port.read();
    }
    return flags;
}

u16 NANDHardwareAPI::DataCompareBuff16(const u8* buf, u32 n) {
    const hw::Reg16 port = m_DATA_REG;
    const hw::Reg16 expect = m_COMPARE_REG;
    u16 flags = 0;
    u32 k = 0;
    for (; k + 4 <= n; k += 4) {
        expect = word16(buf, k);
        flags |= port.read();
        expect = word16(buf, k + 1);
        flags |= port.read();
        expect = word16(buf, k + 2);
        flags |= port.read();
        expect = word16(buf, k + 3);
        flags |= port.read();
    }
    for (; k < n; ++k) {
        expect = word16(buf, k);
        flags |= port.read();
    }
    return flags;
}

namespace {
// One compared element of the counting forms: lanes that mismatched and are
// still within the allowance have their differing bits counted.
inline void countBits(const NANDHardwareAPI& api, u16 flags, u16 e, u16 width, u32 k, int maxBits, int c[4],
                      u32* first) {
    for (int i = 0; i < 4; ++i) {
        if (!(flags & (1u << i)) || c[i] > maxBits) continue;
        const u16 diff = static_cast<u16>((api.m_DUT_READ_REG[i].read() ^ e) & width);
        c[i] += std::popcount(diff);
        if (first && c[i] > maxBits) first[i] = k | (static_cast<u32>(c[i]) << 24);
    }
}

inline u16 overMask(const int c[4], int maxBits) {
    u16 m = 0;
    for (int i = 0; i < 4; ++i)
        if (c[i] > maxBits) m |= static_cast<u16>(1u << i);
    return m;
}
}

u16 NANDHardwareAPI::DataCompareBuff8(const u8* buf, u32 n, int maxBits, u32 first[4]) {
    int c[4] = {0, 0, 0, 0};
    for (u32 k = 0; k < n; ++k) {
        const u16 e = buf[k];
        m_COMPARE_REG = e;
        const u16 flags = m_DATA_REG;
        if (flags) countBits(*this, flags, e, 0x00FF, k, maxBits, c, first);
    }
    return overMask(c, maxBits);
}

u16 NANDHardwareAPI::DataCompareBuff16(const u8* buf, u32 n, int maxBits, u32 first[4]) {
    int c[4] = {0, 0, 0, 0};
    for (u32 k = 0; k < n; ++k) {
        const u16 e = word16(buf, k);
        m_COMPARE_REG = e;
        const u16 flags = m_DATA_REG;
        if (flags) countBits(*this, flags, e, 0xFFFF, k, maxBits, c, first);
    }
    return overMask(c, maxBits);
}
