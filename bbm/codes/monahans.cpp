#include "bbm/codes/monahans.h"

#include "bbm/codes/ecc.h"

void NRTable::Write(u8* page, bool x16, u32 reserve, const BadBlockMgr::BadBlkTable* list, u32 n, u32 reserveFirst) {
    const auto put = [page, x16](u32 i, u8 v) { page[x16 ? i ^ 1u : i] = v; };
    const auto put16 = [&put](u32 i, u32 v) {
        put(i, static_cast<u8>(v));
        put(i + 1, static_cast<u8>(v >> 8));
    };
    const u32 bytes = static_cast<u32>(Bytes(reserve));
    for (u32 i = 0; i < bytes; ++i) put(i, 0xFF);
    put(0, TAG[0]);
    put(1, TAG[1]);
    if (n > reserve) n = reserve;
    put16(2, n);
    for (u32 j = 0; j < n; ++j) {
        const BadBlockMgr::BadBlkTable& e = list[j];
        const bool none = e.bad_blk >= reserveFirst || e.repl_blk == 0xFFFFFFFFu;
        put16(4 + 4 * j, e.bad_blk);
        put16(6 + 4 * j, none ? NO_REPLACEMENT : e.repl_blk);
    }
}

void ECC_Monahans_6BYTE(const u8* data, u8 ecc[6], u8 wordSize) {
    // Per half: the parity of its set bits and the XOR of their addresses;
    // P[h][a][1] is bit a of that XOR, P[h][a][0] the parity less it.
    u32 total[2] = {0, 0}, addr[2] = {0, 0};
    for (u32 i = 0; i < 256; ++i) {
        const u32 w =
            wordSize == 2 ? (u32(data[2 * i]) << 8 | data[2 * i + 1]) : (u32(data[2 * i]) | u32(data[2 * i + 1]) << 8);
        for (u32 b = 0; b < 16; ++b) {
            if (!((w >> b) & 1)) continue;
            total[b & 1] ^= 1;
            addr[b & 1] ^= (b >> 1) | (i << 3);
        }
    }
    u64 e = 0;
    for (u32 h = 0; h < 2; ++h)
        for (u32 a = 0; a < 11; ++a) {
            const u64 one = (addr[h] >> a) & 1;
            e |= one << (22 + 2 * a + h);
            e |= (one ^ total[h]) << (2 * a + h);
        }
    for (int k = 0; k < 6; ++k) ecc[k] = static_cast<u8>(e >> (8 * k));
}

void Compute256(const u8* data, u8 code[3]) {
    const LineColumnParity p = LineColumnParityOf(data, 256);
    const auto pairs = [&p](int top) {
        u8 v = 0;
        for (int n = 0; n < 4; ++n) {
            const int k = top - n;
            v |= static_cast<u8>((p.O(k) << (7 - 2 * n)) | (p.E(k) << (6 - 2 * n)));
        }
        return v;
    };
    code[0] = static_cast<u8>(~pairs(7));
    code[1] = static_cast<u8>(~pairs(3));
    u8 c = 0;
    for (int n = 0; n < 6; ++n) c |= static_cast<u8>(p.CP(5 - n) << (7 - n));
    code[2] = static_cast<u8>(~c);
}

void ECC_Monahans_2_3BByte(const u8* data, u8 ecc[6]) {
    for (int h = 0; h < 2; ++h) {
        u8 half[256];
        for (u32 k = 0; k < 256; ++k) half[k ^ 1u] = data[256 * h + k];
        Compute256(half, ecc + 3 * h);
    }
}
