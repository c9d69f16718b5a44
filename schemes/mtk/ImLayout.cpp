// Where an IM file's blocks go on one socket.
#include "schemes/mtk/ImLayout.h"

#include <utility>

namespace mtk {

namespace {
// Works out, for one socket, which physical block each logical block of an IM file goes on, and
// the page and block numbers that the generated pages carry. Place takes a private copy of the
// bad-block flags, gives logical block 0 its home and runs Boot, Code, Fs and Overlaps; the first
// that returns a text ends the run. The order matters, since Code starts from the bootEnd that
// Boot leaves. A position is an index into the control information, except in boot region 0, where
// it is the physical block itself.
constexpr const char* kShort = "Not enough blocks on SKT %d \n";
constexpr const char* kOverlap = "Not enough blocks on SKT %d: two blocks of the layout would share one \n";
}  // namespace

const char* ImLane::Place(const ImFile& im, u32 ppb, std::vector<u8> used, u32 home) {
    m_used = std::move(used);
    const u32 dev = static_cast<u32>(m_used.size());
    map.assign(dev, kit::kNoBlock);
    position.assign(dev, kit::kNoBlock);
    boot.assign(im.regions.size(), {});
    code.assign(im.codeImages, {});
    bootNext = bootEnd = codeStart = codePrev = codeEnd = 0;
    edits.assign(im.disks.size(), {});
    if (home >= dev || m_used[home]) return "";
    // The home is marked as taken so that no later step hands it out again; it also counts in
    // OverReserve when it lies in an entry's range.
    m_used[home] = 1;
    map[0] = home;
    if (const char* why = Boot(im, ppb)) return why;
    if (const char* why = Code(im, ppb)) return why;
    if (const char* why = Fs(im)) return why;
    return Overlaps();
}

bool ImLane::OverReserve(const ImEntry& e) const {
    if (!e.reserve) return false;
    u32 taken = 0;
    // The entry's logical numbers serve as physical block numbers here. A reserve of 2 passes with
    // two taken blocks in the range and fails with three.
    for (u32 b = e.start; b < e.start + e.size; ++b) taken += m_used[b] ? 1 : 0;
    return taken > e.reserve;
}

const char* ImLane::Boot(const ImFile& im, u32 ppb) {
    const u32 dev = static_cast<u32>(m_used.size()), n = static_cast<u32>(im.ctrl.size());
    u32 pos = 0;
    for (u32 i = 0; i < im.regions.size(); ++i) {
        const ImEntry& r = im.regions[i];
        if (OverReserve(r)) return kShort;
        for (u32 k = r.start; k < r.start + r.size; ++k) {
            if (i == 0) {
                while (pos < dev && m_used[pos]) ++pos;
                if (pos >= dev) return kShort;
                map[k] = pos;
            } else {
                while (pos < n && m_used[im.ctrl[pos]]) ++pos;
                if (pos >= n) return kShort;
                map[k] = im.ctrl[pos];
            }
            position[k] = pos++;
        }
        // The later regions go on behind region 0's last block in the
        // control information.
        if (i == 0 && r.size)
            for (u32 q = 0; q < n; ++q)
                if (im.ctrl[q] == map[r.start + r.size - 1]) {
                    // From here pos counts control entries, no longer physical blocks. If region 0
                    // ends on block 5 and the control information is 0, 1, 2, 3, 5, 6, that block
                    // is entry 4 and pos becomes 5, not 6.
                    pos = q + 1;
                    break;
                }
        ImRecord& rec = boot[i];
        rec.startPage = ppb * (i == 0 ? r.start : r.size ? position[r.start] : pos);
        rec.usedEndPage = pos * ppb - 1;
        rec.reserveEndPage = r.reserve ? rec.startPage + r.reserve * ppb : pos * ppb;
        // The next region starts behind the reserve even if fewer blocks were used: with 64 pages
        // per block, a start at position 4 and a reserve of 6, reserveEndPage is 256 + 384 = 640
        // and pos becomes 10.
        pos = rec.reserveEndPage / ppb;
    }
    bootNext = boot.size() > 1 ? boot[1].startPage : 0;
    bootEnd = boot.empty() ? 0 : boot.back().reserveEndPage;
    return nullptr;
}

const char* ImLane::Code(const ImFile& im, u32 ppb) {
    const u32 n = static_cast<u32>(im.ctrl.size());
    codeStart = bootEnd / ppb;
    codePrev = codeStart - 1;
    u32 pos = codeStart;
    for (u32 j = 0; j < im.codeImages; ++j) {
        const ImEntry& e = im.images[j];
        if (OverReserve(e)) return kShort;
        // Image 0 keeps its nominal positions; a bad one's replacement
        // comes from the positions behind them.
        u32 spare = pos + im.images[0].size;
        for (u32 k = e.start; k < e.start + e.size; ++k) {
            if (j == 0) {
                if (pos >= n) return kShort;
                if (m_used[im.ctrl[pos]]) {
                    while (spare < n && m_used[im.ctrl[spare]]) ++spare;
                    if (spare >= n) return kShort;
                    map[k] = im.ctrl[spare++];
                } else {
                    map[k] = im.ctrl[pos];
                }
            } else {
                while (pos < n && m_used[im.ctrl[pos]]) ++pos;
                if (pos >= n) return kShort;
                map[k] = im.ctrl[pos];
            }
            // A replaced block of image 0 keeps its nominal position: if position 11 is bad and
            // the spare is entry 14, map takes entry 14's block while position stays 11.
            position[k] = pos++;
            if ((e.attr & kImLastFirst) && k > e.start) {
                // Swapping after each block keeps the first logical block on the newest position.
                // Blocks 20, 21, 22 on positions 5, 6, 7 end with 20 on 7, 21 on 5 and 22 on 6.
                std::swap(map[e.start], map[k]);
                std::swap(position[e.start], position[k]);
            }
        }
        ImRecord& rec = code[j];
        if (j == 0) {
            rec.startPage = codeStart * ppb;
            // Moving pos to spare makes the used end of image 0 cover its replacements.
            pos = spare;
        } else {
            rec.startPage = code[j - 1].reserveEndPage + 1;
        }
        rec.usedEndPage = pos * ppb - 1;
        rec.reserveEndPage = e.reserve ? rec.startPage + e.reserve * ppb - 1 : pos * ppb - 1;
        // A code image's reserveEndPage is its last page, hence the + 1: start page 640 with a
        // reserve of 5 and 64 pages per block ends at 959, and the next image starts at position
        // 15.
        pos = (rec.reserveEndPage + 1) / ppb;
    }
    if (im.codeImages)
        codeEnd = im.images[0].reserve ? codeStart + im.images[0].reserve - 1 : code[0].reserveEndPage / ppb;
    return nullptr;
}

const char* ImLane::Fs(const ImFile& im) {
    for (u32 d = 0; d < im.disks.size(); ++d) {
        edits[d].assign(im.disks[d].regions.size(), {});
        for (u32 r = 0; r < im.disks[d].regions.size(); ++r)
            if (!RegionPlace(im.disks[d].regions[r], m_used.data(), map.data(), edits[d][r])) return kShort;
    }
    return nullptr;
}

// Two logical blocks on one physical block would lose one's data: a
// reserve the socket's bad blocks ran past.
const char* ImLane::Overlaps() const {
    std::vector<u8> seen(m_used.size(), 0);
    for (u32 b : map) {
        // kNoBlock marks an unmapped entry and may occur many times; it is no index into seen.
        if (b == kit::kNoBlock) continue;
        if (seen[b]) return kOverlap;
        seen[b] = 1;
    }
    return nullptr;
}

}  // namespace mtk
