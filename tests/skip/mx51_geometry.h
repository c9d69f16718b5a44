// Test support for the i.MX51 skip schemes: the devices of their pages, the
// work space of the DPS record copies, the byte-unit partition settings.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "sim/host/Host.h"
#include "support/scheme_bench.h"

namespace mx51test {

// 8-bit devices of 16 pages a block: 4096 + 224-byte pages (the DPS
// record scheme), 2048 + 64-byte pages (the table scheme).
inline testsupport::Geometry dpsPages(u32 blocks, u32 maxBad) { return {blocks, blocks, 16, 4096, 224, 8, maxBad}; }
inline testsupport::Geometry tablePages(u32 blocks, u32 maxBad) { return {blocks, blocks, 16, 2048, 64, 8, maxBad}; }

// Five copies of the four record pages.
constexpr u32 kWorkSpace = 5 * 4 * (4096 + 224);

// The bench's image as it is, but page 0 of block blk begins with "BADT".
inline void badtTag(testsupport::SchemeBench& b, u32 blk) {
    const std::function<void(u32, u32, u8*)> before = b.imageFill();
    const testsupport::Geometry g = b.geo;
    b.image([before, g, blk](u32 block, u32 page, u8* bytes) {
        if (before)
            before(block, page, bytes);
        else
            testsupport::defaultImagePage(g, block, page, bytes);
        if (block == blk && page == 0) std::memcpy(bytes, "BADT", 4);
    });
}

// A partition in bytes of main area, as the settings give it.
struct Bytes {
    u32 start, end, length;
};
inline void partitionBytes(sim::Host& h, const std::vector<Bytes>& parts) {
    h.setValue("SMP Partition Number", static_cast<u32>(parts.size()));
    for (u32 j = 0; j < parts.size(); ++j) {
        const std::string n = "SMP Partition " + std::to_string(j + 1);
        h.setValue(n + " Start", parts[j].start);
        h.setValue(n + " End", parts[j].end);
        h.setValue(n + " Length", parts[j].length);
    }
}

// A partition from block first to the last byte of block last, `data`
// blocks of data.
struct Blocks {
    u32 first, last, data;
};
inline void partitions(sim::Host& h, const testsupport::Geometry& g, const std::vector<Blocks>& parts) {
    const u32 b = g.mainWords * g.wordBytes() * g.pagesPerBlock;
    std::vector<Bytes> bytes;
    for (const Blocks& p : parts) bytes.push_back({p.first * b, (p.last + 1) * b - 1, p.data * b});
    partitionBytes(h, bytes);
}

}  // namespace mx51test
