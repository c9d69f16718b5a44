// Test support for the DPS record schemes: an image whose record pages hold
// a DPS record (little-endian words at the record's byte offsets) and the
// bench's default layout everywhere else.
#pragma once
#include <array>
#include <set>

#include "schemes/skip/DpsRecord.h"
#include "support/scheme_bench.h"

namespace dpstest {

struct Record {
    u32 signature = dps::kSignature;
    u32 block = 0;                // offset 52
    std::array<u32, 16> kind{};   // entry + 4
    std::array<u32, 16> entry{};  // entry + 8
};

inline Record emptyRecord(u32 block) {
    Record r;
    r.block = block;
    r.kind.fill(dps::kKindEmpty);
    r.entry.fill(0);
    return r;
}

inline void recordWrite(const Record& r, u8* page, dps::Stride stride = dps::kSectors528) {
    dps::Put32(page, r.signature);
    dps::Put32(page + dps::kBlockOff, r.block);
    dps::Put32(page + dps::kBadCountOff, 0xEEEEEEEEu);
    for (u32 j = 0; j < 16; ++j) {
        dps::Put32(page + stride.EntryKindOff(j), r.kind[j]);
        dps::Put32(page + stride.EntryBlockOff(j), r.entry[j]);
    }
}

// Page 0 of every block in recordBlocks carries the record.
inline void recordImage(testsupport::SchemeBench& b, std::set<u32> recordBlocks, Record r,
                        dps::Stride stride = dps::kSectors528) {
    const testsupport::Geometry g = b.geo;
    b.image([g, recordBlocks, r, stride](u32 blk, u32 page, u8* bytes) {
        testsupport::defaultImagePage(g, blk, page, bytes);
        if (page == 0 && recordBlocks.count(blk)) recordWrite(r, bytes, stride);
    });
}

}  // namespace dpstest
