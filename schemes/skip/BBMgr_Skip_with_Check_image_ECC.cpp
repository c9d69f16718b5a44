// "Skip with Check image ECC": logical block 0 stays on physical block 0 of
// every socket, whatever that block's state (a bad block 0 is accepted and
// still counted as skipped by the others); every other logical block skips
// the socket's bad blocks. Erase goes through the scheme, so logical block
// 0 always erases physical block 0. No ECC is computed or checked: every
// page is the image page, spare area included.
#include "bbm/kit/kit.h"

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
public:
    explicit BBMgr_Skip_with_Check_image_ECC(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_with_Check_image_ECC, p); }

    using BBMgr_Skip::BlockNumTranslate;
    int BlockNumTranslate(u32 log, u32 phys[4], u32 startBlk) override {
        if (log != 0) return BBMgr_Skip::BlockNumTranslate(log, phys, startBlk);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = 0;
        return 0;
    }
    // The base checks without the block-0 test.
    bool BadBlocksReadNotify() override { return LaneChecks(false); }
    bool NeedBBMStyleErase() override { return true; }
    ~BBMgr_Skip_with_Check_image_ECC() override { kit::Debug("BBMgr_Skip_with_Check_image_ECC: dtor\n"); }
};

BB_SCHEME_REGISTER(0xFE, "Skip with Check image ECC", "..\\BBMgr_Skip_with_Check_image_ECC.cpp",
                   BBMgr_Skip_with_Check_image_ECC::Construct);
