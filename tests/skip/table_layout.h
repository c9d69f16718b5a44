// Test support for the table-page skip schemes: the four sockets' factory
// bad blocks, a page of a target's layout written byte by byte, and how a
// target sees a page of this device.
//
// The layouts are the targets' own, in the byte order of an 8-bit device.
// This device has a 16-bit bus and its targets read each word low byte
// first, so a page is compared as the target sees it: the two bytes of every
// device word exchanged (targetView).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/engine_bench.h"

namespace tablepages {

using namespace testsupport;

inline constexpr u32 kBlocks = 2048;
inline constexpr u32 kPages = 64;
inline constexpr u32 kPageBytes = 4224;  // 2048 + 64 words

// The factory bad blocks of the four sockets (lane 0 first).
inline const std::array<std::vector<u32>, 4> kBad = {{{5, 0x123}, {}, {1, 2, 0x456, 1500}, {0x123, 0x456, 2000}}};

inline std::vector<u8> targetView(std::vector<u8> device) {
    for (std::size_t k = 0; k + 1 < device.size(); k += 2) std::swap(device[k], device[k + 1]);
    return device;
}

// A page of the target's layout (of this device's page size unless told):
// all 0xFF, then the bytes put into it.
struct Layout {
    Layout() = default;
    explicit Layout(std::size_t bytes) : b(bytes, 0xFF) {}
    std::vector<u8> b = std::vector<u8>(kPageBytes, 0xFF);
    Layout& at(u32 off, std::initializer_list<u8> bytes) {
        for (u8 v : bytes) b.at(off++) = v;
        return *this;
    }
    Layout& text(u32 off, const char* s) {
        for (; *s; ++s) b.at(off++) = static_cast<u8>(*s);
        return *this;
    }
    Layout& le16(u32 off, u32 v) { return at(off, {u8(v), u8(v >> 8)}); }
    Layout& le32(u32 off, u32 v) { return at(off, {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}); }
    Layout& be16(u32 off, u32 v) { return at(off, {u8(v >> 8), u8(v)}); }
};

// The lane's good blocks in ascending order.
inline std::vector<u32> goodBlocks(const std::vector<u32>& bad, u32 blocks = kBlocks) {
    std::vector<u32> g;
    for (u32 b = 0; b < blocks; ++b)
        if (std::find(bad.begin(), bad.end(), b) == bad.end()) g.push_back(b);
    return g;
}

inline std::vector<u32> sorted(std::vector<u32> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The summary line the framework posts for a lane's bad blocks.
inline std::string summary(int lane, const std::vector<u32>& bad) {
    std::string s = "Skt" + std::to_string(4 - lane) + " bad blocks= <";
    char n[8];
    std::snprintf(n, sizeof n, "%2u", static_cast<unsigned>(bad.size()));
    s += n;
    s += ">";
    for (u32 b : sorted(bad)) s += " " + std::to_string(b) + ",";
    return s;
}

inline Scenario tableScenario(u32 scheme, std::vector<std::pair<u32, u32>> selected) {
    Scenario s;
    s.scheme = scheme;
    s.imageBlocks = kBlocks;
    s.bad = kBad;
    s.selected = std::move(selected);
    return s;
}

// The job passed on every socket, the host was told each socket's bad
// blocks, and image block `log` sits whole in the lane's good block `good`.
inline void expectImageAndSummary(const EngineBench& e, const char* name,
                                  std::initializer_list<std::pair<u32, u32>> where) {
    expectJobPassed(e);
    EXPECT_TRUE(e.logged(std::string("Bad blocking scheme = ") + name, true));
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        EXPECT_TRUE(e.logged(summary(lane, e.scenario.bad[lane]), true)) << summary(lane, e.scenario.bad[lane]);
        const std::vector<u32> good = goodBlocks(e.scenario.bad[lane]);
        for (const auto& [log, g] : where) EXPECT_EQ(e.blockAt(lane, good[g]), log) << "image block " << log;
        for (u32 b : e.scenario.bad[lane]) EXPECT_TRUE(e.untouched(lane, b)) << "bad block " << b;
    }
}

}  // namespace tablepages
