// Lanes a scheme's blocks do not fit on: failed alone at power-up, then
// translated nowhere.
#include <cstdarg>
#include <cstdio>

#include "bbm/kit/access.h"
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

void LaneRoom::Translate(u32 x, u32 phys[4], u32 startBlk, Origin at) const {
    const u32 blocks = Access::DevBlocks(m_owner);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (Out(i)) {
            phys[i] = kNoBlock;
            continue;
        }
        phys[i] = Access::SkipWalk(m_owner, i, x, startBlk);
        if (phys[i] >= blocks) Raise(m_owner, ERR_ADDR_RANGE, at, nullptr);
    }
}

} // namespace kit
