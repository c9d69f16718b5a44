// Skip Bad Blocks: each socket skips its own listed bad blocks over the
// whole device. The base of most skip-style schemes.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    explicit BBMgr_Skip(BB_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    ~BBMgr_Skip() override;
    // Added after the destructor: the log-th good block counted from
    // startBlk, blocks below startBlk counting as good. Any lane that runs
    // past the device end raises error 40, active or not.
    virtual int BlockNumTranslate(u32 log, u32 phys[4], u32 startBlk);
};
