// The kit's lane services: errors on a scheme's behalf, the lane lists and
// failures, the lane maps and their range walk, generated pages and the
// reserve pool.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bbm/kit/internal.h"
#include "bbm/kit/kit.h"
#include "frame/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace kit {

// Carries the per-lane work of the kit: raising errors, failing single lanes, mapping logical
// blocks around each lane's bad blocks, and handing out buffers and reserve blocks. Listed gives a
// view of one lane's bad-block list, and the walks and reserves query it to choose good blocks.
// LaneMaps keeps the results; Allocate must come before a walk, and Restrict later uses the maps
// to withhold page data from lanes without a block. Running out of blocks is answered with
// kNoBlock, while a missing buffer raises an error.
void Raise(const BadBlockMgr& s, u32 code, Origin at, const char* text) {
    Access::Api(s)->ErrorThrow(code, at.line, at.file, text);
    // A host's ErrorThrow does not return; should one do so, the operation
    // still must not go on.
    throw LmNoHostError{code};
}

// Text beyond 159 characters is cut off. The buffer is local, yet Raise can use it because this
// frame lives until the throw.
void Raisef(const BadBlockMgr& s, u32 code, Origin at, const char* fmt, ...) {
    char text[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    Raise(s, code, at, text);
}

u16 ActiveLanes() { return ActiveDUTMaskGet(); }

void Debug(const char* fmt, ...) {
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    // Passed as an argument, not as the format, so a percent sign in the finished text is not
    // interpreted again.
    dbgprintf("%s", text);
}

// Both ends are inclusive and the list may be in any order; a block listed twice counts twice, and
// lo above hi gives 0.
u32 LaneList::BadIn(u32 lo, u32 hi) const {
    u32 n = 0;
    for (const BadBlkTable& e : *this)
        if (e.bad_blk >= lo && e.bad_blk <= hi) ++n;
    return n;
}

// A block that is not listed stands for itself; with duplicates the first entry wins.
u32 LaneList::Replacement(u32 blk) const {
    for (const BadBlkTable& e : *this)
        if (e.bad_blk == blk) return e.repl_blk;
    return blk;
}

LaneList Listed(const BadBlockMgr& s, int lane) { return {Access::List(s, lane), Access::Listed(s, lane)}; }

bool LaneFail(BadBlockMgr& s, int lane, const char* text, u32 data, u32 address) {
    FlashProgAPI* api = Access::Api(s);
    api->EvtLogPost(text);
    // A zero answer from the host becomes true, which callers take to mean no socket is left and
    // the operation should stop.
    return api->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << lane), address, static_cast<u16>(data)) ==
           0;
}

bool LaneFailf(BadBlockMgr& s, int lane, const char* fmt, ...) {
    char text[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    return LaneFail(s, lane, text);
}

// k counts from 1 at the device's end. The list must be ascending, because the scan runs from its
// last entry and stops at the first one below phys. With 1024 blocks and 1023 bad, k = 1 gives
// 1022 and k = 2 gives 1021.
u32 TopDown(const LaneList& bad, u32 devBlocks, u32 k) {
    u32 phys = devBlocks - k;
    for (u32 e = bad.count; e > 0 && bad[e - 1] >= phys; --e) --phys;
    return phys;
}

u32 SkipDown(const LaneList& bad, u32 log, u32 top) {
    // Each pass moves the block down past the bad blocks between it and the
    // top of the last pass.
    u32 c = log, hi = top;
    // For log 100, top 102 and bad blocks 99 and 101: the first pass finds 101 and moves to 99,
    // the second finds 99 and moves to 98, the third finds nothing and answers 98.
    for (;;) {
        const u32 n = hi >= c ? bad.BadIn(c, hi) : 0;
        if (n == 0) return c;
        // Moving down would pass block 0. Returning here also keeps c - 1 below from wrapping,
        // since c is at least 1 afterwards.
        if (n > c) return kNoBlock;
        hi = c - 1;
        c -= n;
    }
}

// --- Lane maps ------------------------------------------------------------------

LaneMaps::LaneMaps(BadBlockMgr& owner) : m_owner(owner), m_blocks(Access::DevBlocks(owner)) {}

LaneMaps::~LaneMaps() {
    for (u32*& m : m_map) {
        // Buffers go back through the owner's host interface, so the owner must still be usable at
        // this point.
        if (m) Access::Api(m_owner)->BufferFree(m);
        m = nullptr;
    }
}

void LaneMaps::Allocate(Origin at, const char* noBuffer) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        // A repeated call keeps the maps a lane already has, contents included.
        if (m_map[i]) continue;
        m_map[i] = static_cast<u32*>(Access::Api(m_owner)->BufferAlloc(4 * m_blocks));
        if (!m_map[i]) Raise(m_owner, ERR_SETUP, at, noBuffer);
        // Nothing is mapped before the first power-up.
        Clear(i);
    }
}

void LaneMaps::Clear(int lane) {
    if (m_map[lane]) std::memset(m_map[lane], 0xFF, 4 * static_cast<std::size_t>(m_blocks));
}

void LaneMaps::Restrict(u32 log, BadBlockMgr::DATA_MODE_E& mode, u8* data[4]) const {
    u8 placed = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (At(i, log) != kNoBlock) placed |= static_cast<u8>(1u << i);
    if (placed == 0xF) return;
    if (mode == BadBlockMgr::DATA_MODE_SHARED) {
        u8* page = data[0];
        // With no lane placed, clearing the one shared pointer is enough and the mode stays
        // shared.
        if (!placed) {
            data[0] = nullptr;
            return;
        }
        // Lanes now differ, so the shared page is pointed to from each slot before the unplaced
        // ones are cleared. If only lane 2 lacks a block, data[2] alone ends up null.
        mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = page;
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (!(placed & (1u << i))) data[i] = nullptr;
}

u32 LaneMaps::Walk(int lane, u32 first, u32 last, u32 from, bool pairs) {
    u32* map = m_map[lane];
    if (!map || first > last || last >= m_blocks) return from;
    RangeMap(Listed(m_owner, lane), m_blocks, {first, last, from, pairs}, map);
    // The answer is where a following range can start. An unmapped last block gives the device's
    // end, so that the next walk finds nothing either.
    return map[last] == kNoBlock ? m_blocks : map[last] + 1;
}

// Inactive lanes are ignored, so with no active lane the answer is true.
bool LaneMaps::Placed(u32 log) const {
    const u16 active = ActiveLanes();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if ((active & (1u << i)) && At(i, log) == kNoBlock) return false;
    return true;
}

u32 RangeMap(const LaneList& bad, u32 devBlocks, const RangeWalk& w, u32* map) {
    const u32 step = w.pairs ? 2 : 1;
    // A block (or pair) is usable when it lies on the device whole and no
    // listed block falls on it: the last block of an odd device pairs with
    // nothing.
    auto usable = [&](u32 b) { return static_cast<u64>(b) + step <= devBlocks && bad.BadIn(b, b + step - 1) == 0; };
    if (w.inPlace) {
        // The 64-bit counter cannot wrap when last is near the 32-bit maximum. In pairs over 4 to
        // 7 from block 4 with 5 bad, 4 and 5 stay unmapped while 6 and 7 map to themselves.
        for (u64 log = w.first; log <= w.last; log += step) {
            const u64 phys = w.from + (log - w.first);
            const bool whole = log + step - 1 <= w.last && phys + step <= devBlocks;
            const bool use = whole && usable(static_cast<u32>(phys));
            for (u32 k = 0; k < step && log + k <= w.last; ++k)
                map[log + k] = use ? static_cast<u32>(phys + k) : kNoBlock;
        }
        return w.last >= w.first ? bad.BadIn(w.first, w.last) : 0;
    }
    u32 phys = w.from;
    // With blocks 3 and 4 bad, logical 2 to 5 from block 2 land on 2, 5, 6 and 7. Once phys
    // reaches the device's end it stays there, and the remaining entries become kNoBlock.
    for (u64 log = w.first; log <= w.last; log += step) {
        while (phys < devBlocks && !usable(phys)) phys += step;
        for (u32 k = 0; k < step && log + k <= w.last; ++k) map[log + k] = phys + k < devBlocks ? phys + k : kNoBlock;
        if (phys < devBlocks) phys += step;
    }
    return w.last >= w.first ? bad.BadIn(w.first, w.last) : 0;
}

// --- Generated pages --------------------------------------------------------------

LanePages::~LanePages() {
    for (u8*& p : m_buf) {
        if (p) Access::Api(m_owner)->BufferFree(p);
        p = nullptr;
    }
}

void LanePages::Allocate(u32 bytes, Origin at, const char* noBuffer) {
    // Buffers that are already large enough are kept as they are, without a new 0xFF fill.
    if (m_buf[0] && bytes <= m_bytes) return;
    FlashProgAPI* api = Access::Api(m_owner);
    for (u8*& p : m_buf) {
        if (p) api->BufferFree(p);
        p = nullptr;
    }
    m_bytes = bytes;
    for (u8*& p : m_buf) {
        p = static_cast<u8*>(api->BufferAlloc(bytes));
        if (!p) Raise(m_owner, ERR_SETUP, at, noBuffer);
        std::memset(p, 0xFF, bytes);
    }
}

void LanePages::Serve(BadBlockMgr::DATA_MODE_E& mode, u8* data[4], u32 offset) const {
    mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_buf[i] ? m_buf[i] + offset : nullptr;
}

// --- Reserve pool -------------------------------------------------------------------

void ReservePool::Set(u32 first, u32 count, bool topDown) {
    m_first = first;
    m_count = count;
    m_topDown = topDown;
    Reset();
}

void ReservePool::Reset() {
    for (u32& u : m_used) u = 0;
}

u32 ReservePool::Take(const LaneList& bad, int lane) {
    u32& used = m_used[lane];
    while (used < m_count) {
        const u32 b = m_topDown ? m_first + m_count - 1 - used : m_first + used;
        // Bad blocks are counted as used too, so no block is offered twice before a Reset. For a
        // top-down area 1000 to 1003 with 1003 bad, the first Take answers 1002 and leaves used at
        // 2.
        ++used;
        if (!bad.Has(b)) return b;
    }
    return kNoBlock;
}

u32 TwoEndedReserve::Down() {
    while (m_hi >= m_lo && m_bad.Has(static_cast<u32>(m_hi))) --m_hi;
    // The ends have met: the failure is remembered in m_overflow as well as answered with
    // kNoBlock.
    if (m_hi < m_lo) return m_overflow = true, kNoBlock;
    return static_cast<u32>(m_hi--);
}

u32 TwoEndedReserve::Up() {
    while (m_lo <= m_hi && m_bad.Has(static_cast<u32>(m_lo))) ++m_lo;
    if (m_lo > m_hi) return m_overflow = true, kNoBlock;
    // Stepping past the block taken keeps the ends from sharing one. In 1000 to 1003 with 1003
    // bad, Down, Up, Down give 1002, 1000, 1001, and a further Up overflows.
    return static_cast<u32>(m_lo++);
}

}  // namespace kit
