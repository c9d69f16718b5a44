#include "bbm/BBMgr_Skip.h"

#include "platform/ose/ose.h"

BBMgr_Skip::BBMgr_Skip(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS) {}

BadBlockMgr* BBMgr_Skip::Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip, p); }

BBMgr_Skip::~BBMgr_Skip() { dbgprintf("BBMgr_Skip: dtor\n"); }

// Room is kept for the allowed number of bad blocks on every socket.
u32 BBMgr_Skip::NumBlocksProgGet() { return SkipRoom(); }

u32 BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgr_Skip::BlockNumTranslate(u32 log, u32 phys[4]) { return BlockNumTranslate(log, phys, 0); }

int BBMgr_Skip::BlockNumTranslate(u32 log, u32 phys[4], u32 startBlk) {
    SkipTranslate(log, phys, startBlk, 0xF, __LINE__, __FILE__);
    return 0;
}

BB_SCHEME_REGISTER(0x1, "Skip Bad Blocks", "..\\BBMgr_Skip.cpp", BBMgr_Skip::Construct);
