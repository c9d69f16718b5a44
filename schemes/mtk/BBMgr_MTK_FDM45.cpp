// "MTK NAND FDM 4.5": the file-transfer layout (MtkLayout.h) with flags
// from "MRFlag" (1 "ENFB" and block lists, 2 "RESB"), the file-system
// blocks from the file-system partition's "Max blocks", the spare-area ECC
// of "Version" (2: version 2, else version 1), and by bit 0 of "Feature
// set" the code area's layout:
//   set    skip-mapped from block 0, described by the partition page;
//   clear  partitions 3 on (up to the first whose CodeFlag is not 1) from
//          the first with "Max blocks" on own that many physical blocks,
//          the next starting right behind the reserve whatever its bad
//          blocks; the blocks before are skip-mapped from block 0. Pages 0
//          to 2 of partition 2's first block are the super-block pages
//          (little-endian u32, p a partition index, phys() the socket's
//          block of a logical block):
//     page 0  bytes 0..30 "MTK_FOTA_SUPER_BLOCK_HEADER_V01", no ECC
//     page 1  4..7 code partitions - 2; the extent of p = 2..11 at
//             8 + 12(p - 2), of p = 12..15 at 144 + 12(p - 12): phys(first
//             block), phys(last block), phys(first) + Max blocks - 1 (no
//             Max blocks: the last again), zeros past the code partitions;
//             128..143 0xFF; 192..267 zero; 268..271 the sum of the 67 u32
//             at 0..267
//     page 2  for p = 2..11, 8 + 8(p - 2) phys(first block) (0 past the
//             code partitions) and the partition's flag word; 88..91 code
//             partitions - 2
// A socket whose bad blocks push a partition past its reserve fails alone.
// The registry and the errors name this file as BBMgr_MTK.cpp says.
#include <cstring>

#include "schemes/mtk/MtkLayout.h"

namespace {
constexpr mtk::LayoutRules kRules = {
    .origin = KIT_ORIGIN,
    .className = "BBMgr_MTK_FDM45",
    .flagName = "MRFlag",
    .fdm45 = true,
};
constexpr char kHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
}  // namespace

class BBMgr_MTK_FDM45 : public mtk::LayoutScheme {
public:
    explicit BBMgr_MTK_FDM45(BB_CTOR_ARGS) : LayoutScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MTK_FDM45, p); }

protected:
    bool Reserves() const { return !(m_feature_set & 1); }
    bool PartitionPage() const override { return !Reserves(); }
    bool MapCode(int lane) override;
    bool OwnPage(int lane, u32 blk, u32 page, kit::PageWriter& w, bool& ecc) override;

private:
    void Extent(int lane, kit::PageWriter& w, u32 at, u32 p) const;
};

// Answers false when a partition runs past its reserve.
bool BBMgr_MTK_FDM45::MapCode(int lane) {
    if (!Reserves()) return LayoutScheme::MapCode(lane);
    u32 e = 2;
    while (e < mtk::kParts && m_part_code_flag[e] == 1) ++e;
    u32 f = 2;
    while (f < e && m_part_max_blocks[f] == 0) ++f;
    u32* map = m_maps.Lane(lane);
    const u32 end = f == e ? m_FS_Start : m_part_start[f];
    for (u32 b = 0; b < end && b < m_dev_blocks; ++b) {
        const u32 g = SkipWalk(lane, b, 0);
        map[b] = g < m_dev_blocks ? g : kit::kNoBlock;
    }
    const kit::LaneList bad = kit::Listed(*this, lane);
    bool fits = true;
    for (u32 p = f; p < e; ++p) {
        const u32 before = p - 1;
        const u32 first = Phys(lane, m_part_start[before]);
        if (first == kit::kNoBlock) return false;
        u32 next = m_part_max_blocks[before] ? first + m_part_max_blocks[before]
                                             : Phys(lane, m_part_start[before] + m_part_size[before] - 1) + 1;
        for (u32 b = m_part_start[p]; b < m_part_start[p] + m_part_size[p]; ++b) {
            while (next < m_dev_blocks && bad.Has(next)) ++next;
            if (next >= m_dev_blocks) return false;
            map[b] = next++;
        }
    }
    // Each reserve holds its partition's blocks, or the next partition's
    // would lie over them.
    for (u32 p = f > 2 ? f - 1 : 2; p < e; ++p) {
        const u32 max = m_part_max_blocks[p], size = m_part_size[p];
        if (max && size && Phys(lane, m_part_start[p] + size - 1) - Phys(lane, m_part_start[p]) >= max) fits = false;
    }
    return fits;
}

void BBMgr_MTK_FDM45::Extent(int lane, kit::PageWriter& w, u32 at, u32 p) const {
    if (p >= m_Codepart_num) {
        w.Fill(at, 12, 0x00);
        return;
    }
    const u32 first = Phys(lane, m_part_start[p]);
    const u32 last = Phys(lane, m_part_start[p] + m_part_size[p] - 1);
    w.Le32(at, first);
    w.Le32(at + 4, last);
    w.Le32(at + 8, m_part_max_blocks[p] ? first + m_part_max_blocks[p] - 1 : last);
}

bool BBMgr_MTK_FDM45::OwnPage(int lane, u32 blk, u32 page, kit::PageWriter& w, bool& ecc) {
    if (!Reserves() || blk != m_part_start[1] || page > 2) return false;
    if (page == 0) {
        w.Bytes(0, kHeader, sizeof kHeader - 1);
        ecc = false;
        return true;
    }
    if (page == 1) {
        w.Le32(4, m_Codepart_num - 2);
        for (u32 p = 2; p <= 11; ++p) Extent(lane, w, 8 + 12 * (p - 2), p);
        w.Fill(128, 16, 0xFF);
        for (u32 p = 12; p <= 15; ++p) Extent(lane, w, 144 + 12 * (p - 12), p);
        w.Fill(192, 76, 0x00);
        u32 sum = 0;
        for (u32 i = 0; i < 268; i += 4) sum += w.Le32Get(i);
        w.Le32(268, sum);
        return true;
    }
    for (u32 p = 2; p <= 11; ++p) {
        w.Le32(8 + 8 * (p - 2), p < m_Codepart_num ? Phys(lane, m_part_start[p]) : 0);
        Flag(w, 8 + 8 * (p - 2) + 4, m_part_flag[p]);
    }
    w.Le32(88, m_Codepart_num - 2);
    return true;
}

BB_SCHEME_REGISTER(0x9D, "MTK NAND FDM 4.5", "..\\BBMgr_MTK_FDM45.cpp", BBMgr_MTK_FDM45::Construct);
