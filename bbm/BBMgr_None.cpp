// None: logical block n is physical block n on every socket; bad blocks are
// listed and reported but never fail a socket.
#include "bbm/kit/kit.h"

class BBMgr_None : public BadBlockMgr {
public:
    explicit BBMgr_None(BB_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_None, p); }

    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override { return false; }
    ~BBMgr_None() override;
};

// Large-page devices whose marks sit at spare word 48.
BBMgr_None::BBMgr_None(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS) { kit::MarkerOffsetApply(*this, 48, KIT_ORIGIN); }

BBMgr_None::~BBMgr_None() { kit::Debug("BBMgr_None: dtor\n"); }

int BBMgr_None::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = log;
    return 0;
}

u32 BBMgr_None::NumBlocksProgGet() { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }

u32 BBMgr_None::NumBlocksReadGet() { return m_img_blocks; }

BB_SCHEME_REGISTER(0x0, "None", "..\\BBMgr_None.cpp", BBMgr_None::Construct);
