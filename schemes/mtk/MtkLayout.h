// The MediaTek code-partition and file-system layout that the file-transfer
// and FDM 4.5 schemes write; each scheme file is a record over it.
//
// Settings, for partitions N = 1 to 16 (index N - 1), all required:
// "MTK Partition N Start" (its first logical block; all ones: not used),
// "... Size", "... CodeFlag" (0: not a code partition) and the flag setting
// the record names ("MFlag" or "MRFlag"); with Max blocks also
// "MTK Partition N Max blocks", then "Version" and "Feature set". The first
// partition whose CodeFlag is 0 is the file-system partition: its start is
// the file-system start F, its size / 256 the regions R, and its flag (or
// its Max blocks) the file-system blocks L.
//
// Logical blocks of the image (B bytes each):
//   0 .. F - 1            the code area, every socket's bad blocks skipped
//                         from block 0; it must stay below block F
//   F .. F + L - 1        the file-system blocks
//   F + L + q             the pattern block of region q (page 0 patched)
//   (F + L + R) x B       the region table: L little-endian u32, value k
//                         the data slot of file-system block k, ascending
// Region q is physical blocks F + 256q .. F + 256q + 255: its first good
// block is its pattern block, its next good blocks its file-system blocks;
// 12 of its 256 blocks are its reserve, so slot v lies in the region r
// whose capacity (244 less its bad blocks, summed from region 0) first
// exceeds v.
//
// Generated pages, a copy of the image page per socket, structure bytes
// little-endian (structure byte i at buffer byte i ^ 1 on a 16-bit bus):
//   block 0 page 0 (boot)      records j = 0..7 of 64 bytes: bytes 64j + 50
//                              .. 64j + 61 six u16, the physical block of
//                              logical block n = 1..6 (n < partition 1's
//                              size, else 0)
//   partition 2's first block, last page (partition page, the record's
//   code layout permitting): for i = 1..10, bytes 8i..8i + 3 the physical
//                              start of partition i + 1 (i < code
//                              partitions, else 0), 8i + 4..8i + 7 "ENFB"
//                              (flag 1) or "RESB" (flag 2, FDM 4.5);
//                              bytes 88.. the code partitions less one (u16,
//                              FDM 4.5: u32)
//   a code partition's first block, page pg (block list) of a partition
//                              with CodeFlag 1 and flag 1: entries k = pg·n
//                              .. min((pg + 1)·n, S) - 1 (n = main-area bus
//                              words / 4, S its size), entry k at byte
//                              4(k - pg·n), the u32 physical block of its
//                              logical block 1 + k; a page with pg·n = S
//                              lists nothing, one with pg·n > S is the
//                              image's
//   page 0 of pattern block q  u32 v = the region's bad blocks + 12 at bytes
//                              64 and 320; spare as a table page, value v
// Each ends with the spare-area ECC (mtk_ecc.h; ordinary page, value 0,
// unless said). On a page of 4096 main bytes the target's driver reads 8
// sectors of 512 bytes, each with its 16-byte spare segment: all 8 get ECC
// (ordinary and table pages); a page of 2048 main bytes protects 4 (a table
// page 2); any other size one.
//
// Errors name the scheme's own source file: its record's origin.
#pragma once
#include <cstring>
#include <vector>

#include "bbm/kit/kit.h"

namespace mtk {

constexpr u32 kParts = 16;
constexpr u32 kRegionBlocks = 256;
constexpr u32 kRegionData = 244;  // a region's blocks less its reserve of 12

struct LayoutRules {
    kit::Origin origin;
    const char* className;  // for the constructor's and destructor's lines
    const char* flagName;   // "MFlag" or "MRFlag"
    bool fdm45;             // Max blocks, "RESB", Version and Feature set, a u32 partition count
};

// One lane's file-system blocks in regions of kRegionBlocks physical blocks
// from grid.first, kRegionData of each for data: file-system block k
// (logical fsFirst + k) in the region its slot[k] (ascending, below
// kRegionData x regions) falls in, behind the region's pattern block
// (logical patternFirst + q, the region's first good block). badIn[q]
// gets region q's bad blocks. False when a region has no room left.
bool RegionsFill(const BadBlockMgr& s, int lane, const kit::ZoneGrid& grid, u32 regions, const std::vector<u32>& slot,
                 u32 fsFirst, u32 patternFirst, u32* map, u32* badIn);

// The spare-area ECC of "version" (2: version 2, else version 1) over a
// page in the engine's order, computed over the page as the target reads it.
void SpareWrite(const MtkSpare& spare, u32 version, u8* page, u32 pageBytes, u32 mainBytes, u32 busWidth, bool table,
                u32 value);

// How a page generated for a lane gets its spare ECC.
struct SpareForm {
    const MtkSpare& spare;
    u32 version, pageBytes, mainBytes, busWidth;
};

// One page for every lane: each lane's buffer a copy of `image` that
// gen(lane, w, table, value, ecc) edits, then given its spare ECC (ecc
// false: none). gen false (it answers alike for every lane) leaves every
// lane the image page; otherwise the lanes' buffers are served.
template <class Gen>
void PagesGenerate(kit::LanePages& pages, const SpareForm& form, const u8* image, BadBlockMgr::DATA_MODE_E& mode,
                   u8* data[4], Gen&& gen) {
    bool any = false;
    for (int i = 0; image && i < MAX_SOCKET_NUM; ++i) {
        u8* buf = pages.Lane(i);
        std::memcpy(buf, image, form.pageBytes);
        kit::PageWriter w(buf, form.mainBytes, form.busWidth);
        bool table = false, ecc = true;
        u32 value = 0;
        if (!gen(i, w, table, value, ecc)) break;
        if (ecc) SpareWrite(form.spare, form.version, buf, form.pageBytes, form.mainBytes, form.busWidth, table, value);
        any = true;
    }
    if (any) pages.Serve(mode, data);
}

class LayoutScheme : public kit::MappedScheme<BBMgr_Qualcomm> {
public:
    LayoutScheme(BB_CTOR_ARGS, const LayoutRules& rules);
    ~LayoutScheme() override;

    int Initialize() override;
    u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;

protected:
    const kit::LaneMaps& Maps() const override { return m_maps; }
    // The lane's physical block of logical block x (all ones: none).
    u32 Phys(int lane, u32 x) const { return m_maps.At(lane, x); }
    // The code area's map of a lane (the record's own where it has one);
    // false when its partitions do not fit the lane's blocks.
    virtual bool MapCode(int lane);
    // Whether the partition page describes the code area.
    virtual bool PartitionPage() const { return true; }
    // Patches a page of the scheme's own into w; false: none here. `table`
    // and `value` are its spare's; `ecc` false: it gets no ECC.
    virtual bool OwnPage(int lane, u32 blk, u32 page, kit::PageWriter& w, bool& ecc) {
        (void)lane, (void)blk, (void)page, (void)w, (void)ecc;
        return false;
    }
    SpareForm Form() const { return {m_spare, m_version, m_page_sz_bytes, m_mainarea_sz_bytes, m_bus_width}; }
    // The flag word of a flag value at byte i: "ENFB", "RESB" or unchanged.
    void Flag(kit::PageWriter& w, u32 i, u32 flag) const;

    const LayoutRules& m_rules;
    u32 m_part_start[kParts] = {};
    u32 m_part_size[kParts] = {};
    u32 m_part_code_flag[kParts] = {};
    u32 m_part_flag[kParts] = {};
    u32 m_part_max_blocks[kParts] = {};
    u32 m_version = 0;
    u32 m_feature_set = 0;
    u32 m_Codepart_num = 0;
    u32 m_FS_Start = 0;
    u32 m_region_num = 0;
    u32 m_logical_blk_num = 0;
    u8 m_fs_present = 0;
    kit::LaneMaps m_maps;
    kit::LanePages m_page_buf;
    std::vector<u32> m_BadBlksInRegion[MAX_SOCKET_NUM];
    std::vector<u32> m_slot;  // the region table's values
    MtkSpare m_spare;

private:
    void SettingsRead();
    void SettingsCheck();
    void TableRead();
    void Select();
    // A lane's file-system area; false when its blocks do not fit.
    bool MapFs(int lane);
    bool CodeBelowFs(int lane) const;
    bool Generate(int lane, u32 blk, u32 page, kit::PageWriter& w, bool& table, u32& value, bool& ecc);
};

}  // namespace mtk
