#include "bbm/codes/ecc_v1.h"

#include "bbm/codes/ecc.h"

void EccV1Sector(const u8* data, u8* ecc) {
    const LineColumnParity p = LineColumnParityOf(data, 512);
    u32 odd = static_cast<u32>(p.CP(1) | p.CP(3) << 1 | p.CP(5) << 2);
    u32 even = static_cast<u32>(p.CP(0) | p.CP(2) << 1 | p.CP(4) << 2);
    for (int k = 0; k < 9; ++k) {
        odd |= static_cast<u32>(p.O(k)) << (3 + k);
        even |= static_cast<u32>(p.E(k)) << (3 + k);
    }
    ecc[0] = static_cast<u8>(~(odd >> 8));
    ecc[1] = static_cast<u8>(~odd);
    ecc[2] = static_cast<u8>(~(even >> 8));
    ecc[3] = static_cast<u8>(~even);
}
