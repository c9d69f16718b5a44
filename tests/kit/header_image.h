// The image header the kit's image-reader test scheme (0x1006, in
// image_test.cpp) reads, in structure bytes of page 0 of image block
// `block` (byte i at image byte i ^ 1 on a 16-bit device):
//   0..3     "TSTH"
//   4..7     offset of the run table (image bytes from the block), little-endian
//   8..11    entries in the run table (at most 8)
// Each run table entry: first block, block count (u32 each, little-endian).
#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "support/scheme_bench.h"

namespace kittest {

inline constexpr u32 kImageId = 0x1006;

struct Header {
    const char* tag = "TSTH";
    u32 tableAt = 4224 + 100;  // page 1, byte 100
    u32 runs = 2;
    std::vector<std::pair<u32, u32>> table = {{1, 2}, {6, 3}};
};

// Pages 0 and 1 of image block `block` hold the header and the table; the other
// pages are the bench's.
inline std::function<void(u32, u32, u8*)> headerImage(const testsupport::Geometry& g, const Header& h, u32 block = 0) {
    return [g, h, block](u32 blk, u32 page, u8* bytes) {
        testsupport::defaultImagePage(g, blk, page, bytes);
        if (blk != block || page > 1) return;
        const u64 pageStart = static_cast<u64>(page) * g.pageBytes();
        auto put = [&](u64 i, u8 v) {
            const u64 at = i ^ 1u;
            if (at >= pageStart && at < pageStart + g.pageBytes()) bytes[at - pageStart] = v;
        };
        auto put32 = [&](u64 i, u32 v) {
            for (int k = 0; k < 4; ++k) put(i + k, static_cast<u8>(v >> (8 * k)));
        };
        for (int k = 0; k < 4; ++k) put(k, static_cast<u8>(h.tag[k]));
        put32(4, h.tableAt);
        put32(8, h.runs);
        for (std::size_t r = 0; r < h.table.size(); ++r) {
            put32(h.tableAt + 8 * r, h.table[r].first);
            put32(h.tableAt + 8 * r + 4, h.table[r].second);
        }
    };
}

}  // namespace kittest
