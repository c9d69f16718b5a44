// "BBM ICERA 4bit ECC": the ICERA layout (IceraLayout.h) for a controller
// that corrects four bit errors per fragment; the header page's bytes 56-59
// hold the physical block of the last block of boot copy 3. The page (main
// and spare bytes) is cut into n = page bytes / 528 fragments at 528j, the
// last of them 520 bytes long; fragment j's parity, BchIceraFragment (t = 4
// over GF(2^13)), is 8 bytes at spare byte 8 + 16j. Parity bytes are not
// cleared first: the parities of the first n - 1 fragments lie inside the
// last one, computed last.
#include "schemes/reserve/IceraLayout.h"

#include <cstring>

namespace {

constexpr u32 kFragment = 528;

class Fragment4Bit : public icera::IceraCode {
public:
    template <class Each>
    static bool Fragments(u8* page, u32 mainBytes, u32 pageBytes, Each each) {
        const u32 n = pageBytes / kFragment;
        for (u32 j = 0; j < n; ++j) {
            const u32 at = mainBytes + 8 + 16 * j;
            if (at + 8 > pageBytes) break;
            u8 parity[8];
            BchIceraFragment(page + kFragment * j, j + 1 == n ? kFragment - 8 : kFragment, parity);
            if (!each(page + at, parity)) return false;
        }
        return true;
    }
    void Write(u8* page, u32 mainBytes, u32 pageBytes) const override {
        Fragments(page, mainBytes, pageBytes, [](u8* at, const u8* parity) {
            std::memcpy(at, parity, 8);
            return true;
        });
    }
    bool Sound(u8* page, u32 mainBytes, u32 pageBytes) const override {
        return Fragments(page, mainBytes, pageBytes,
                         [](u8* at, const u8* parity) { return std::memcmp(at, parity, 8) == 0; });
    }
};

const Fragment4Bit kCode;
constexpr icera::IceraRules kRules = {
    .origin = KIT_ORIGIN,
    .dtor = "BBMgr_ICERA_4bitECC: dtor\n",
    .lastBootBlock = true,
    .code = kCode,
};

}  // namespace

class BBMgr_ICERA_4bitECC : public icera::IceraLayout {
public:
    explicit BBMgr_ICERA_4bitECC(BB_CTOR_ARGS) : IceraLayout(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_ICERA_4bitECC, p); }
    int Initialize() override {
        kit::Debug("BBMgr_ICERA_4bitECC::Initialize ()\n");
        IceraLayout::Initialize();
        kit::Debug("BBMgr_ICERA_4bitECC:\n");
        return 0;
    }
};

BB_SCHEME_REGISTER(0xF0, "BBM ICERA 4bit ECC", "..\\BBMgr_ICERA_4bitECC.cpp", BBMgr_ICERA_4bitECC::Construct);
