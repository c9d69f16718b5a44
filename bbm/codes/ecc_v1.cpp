#include "bbm/codes/ecc_v1.h"

#include "bbm/codes/ecc.h"

u32 NANDCalcSwEcc(const u8* data, u32 count) {
    const LineColumnParity p = LineColumnParityOf(data, count);
    u32 odd = static_cast<u32>(p.CP(1) | p.CP(3) << 1 | p.CP(5) << 2);
    u32 even = static_cast<u32>(p.CP(0) | p.CP(2) << 1 | p.CP(4) << 2);
    for (int k = 0; k < 9; ++k) {
        odd |= static_cast<u32>(p.O(k)) << (3 + k);
        even |= static_cast<u32>(p.E(k)) << (3 + k);
    }
    return odd | even << 12;
}

void EccV1Sector(const u8* data, u8* ecc) {
    const u32 code = NANDCalcSwEcc(data, 512);
    const u32 odd = code & 0xFFFu, even = code >> 12;
    ecc[0] = static_cast<u8>(~(odd >> 8));
    ecc[1] = static_cast<u8>(~odd);
    ecc[2] = static_cast<u8>(~(even >> 8));
    ecc[3] = static_cast<u8>(~even);
}
