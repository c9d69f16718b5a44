// Test support for the schemes that write per-socket table pages beside
// the QMP partitions: a small device of this device's pages, the QMP
// partitions' reference layout, the settings they need.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "mpf/qmp_settings.h"
#include "schemes_e2e/layout_check.h"
#include "skip/table_layout.h"
#include "support/engine_bench.h"

namespace multitables {

using namespace testsupport;

// 64 blocks of 8 pages of 2048 + 64 16-bit words, 4 bad blocks allowed.
inline constexpr u32 kSmallBlocks = 64;
inline sim::NandGeometry smallDevice() {
    sim::NandGeometry g = sim::NandGeometry::x16Default();
    g.blocks = kSmallBlocks;
    g.pagesPerBlock = 8;
    return g;
}

inline bool has(const std::vector<u32>& v, u32 b) { return std::find(v.begin(), v.end(), b) != v.end(); }

// Each used partition's data over the lane's good blocks from its start,
// skipping inside the partition; empty when a partition is short of good
// blocks (the socket fails).
inline e2e::Layout qmpLayout(const std::vector<mpftest::Part>& parts, const std::vector<u32>& bad, bool* fails) {
    e2e::Layout l;
    *fails = false;
    for (const mpftest::Part& p : parts) {
        if (p.start == mpftest::UNUSED) continue;
        u32 inside = 0;
        for (u32 b : bad) inside += b >= p.start && b <= p.end;
        if (inside > p.end - p.start + 1 - p.length) *fails = true;
        u32 phys = p.start;
        for (u32 log = p.start; log < p.start + p.length; ++log, ++phys) {
            while (has(bad, phys)) ++phys;
            l.push_back({log, phys, 1});
        }
    }
    if (has(bad, 0)) *fails = true;
    if (*fails) l.clear();
    return l;
}

// The QMP partitions with their "QMP Partition N Attribute" settings.
inline void setPartitionsWithAttributes(sim::Host& h, const std::vector<mpftest::Part>& parts) {
    mpftest::setPartitions(h, parts);
    for (u32 j = 1; j <= 16; ++j) h.setValue("QMP Partition " + std::to_string(j) + " Attribute", j);
}

// The page as an 8-bit device would hold it, from the device's 16-bit words.
inline std::vector<u8> structureOf(const std::vector<u8>& device) { return tablepages::targetView(device); }

}  // namespace multitables
