// "BBM ICERA": the ICERA layout (IceraLayout.h) with a 1-bit-correcting ECC
// per fragment: the page (main and spare bytes) in fragments of 528 bytes
// (a remainder not covered); the ECC of fragment j is two bytes, little-
// endian, at spare byte 8 + 16j, computed with its own two bytes 0 (so a
// fragment covers the ECC of earlier fragments inside it):
//   c = the XOR of the fragment's bytes; line = the XOR of the indexes of
//   its bytes of odd parity; ECC = line << 4 | h3 h2 h1 h0, with
//   h0 = c0^c1^c5^c6^c7, h1 = c1^c3^c4^c7, h2 = c0^c1^c2^c4^c6,
//   h3 = c0^c2^c3^c5.
#include "schemes/reserve/IceraLayout.h"

namespace {

constexpr u32 kFragment = 528;

class Fragment1Bit : public icera::IceraCode {
public:
    static u16 Ecc(const u8* p, u32 len) {
        const LineColumnParity lc = LineColumnParityOf(p, len);
        auto c = [&lc](int k) { return (lc.x >> k) & 1; };
        const u32 h0 = c(0) ^ c(1) ^ c(5) ^ c(6) ^ c(7), h1 = c(1) ^ c(3) ^ c(4) ^ c(7);
        const u32 h2 = c(0) ^ c(1) ^ c(2) ^ c(4) ^ c(6), h3 = c(0) ^ c(2) ^ c(3) ^ c(5);
        return static_cast<u16>(lc.odd << 4 | h3 << 3 | h2 << 2 | h1 << 1 | h0);
    }
    void Write(u8* page, u32 mainBytes, u32 pageBytes) const override {
        for (u32 j = 0; j < pageBytes / kFragment; ++j) {
            u8* at = page + mainBytes + 8 + 16 * j;
            if (at + 2 > page + pageBytes) break;
            at[0] = at[1] = 0;
            const u16 e = Ecc(page + kFragment * j, kFragment);
            at[0] = static_cast<u8>(e), at[1] = static_cast<u8>(e >> 8);
        }
    }
    bool Sound(u8* page, u32 mainBytes, u32 pageBytes) const override {
        for (u32 j = 0; j < pageBytes / kFragment; ++j) {
            u8* at = page + mainBytes + 8 + 16 * j;
            if (at + 2 > page + pageBytes) break;
            const u8 lo = at[0], hi = at[1];
            at[0] = at[1] = 0;
            const u16 e = Ecc(page + kFragment * j, kFragment);
            at[0] = lo, at[1] = hi;
            if (e != (lo | hi << 8)) return false;
        }
        return true;
    }
};

const Fragment1Bit kCode;
constexpr icera::IceraRules kRules = {
    .origin = KIT_ORIGIN,
    .dtor = "BBMgr_ICERA: dtor\n",
    .lastBootBlock = false,
    .code = kCode,
};

}  // namespace

class BBMgr_ICERA : public icera::IceraLayout {
public:
    explicit BBMgr_ICERA(BB_CTOR_ARGS) : IceraLayout(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_ICERA, p); }
    int Initialize() override {
        kit::Debug("BBMgr_ICERA::Initialize ()\n");
        IceraLayout::Initialize();
        kit::Debug("BBMgr_ICERA:\n");
        return 0;
    }
};

BB_SCHEME_REGISTER(0x98, "BBM ICERA", "..\\BBMgr_ICERA.cpp", BBMgr_ICERA::Construct);
