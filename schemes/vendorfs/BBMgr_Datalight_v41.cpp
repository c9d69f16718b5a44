// "Datalight FlashFX Pro 4.1": the FlashFX Pro 3.0 layout, page 0 of each
// map block completed in its spare area (byte positions as the target
// reads the page, low byte of each 16-bit word first):
//   status position   0x0F, the block's status byte (buffer byte: on a
//                     16-bit bus stream byte position ^ 1); none at or
//                     beyond the spare area
//   ECC1 + 3k .. + 2  the code of main-area bytes 512k .. 512k + 511:
//   ECC2 + 3k .. + 2  (e >> 14), (e >> 6), (e << 2) | 3 of its inverted
//                     SmartMedia word e (DclEccGenerate): line parities of
//                     address bits 4-7, of 0-3, then the six column
//                     parities over bits 1 and 0 set
// for the pieces k with 3k + 3 <= |ECC1 - ECC2| (the copies never overlap)
// inside the spare area. "Hardware ECC" leaves the code to the target's
// controller (status byte at 3 unless set), "FlashFX: Header ECC" 0 writes
// the page as the 3.0 layout does.
#include <cstdio>

#include "schemes/vendorfs/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
public:
    explicit BBMgrDatalight_v41(BB_CTOR_ARGS) : BBMgrDatalight_v3(BB_CTOR_PASS) {
        kit::Debug("BBMgrDatalight_v41 construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgrDatalight_v41, p); }
    ~BBMgrDatalight_v41() override { kit::Debug("BBMgrDatalight_v41 Destruct()\n"); }

    int Initialize() override;
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;

private:
    void Complete(u8* page);

    u32 m_Ecc1Pos = 12, m_Ecc2Pos = 8;
    u32 m_StatusPos = 7;  // any value the setting gives, compared whole
    u8 m_HwEcc = 0;
    u8 m_HeaderEcc = 1;
};

int BBMgrDatalight_v41::Initialize() {
    kit::Debug("BBMgrDatalight_v41 Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    const kit::Origin at = KIT_ORIGIN;
    // An ECC copy starts where its three bytes fit the spare area.
    const u32 last = m_spare_sz_bytes >= 3 ? m_spare_sz_bytes - 3 : 0;
    m_Ecc1Pos = kit::SettingIn(*this, {"ECC1 store from", 0, last, 12}, at);
    m_Ecc2Pos = kit::SettingIn(*this, {"ECC2 store from", 0, last, 8}, at);
    m_StatusPos = static_cast<u16>(m_Ecc2Pos - 1);
    u32 v = 0;
    m_HwEcc = 0;
    if (m_prog_api_p->SFValueGet("Hardware ECC", &v) && v == 1) {
        m_HwEcc = 1;
        m_StatusPos = 3;
    }
    if (m_prog_api_p->SFValueGet("Block Status Position", &v)) m_StatusPos = v;
    char text[120];
    if (m_HwEcc)
        std::snprintf(text, sizeof text, "HW ECC will be used for the header.");
    else
        std::snprintf(text, sizeof text, "Two copies of ECC result stored from #%d and #%d of spare area, 0 based.",
                      static_cast<int>(m_Ecc1Pos), static_cast<int>(m_Ecc2Pos));
    m_prog_api_p->EvtLogPost(text);
    if (m_StatusPos < m_spare_sz_bytes) {
        std::snprintf(text, sizeof text, "Block Status is stored at #%dth byte of spare area, 0 based. will be updated",
                      static_cast<int>(m_StatusPos));
        m_prog_api_p->EvtLogPost(text);
    }
    m_HeaderEcc = 1;
    if (m_prog_api_p->SFValueGet("FlashFX: Header ECC", &v) && v == 0) m_HeaderEcc = 0;
    return 0;
}

void BBMgrDatalight_v41::Complete(u8* page) {
    const u32 main = m_mainarea_sz_bytes, spare = m_spare_sz_bytes;
    if (m_StatusPos < spare) page[main + m_StatusPos] = 0x0F;
    if (m_HwEcc) return;
    kit::PageWriter w(page, m_PageBytes, m_bus_width);
    const u32 apart = m_Ecc1Pos > m_Ecc2Pos ? m_Ecc1Pos - m_Ecc2Pos : m_Ecc2Pos - m_Ecc1Pos;
    for (u32 k = 0; k < main / 512 && 3 * k + 3 <= apart; ++k) {
        u8 piece[512];
        for (u32 i = 0; i < 512; ++i) piece[i] = w.ByteGet(512 * k + i);
        const u32 e = DclEccGenerate(piece, 512);
        const u8 code[3] = {static_cast<u8>(e >> 14), static_cast<u8>(e >> 6), static_cast<u8>((e << 2) | 3)};
        for (const u32 pos : {m_Ecc1Pos, m_Ecc2Pos})
            if (pos + 3 * k + 3 <= spare) w.Bytes(main + pos + 3 * k, code, 3);
    }
}

int BBMgrDatalight_v41::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BBMgrDatalight_v3::PageDataGet(blk, page, mode, data, info);
    if (blk < m_UserBlks || page != 0 || !m_HeaderEcc) return 0;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane)
        if (data[lane]) Complete(data[lane]);
    return 0;
}

BB_SCHEME_REGISTER(0xD2, "Datalight FlashFX Pro 4.1", "..\\BBMgr_Datalight_v41.cpp", BBMgrDatalight_v41::Construct);
