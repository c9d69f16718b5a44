// "Multiple Parition Skip for MLC": "Harman Multiple Partition style" whose
// image pages that are erased in full (every main and spare byte 0xFF) are
// not programmed: a second program of an MLC page is never wanted, and an
// erased page needs none. Verify and read still serve those pages, so they
// are compared with the erased device.
#include "schemes/mpf/QmpRules.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kHarman;
    r.origin = KIT_ORIGIN;
    return r;
}();
}

class BBMgr_SkipMPF_MLC : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_SkipMPF_MLC(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_SkipMPF_MLC, p); }
    ~BBMgr_SkipMPF_MLC() override { kit::Debug("BBMgr_SkipMPF_MLC: dtor\n"); }

    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        PartitionScheme::PageDataGet(blk, page, mode, data, info);
        kit::ErasedPageLeft(*this, blk, page, data);
        return 0;
    }
};

BB_SCHEME_REGISTER(0x99, "Multiple Parition Skip for MLC", "..\\BBMgr_SkipMPF_MLC.cpp", BBMgr_SkipMPF_MLC::Construct);
