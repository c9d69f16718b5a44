// "Skip With ReedSolomonECC": plain skipping of each socket's bad blocks
// over one logical block more than "Skip Bad Blocks" (N = min(image blocks,
// device blocks - bad allowed) + 1), every block taken from the image; it
// computes no code. A socket whose bad blocks leave no good block for block
// N - 1 fails alone.
#include "bbm/kit/kit.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip {
public:
    explicit BBMgr_Skip_With_ReedSolomonECC(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS), m_room(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_With_ReedSolomonECC, p); }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override { return BlockNumTranslate(log, phys, 0); }
    u32 NumBlocksProgGet() override { return BBMgr_Skip::NumBlocksProgGet() + 1; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_With_ReedSolomonECC() override { kit::Debug("BBMgr_Skip_With_ReedSolomonECC: dtor\n"); }
    int BlockNumTranslate(u32 log, u32 phys[4], u32 start) override {
        m_room.Translate(log, phys, start, KIT_ORIGIN);
        return 0;
    }

private:
    u8 m_bSetBBTable = 0;
    u32 m_mark_pos = 0;  // read for the target's tools; nothing here uses it
    kit::LaneRoom m_room;
};

int BBMgr_Skip_With_ReedSolomonECC::Initialize() {
    BadBlockMgr::Initialize();
    u32 v = 0;
    if (m_prog_api_p->SFValueGet("BB: mark position", &v) && v == 0x0FFFFFFFu) v = 0;
    m_mark_pos = v;
    return 0;
}

bool BBMgr_Skip_With_ReedSolomonECC::BadBlocksReadNotify() {
    m_room.Reset();
    bool r = BadBlockMgr::BadBlocksReadNotify();
    if (!r) r = m_room.Check(NumBlocksProgGet(), 0, m_dev_blocks, "Not enough good blocks on Skt%d for the image");
    m_bSetBBTable = true;
    return r;
}

BB_SCHEME_REGISTER(0xF2, "Skip With ReedSolomonECC", "..\\BBMgr_Skip_With_ReedSolomonECC.cpp",
                   BBMgr_Skip_With_ReedSolomonECC::Construct);
