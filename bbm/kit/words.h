// Buffers of bus words as the engine hands them to a scheme (compare data
// and masks, compare results, table pages read back): bus word k in bytes
// 2k (high) and 2k + 1 (low), on every host whatever its byte order.
//
//   kit::BusWords mask(maskBuf);
//   mask.Put(k, 0xFF00);
//   if (kit::BusWords(result).Get(k) & 0xF) ...
#pragma once
#include "types.h"

namespace kit {

class BusWords {
public:
    explicit BusWords(u16* buf) : m_bytes(reinterpret_cast<u8*>(buf)) {}
    // A view to read through (Put on it is the caller's fault).
    explicit BusWords(const u16* buf) : m_bytes(reinterpret_cast<u8*>(const_cast<u16*>(buf))) {}

    u16 Get(u32 k) const { return static_cast<u16>(m_bytes[2 * k] << 8 | m_bytes[2 * k + 1]); }
    void Put(u32 k, u16 v) {
        m_bytes[2 * k] = static_cast<u8>(v >> 8);
        m_bytes[2 * k + 1] = static_cast<u8>(v);
    }
    void Fill(u32 first, u32 count, u16 v) {
        for (u32 k = 0; k < count; ++k) Put(first + k, v);
    }

private:
    u8* m_bytes;
};

}  // namespace kit
