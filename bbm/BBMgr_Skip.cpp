#include "bbm/BBMgr_Skip.h"

#include "platform/ose/ose.h"

BBMgr_Skip::BBMgr_Skip(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS) {}

BadBlockMgr* BBMgr_Skip::Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip, p); }

BBMgr_Skip::~BBMgr_Skip() { dbgprintf("BBMgr_Skip: dtor\n"); }

// Room is kept for the allowed number of bad blocks on every socket.
u32 BBMgr_Skip::NumBlocksProgGet() {
    const u32 room = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < room ? m_img_blocks : room;
}

u32 BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgr_Skip::BlockNumTranslate(u32 log, u32 phys[4]) { return BlockNumTranslate(log, phys, 0); }

int BBMgr_Skip::BlockNumTranslate(u32 log, u32 phys[4], u32 startBlk) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = SkipWalk(i, log, startBlk);
        if (phys[i] >= m_dev_blocks) Raise(ERR_ADDR_RANGE, __LINE__, __FILE__, nullptr);
    }
    return 0;
}

BB_SCHEME_REGISTER(0x1, "Skip Bad Blocks", "..\\BBMgr_Skip.cpp", BBMgr_Skip::Construct);
