// What a socket's device holds after a skip-style job, checked page by page:
// the physical blocks that hold an image block (every page byte for byte as
// the image has it, main and spare area), the pages a scheme leaves erased,
// the factory-bad blocks as the factory left them, and nothing else.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/engine_bench.h"

namespace skiplayout {

using testsupport::EngineBench;
using testsupport::ImagePage;

// Physical block -> the image block it holds.
using BlockMap = std::map<u32, u32>;

// Logical blocks [0, count) on a lane with these bad blocks, skipped from
// block 0 as a person would count: the n-th block that is not bad.
inline BlockMap plainSkip(std::vector<u32> bad, u32 count, u32 deviceBlocks = 2048) {
    std::sort(bad.begin(), bad.end());
    BlockMap m;
    u32 phys = 0;
    for (u32 log = 0; log < count; ++log, ++phys) {
        while (std::binary_search(bad.begin(), bad.end(), phys)) ++phys;
        if (phys < deviceBlocks) m[phys] = log;
    }
    return m;
}

// Keeps only the entries whose image block is in one of the ranges [first, last].
inline BlockMap only(const BlockMap& m, const std::vector<std::pair<u32, u32>>& ranges) {
    BlockMap out;
    for (const auto& [phys, log] : m)
        for (const auto& r : ranges)
            if (log >= r.first && log <= r.second) out[phys] = log;
    return out;
}

// What else a lane's device shows besides its block map.
struct Exceptions {
    std::set<std::pair<u32, u32>> leftErased;  // image pages (block, page) the scheme leaves unprogrammed
    std::set<u32> badErased;                   // factory-bad blocks the job erased before programming them
};

// The lane's device holds exactly `blocks`: each mapped block the image
// block's pages (on a factory-bad block, ANDed with the factory's marks,
// since programming only clears bits, unless the job erased it first),
// except the image pages left erased; every factory-bad block not mapped as
// the factory left it (but for the bytes the job cleared in it); every
// other page erased. zeroedInBad: bytes of every page the job cleared in
// the factory-bad blocks not mapped.
inline void expectFlash(const EngineBench& e, int lane, const BlockMap& blocks, const Exceptions& x = {},
                        const std::set<u32>& zeroedInBad = {}) {
    SCOPED_TRACE("lane " + std::to_string(lane) + " (socket " + std::to_string(4 - lane) + ")");
    const u32 pages = e.geo.pagesPerBlock;
    int faults = 0;
    for (u32 blk = 0; blk < e.geo.blocks && faults < 5; ++blk) {
        const auto it = blocks.find(blk);
        const bool bad = e.factoryBad(lane, blk);
        if (it == blocks.end()) {
            if (bad) {
                for (u32 pg = 0; pg < pages; ++pg) {
                    std::vector<u8> want = e.factoryPage(lane, blk, pg);
                    for (u32 k : zeroedInBad) want[k] = 0x00;
                    if (e.pageRead(lane, blk, pg) == want) continue;
                    ADD_FAILURE() << "factory-bad block " << blk << " page " << pg << " was changed";
                    ++faults;
                    break;
                }
                continue;
            }
            for (u32 pg = 0; pg < pages; ++pg)
                if (e.written(lane, blk, pg)) {
                    ADD_FAILURE() << "block " << blk << " page " << pg << " should be erased";
                    ++faults;
                    break;
                }
            continue;
        }
        for (u32 pg = 0; pg < pages; ++pg) {
            std::vector<u8> want(e.geo.pageBytes(), 0xFF);
            const bool erased = x.leftErased.count({it->second, pg}) != 0;
            if (!erased) e.imagePage(it->second, pg, want.data());
            if (bad && !x.badErased.count(blk)) {
                const std::vector<u8> f = e.factoryPage(lane, blk, pg);
                for (std::size_t k = 0; k < want.size(); ++k) want[k] &= f[k];
            }
            if (e.pageRead(lane, blk, pg) == want) continue;
            ADD_FAILURE() << "block " << blk << " page " << pg << " should hold "
                          << (erased ? std::string("nothing (erased)")
                                     : "image page " + std::to_string(it->second) + "/" + std::to_string(pg));
            ++faults;
        }
    }
}

// The lines of the event log that begin with prefix, in order.
inline std::vector<std::string> linesStarting(const EngineBench& e, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : e.host().eventLog())
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

}  // namespace skiplayout
