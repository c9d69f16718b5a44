// Test support for the partition schemes run end to end: the reference walk
// of the partition rules, written apart from the scheme kit's; what each
// socket must hold or why it fails; the small devices the jobs run on.
#pragma once
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "schemes_e2e/layout_check.h"
#include "support/engine_bench.h"
#include "types.h"

namespace partref {

constexpr u32 kNone = 0xFFFFFFFFu;

// `count` logical blocks onto the good blocks from `from` upward; where
// pairAt(k), blocks k and k + 1 go together onto two good blocks side by
// side, both on the device. kNone: no block.
inline std::vector<u32> walk(u32 count, u32 from, const std::vector<u32>& badList, u32 devBlocks,
                             const std::function<bool(u32)>& pairAt = {}) {
    const std::set<u32> bad(badList.begin(), badList.end());
    std::vector<u32> out(count, kNone);
    u32 phys = from;
    for (u32 k = 0; k < count; ++k) {
        if (pairAt && pairAt(k) && k + 1 < count) {
            while (phys + 1 < devBlocks && (bad.count(phys) || bad.count(phys + 1))) phys += 2;
            if (phys + 1 < devBlocks) out[k] = phys, out[k + 1] = phys + 1;
            phys = phys + 1 < devBlocks ? phys + 2 : devBlocks;
            ++k;
            continue;
        }
        while (phys < devBlocks && bad.count(phys)) ++phys;
        if (phys < devBlocks) out[k] = phys++;
    }
    return out;
}

inline std::vector<u32> range(u32 first, u32 count) {
    std::vector<u32> v;
    for (u32 k = 0; k < count; ++k) v.push_back(first + k);
    return v;
}

// A 16-bit device of pages of 2048 + 64 words.
inline sim::NandGeometry x16Device(u32 blocks, u32 pagesPerBlock) {
    sim::NandGeometry g;
    g.blocks = blocks;
    g.pagesPerBlock = pagesPerBlock;
    return g;
}

inline bool blockZeroBad(const std::vector<u32>& bad) { return std::count(bad.begin(), bad.end(), 0u) > 0; }

// What a job must leave on a lane: the layout, or a failure at power-up
// with its line (empty: failed by the framework's own checks, block 0 bad).
struct LaneWant {
    e2e::Layout layout;
    bool failed = false;
    std::string line;
};

// Every lane as wanted: the failed ones hold nothing, each with one report
// and its line; the job passed on the others.
inline void expectLanes(const testsupport::EngineBench& e, const std::array<LaneWant, 4>& want) {
    u8 failed = 0;
    std::vector<sim::Host::FailReport> reports;
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const LaneWant& w = want[lane];
        if (w.failed) {
            failed = static_cast<u8>(failed | (1u << lane));
            reports.push_back(e2e::laneFailed(lane));
            if (!w.line.empty()) {
                EXPECT_EQ(e2e::logCount(e, w.line), 1) << w.line;
            }
        }
        e2e::expectLayout(e, lane, w.failed ? e2e::Layout{} : w.layout);
    }
    testsupport::expectJobPassed(e, failed);
    e2e::expectReports(e, reports);
    e2e::expectBadBlockSummaries(e);
}

// The error the scenario's Initialize raised, after a job that must have
// written nothing.
inline std::optional<sim::HostError> initializeError(const testsupport::Scenario& s) {
    testsupport::EngineBench e(s);
    e.run();
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u) << "lane " << lane;
    return e.step(sim::Step::Initialize).error;
}

}  // namespace partref
