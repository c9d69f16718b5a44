// The pages an IM-file job writes, in the target's sector layout: each
// 512-byte sector of the main area followed by its 16 spare bytes (the
// image's spare bytes 16s .. 16s + 15), 528 bytes a sector. Generated
// pages get the 4-bit BCH parity of every sector (BchMtkSector: bytes
// 520..526 over bytes 0..519); pages taken from the image keep its own.
//
// Generated pages (structure bytes, little-endian u32, of the image page
// before the conversion; pages per block P; records and summary values of
// ImLayout.h; every byte not named keeps the image's):
//   boot region 0's first block, page 1 (layout page):
//     12 bootNext, 16 bootEnd; region i >= 1: 20i + 8 startPage,
//     20i + 12 reserveEndPage
//   code image 0's first block, page 0 (CBR): 64 codeStart
//     page 2 (list): 20 codePrev, 24 codeStart, 28 codeEnd; code image
//     j = 1 .. n - 1 but the U-image (n the code images, less the B-image):
//     16j + 36 startPage, 16j + 40 reserveEndPage
//     page 3 (space), 272 bytes: code image i = 1..10 at 8 + 12(i - 1),
//     i = 11..20 at 144 + 12(i - 11), but the U- and B-image: startPage / P,
//     usedEndPage / P, startPage / P + reserve - 1 (no reserve: usedEndPage
//     / P); 128 the U-image's startPage / P and usedEndPage / P (none: all
//     ones), 136 the B-image's likewise; 268 the sum of the 67 u32 before
//   the first block of code image k >= 1 with attribute 0x01 or 0x40,
//     table page q on page q (attribute 0x20: q + 1), n = M / 4 entries a
//     page (M the main bytes): entry e at 4(e - qn), the position of
//     logical block start + 1 + e, for qn <= e < min(qn + n, size)
//   a region's mapping-table pages on a socket that took spares there: the
//     image's table with the replacements (MtkRegions.h)
//   logical block 0, the remark page: page 0 all 0xFF, the remark text at
//     0 and the remarked indicator (u16) at 512, written as the device
//     holds it (no sector layout, no parity); its other pages all 0xFF.
#pragma once
#include "schemes/mtk/ImLayout.h"

namespace mtk {

inline constexpr u32 kSectorBytes = 528;

void BrlytPage(const ImFile& im, const ImLane& lane, kit::PageWriter& w);
void CbrPage(const ImLane& lane, kit::PageWriter& w);
void ListPage(const ImFile& im, const ImLane& lane, kit::PageWriter& w);
void SpacePage(const ImFile& im, const ImLane& lane, u32 ppb, kit::PageWriter& w);
// Table page `page` of code image k; false when the page holds none.
bool CodeTablePage(const ImFile& im, const ImLane& lane, u32 k, u32 page, u32 mainBytes, kit::PageWriter& w);

// The image page (main area, then spare area) in the sector layout.
void SectorLayout(u8* dst, const u8* src, u32 mainBytes);
// Fresh parity in every sector of a page in the sector layout (bytes as
// the engine's buffers hold them).
void SectorParity(u8* page, u32 pageBytes, bool x16);

}  // namespace mtk
