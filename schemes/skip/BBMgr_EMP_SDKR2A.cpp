// "EMP File System for SDKR2A": Skip Bad Blocks whose bad-block marks are
// the low bytes of spare words 0, 1 and 5, and whose blocks 0 (the MBBS
// block) and 1 (the IFBS block) must be good. The mark table, 9 codes of
// which 7 are used, built at the first Initialize, on an 8-bit and a 16-bit
// bus alike:
//   words 0, 1, 5: 3 (the low byte reads 0xFF on a good block)
//   word 6:        15, the end.
// A block is bad when all three are marked.
#include <cstdio>

#include "bbm/kit/kit.h"

namespace {
constexpr kit::MarkShape kMarks{
    .source = kit::MARKS_FIXED,
    .entries = 9,
    .x8 = {3, {0, 1, 5}, 6},
    .x16 = {3, {0, 1, 5}, 6},
    .part16 = kit::PART_LOW,
};
}

class BBMgr_EMP_SDKR2A : public kit::SkipWithMarks {
public:
    explicit BBMgr_EMP_SDKR2A(BB_CTOR_ARGS) : SkipWithMarks(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_EMP_SDKR2A, p); }

    int Initialize() override {
        BadBlockMgr::Initialize();
        if (!m_marks.Built() && m_bus_width != 8 && m_bus_width != 16)
            kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "device\tdata width specified niether 16\tnor\t8!?");
        m_marks.Build(kMarks, KIT_ORIGIN);
        return 0;
    }
    bool BadBlocksReadNotify() override;
    ~BBMgr_EMP_SDKR2A() override { kit::Debug("BBMgr_EMP_SDKR2A: dtor\n"); }
};

// After the framework's checks: a bad block 0 or 1 fails its socket, with
// one line and one report per block (a bad block 0 has failed it once
// already, with the framework's line).
bool BBMgr_EMP_SDKR2A::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool noneLeft = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (const BadBlkTable& e : kit::Listed(*this, i)) {
            const char* area = e.bad_blk == 0 ? "MBBS" : e.bad_blk == 1 ? "IFBS" : nullptr;
            if (!area) continue;
            char text[48];
            std::snprintf(text, sizeof text, "\t%s block of DUT%d\tis bad\n", area,
                          kit::LaneNumber(kit::LABEL_LANE, i));
            if (kit::LaneFail(*this, i, text, 0)) noneLeft = true;
        }
    return noneLeft;
}

BB_SCHEME_REGISTER(0x92, "EMP File System for SDKR2A", "..\\BBMgr_EMP_SDKR2A.cpp", BBMgr_EMP_SDKR2A::Construct);
