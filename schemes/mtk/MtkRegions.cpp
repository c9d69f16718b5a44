// The file-system regions of a MediaTek image.
#include "schemes/mtk/MtkRegions.h"

namespace mtk {

FsRegion RegionRead(kit::ImageReader& im, u32 first, u32 diskEnd, TableBlocks shape) {
    FsRegion r;
    r.first = first;
    const u64 mainBlock = u64(im.MainBytes()) * im.PagesPerBlock();
    const u64 at = u64(first) * im.PagesPerBlock() * im.PageBytes();
    u8 h[kRegionHeaderBytes];
    im.ReadMain(im.Offset("region header", at, kRegionHeaderBytes), h, kRegionHeaderBytes);
    auto word = [&h](u32 i) { return kit::Le32Get(h + 4 * i); };
    r.headerBlocks = word(0);
    r.groups = word(1);
    const u32 entries = word(2);
    r.dataBlocks = word(3);
    r.reserveFirst = word(5);
    r.tableBytes = word(7);
    if (r.headerBlocks == 0) im.Refuse("region header blocks", 0, 1);
    if (r.groups == 0 || r.groups > kGroupsMost) im.Refuse("region groups", r.groups, kGroupsMost);
    if (r.dataBlocks > entries) im.Refuse("region data blocks", r.dataBlocks, entries);
    if (r.reserveFirst < r.dataBlocks || r.reserveFirst > entries)
        im.Refuse("region first spare entry", r.reserveFirst, entries);
    if (r.dataBlocks && r.tableBytes < 16 + 2ull * r.dataBlocks)
        im.Refuse("region mapping table size", r.tableBytes, 16 + 2ull * r.dataBlocks);
    if (shape == TABLE_ONE && r.tableBytes > mainBlock) im.Refuse("region mapping table size", r.tableBytes, mainBlock);
    r.tableBlocks = shape == TABLE_ONE ? 1u : static_cast<u32>((r.tableBytes + mainBlock - 1) / mainBlock);
    const u64 end = u64(first) + r.headerBlocks + r.tableBlocks + r.dataBlocks;
    if (end > diskEnd) im.Refuse("region end", end, diskEnd);
    // The entries lie in the header blocks' main areas.
    const u64 tableEnd = kRegionHeaderBytes + 4ull * entries;
    if (tableEnd > u64(r.headerBlocks) * mainBlock) im.Refuse("region entries", entries, r.headerBlocks * mainBlock);
    r.entry.resize(entries);
    u64 pos = at + kRegionHeaderBytes;
    for (u32 k = 0; k < entries; ++k) {
        u8 b[4];
        pos = im.ReadMain(pos, b, 4);
        const u32 e = kit::Le32Get(b);
        im.Block("region entry block", FsRegion::Phys(e));
        if (FsRegion::Group(e) >= r.groups) im.Refuse("region entry group", FsRegion::Group(e), r.groups);
        r.entry[k] = e;
    }
    return r;
}

bool RegionPlace(const FsRegion& r, const u8* used, u32* map, std::vector<Replacement>& out, bool tableAboveCursor) {
    u32 cursor[kGroupsMost];
    for (u32 g = 0; g < r.groups; ++g) cursor[g] = r.reserveFirst;
    const u32 n = static_cast<u32>(r.entry.size());
    for (u32 j = 0; j < r.dataBlocks; ++j) {
        const u32 own = FsRegion::Phys(r.entry[j]);
        if (!used[own]) {
            map[r.Data() + j] = own;
            continue;
        }
        const u32 g = FsRegion::Group(r.entry[j]);
        u32 k = cursor[g];
        while (k < n && (FsRegion::Group(r.entry[k]) != g || used[FsRegion::Phys(r.entry[k])])) ++k;
        if (k >= n) return false;
        map[r.Data() + j] = FsRegion::Phys(r.entry[k]);
        out.push_back({j, g, k / r.groups});
        cursor[g] = k + 1;
    }
    // The mapping-table blocks from the top of the table down.
    s64 q = static_cast<s64>(n) - 1;
    const s64 floor = static_cast<s64>(cursor[0]) + (tableAboveCursor ? 1 : 0);
    for (u32 m = 0; m < r.tableBlocks; ++m) {
        while (q >= floor && (FsRegion::Group(r.entry[static_cast<u32>(q)]) != 0 ||
                              used[FsRegion::Phys(r.entry[static_cast<u32>(q)])]))
            --q;
        if (q < floor) return false;
        map[r.Mapping() + m] = FsRegion::Phys(r.entry[static_cast<u32>(q)]);
        --q;
    }
    return true;
}

void RegionTableEdit(const FsRegion& r, const std::vector<Replacement>& edits, u32 tablePage, u32 mainBytes,
                     kit::PageWriter& w) {
    const u64 lo = u64(tablePage) * mainBytes, hi = lo + mainBytes;
    auto put = [&](u64 x, u16 v) {
        for (u32 k = 0; k < 2; ++k)
            if (x + k >= lo && x + k < hi) w.Byte(static_cast<u32>(x + k - lo), static_cast<u8>(v >> (8 * k)));
    };
    for (const Replacement& e : edits) {
        put(2ull * e.index, static_cast<u16>(e.ordinal));
        put(u64(r.tableBytes) - 16 + 2ull * e.group, static_cast<u16>(e.ordinal + 1));
    }
}

}  // namespace mtk
