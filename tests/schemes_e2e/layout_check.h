// Test support for the partition schemes run end to end: what each socket's
// device must hold after the job, written out by the test as runs of image
// blocks on device blocks, and checked page by page, byte for byte, against
// the test's own image; what the host was told.
//
//   EngineBench e(s);
//   strictDevices(e);                          // a command no device takes fails the test
//   e.run();
//   expectLayout(e, 0, {{0, 0, 3}, {3, 4, 5}});  // lane 0: image 0-2 on 0-2, 3-7 on 4-8
//   expectReports(e, {{AlgorithmTypes::READ, 0x8, 0, 1}});
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/engine_bench.h"

namespace e2e {

// Image blocks log .. log + count - 1 on device blocks phys .. phys + count - 1.
struct Run {
    u32 log, phys, count;
};
using Layout = std::vector<Run>;

// Whether the scheme programs that page of an image block (default: every page).
using PagesOf = std::function<bool(u32 log, u32 page)>;

// The lane's device holds the layout's image pages and nothing else: its
// factory-bad blocks hold what the factory left, every other page is erased
// (but for the blocks `unchecked`, which the test looks at itself).
inline void expectLayout(const testsupport::EngineBench& e, int lane, const Layout& layout, const PagesOf& pages = {},
                         const std::vector<u32>& unchecked = {}) {
    SCOPED_TRACE("lane " + std::to_string(lane) + " (socket " + std::to_string(4 - lane) + ")");
    std::map<u32, u32> logOf;
    for (const Run& r : layout)
        for (u32 k = 0; k < r.count; ++k) {
            ASSERT_TRUE(logOf.emplace(r.phys + k, r.log + k).second) << "the layout puts two blocks on " << r.phys + k;
            ASSERT_FALSE(e.factoryBad(lane, r.phys + k)) << "the layout puts data on bad block " << r.phys + k;
        }
    int faults = 0;
    std::vector<u8> want(e.geo.pageBytes());
    for (u32 blk = 0; blk < e.geo.blocks && faults < 5; ++blk) {
        if (std::find(unchecked.begin(), unchecked.end(), blk) != unchecked.end()) continue;
        if (e.factoryBad(lane, blk)) {
            if (!e.untouched(lane, blk)) {
                ADD_FAILURE() << "factory-bad block " << blk << " was written";
                ++faults;
            }
            continue;
        }
        const auto it = logOf.find(blk);
        for (u32 pg = 0; pg < e.geo.pagesPerBlock && faults < 5; ++pg) {
            const bool data = it != logOf.end() && (!pages || pages(it->second, pg));
            if (!data) {
                if (e.written(lane, blk, pg)) {
                    const auto name = e.imageAt(lane, blk, pg);
                    ADD_FAILURE() << "block " << blk << " page " << pg << " should be erased; it holds "
                                  << (name
                                          ? "image page " + std::to_string(name->blk) + "/" + std::to_string(name->page)
                                          : std::string("other data"));
                    ++faults;
                }
                continue;
            }
            e.imagePage(it->second, pg, want.data());
            if (e.pageRead(lane, blk, pg) != want) {
                const auto name = e.imageAt(lane, blk, pg);
                ADD_FAILURE() << "block " << blk << " page " << pg << " should hold image page " << it->second << "/"
                              << pg << "; it holds "
                              << (name ? "image page " + std::to_string(name->blk) + "/" + std::to_string(name->page)
                                       : std::string(e.written(lane, blk, pg) ? "other data" : "nothing"));
                ++faults;
            }
        }
    }
}

// Exactly these failure reports, in this order, over the whole job.
inline void expectReports(const testsupport::EngineBench& e, const std::vector<sim::Host::FailReport>& want) {
    const auto& got = e.host().failReports();
    ASSERT_EQ(got.size(), want.size()) << "failure reports";
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].op, want[i].op) << "report " << i;
        EXPECT_EQ(got[i].lanes, want[i].lanes) << "report " << i;
        EXPECT_EQ(got[i].address, want[i].address) << "report " << i;
        EXPECT_EQ(got[i].data, want[i].data) << "report " << i;
    }
}

// The socket failed for a bad-block reason: one report for its lane.
inline sim::Host::FailReport laneFailed(int lane) {
    sim::Host::FailReport r{};
    r.op = AlgorithmTypes::READ;
    r.lanes = static_cast<u8>(1u << lane);
    r.address = 0;
    r.data = 1;
    return r;
}

// How often the event log holds exactly this line.
inline long logCount(const testsupport::EngineBench& e, const std::string& line) {
    const auto& log = e.host().eventLog();
    return std::count(log.begin(), log.end(), line);
}

// The power-up summary the host is told of a lane's bad blocks: "Skt<socket>
// bad blocks= <count>" and " <block>," for each, ascending; a line longer
// than 85 characters is posted in pieces of at most 85 that each end with a
// comma (the piece after the last one whole).
inline std::vector<std::string> badBlockSummary(int lane, std::vector<u32> bad) {
    std::sort(bad.begin(), bad.end());
    char head[32];
    std::snprintf(head, sizeof head, "Skt%d bad blocks= <%2u>", 4 - lane, static_cast<unsigned>(bad.size()));
    std::string line = head;
    for (u32 b : bad) line += " " + std::to_string(b) + ",";
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (line.size() - at > 85) {
        const std::size_t comma = line.rfind(',', at + 84);
        pieces.push_back(line.substr(at, comma + 1 - at));
        at = comma + 1;
    }
    pieces.push_back(line.substr(at));
    return pieces;
}

// Every lane's summary of its factory-bad blocks is in the event log, its
// pieces one after the other.
inline void expectBadBlockSummaries(const testsupport::EngineBench& e) {
    const auto& log = e.host().eventLog();
    for (int lane = 0; lane < 4; ++lane) {
        const std::vector<std::string> want = badBlockSummary(lane, e.scenario.bad[lane]);
        const auto at = std::search(log.begin(), log.end(), want.begin(), want.end());
        EXPECT_NE(at, log.end()) << "lane " << lane << ": the event log lacks \"" << want.front() << "\""
                                 << (want.size() > 1 ? " (in " + std::to_string(want.size()) + " pieces)" : "");
    }
}

// Every device refuses quietly nothing: a command no device would take (an
// address beyond the device, a program over data) is recorded.
inline void strictDevices(testsupport::EngineBench& e) {
    for (int n = 0; n < 4; ++n) e.lane(n).strictSet(true);
}
inline void expectNoViolations(testsupport::EngineBench& e) {
    for (int n = 0; n < 4; ++n)
        for (const std::string& v : e.lane(n).violations()) ADD_FAILURE() << "lane " << n << ": " << v;
}

// Two jobs on the same devices, the second over what the first wrote: each
// passes with no failure reported, nothing the devices refused and every
// lane's bad blocks summed up for the host; every lane holds what expect
// says; after(job), when set, adds the job's own checks.
inline void expectTwoJobs(testsupport::EngineBench& e, const std::function<void(int)>& expect,
                          const std::function<void(int)>& after = {}) {
    strictDevices(e);
    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE("job " + std::to_string(job + 1));
        e.run(testsupport::userSteps());
        expectJobPassed(e);
        expectReports(e, {});
        expectNoViolations(e);
        expectBadBlockSummaries(e);
        if (after) after(job);
        for (int lane = 0; lane < 4; ++lane) expect(lane);
    }
}

// Every page of every socket, for a second job to leave as it found them.
using Pages = std::vector<std::vector<u8>>;
inline Pages everyPage(const testsupport::EngineBench& e) {
    Pages all;
    for (int lane = 0; lane < 4; ++lane)
        for (u32 b = 0; b < e.geo.blocks; ++b)
            for (u32 pg = 0; pg < e.geo.pagesPerBlock; ++pg) all.push_back(e.pageRead(lane, b, pg));
    return all;
}
inline void expectPagesAsBefore(const testsupport::EngineBench& e, const Pages& before) {
    std::size_t k = 0;
    for (int lane = 0; lane < 4; ++lane)
        for (u32 b = 0; b < e.geo.blocks; ++b)
            for (u32 pg = 0; pg < e.geo.pagesPerBlock; ++pg, ++k)
                ASSERT_EQ(e.pageRead(lane, b, pg), before[k]) << "lane " << lane << " block " << b << " page " << pg;
}

// A job, then a second one on the devices the first wrote: after each the
// job holds what expect says, and the second leaves every page as it was.
inline void expectSecondJobAsTheFirst(testsupport::EngineBench& e, const std::function<void()>& expect) {
    e.run();
    expect();
    const Pages first = everyPage(e);
    e.run();
    expect();
    expectPagesAsBefore(e, first);
}

}  // namespace e2e
