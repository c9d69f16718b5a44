// Skip Bad Blocks: each socket skips its own listed bad blocks over the
// whole device. The base of most skip-style schemes.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "platform/ose/ose.h"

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

// Skip Bad Blocks under a class, number and name of its own: a scheme that
// behaves as Skip Bad Blocks in every operation (translation, block counts,
// the image page with its spare area as the image holds it, factory marks,
// the base checks) and differs only in what the registry and the debug
// channel call it. ClassName is the class's name for its destructor's line.
//   constexpr char kClass[] = "BBMgr_X";
//   using BBMgr_X = BBMgr_SkipAs<kClass>;
template <const char* ClassName>
class BBMgr_SkipAs : public BBMgr_Skip {
public:
    explicit BBMgr_SkipAs(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_SkipAs, p); }
    ~BBMgr_SkipAs() override { dbgprintf("%s: dtor\n", ClassName); }
};
