// Lanes a scheme's blocks do not fit on: failed alone at power-up, then
// translated nowhere.
#include <cstdarg>
#include <cstdio>

#include "bbm/kit/internal.h"
#include "bbm/kit/kit.h"

namespace kit {

bool LaneRoom::Check(u32 highest, u32 limit, const char* text) {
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
    const u32 blocks = Access::DevBlocks(m_owner);
    const u16 active = ActiveLanes();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (Out(i)) {
            phys[i] = kNoBlock;
            continue;
        }
        phys[i] = Access::SkipWalk(m_owner, i, x, startBlk);
        if (phys[i] < blocks) continue;
        if (active & (1u << i)) Raise(m_owner, ERR_ADDR_RANGE, at, nullptr);
        phys[i] = kNoBlock;
    }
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
