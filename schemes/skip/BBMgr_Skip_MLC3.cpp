// "Skip bad blocks MLC3": Skip Bad Blocks that, while the host programs,
// leaves every page whose image bytes are all 0xFF (main and spare area)
// unprogrammed, so the page stays erased. In any other operation the page
// is handed out as the image holds it: verify compares an erased page with
// 0xFF.
#include <cstring>

#include "bbm/kit/kit.h"

class BBMgr_Skip_MLC3 : public kit::PlainSkip {
public:
    explicit BBMgr_Skip_MLC3(BB_CTOR_ARGS) : PlainSkip(BB_CTOR_PASS), m_blank_page_p(new u8[m_page_sz_bytes]) {
        std::memset(m_blank_page_p, 0xFF, m_page_sz_bytes);
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_MLC3, p); }

    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    ~BBMgr_Skip_MLC3() override {
        kit::Debug("BBMgr_Skip_MLC3: dtor\n");
        delete[] m_blank_page_p;
    }

private:
    u8* m_blank_page_p;  // an erased page, main and spare area
};

// Asked afresh for every page at every call: nothing is cached.
int BBMgr_Skip_MLC3::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    mode = DATA_MODE_SHARED;
    const HOST_CURRENT_OP* op = m_prog_api_p->CurrentOpGet();
    if (!op || op->op != HOST_OP_PROGRAM || std::memcmp(data[0], m_blank_page_p, m_page_sz_bytes) != 0) return 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = nullptr;
    kit::Debug("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(blk), static_cast<int>(page));
    return 0;
}

BB_SCHEME_REGISTER(0x8B, "Skip bad blocks MLC3", "..\\BBMgr_Skip_MLC3.cpp", BBMgr_Skip_MLC3::Construct);
