// Skip schemes for multi-level-cell devices that leave fixed pages of the
// first logical block unprogrammed: the engine neither programs nor verifies
// them, so they stay erased on every socket whatever the image holds there.
// Translation, block counts and every other page are Skip Bad Blocks'. A
// page number beyond the device's pages per block never matches.
//
// A scheme is a record of its class name and pages:
//   constexpr MlcLeftPages kPages{"BBMgr_Skip_MLC", 6, {2, 3, 4, 5, 126, 127}};
//   using BBMgr_Skip_MLC = BBMgr_SkipMlcPages<kPages>;
#pragma once
#include "bbm/BBMgr_Skip.h"

struct MlcLeftPages {
    const char* className;  // for the destructor's debug line
    u32 count;
    u32 pages[8];           // pages of logical block 0 left unprogrammed
};

// The pages of "Skip bad blocks MLC2" and the schemes that copy it.
inline constexpr MlcLeftPages kMlc2Pages{nullptr, 8, {4, 5, 6, 7, 8, 9, 126, 127}};
constexpr MlcLeftPages MlcPagesNamed(const char* className, const MlcLeftPages& p) {
    MlcLeftPages named = p;
    named.className = className;
    return named;
}

template <const MlcLeftPages& Left>
class BBMgr_SkipMlcPages : public BBMgr_Skip {
public:
    explicit BBMgr_SkipMlcPages(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_SkipMlcPages, p); }

    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        mode = DATA_MODE_SHARED;
        if (blk != 0) return 0;
        for (u32 k = 0; k < Left.count; ++k)
            if (Left.pages[k] == page) {
                for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = nullptr;
                break;
            }
        return 0;
    }
    ~BBMgr_SkipMlcPages() override { dbgprintf("%s: dtor\n", Left.className); }
};
