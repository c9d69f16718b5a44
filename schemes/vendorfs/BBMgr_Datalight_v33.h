// "Datalight FlashFX Pro 3.3": the image in its own blocks from block 0, a
// reserved area of the device's top M blocks holding the two header blocks
// and the replacements of bad blocks, and one header page recording them
// (the layout at the top of BBMgr_Datalight_v33.cpp). The BCM5892 variant
// derives from this class; the i.MX51 composite holds one as a member.
#pragma once
#include "bbm/kit/kit.h"

class BBMgrDatalight_v33 : public BadBlockMgr {
public:
    explicit BBMgrDatalight_v33(BB_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgrDatalight_v33, p); }
    ~BBMgrDatalight_v33() override;

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    // Builds the four lanes' headers; false.
    virtual bool BMPBufferGenerate();

protected:
    // Page pg of the image's block I - 2, where the header lies.
    bool HeaderPage(u32 blk, u32 page) const {
        return blk == m_img_blocks - 2 && page <= m_HeaderBytes / m_mainarea_sz_bytes;
    }

    u32 m_HeaderBytes = 0;
    kit::LanePages m_HeaderBuf{*this};  // per lane: the header as sent, then 0xFF
    kit::LanePages m_PageBuf{*this};    // per lane: the header page handed out
    u32 m_ReservedAreaBlocks = 0;
    u32 m_SerialNumber = 0;
    u32 m_HeaderPhyBlock[MAX_SOCKET_NUM];
    u32 m_HeaderPhyBlockNext[MAX_SOCKET_NUM];

private:
    // The header blocks of each active lane; false where a lane has none
    // (the lane failed). True when the host has no socket left.
    bool HeaderBlocksFind();
    kit::ReplacementMap m_repl;
};
