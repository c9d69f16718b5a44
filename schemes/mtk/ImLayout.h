// Where an IM file's blocks go on one socket, given its bad blocks.
//
//   - logical block 0 (the dummy block, the remark page): the highest good
//     block;
//   - boot region 0: the good blocks from physical block 0 up; the later
//     regions: the free positions of the control information (the position
//     after region 0's last block on, each region from the end of the one
//     before or of its reserve);
//   - code image 0: its nominal positions from the end of the boot area, a
//     bad one replaced from the positions behind them; the later images
//     slide past bad positions, each from the end of the one before or of
//     its reserve; an image with attribute 0x40 has its first logical
//     block on its last position;
//   - file-system data blocks: their entry's block or a spare of their
//     group, the mapping-table blocks from the top of the group-0 entries
//     (MtkRegions.h).
// Only bad blocks and the dummy block's home count as taken while the
// positions are handed out. Page numbers are position x pages per block.
//
// Records, per region and per code image: startPage, reserveEndPage (a
// boot region's first page behind its reserve, a code image's last page),
// usedEndPage (the last page of the blocks used). Summary: bootNext (region
// 1's startPage), bootEnd (the last region's reserveEndPage), codeStart =
// bootEnd / pages per block, codePrev = codeStart - 1, codeEnd (the last
// block of code image 0's area).
#pragma once
#include <vector>

#include "schemes/mtk/ImFile.h"

namespace mtk {

struct ImRecord {
    u32 startPage = 0, reserveEndPage = 0, usedEndPage = 0;
};

class ImLane {
public:
    // Lays the file out over the lane's taken blocks (used: one byte per
    // device block, bad = 1), the dummy block on `home` (a good block; past
    // the device: none left). Null when it fits, else why not ("": the
    // socket fails without a line).
    const char* Place(const ImFile& im, u32 pagesPerBlock, std::vector<u8> used, u32 home);

    std::vector<u32> map;       // logical to physical (kNoBlock: none)
    std::vector<u32> position;  // the position each logical block took
    std::vector<ImRecord> boot, code;
    u32 bootNext = 0, bootEnd = 0, codeStart = 0, codePrev = 0, codeEnd = 0;
    // Per disk, per region: the spares taken for its data blocks.
    std::vector<std::vector<std::vector<Replacement>>> edits;

private:
    const char* Boot(const ImFile& im, u32 ppb);
    const char* Code(const ImFile& im, u32 ppb);
    const char* Fs(const ImFile& im);
    const char* Overlaps() const;
    // More taken blocks in the entry's own range than its reserve allows.
    bool OverReserve(const ImEntry& e) const;

    std::vector<u8> m_used;
};

}  // namespace mtk
