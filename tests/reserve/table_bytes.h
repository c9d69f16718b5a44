// Test support for the reserved-area schemes' tables on this device: bytes
// of a page the scheme generates, as the target reads them (the 16-bit bus
// carries byte i in buffer byte i ^ 1).
#pragma once
#include <vector>

#include "support/scheme_bench.h"

namespace testsupport {

inline std::vector<u8> tableBytes(SchemeBench& b, u32 blk, u32 page, int lane, u32 first, u32 n) {
    const PageData d = b.page(blk, page);
    std::vector<u8> v;
    for (u32 i = first; i < first + n; ++i) v.push_back(d.lane(lane)[i ^ 1]);
    return v;
}

}  // namespace testsupport
