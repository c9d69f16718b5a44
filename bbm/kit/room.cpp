// Lanes a scheme's blocks do not fit on: failed alone at power-up, then
// translated nowhere.
#include <cstdarg>
#include <cstdio>

#include "bbm/kit/internal.h"
#include "bbm/kit/kit.h"

namespace kit {

u32 ProgrammedEnd(const BadBlockMgr& s, u32 n) {
    FlashProgAPI* api = Access::Api(s);
    while (n > 0 && !api->BlockEnableGet(BLOCK_OP_PROGRAM, n - 1)) --n;
    return n;
}

bool LaneRoom::Check(u32 blocks, u32 shift, u32 limit, const char* text) {
    const u32 end = ProgrammedEnd(m_owner, blocks);
    if (end == 0) return false;
    const u32 highest = end - 1 + shift;
    const u16 active = ActiveLanes();
    bool noneLeft = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(active & (1u << i)) || Access::SkipWalk(m_owner, i, highest, 0) < limit) continue;
        noneLeft = Fail(i, text, LaneNumber(LABEL_SOCKET, i)) || noneLeft;
    }
    return noneLeft;
}

bool LaneRoom::Fail(int lane, const char* fmt, ...) {
    char text[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    m_out = static_cast<u16>(m_out | (1u << lane));
    return LaneFail(m_owner, lane, text);
}

bool LaneRoom::Fits(u32 most) {
    bool noneLeft = false;
    m_out = static_cast<u16>(m_out | TableFits(m_owner, most, noneLeft));
    return noneLeft;
}

// A lane the framework's checks failed (more bad blocks than allowed) may
// run past the device; only a lane still in the job makes that an error.
void LaneRoom::Translate(u32 x, u32 phys[4], u32 startBlk, Origin at) const {
    const u16 nowhere =
        static_cast<u16>(m_out | Access::SkipTranslate(m_owner, x, phys, startBlk, ActiveLanes() & ~m_out & 0xF, at));
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (nowhere & (1u << i)) phys[i] = kNoBlock;
}

u16 TableFits(BadBlockMgr& s, u32 most, bool& noneLeft) {
    const u16 active = ActiveLanes();
    u16 failed = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const u32 listed = Access::Listed(s, i);
        if (!(active & (1u << i)) || listed <= most) continue;
        failed = static_cast<u16>(failed | (1u << i));
        noneLeft = LaneFailf(s, i, "Too many bad blocks for the table on Skt%d: %u listed, %u fit",
                             LaneNumber(LABEL_SOCKET, i), listed, most) ||
                   noneLeft;
    }
    return failed;
}

}  // namespace kit
