// Test support for the partition schemes that write two-bit bad-block
// tables: where the partition rules put each image block on a socket (the
// reference the tests hold the devices to), the table area a socket's bad
// blocks give, and snapshots of what the devices hold, for a second job.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mpf/qmp_settings.h"
#include "schemes_e2e/layout_check.h"
#include "support/engine_bench.h"

namespace e2e {

// Each partition's first `length` image blocks on the good blocks of the
// partition from its start upward (one run per block).
inline Layout partitionLayout(const std::vector<mpftest::Part>& parts, const std::vector<u32>& bad) {
    Layout l;
    for (const mpftest::Part& p : parts) {
        if (p.start == mpftest::UNUSED) continue;
        u32 phys = p.start;
        for (u32 k = 0; k < p.length; ++k, ++phys) {
            while (std::find(bad.begin(), bad.end(), phys) != bad.end()) ++phys;
            l.push_back({p.start + k, phys, 1});
        }
    }
    return l;
}

// The device blocks a layout puts the image blocks [first, last] on.
inline std::vector<u32> blocksOf(const Layout& l, u32 first, u32 last) {
    std::vector<u32> out;
    for (const Run& r : l)
        for (u32 k = 0; k < r.count; ++k)
            if (r.log + k >= first && r.log + k <= last) out.push_back(r.phys + k);
    return out;
}

// A two-bit table area of `bytes` bytes: 0xFF, and 00b in the pair of every
// listed block below bytes * 4 (block b in byte b / 4, bits 2(b % 4) up).
inline std::vector<u8> tableArea(u32 bytes, const std::vector<u32>& bad, u32 firstBlock = 0) {
    std::vector<u8> t(bytes, 0xFF);
    for (u32 b : bad)
        if (b >= firstBlock && b - firstBlock < bytes * 4)
            t[(b - firstBlock) / 4] &= static_cast<u8>(~(3u << (2 * ((b - firstBlock) % 4))));
    return t;
}

// A device of this module's pages (x16), of 64 blocks of 4 pages: the
// table schemes' small jobs.
inline sim::NandGeometry smallX16() {
    sim::NandGeometry g = sim::NandGeometry::x16Default();
    g.blocks = 64;
    g.pagesPerBlock = 4;
    return g;
}
inline testsupport::Scenario smallJob(u32 scheme, std::array<std::vector<u32>, 4> bad,
                                      std::function<void(sim::Host&)> settings) {
    testsupport::Scenario s;
    s.scheme = scheme;
    s.device = smallX16();
    s.deviceBadMax = 8;
    s.imageBlocks = 64;
    s.bad = std::move(bad);
    s.settings = std::move(settings);
    return s;
}
// The same job on devices g (a whole device of few pages per block), on the
// accelerated FPGA.
inline void onDevice(testsupport::Scenario& s, const sim::NandGeometry& g, u32 badMax) {
    s.device = g;
    s.deviceBadMax = badMax;
    s.imageBlocks = g.blocks;
}
inline sim::ProgrammerConfig accelerated() {
    sim::ProgrammerConfig cfg;
    cfg.fpga = sim::FpgaConfig::of(sim::FpgaKind::Accelerated);
    return cfg;
}

// The job was refused at Initialize with 553 and this text, before any
// block was touched.
inline void expectRefused(const testsupport::EngineBench& e, const std::string& text) {
    const auto& err = e.step(sim::Step::Initialize).error;
    ASSERT_TRUE(err) << "accepted";
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text.value_or(""), text);
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u);
}

inline std::vector<u8> bytesOf(std::initializer_list<int> v) { return std::vector<u8>(v.begin(), v.end()); }
inline std::vector<u8> slice(const std::vector<u8>& p, u32 at, u32 n) {
    return std::vector<u8>(p.begin() + at, p.begin() + at + n);
}

// Every page of every lane's device.
using Snapshot = std::map<std::tuple<int, u32, u32>, std::vector<u8>>;
inline Snapshot snapshot(const testsupport::EngineBench& e) {
    Snapshot s;
    for (int lane = 0; lane < 4; ++lane)
        for (u32 b = 0; b < e.geo.blocks; ++b)
            for (u32 pg = 0; pg < e.geo.pagesPerBlock; ++pg)
                if (e.written(lane, b, pg)) s[{lane, b, pg}] = e.pageRead(lane, b, pg);
    return s;
}
inline void expectSameDevices(const Snapshot& before, const Snapshot& after) {
    int faults = 0;
    for (const auto& [at, page] : before) {
        const auto it = after.find(at);
        if (it == after.end() || it->second != page) {
            if (++faults <= 5)
                ADD_FAILURE() << "lane " << std::get<0>(at) << " block " << std::get<1>(at) << " page "
                              << std::get<2>(at) << " differs after the second job";
        }
    }
    EXPECT_EQ(before.size(), after.size()) << "pages written";
}

}  // namespace e2e
