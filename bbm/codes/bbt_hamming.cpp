// The two-copy BBT tables' Hamming code.
#include "bbm/codes/bbt_hamming.h"

namespace {
u16 termOf(u32 p) {
    u32 ones = 0;
    for (u32 v = p >> 2; v; v >>= 1) ones += v & 1;
    u16 t = static_cast<u16>(p & 0x7FF);
    if (!(p & 1)) t |= 1u << 12;
    if (!(p & 2)) t |= 1u << 13;
    if (ones % 2 == 0) t |= 1u << 15;
    return t;
}
}  // namespace

u16 BbtHamming256(const u8* data) {
    u16 v = 0;
    for (u32 k = 0; k < 256; ++k)
        for (u32 b = 0; b < 8; ++b)
            if ((data[k] >> b) & 1) v ^= termOf(8 * k + b);
    return v;
}
