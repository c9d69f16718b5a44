// "Skip bad blocks MLC3": Skip Bad Blocks that, while the host programs,
// leaves every page whose image bytes are all 0xFF (main and spare area)
// unprogrammed, so the page stays erased. In any other operation the page
// is handed out as the image holds it: verify compares an erased page with
// 0xFF.
#include "bbm/kit/kit.h"

class BBMgr_Skip_MLC3 : public kit::PlainSkip {
public:
    explicit BBMgr_Skip_MLC3(BB_CTOR_ARGS) : PlainSkip(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_MLC3, p); }

    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    ~BBMgr_Skip_MLC3() override { kit::Debug("BBMgr_Skip_MLC3: dtor\n"); }
};

// Asked afresh for every page at every call: nothing is cached.
int BBMgr_Skip_MLC3::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    mode = DATA_MODE_SHARED;
    kit::ErasedPageLeft(*this, blk, page, data);
    return 0;
}

BB_SCHEME_REGISTER(0x8B, "Skip bad blocks MLC3", "..\\BBMgr_Skip_MLC3.cpp", BBMgr_Skip_MLC3::Construct);
