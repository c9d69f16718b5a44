// Replacement blocks from a reserved area: counted from one end
// (ReservePool), or from both ends of one window (TwoEndedReserve).
#pragma once
#include "bbm/kit/lanes.h"

namespace kit {

// A reserved area [first, first + count) handed out per lane as
// replacement blocks, from the top down or from the bottom up, stepping
// over the lane's listed bad blocks.
class ReservePool {
public:
    ReservePool() = default;
    ReservePool(u32 first, u32 count, bool topDown) { Set(first, count, topDown); }
    void Set(u32 first, u32 count, bool topDown);
    // Every lane starts again from the area's first end.
    void Reset();
    // The next good block of the area on this lane; kNoBlock when used up.
    u32 Take(const LaneList& bad, int lane);
    bool Inside(u32 blk) const { return blk >= m_first && blk - m_first < m_count; }
    u32 First() const { return m_first; }
    u32 Count() const { return m_count; }
    bool TopDown() const { return m_topDown; }
    // Blocks of the area passed on this lane since the last Reset.
    u32 Used(int lane) const { return m_used[lane]; }

private:
    u32 m_first = 0, m_count = 0;
    bool m_topDown = true;
    u32 m_used[MAX_SOCKET_NUM] = {};  // blocks of the area passed, per lane
};

// One lane's reserved area [first, end) taken from both ends at once: Down
// hands out the highest good block not yet taken, Up the lowest; what lies
// between the two ends is still free. The ends never pass each other: once
// they meet, every further take answers kNoBlock and Overflowed holds.
class TwoEndedReserve {
public:
    TwoEndedReserve(const LaneList& bad, u32 first, u32 end) : m_bad(bad), m_lo(first), m_hi(s64(end) - 1) {}
    u32 Down();
    u32 Up();
    // Whether a take found no good block left.
    bool Overflowed() const { return m_overflow; }

private:
    LaneList m_bad;
    s64 m_lo, m_hi;  // the free window [m_lo, m_hi] (empty once m_lo > m_hi)
    bool m_overflow = false;
};

}  // namespace kit
