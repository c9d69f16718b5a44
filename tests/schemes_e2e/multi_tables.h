// Test support for the multi-partition schemes with per-socket tables: a
// small device of this device's pages, the QMP partitions' reference
// layout, the settings they need.
#pragma once
#include <algorithm>
#include <array>
#include <functional>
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

// A job of `scheme` on four small devices (64 blocks, 4 bad allowed) with
// these factory bad blocks, the image as large as the device, the settings
// `settings` makes and then `more`.
inline Scenario smallScenario(u32 scheme, sim::NandGeometry device, std::array<std::vector<u32>, 4> bad,
                              std::function<void(sim::Host&)> settings, std::function<void(sim::Host&)> more = {}) {
    Scenario s;
    s.scheme = scheme;
    s.imageBlocks = device.blocks;
    s.device = device;
    s.deviceBadMax = 4;
    s.bad = std::move(bad);
    s.settings = [settings, more](sim::Host& h) {
        if (settings) settings(h);
        if (more) more(h);
    };
    return s;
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

// A partition of the multi-bad-block-scheme family, and its settings
// ("ALG_MBBS: Partition N Start/Length/Size", N from 0).
struct Mbbs {
    u32 start, length, size;
};
inline void setMbbs(sim::Host& h, const std::vector<Mbbs>& parts) {
    for (u32 j = 0; j < parts.size(); ++j) {
        const std::string n = "ALG_MBBS: Partition " + std::to_string(j);
        h.setValue(n + " Start", parts[j].start);
        h.setValue(n + " Length", parts[j].length);
        h.setValue(n + " Size", parts[j].size);
    }
}

// The page as an 8-bit device would hold it, from the device's 16-bit words.
inline std::vector<u8> structureOf(const std::vector<u8>& device) { return tablepages::targetView(device); }

}  // namespace multitables
