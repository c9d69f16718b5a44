// "FlashFX Pro 3.3 with BCM5892": the FlashFX Pro 3.3 layout, whose header
// pages carry in their spare area what the BCM5892's NAND driver checks
// (spare bytes in the order the target reads them; the others keep the
// image's):
//   main area 2048: byte 1 = 0x0F (status), bytes 2-5 = 42 64 D9 12
//                   (signature); L = 32
//   main area  512: bytes 0-3 = 42 64 D9 12, byte 4 = 0x0F; L = 8
//   from byte P ("ECC store from", default 32, 8 for 512-byte pages), per
//   512 bytes k of the main area, three bytes: the complement of bytes 0, 1
//   and 2 of NANDCalcSwEcc (main + 512k, 512);
//   then at Q = P + 3 x (main / 512) the code of the first L spare bytes
//   (written as above), f = NANDCalcSwEcc of them padded with 0xFF to 512:
//   byte Q = ~f bits 0-7, byte Q + 1 = (~f bits 8-15) >> 4 | (~f bits
//   16-23) << 4.
// A P that would put byte Q + 1 past the spare area is refused (with a
// warning) and the default kept. Other main areas are not served.
#include <cstdio>
#include <cstring>

#include "schemes/vendorfs/BBMgr_Datalight_v33.h"

namespace {
constexpr u8 kSignature[4] = {0x42, 0x64, 0xD9, 0x12};
constexpr u8 kStatus = 0x0F;
constexpr u32 kPiece = 512;
}  // namespace

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
public:
    explicit BBMgrDatalight_v33_BCM5892(BB_CTOR_ARGS) : BBMgrDatalight_v33(BB_CTOR_PASS) {
        kit::Debug("BBMgrDatalight_v33_BCM5892 construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgrDatalight_v33_BCM5892, p); }
    ~BBMgrDatalight_v33_BCM5892() override { kit::Debug("BBMgrDatalight_v33_BCM5892 Destruct()\n"); }

    int Initialize() override;
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;

private:
    void SpareComplete(u8* page) const;
    u16 m_EccPos = 0;
};

int BBMgrDatalight_v33_BCM5892::Initialize() {
    kit::Debug("BBMgrDatalight_v33_BCM5892 Initialize()\n");
    // Refused before anything is erased or written, rather than at the
    // header page.
    if (m_mainarea_sz_bytes != 512 && m_mainarea_sz_bytes != 2048)
        kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "Page size note supported yet!\n");
    BBMgrDatalight_v33::Initialize();
    const u32 pieces = m_mainarea_sz_bytes / kPiece;
    m_EccPos = m_mainarea_sz_bytes == 512 ? 8 : 32;
    // The per-piece codes and both bytes of the signature's code lie in the
    // spare area.
    const u32 room = 3 * pieces + 2;
    const u32 limit = m_spare_sz_bytes > room ? m_spare_sz_bytes - room + 1 : 0;
    u32 value = 0;
    char text[160];
    if (m_prog_api_p->SFValueGet("ECC store from", &value)) {
        if (value < limit) {
            m_EccPos = static_cast<u16>(value);
        } else {
            std::snprintf(text, sizeof text, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                          static_cast<int>(value), static_cast<int>(limit) - 1);
            m_prog_api_p->EvtLogPost(text);
        }
    }
    if (m_EccPos + room > m_spare_sz_bytes)
        kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN, "A spare area of %u bytes is too small for the header page's codes.",
                    static_cast<unsigned>(m_spare_sz_bytes));
    std::snprintf(text, sizeof text, "ECC result store from #%d byte of spare area, 0 based.\n",
                  static_cast<int>(m_EccPos));
    m_prog_api_p->EvtLogPost(text);
    return 0;
}

void BBMgrDatalight_v33_BCM5892::SpareComplete(u8* page) const {
    const u32 main = m_mainarea_sz_bytes;
    kit::PageWriter w(page, m_page_sz_bytes, m_bus_width);
    const bool large = main == 2048;
    const u32 sigLen = large ? 32 : 8;
    w.Byte(main + (large ? 1 : 4), kStatus);
    w.Bytes(main + (large ? 2 : 0), kSignature, sizeof kSignature);
    u8 piece[kPiece];
    const u32 pieces = main / kPiece;
    for (u32 k = 0; k < pieces; ++k) {
        for (u32 j = 0; j < kPiece; ++j) piece[j] = w.ByteGet(k * kPiece + j);
        const u32 e = NANDCalcSwEcc(piece, kPiece);
        for (u32 j = 0; j < 3; ++j) w.Byte(main + m_EccPos + 3 * k + j, static_cast<u8>(~(e >> (8 * j))));
    }
    std::memset(piece, 0xFF, sizeof piece);
    for (u32 j = 0; j < sigLen; ++j) piece[j] = w.ByteGet(main + j);
    const u32 f = ~NANDCalcSwEcc(piece, kPiece);
    const u32 q = main + m_EccPos + 3 * pieces;
    w.Byte(q, static_cast<u8>(f));
    w.Byte(q + 1, static_cast<u8>(((f >> 8) & 0xFF) >> 4 | ((f >> 16) << 4 & 0xF0)));
}

int BBMgrDatalight_v33_BCM5892::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BBMgrDatalight_v33::PageDataGet(blk, page, mode, data, info);
    if (!HeaderPage(blk, page)) return 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) SpareComplete(m_PageBuf.Lane(i));
    return 0;
}

BB_SCHEME_REGISTER(0xD0, "FlashFX Pro 3.3 with BCM5892", "..\\BBMgr_Datalight_v33_BCM5892.cpp",
                   BBMgrDatalight_v33_BCM5892::Construct);
