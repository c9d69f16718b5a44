// The MediaTek WCT layout: code partitions whose bad blocks are skipped,
// the tables a target's boot loader reads to find each partition's blocks,
// and a file-system area placed region by region, in one of two forms of
// the target's translation layer ("FMD Version" 0x500: FMD5, else FMD4).
//
// Settings: "FMD Version", "ECC Version" (2: version 2 of the spare ECC,
// else version 1), "Feature set" (bits 1..0 the mode 0..3), "Map Table
// Offset", "Max Partitions" (1 to 16) and for each partition i from 0
// "MTK Partition %d Start" / "Size" / "Attribute" / "Max Blks"; mode 1
// "Ex-Header Block" (low half: first copy, high half: second) and
// "Ex-Header Addr" (main-area byte offset in its block); the other modes
// "FielSystem Start Block" (all ones: no file system), "FielSystem Start
// Physical Block" and "FileSystem Physical number of Blocks".
// Attribute bits: 0x01 block table in the first block ("ENFB"), 0x02
// "RESB", 0x04 (mode 1) first file-system partition, 0x08 its first block
// also in the list page's first entry, 0x10 U-image (the last code
// partition), 0x20 (mode 1) block table from page 1.
//
// Image (structure bytes; u32 little-endian):
//   at "Map Table Offset"        u32 L, the file-system image blocks; then
//                                FMD4: L u32, the slot of file-system block
//                                k (ascending, below 244 x regions);
//                                FMD5: from the same place counted over main
//                                areas, u32 physical blocks of the code area
//                                in the order the image places them
//   the page in front of it      FMD4: the pattern page
//   FMD5 region                  header + entries (MtkRegions.h), one
//                                mapping-table block, its data blocks
// FMD4 file system: logical blocks F .. F + L - 1, then F + L + q the
// pattern block of region q = physical blocks P + 256q .. P + 256q + 255.
//
// Generated pages, per socket, a copy of the image page with (map'(x) the
// socket's block of x under FMD4, its map-table index under FMD5):
//   s0 page 0       boot: 8 records of 64 bytes, at 0x32 six u16 map(s0 + i)
//                   (i = 1..6, 0 from partition 1 on); mode 1: the u32 at
//                   0x18 XOR the ex-header's 32 words
//   mode 3: last page of partition 1; mode 2: pages 0/1/2 of partition 1;
//   mode 1: pages 0/1/2 of partition 2: "MTK_FOTA_SUPER_BLOCK_HEADER_V01"
//                   (no ECC), the space page (count at 4, 12-byte extents
//                   from 8 with a 16-byte U-image slot at 128, zero 192..267,
//                   the sum of the 67 words at 268), the list page (16-byte
//                   entries: block at 8, "ENFB"/"RESB" at 12; count at 160)
//   block tables    partitions from 2 (mode 3), 3 (2), 4 (1) with 0x01:
//                   map'(start + 1 + k) at 4(k - page x M/4)
//   ex-header       mode 1, its pages in both copies: map'(partition 1's
//                   blocks) at 0x20 + 4i (i < 10), map'(its last) at 0x48
//   mapping table   FMD5, region's table pages: u16 ordinal at 2j, group
//                   counters at size - 16 + 2g (spare as a table page)
//   pattern page    FMD4 modes 0, 2, 3: u32 bad blocks of the region + 12 at
//                   0x40 and 0x140 (spare as a table page, value it)
// Spare ECC (mtk_ecc.h): a 2048-byte main area is the target's large page
// of 4 sectors; a 4096-byte one its large page of 8 sectors (the small-page
// form would put a table page's ECC on the bad-block mark); any other its
// small page. The value word only under FMD4.
#pragma once
#include <vector>

#include "schemes/mtk/MtkLayout.h"
#include "schemes/mtk/MtkRegions.h"

namespace mtk {

struct WctRules {
    kit::Origin origin;
    const char* className;  // for the debug lines; null: the scheme prints none
    // Mode 1: the attribute of a last code partition that the list and
    // space pages count out (0x10 U-image, 0x80 B-image).
    u32 lastImage;
    // Mode 1: the attributes that give a partition block table pages.
    u32 tableBits;
    // Mode 1 without a file-system partition: every partition is a code
    // partition (false: none is).
    bool allCode;
    // One selection commit per code partition and per file-system region
    // (false: after each deselection and selection).
    bool commitGrouped;
};

// The layout as "MTK WCT/SE2/CS5 Style" writes it; a later form derives
// its own record from it.
inline constexpr WctRules kWctRules = {.origin = KIT_ORIGIN,
                                       .className = "BBMgr_MTK_WCT",
                                       .lastImage = 0x10,
                                       .tableBits = 0x01,
                                       .allCode = false,
                                       .commitGrouped = false};

class WctScheme : public kit::MappedScheme<BBMgr_Qualcomm> {
public:
    WctScheme(BB_CTOR_ARGS, const WctRules& rules);
    ~WctScheme() override;

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    using MappedScheme::BlockNumTranslate;
    u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;

protected:
    const kit::LaneMaps& Maps() const override { return m_maps; }

    // The debug channel's line, when the record prints any.
    template <class... A>
    void Say(const char* fmt, A... a) const {
        if (m_rules.className) kit::Debug(fmt, a...);
    }
    // Mode 1 rules on which partition may be the last code partition.
    virtual void CodeCheck();
    // FMD5: code partition p (from 1) has been given its blocks.
    virtual void PartitionMapped(u32 p, u32* map, u32* index) const { (void)p, (void)map, (void)index; }
    // The ex-header's part in page `page` of block blk, in w; false: none there.
    virtual bool ExHeaderPage(int lane, u32 blk, u32 page, kit::PageWriter& w) const;
    // The space page's 16-byte slot at byte 128.
    virtual void SpaceSlot(int lane, kit::PageWriter& w) const;
    // The lane's entries written into a 128-byte ex-header.
    void ExHeaderEntries(int lane, u8* ex) const;
    // The first and last entries of partition k.
    u32 First(int lane, u32 k) const { return Entry(lane, m_dwPartitionStartBlock[k]); }
    u32 Last(int lane, u32 k) const { return Entry(lane, m_dwPartitionStartBlock[k] + m_dwPartitionSize[k] - 1); }
    // A U-image in front of the last code partition that the tables leave out.
    bool UImageOut(u32 limit) const { return m_uimage_index > 0 && static_cast<u32>(m_uimage_index) < limit; }

    u32 Mode() const { return m_Feature & 3; }
    bool Fmd5() const { return m_fmd_version == 0x500; }
    // The socket's entry for the tables: FMD5 its map-table index, FMD4 its block.
    u32 Entry(int lane, u32 x) const;
    u32 Phys(int lane, u32 x) const { return m_maps.At(lane, x); }

    const WctRules& m_rules;
    u32 m_dwPartitionStartBlock[kParts] = {};
    u32 m_dwPartitionSize[kParts] = {};
    u32 m_dwPartitionAttribute[kParts] = {};
    u32 m_dwPartitionMaxblocks[kParts] = {};
    u32 m_partitions = 0;
    u32 m_ecc_version = 0, m_fmd_version = 0, m_Feature = 0, m_map_table_offset = 0;
    u32 m_num_code_partitions = 0, m_num_fs_partitions = 0;
    u32 m_FS_Start_L = 0, m_FS_Start_P = 0, m_fs_phys_blocks = 0, m_logical_blk_num = 0;
    u32 m_region_num = 0;
    u8 m_fs_present = 0;
    u32 m_ex_header0 = 0, m_ex_header1 = 0, m_ex_addr = 0;
    int m_uimage_index = -1;  // the U-image in front of a B-image, -1: none
    static constexpr u32 kExBytes = 128;
    u8 m_ex_image[kExBytes] = {};  // mode 1: the ex-header as the image holds it

private:
    void SettingsRead();
    void SettingsCheck();
    void ImageRead();
    void Select();
    // The code area's map of a lane over its list (ascending); null when
    // it fits, else the lane's failure text (with the socket's %d).
    const char* MapCode(int lane, const kit::LaneList& bad, u32* map, u32* index) const;
    const char* MapCodeFmd5(const kit::LaneList& bad, u32* map, u32* index) const;
    u32 Good(const kit::LaneList& bad, u32 lo, u32 x) const;
    bool MapFs(int lane, bool& none);

    bool Generate(int lane, u32 blk, u32 page, kit::PageWriter& w, bool& table, u32& value, bool& ecc) const;
    void Boot(int lane, kit::PageWriter& w) const;
    void List(int lane, kit::PageWriter& w) const;
    void Space(int lane, kit::PageWriter& w) const;
    bool BlockTable(int lane, u32 k, u32 page, kit::PageWriter& w) const;
    void ExHeader(int lane, u8* out) const;

    kit::LaneMaps m_maps;
    kit::LanePages m_page_buf;
    std::vector<u32> m_index[MAX_SOCKET_NUM];  // FMD5: map-table index per logical block
    std::vector<u32> m_BadBlksInRegion[MAX_SOCKET_NUM];
    std::vector<u32> m_slot;                                        // FMD4: each file-system block's slot
    std::vector<u32> m_table;                                       // FMD5: the code area's map table
    std::vector<FsRegion> m_fs;                                     // FMD5: the regions, in walk order
    std::vector<std::vector<Replacement>> m_edits[MAX_SOCKET_NUM];  // FMD5: per region
    std::vector<u8> m_pattern_data;                                 // FMD4: the pattern page, as the engine takes it
    MtkSpare m_spare;
};

}  // namespace mtk
