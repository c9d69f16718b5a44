// The skip family's shapes: schemes that are Skip Bad Blocks (the log-th
// good block of each socket from block 0, room kept for the bad-block
// allowance, the image page with its spare area, the base checks) plus at
// most one rule of their own, each scheme a record of its name and that
// rule's data. Included by kit.h.
#pragma once
#include "bbm/kit/base.h"
#include "bbm/kit/lanes.h"
#include "bbm/kit/marks.h"
#include "bbm/kit/settings.h"

namespace kit {

// Skip Bad Blocks in a class that stands on BadBlockMgr itself rather than
// on BBMgr_Skip (so its destructor's line is followed by BadBlockMgr's
// alone): per lane the log-th good block counted from startBlk, a lane past
// the device end raising 40 without text, active or not; logical blocks the
// image's, less room for the bad-block allowance.
class PlainSkip : public BadBlockMgr {
public:
    explicit PlainSkip(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS) {}
    int BlockNumTranslate(u32 log, u32 phys[4]) override { return BlockNumTranslate(log, phys, 0); }
    u32 NumBlocksProgGet() override { return SkipRoom(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    virtual int BlockNumTranslate(u32 log, u32 phys[4], u32 startBlk);
};

// Skip Bad Blocks under a class, number and name of its own. ClassName is
// the class's name for its destructor's line; Base the class it stands on
// (BBMgr_Skip where the scheme is derived from Skip Bad Blocks itself).
//   constexpr char kClass[] = "BBMgr_X";
//   using BBMgr_X = kit::SkipAs<kClass>;
template <const char* ClassName, class Base = PlainSkip>
class SkipAs : public Base {
public:
    explicit SkipAs(BB_CTOR_ARGS) : Base(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BadBlockMgr::BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(SkipAs, p); }
    ~SkipAs() override { Debug("%s: dtor\n", ClassName); }
};

// ----- Pages of logical block 0 left unprogrammed -------------------------

// Pages for which logical block 0 hands out no data: the engine neither
// programs nor verifies them, so they stay erased on every socket whatever
// the image holds there. A page beyond the device's pages per block never
// matches. Read still stores every page.
struct LeftPages {
    const char* className;  // for the destructor's line
    u32 count;
    u32 pages[8];
};
template <const LeftPages& Left>
class SkipLeavingPages : public PlainSkip {
public:
    explicit SkipLeavingPages(BB_CTOR_ARGS) : PlainSkip(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(SkipLeavingPages, p); }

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
    ~SkipLeavingPages() override { Debug("%s: dtor\n", Left.className); }
};

// ----- Settings and device checks ------------------------------------------

// The skip schemes written for large pages serve only spare areas of 64
// bus words: any other raises 553 "Only Large page devices supportted by
// this BBM now".
void LargePagesOnly(const BadBlockMgr& s, Origin at);

// ----- A required-good area checked as the bad blocks are reported ---------

// Skip Bad Blocks whose socket fails as soon as the power-up report names a
// bad block inside [m_req_good_start, m_req_good_start + m_req_good_count):
// the line "<class>::ReportBadBlock() ERROR:  badblk#B found within the
// block#S~#E is not allowed\n" goes to the debug channel (not the event
// log), the lane is failed (READ, address B x 4096 + 0x800, data 0), and the
// block is counted as found but never listed, so the base checks do not see
// it. Blocks outside the area are listed as the base lists them. The
// scheme's Initialize sets the area.
class SkipRequiredGood : public PlainSkip {
public:
    SkipRequiredGood(BB_CTOR_ARGS, const char* className) : PlainSkip(BB_CTOR_PASS), m_class(className) {}
    // 1 when a failure left the host no socket.
    int ReportBadBlock(u16 laneMask, u32 blk) override;
    ~SkipRequiredGood() override { Debug("%s: dtor\n", m_class); }

protected:
    u32 m_req_good_start = 0;
    u32 m_req_good_count = 0;

private:
    const char* m_class;
};

// ----- A mark table of the scheme's own -------------------------------------

// Skip Bad Blocks whose bad-block marks the engine tests in the positions
// of the scheme's table (power-up scan and the image's mark check), once
// the scheme's Initialize has built it.
class SkipWithMarks : public PlainSkip {
public:
    explicit SkipWithMarks(BB_CTOR_ARGS) : PlainSkip(BB_CTOR_PASS), m_marks(*this) {}
    bool HasSpecialBBmark() override { return m_marks.HandedOut(); }
    u16* GetSpecialBBmark() override { return m_marks.Table(); }

protected:
    MarkTable m_marks;
};

}  // namespace kit
