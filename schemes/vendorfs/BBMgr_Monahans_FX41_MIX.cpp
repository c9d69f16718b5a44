// "Monahans_FX41_MIX": a Monahans boot area below a FlashFX Pro 4.1 file
// system, each served by a registered scheme built by number. M = "MONFX41_
// MIX: Monahans blocks" (default 6), R = "MON: Number of Reserved blocks"
// (default M - 1), D blocks, I image blocks:
//   [0, M)        the Monahans area: "Monahans BBM" (0x6C) over the whole
//                 device translates it, its replacements from [D - R, D),
//                 and supplies the image data of every block (the FlashFX
//                 area's too) and its relocation table in block 0
//   [M, D - R)    the FlashFX area: "Datalight FlashFX Pro 4.1" (0xD2) sees
//                 it as a device of D - (R + M) blocks (its block b is block
//                 b + M) and translates it; page 0 of its two map blocks is
//                 its map page, buffer bytes main to main + 7 then set to
//                 FF FF 8A 0C 13 0F BB BB
//   [D - R, D)    the Monahans reserve
// Every bad block is reported to the Monahans member, those of the FlashFX
// area also to the FlashFX member (in its numbering). The FlashFX area is
// programmed with the device's on-chip ECC.
#include <cstdio>

#include "bbm/kit/kit.h"

namespace {
const u8 kMarker[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
}

class BBMgr_Monahans_FX41_MIX : public BadBlockMgr {
public:
    explicit BBMgr_Monahans_FX41_MIX(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Monahans_FX41_MIX, p); }
    ~BBMgr_Monahans_FX41_MIX() override {
        kit::Debug("BBMgr_Monahans_FX41_MIX: dtor\n");
        m_FX41.Release();  // latest from the pool first
        m_Monahans.Release();
    }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    int ReportBadBlock(u16 lanes, u32 blk) override;
    void NewDevicesNotify() override {
        BadBlockMgr::NewDevicesNotify();
        m_Monahans.NewDevices();
        m_FX41.NewDevices();
    }
    bool BadBlocksReadNotify() override {
        return BadBlockMgr::BadBlocksReadNotify() || m_Monahans.BadBlocksRead() || m_FX41.BadBlocksRead();
    }
    u8 QueryExpOnChipECCState(int blk) override { return static_cast<u32>(blk) < m_MonahansBlks ? 0 : 15; }

private:
    // The first of the FlashFX member's two map blocks, in the composite's numbering.
    u32 MapBlock() { return m_FX41->NumBlocksProgGet() + m_MonahansBlks - 2; }

    kit::RangeMember m_Monahans;
    kit::RangeMember m_FX41;
    u32 m_MonahansBlks = 0;
    u32 m_ReservedBlks = 0;
};

int BBMgr_Monahans_FX41_MIX::Initialize() {
    kit::Debug("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n", static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    const kit::Origin at = KIT_ORIGIN;
    if (m_mainarea_sz_bytes != 2048)
        kit::Raise(*this, ERR_SETUP, at, "Only 2048 page devices supportted by this BBM now");
    const u32 D = m_dev_blocks;
    // Each area at least a block: the Monahans area holds the table in block 0.
    m_MonahansBlks = kit::SettingIn(*this, {"MONFX41_MIX: Monahans blocks", 1, D - 2, 6}, at);
    m_ReservedBlks =
        kit::SettingIn(*this, {"MON: Number of Reserved blocks", 0, D - m_MonahansBlks - 1, m_MonahansBlks - 1}, at);
    const u32 M = m_MonahansBlks, R = m_ReservedBlks;
    if (m_img_blocks < M + R)
        kit::Raisef(*this, ERR_SETUP, at, "Image blks (%u) fewer than the Monahans and reserved blks (%u)",
                    static_cast<unsigned>(m_img_blocks), static_cast<unsigned>(M + R));
    char text[160];
    std::snprintf(text, sizeof text,
                  "Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved #%d blocks for "
                  "BB(at the end of the chip)\n",
                  static_cast<int>(M), static_cast<int>(R));
    m_prog_api_p->EvtLogPost(text);
    m_Monahans.Build(*this, 0x6C, 0, D, m_img_blocks, at, "Error, BBM not contructed");
    m_FX41.Build(*this, 0xD2, M, D - (R + M), m_img_blocks - (R + M), at, "Error, BBM not contructed");
    m_Monahans.Initialize(*this, at, "Monahans not contructed");
    m_FX41.Initialize(*this, at, "FX41 not contructed");
    m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, MapBlock(), true);
    m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, MapBlock() + 1, true);
    m_prog_api_p->BlockEnableCommit();
    return 0;
}

u32 BBMgr_Monahans_FX41_MIX::NumBlocksProgGet() {
    const u32 f = m_FX41.Get() ? m_FX41->NumBlocksProgGet() + m_MonahansBlks : 0;
    const u32 d = m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
    return f < d ? f : d;
}

int BBMgr_Monahans_FX41_MIX::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) phys[lane] = log;
    if (log < m_MonahansBlks) return m_Monahans.Translate(log, phys);
    if (log >= m_dev_blocks - m_ReservedBlks)
        kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "BlockNumTranslate() blk over range!");
    const int r = m_FX41.Translate(log, phys);
    if (log >= MapBlock())
        kit::Debug("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", static_cast<int>(log),
                   static_cast<int>(phys[0]));
    return r;
}

int BBMgr_Monahans_FX41_MIX::ReportBadBlock(u16 lanes, u32 blk) {
    if (const int r = BadBlockMgr::ReportBadBlock(lanes, blk)) return r;
    const int mon = m_Monahans.Report(lanes, blk);
    return m_FX41.Has(blk) ? m_FX41.Report(lanes, blk) : mon;
}

int BBMgr_Monahans_FX41_MIX::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) kit::Raise(*this, ERR_ADDR_RANGE, KIT_ORIGIN, nullptr);
    mode = DATA_MODE_SHARED;
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk < MapBlock() || page != 0) return m_Monahans.PageData(blk, page, mode, data, info);
    if (blk >= m_dev_blocks - m_ReservedBlks)
        kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "PageDataGet() block_num over range!");
    m_FX41.PageData(blk, page, mode, data, info);
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane)
        if (u8* p = mode == DATA_MODE_SHARED ? data[0] : data[lane])
            for (u32 i = 0; i < 8; ++i) p[m_mainarea_sz_bytes + i] = kMarker[i];
    return 0;
}

BB_SCHEME_REGISTER(0xEC, "Monahans_FX41_MIX", "..\\BBMgr_Monahans_FX41_MIX.cpp", BBMgr_Monahans_FX41_MIX::Construct);
