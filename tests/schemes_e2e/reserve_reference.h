// Test support for the reserved-area schemes run end to end: where each
// rule puts a socket's bad blocks, written out from the layouts' own words
// (not the module's replacement map), and small helpers the jobs share.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "schemes_e2e/layout_check.h"

namespace reserveref {

using namespace testsupport;
using namespace e2e;

inline bool listed(const std::vector<u32>& bad, u32 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); }
inline std::vector<u32> sorted(std::vector<u32> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The PAN boot area of B blocks, its top R the reserve: the k-th bad block
// below the reserve takes the (k + 1)-th good block counted down from B - 1.
// Answers bad block -> replacement; a block without one maps to B (none).
inline std::map<u32, u32> panMoves(const std::vector<u32>& bad, u32 B, u32 R) {
    std::map<u32, u32> moves;
    u32 next = B - 1;
    for (u32 b : sorted(bad)) {
        if (b >= B - R) continue;
        while (next >= B - R && listed(bad, next)) --next;
        moves[b] = next >= B - R && next < B ? next-- : B;
    }
    return moves;
}

// The file-system style's reserve D - R .. D - 1: the k-th listed bad block
// (all of them, lowest first) takes the k-th reserve block not listed.
// Answers bad block -> replacement (D or more: none left).
inline std::map<u32, u32> fsMoves(const std::vector<u32>& bad, u32 D, u32 R) {
    std::map<u32, u32> moves;
    u32 next = D - R;
    for (u32 b : sorted(bad)) {
        while (next < D && listed(bad, next)) ++next;
        moves[b] = next++;
    }
    return moves;
}

// Blocks first .. first + n - 1.
inline std::vector<u32> blockRun(u32 first, u32 n) {
    std::vector<u32> v;
    for (u32 k = 0; k < n; ++k) v.push_back(first + k);
    return v;
}

// The image blocks 0 .. n - 1 in place but for the moved ones.
inline Layout placed(u32 n, const std::map<u32, u32>& moves) {
    Layout l;
    for (u32 b = 0; b < n; ++b) {
        const auto it = moves.find(b);
        l.push_back({b, it == moves.end() ? b : it->second, 1});
    }
    return l;
}

inline std::vector<sim::Step> jobSteps() { return userSteps(); }

// The socket of `lane` failed at power-up, alone, with this line, and
// nothing was written on it.
inline void expectFailedAlone(const EngineBench& e, int lane, const std::string& line) {
    expectJobPassed(e, static_cast<u8>(1u << lane));
    expectReports(e, {laneFailed(lane)});
    EXPECT_EQ(logCount(e, line), 1) << line;
    EXPECT_EQ(e.dataPages(lane), 0u);
}

// With a line, the socket of `lane` failed alone with it (expectFailedAlone);
// without, the job passed with no failure reported and that lane holds what
// expect says. Every other lane holds what expect says.
inline void expectFailedAloneOrServed(const EngineBench& e, int lane, const char* line,
                                      const std::function<void(int)>& expect) {
    if (line) {
        expectFailedAlone(e, lane, line);
    } else {
        expectJobPassed(e);
        expectReports(e, {});
        expect(lane);
    }
    for (int other = 0; other < 4; ++other)
        if (other != lane) expect(other);
}

// A sweep's job: lane 2 has its single bad block at pos. At block 0 the
// framework fails that socket alone; elsewhere the job passes. Every other
// lane, and lane 2 when served, holds what expect says.
inline void expectSweep(const EngineBench& e, u32 pos, const std::function<void(int)>& expect) {
    expectFailedAloneOrServed(e, 2, pos == 0 ? "Block 0 is bad on Skt2" : nullptr, expect);
}

// A sweep's job (expectSweep) on scenario s, lane 2's bad blocks just pos.
inline void sweepJob(Scenario s, u32 pos, const std::function<void(const EngineBench&, int)>& expect) {
    s.bad[2] = {pos};
    EngineBench e(s);
    e.run(jobSteps());
    expectSweep(e, pos, [&](int lane) { expect(e, lane); });
}

// A page written in a layout's byte order as a device of g holds it: on a
// 16-bit bus each byte pair exchanged (and back again).
inline std::vector<u8> onBus(const Geometry& g, std::vector<u8> p) {
    if (g.busWidth == 16)
        for (std::size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
    return p;
}

// The devices of a small record: this device's pages on `blocks` blocks of
// `pages` pages.
inline sim::NandGeometry smallDevice(u32 blocks, u32 pages) {
    sim::NandGeometry g;
    g.blocks = blocks;
    g.pagesPerBlock = pages;
    return g;
}

}  // namespace reserveref
