// The pages an IM-file job writes.
#include "schemes/mtk/ImPages.h"

#include <cstring>

namespace mtk {

// Writes the positions and page numbers that ImLane::Place worked out into the structure pages of
// an IM-file job, and converts pages to 528-byte sectors. The page writers set just their own
// fields and leave the other bytes as they find them. SectorParity expects a page that is already
// in the layout SectorLayout produces.
void BrlytPage(const ImFile& im, const ImLane& lane, kit::PageWriter& w) {
    w.Le32(12, lane.bootNext);
    w.Le32(16, lane.bootEnd);
    for (u32 i = 1; i < im.regions.size(); ++i) {
        w.Le32(20 * i + 8, lane.boot[i].startPage);
        w.Le32(20 * i + 12, lane.boot[i].reserveEndPage);
    }
}

void CbrPage(const ImLane& lane, kit::PageWriter& w) { w.Le32(64, lane.codeStart); }

void ListPage(const ImFile& im, const ImLane& lane, kit::PageWriter& w) {
    w.Le32(20, lane.codePrev);
    w.Le32(24, lane.codeStart);
    w.Le32(28, lane.codeEnd);
    const u32 n = im.codeImages - (im.lastIsB ? 1 : 0);
    for (u32 j = 1; j < n; ++j) {
        // The U-image's slot is left out, not closed up: with uImage 2, images 1 and 3 still go to
        // 52 and 84.
        if (static_cast<int>(j) == im.uImage) continue;
        w.Le32(16 * j + 36, lane.code[j].startPage);
        w.Le32(16 * j + 40, lane.code[j].reserveEndPage);
    }
}

void SpacePage(const ImFile& im, const ImLane& lane, u32 ppb, kit::PageWriter& w) {
    const int b = im.lastIsB ? static_cast<int>(im.codeImages) - 1 : -1;
    for (u32 i = 1; i <= 20 && i < im.codeImages; ++i) {
        if (static_cast<int>(i) == im.uImage || static_cast<int>(i) == b) continue;
        const ImRecord& r = lane.code[i];
        // The two runs fill bytes 8..127 and 144..263, which leaves 128..143 for the pairs below;
        // image 11 goes to 144 and image 20 to 252.
        const u32 at = i <= 10 ? 8 + 12 * (i - 1) : 144 + 12 * (i - 11);
        w.Le32(at, r.startPage / ppb);
        w.Le32(at + 4, r.usedEndPage / ppb);
        w.Le32(at + 8, im.images[i].reserve ? r.startPage / ppb + im.images[i].reserve - 1 : r.usedEndPage / ppb);
    }
    auto pair = [&](u32 at, int i) {
        w.Le32(at, i < 0 ? kit::kNoBlock : lane.code[static_cast<u32>(i)].startPage / ppb);
        w.Le32(at + 4, i < 0 ? kit::kNoBlock : lane.code[static_cast<u32>(i)].usedEndPage / ppb);
    };
    pair(128, im.uImage);
    pair(136, b);
    u32 sum = 0;
    // The sum has to come last, as it covers the fields set above and the bytes kept from the
    // page; it wraps at 32 bits.
    for (u32 i = 0; i < 268; i += 4) sum += w.Le32Get(i);
    w.Le32(268, sum);
}

bool CodeTablePage(const ImFile& im, const ImLane& lane, u32 k, u32 page, u32 mainBytes, kit::PageWriter& w) {
    const ImEntry& e = im.images[k];
    const u32 late = (e.attr & kImTableLate) ? 1 : 0;
    if (page < late) return false;
    const u32 n = mainBytes / 4;
    // With 2048 main bytes a page holds 512 entries, so under kImTableLate page 1 starts at entry
    // 0 and page 2 at entry 512.
    const u64 from = u64(page - late) * n;
    if (from >= e.size) return false;
    for (u64 x = from; x < e.size && x < from + n; ++x)
        w.Le32(static_cast<u32>(4 * (x - from)), lane.position[e.start + 1 + x]);
    return true;
}

void SectorLayout(u8* dst, const u8* src, u32 mainBytes) {
    for (u32 s = 0; s < mainBytes / 512; ++s) {
        std::memcpy(dst + kSectorBytes * s, src + 512 * s, 512);
        // With 2048 main bytes, sector 1 takes its data from 512 to 528 and its spare bytes from
        // 2064 to 1040. The buffers must not overlap.
        std::memcpy(dst + kSectorBytes * s + 512, src + mainBytes + 16 * s, 16);
    }
}

void SectorParity(u8* page, u32 pageBytes, bool x16) {
    // The parity is computed over structure bytes, so a 16-bit page is exchanged first and
    // exchanged back afterwards.
    if (x16) PairsExchange(page, pageBytes);
    for (u32 s = 0; s + kSectorBytes <= pageBytes; s += kSectorBytes) BchMtkSector(page + s);
    if (x16) PairsExchange(page, pageBytes);
}

}  // namespace mtk
