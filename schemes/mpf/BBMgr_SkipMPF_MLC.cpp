// "Multiple Parition Skip for MLC": "Harman Multiple Partition style" whose
// image pages that are erased in full (every main and spare byte 0xFF) are
// not programmed: a second program of an MLC page is never wanted, and an
// erased page needs none. Verify and read still serve those pages, so they
// are compared with the erased device.
#include <algorithm>

#include "bbm/kit/kit.h"

namespace {
constexpr kit::PartitionRules kRules = {
    .origin = KIT_ORIGIN,
    .prefix = "QMP",
    .shortage = "Not enough blocks in partition %d on DUT%d \n",
    .selection = kit::SELECT_GAPS,
    .commit = kit::COMMIT_EACH,
    .deselectLastTail = true,
    .marks = {.source = kit::MARKS_FROM_SETTINGS, .entries = 64},
};
}

class BBMgr_SkipMPF_MLC : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_SkipMPF_MLC(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_SkipMPF_MLC, p); }
    ~BBMgr_SkipMPF_MLC() override { kit::Debug("BBMgr_SkipMPF_MLC: dtor\n"); }

    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        PartitionScheme::PageDataGet(blk, page, mode, data, info);
        const HOST_CURRENT_OP* op = m_prog_api_p->CurrentOpGet();
        if (!op || op->op != HOST_OP_PROGRAM) return 0;
        const u8* image = nullptr;
        for (int i = 0; i < MAX_SOCKET_NUM && !image; ++i) image = data[i];
        if (!image || !std::all_of(image, image + m_page_sz_bytes, [](u8 b) { return b == 0xFF; })) return 0;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = nullptr;
        kit::Debug("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(blk), static_cast<int>(page));
        return 0;
    }
};

BB_SCHEME_REGISTER(0x99, "Multiple Parition Skip for MLC", "..\\BBMgr_SkipMPF_MLC.cpp", BBMgr_SkipMPF_MLC::Construct);
