// "FlashFX Pro 4.1 with OMAP": the FlashFX Pro 3.0 layout, page 0 of each
// map block with 0x00 at spare byte 3 (as the target reads the page, low
// byte of each 16-bit word first); the logical blocks from "OMAP ECC Block
// Cnt" (default 4) on are programmed with the device's on-chip ECC.
#include <cstdio>

#include "schemes/vendorfs/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
public:
    explicit BBMgrDatalight_v41_OMAP(BB_CTOR_ARGS) : BBMgrDatalight_v3(BB_CTOR_PASS) {
        kit::Debug("BBMgrDatalight_v41_OMAP construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgrDatalight_v41_OMAP, p); }
    ~BBMgrDatalight_v41_OMAP() override { kit::Debug("BBMgrDatalight_v41_OMAP Destruct()\n"); }

    int Initialize() override;
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u8 QueryExpOnChipECCState(int blk) override { return blk < m_OmapEccBlkCnt ? 0 : 15; }

private:
    u16 m_EccPos = 2;  // where the target's on-chip ECC result starts (told to the host only)
    s32 m_OmapEccBlkCnt = 4;
};

int BBMgrDatalight_v41_OMAP::Initialize() {
    kit::Debug("BBMgrDatalight_v41_OMAP Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    u32 v = 0;
    m_OmapEccBlkCnt = 4;
    if (m_prog_api_p->SFValueGet("OMAP ECC Block Cnt", &v)) m_OmapEccBlkCnt = static_cast<s32>(v);
    m_EccPos = 2;
    char text[120];
    const s64 limit = static_cast<s64>(m_spare_sz_bytes) - 3 * static_cast<s64>(m_mainarea_sz_bytes / 512);
    if (m_prog_api_p->SFValueGet("ECC store from", &v)) {
        if (static_cast<s64>(v) < limit) {
            m_EccPos = static_cast<u16>(v);
        } else {
            std::snprintf(text, sizeof text, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                          static_cast<int>(v), static_cast<int>(limit - 1));
            m_prog_api_p->EvtLogPost(text);
        }
    }
    std::snprintf(text, sizeof text, "OMAP ECC result store from #%d byte of spare area, 0 based.\n",
                  static_cast<int>(m_EccPos));
    m_prog_api_p->EvtLogPost(text);
    return 0;
}

int BBMgrDatalight_v41_OMAP::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BBMgrDatalight_v3::PageDataGet(blk, page, mode, data, info);
    if (blk < m_UserBlks || page != 0 || m_spare_sz_bytes < 4) return 0;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane)
        if (data[lane]) kit::PageWriter(data[lane], m_PageBytes, m_bus_width).Byte(m_mainarea_sz_bytes + 3, 0x00);
    return 0;
}

BB_SCHEME_REGISTER(0xD4, "FlashFX Pro 4.1 with OMAP", "..\\BBMgr_Datalight_v41_OMAP.cpp",
                   BBMgrDatalight_v41_OMAP::Construct);
