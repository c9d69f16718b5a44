// The replacement map: bad blocks to blocks of a reserve, per lane.
#include "bbm/kit/replace.h"

#include <cstdio>

#include "bbm/kit/access.h"

namespace kit {

bool ReplacementMap::Fail(int lane, bool overlap, u32 listed, bool exhausted) {
    m_out |= static_cast<u16>(1u << lane);
    BadBlkTable* list = Access::ListToWrite(m_owner, lane);
    for (u32 k = 0; k < Access::Listed(m_owner, lane); ++k) list[k].repl_blk = kNoBlock;
    const int number = LaneNumber(m_rules.label, lane);
    char line[160];
    const char* text = exhausted && m_rules.exhausted ? m_rules.exhausted : m_rules.shortage;
    if (overlap)
        std::snprintf(line, sizeof line, m_rules.overlap, number);
    else if (m_rules.args == ARGS_LANE)
        std::snprintf(line, sizeof line, text, number);
    else
        std::snprintf(line, sizeof line, text, static_cast<int>(listed), number, static_cast<int>(pool.Count()));
    return LaneFail(m_owner, lane, line);
}

bool ReplacementMap::Build(u32 dataBlocks) {
    const u32 ends[MAX_SOCKET_NUM] = {dataBlocks, dataBlocks, dataBlocks, dataBlocks};
    return Build(ends);
}

bool ReplacementMap::Build(const u32 dataEnd[MAX_SOCKET_NUM]) {
    const u32 devBlocks = Access::DevBlocks(m_owner);
    const u16 active = ActiveLanes();
    const u32 most = m_rules.most ? m_rules.most : pool.Count();
    m_out = 0;
    pool.Reset();
    bool noneLeft = false;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        const LaneList bad = Listed(m_owner, lane);
        BadBlkTable* list = Access::ListToWrite(m_owner, lane);
        for (u32 k = 0; k < bad.count; ++k) list[k].repl_blk = kNoBlock;
        for (u32& own : m_own[lane]) own = kNoBlock;
        if (!(active & (1u << lane))) continue;
        if (pool.Count() && pool.First() < dataEnd[lane]) {
            noneLeft |= Fail(lane, true, bad.count);
            continue;
        }
        if (bad.count > most) {
            noneLeft |= Fail(lane, false, bad.count);
            continue;
        }
        // The scheme's own blocks first.
        bool shortOf = false;
        if (m_rules.ownFromFarEnd) shortOf = !OwnFromFarEnd(lane, bad);
        for (u32 k = 0; k < m_rules.ownBlocks && k < 4 && !shortOf && !m_rules.ownFromFarEnd; ++k) {
            u32 own = pool.Take(bad, lane);
            while (own != kNoBlock && own >= devBlocks) own = pool.Take(bad, lane);
            m_own[lane][k] = own;
            shortOf = own == kNoBlock;
        }
        // The listed blocks lowest first, whatever the list's order.
        u32 prev = 0;
        for (u32 n = 0; n < bad.count && !shortOf; ++n) {
            u32 at = bad.count;
            for (u32 k = 0; k < bad.count; ++k)
                if ((n == 0 || bad[k] > prev) && (at == bad.count || bad[k] < bad[at])) at = k;
            if (at == bad.count) break;  // the rest repeat blocks already given
            prev = bad[at];
            const bool reserve = pool.Inside(prev);
            const bool paired = !reserve || m_rules.reserveBlocksPaired;
            if (reserve && !m_rules.reserveBlocksTake && !paired) continue;
            if (!m_rules.blocksAboveTake && !reserve && prev >= pool.First() + pool.Count()) continue;
            u32 repl = pool.Take(bad, lane);
            while (repl != kNoBlock && repl >= devBlocks) repl = pool.Take(bad, lane);
            if (IsOwn(lane, repl)) repl = kNoBlock;  // the far end's own blocks reached
            // A block of the reserve holds no data: it needs no replacement
            // unless the target pairs it too.
            if (!paired) continue;
            if (repl == kNoBlock)
                shortOf = true;
            else
                list[at].repl_blk = repl;
        }
        if (shortOf) noneLeft |= Fail(lane, false, bad.count, true);
    }
    return noneLeft;
}

bool ReplacementMap::OwnFromFarEnd(int lane, const LaneList& bad) {
    const u32 devBlocks = Access::DevBlocks(m_owner);
    u32 k = 0;
    for (u32 step = 0; step < pool.Count() && k < m_rules.ownBlocks && k < 4; ++step) {
        const u32 b = pool.TopDown() ? pool.First() + step : pool.First() + pool.Count() - 1 - step;
        if (b < devBlocks && !bad.Has(b)) m_own[lane][k++] = b;
    }
    return k == m_rules.ownBlocks || k == 4;
}

bool ReplacementMap::IsOwn(int lane, u32 blk) const {
    if (blk == kNoBlock) return false;
    for (u32 own : m_own[lane])
        if (own == blk) return true;
    return false;
}

u32 ReplacementMap::Translate(int lane, u32 blk) const {
    if (Out(lane) || blk >= Access::DevBlocks(m_owner)) return kNoBlock;
    return Pairs(lane).Replacement(blk);
}

}  // namespace kit
