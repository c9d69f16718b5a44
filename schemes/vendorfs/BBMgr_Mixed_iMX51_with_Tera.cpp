// "Mixed iMX51 with Tera": a target that boots an i.MX51 image and keeps a
// FlashFX Pro 3.3 area ("Tera", blocks "Tera: Start block" to "Tera: End
// block", default 17 to 7592). Two members over the whole device: a
// "Datalight FlashFX Pro 3.3" scheme serves the Tera blocks (their pages,
// its header page at image block I - 2, its selection of them) and a
// "Skip_iMX51_2Kpage" scheme every other block (its partitions, its table
// pages); each member is told of the bad blocks in its own range only.
// Every logical block goes, per socket, to the next good block counted
// from block 0 (block 0 always to block 0), over at most the device's
// blocks less the bad-block allowance, so that every socket has a block
// for each (the erase goes through the same translation).
// A socket whose bad blocks push the last block of the i.MX51 area ("Tera:
// iMX51 Length in block", default 100) into the Tera range fails alone.
#include "bbm/kit/kit.h"

namespace {
constexpr u32 kV33 = 0xCE;
constexpr u32 kIMX51 = 0xC5;
}  // namespace

class BBMgr_Mixed_iMX51_with_Tera : public BBMgr_Skip {
public:
    explicit BBMgr_Mixed_iMX51_with_Tera(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Mixed_iMX51_with_Tera, p); }
    ~BBMgr_Mixed_iMX51_with_Tera() override {
        kit::Debug("BBMgr_Mixed_iMX51_with_Tera: dtor\n");
        m_iMX51.Release();
        m_v33.Release();
    }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override { return BlockNumTranslate(log, phys, 0); }
    int BlockNumTranslate(u32 log, u32 phys[4], u32 start) override;
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        return Tera(blk) ? m_v33.PageData(blk, page, mode, data, info) : m_iMX51.PageData(blk, page, mode, data, info);
    }
    int ReportBadBlock(u16 lanes, u32 blk) override {
        if (const int r = BBMgr_Skip::ReportBadBlock(lanes, blk)) return r;
        // A socket over the composite's allowance fails here, once: its
        // members hear no more of it.
        u16 heard = 0;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            if ((lanes >> i & 1u) && m_bb_found[i] <= m_blk_bad_max) heard = static_cast<u16>(heard | 1u << i);
        if (!heard) return 0;
        return Tera(blk) ? m_v33.Report(heard, blk) : m_iMX51.Report(heard, blk);
    }
    void NewDevicesNotify() override {
        BBMgr_Skip::NewDevicesNotify();
        m_v33.NewDevices();
        m_iMX51.NewDevices();
    }
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override { m_v33->NewImageDataNotify(); }
    bool NeedBBMStyleErase() override { return true; }

private:
    bool Tera(u32 blk) const { return blk >= m_TeraStart && blk <= m_TeraEnd; }

    kit::RangeMember m_v33;
    kit::RangeMember m_iMX51;
    u32 m_TeraStart = 17;
    u32 m_TeraEnd = 7592;
    u32 m_iMX51Len = 100;
};

int BBMgr_Mixed_iMX51_with_Tera::Initialize() {
    const u32 D = m_dev_blocks;
    // The i.MX51 member's tables need 2048-byte pages.
    if (m_mainarea_sz_bytes != 2048)
        kit::Raisef(*this, ERR_UNSUPPORTED, KIT_ORIGIN,
                    "Mixed iMX51 with Tera needs pages of 2048 main-area bytes (this device: %u).",
                    static_cast<unsigned>(m_mainarea_sz_bytes));
    m_TeraStart = kit::SettingIn(*this, {"Tera: Start block", 1, D - 1, 17}, KIT_ORIGIN);
    m_TeraEnd = kit::SettingIn(*this, {"Tera: End block", m_TeraStart, 0xFFFFFFFFu, 7592}, KIT_ORIGIN);
    m_iMX51Len = kit::SettingIn(*this, {"Tera: iMX51 Length in block", 1, m_TeraStart, 100}, KIT_ORIGIN);
    if (m_iMX51Len > m_TeraStart)
        kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN,
                    "Tera: blocks %u to %u and an i.MX51 area of %u blocks: the area must end before the Tera range.",
                    static_cast<unsigned>(m_TeraStart), static_cast<unsigned>(m_TeraEnd),
                    static_cast<unsigned>(m_iMX51Len));
    m_v33.Build(*this, kV33, 0, D, m_img_blocks, KIT_ORIGIN, "Error, BBM not contructed");
    m_iMX51.Build(*this, kIMX51, 0, D, m_img_blocks, KIT_ORIGIN, "Error, BBM not contructed");
    // Each member selects only the blocks whose pages it serves.
    m_v33.SelectOnly(m_TeraStart, m_TeraEnd);
    m_iMX51.SelectOnly(m_TeraStart, m_TeraEnd, true);
    m_v33.Initialize(*this, KIT_ORIGIN, "FlashFX Pro 3.3 not contructed");
    m_iMX51.Initialize(*this, KIT_ORIGIN, "Skip_iMX51_2Kpage not contructed");
    // The composite's own lists, last, so that the framework holds it as
    // the scheme of the job.
    BBMgr_Skip::Initialize();
    return 0;
}

int BBMgr_Mixed_iMX51_with_Tera::BlockNumTranslate(u32 log, u32 phys[4], u32 start) {
    if (log == 0) {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = 0;
        return 0;
    }
    return BBMgr_Skip::BlockNumTranslate(log, phys, start);
}

bool BBMgr_Mixed_iMX51_with_Tera::BadBlocksReadNotify() {
    // The composite's own lists place the data: a socket with more bad
    // blocks than they hold fails here, whatever each member sees of them.
    // A bad block 0 is the i.MX51 member's to judge.
    if (LaneChecks(false)) return true;
    if (m_v33.BadBlocksRead() || m_iMX51.BadBlocksRead()) return true;
    const u16 active = kit::ActiveLanes();
    bool noneLeft = false;
    for (int i = 0; i < MAX_SOCKET_NUM && !noneLeft; ++i) {
        if (!(active & (1u << i))) continue;
        const u32 last = m_iMX51Len == 1 ? 0 : SkipWalk(i, m_iMX51Len - 1, 0);
        if (last >= m_TeraStart)
            noneLeft = kit::LaneFailf(*this, i, "The i.MX51 area reaches the Tera range at block %u on Skt%d",
                                      static_cast<unsigned>(last), kit::LaneNumber(kit::LABEL_SOCKET, i));
    }
    return noneLeft;
}

BB_SCHEME_REGISTER(0x102, "Mixed iMX51 with Tera", "..\\BBMgr_Mixed_iMX51_with_Tera.cpp",
                   BBMgr_Mixed_iMX51_with_Tera::Construct);
