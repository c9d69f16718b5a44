// The MediaTek code-partition and file-system layout.
#include "schemes/mtk/MtkLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mtk {

namespace {
// Lays out code partitions followed by one file-system partition that is split into regions, and
// generates the pages that describe this layout to the target. Initialize reads the settings,
// checks them, reads the region table and then selects the blocks, each step relying on the ones
// before. BadBlocksReadNotify fills one block map per socket and the bad-block counts per region.
// PageDataGet builds its pages from both, so it needs them filled first.
constexpr u32 kReserve = kRegionBlocks - kRegionData;

// A main size other than 4096 or 2048 gets the small layout; Initialize then asks
// m_spare.Problem() and raises if it names one.
MtkSpareLayout LayoutFor(u32 mainBytes) {
    if (mainBytes == 4096) return MtkSpareLayout{true, 8, 8, true};
    if (mainBytes == 2048) return MtkSpareLayout::Large();
    return MtkSpareLayout::Small();
}
}  // namespace

LayoutScheme::LayoutScheme(BB_CTOR_ARGS, const LayoutRules& rules)
    : MappedScheme(BB_CTOR_PASS), m_rules(rules), m_maps(*this), m_page_buf(*this) {
    kit::Debug("%s: ctor\n", rules.className);
}

LayoutScheme::~LayoutScheme() { kit::Debug("%s: dtor\n", m_rules.className); }

int LayoutScheme::Initialize() {
    BadBlockMgr::Initialize();
    m_spare = MtkSpare(m_page_size, m_spare_size, m_dev_word_size, LayoutFor(m_mainarea_sz_bytes));
    if (const char* why = m_spare.Problem()) kit::Raise(*this, ERR_UNSUPPORTED, m_rules.origin, why);
    SettingsRead();
    SettingsCheck();
    TableRead();
    m_maps.Allocate(m_rules.origin, "Not Enough Available Memory for the block maps");
    m_page_buf.Allocate(m_page_sz_bytes, m_rules.origin, "Not Enough Available Memory for the page buffers");
    // RegionsFill writes one count per region through a bare pointer, so each socket's vector must
    // have m_region_num entries before the maps are filled.
    for (auto& counts : m_BadBlksInRegion) counts.assign(m_fs_present ? m_region_num : 0, 0);
    // Select comes after SettingsCheck because it indexes with m_Codepart_num - 1, which would
    // wrap if the file system were partition 1.
    Select();
    return 0;
}

void LayoutScheme::SettingsRead() {
    const kit::Origin at = m_rules.origin;
    bool found = false;
    for (u32 i = 0; i < kParts; ++i) {
        char name[48];
        auto read = [&](const char* what, u32& v) {
            std::snprintf(name, sizeof name, "MTK Partition %u %s", static_cast<unsigned>(i + 1), what);
            SFValueGetPrivate(name, &v, at.line, at.file);
        };
        read("Start", m_part_start[i]);
        read("Size", m_part_size[i]);
        read("CodeFlag", m_part_code_flag[i]);
        read(m_rules.flagName, m_part_flag[i]);
        if (m_rules.fdm45) read("Max blocks", m_part_max_blocks[i]);
        // kNoBlock is let through because it stands for a partition without a Start.
        if (m_part_start[i] != kit::kNoBlock && m_part_start[i] > m_dev_blocks)
            kit::Raise(*this, ERR_SETUP, at, "Partition Address exceeds device size.");
        // The first partition with CodeFlag 0 decides the file system. Later ones are still read
        // and their Start checked, but they no longer change the layout.
        if (found || m_part_code_flag[i] != 0) continue;
        found = true;
        if (m_part_start[i] == kit::kNoBlock) {
            // A file-system partition without a Start means there is none, so the code area
            // reaches to the device end.
            m_FS_Start = m_dev_blocks;
            m_fs_present = 0;
        } else {
            m_FS_Start = m_part_start[i];
            m_fs_present = 1;
            // The division rounds down: blocks left over behind the last full region belong to no
            // region.
            m_region_num = m_part_size[i] / kRegionBlocks;
            m_Codepart_num = i;
            // The number of file-system blocks comes from "Max blocks" under fdm45. Otherwise the
            // setting named by flagName holds it for this partition, while for a code partition
            // the same setting is a flag.
            m_logical_blk_num = m_rules.fdm45 ? m_part_max_blocks[i] : m_part_flag[i];
        }
        kit::Debug("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n", static_cast<int>(m_region_num),
                   static_cast<int>(m_logical_blk_num), static_cast<int>(m_Codepart_num));
    }
    // No file-system partition: the whole device is the code area.
    if (!found) m_FS_Start = m_dev_blocks;
    if (m_rules.fdm45) {
        SFValueGetPrivate("Version", &m_version, at.line, at.file);
        SFValueGetPrivate("Feature set", &m_feature_set, at.line, at.file);
    }
}

// Partition settings pick the blocks every page is written to and read
// from: a layout whose blocks would overlap or leave the device is refused
// before any socket is touched.
void LayoutScheme::SettingsCheck() {
    const kit::Origin at = m_rules.origin;
    if (!m_fs_present) return;
    // Select and CodeBelowFs read the entry before m_Codepart_num, so at least one code partition
    // has to come first.
    if (m_Codepart_num == 0)
        kit::Raise(*this, ERR_SETUP, at, "MTK Partition 1 is the file-system partition: no code partition before it");
    for (u32 p = 0; p < m_Codepart_num; ++p) {
        if (m_part_start[p] == kit::kNoBlock)
            kit::Raisef(*this, ERR_SETUP, at, "MTK Partition %u is a code partition without a Start",
                        static_cast<unsigned>(p + 1));
        // The test subtracts instead of adding so that Start + Size cannot wrap. With the file
        // system at block 1000 and a Size of 100, a Start of 900 passes and 901 is refused.
        if (m_part_size[p] > m_FS_Start || m_part_start[p] > m_FS_Start - m_part_size[p])
            kit::Raisef(*this, ERR_SETUP, at, "MTK Partition %u runs into the file-system area at block %u",
                        static_cast<unsigned>(p + 1), static_cast<unsigned>(m_FS_Start));
    }
    const u32 fs = m_Codepart_num + 1;
    // The 64-bit product keeps a huge region count from wrapping to a small end that would pass.
    const u64 regionsEnd = m_FS_Start + u64(kRegionBlocks) * m_region_num;
    if (regionsEnd > m_dev_blocks)
        kit::Raisef(*this, ERR_SETUP, at, "MTK Partition %u: its %u regions run past the device end",
                    static_cast<unsigned>(fs), static_cast<unsigned>(m_region_num));
    // This also keeps the subtraction for the allowed bad blocks in BadBlocksReadNotify from going
    // below zero.
    if (m_logical_blk_num > kRegionData * m_region_num)
        kit::Raisef(*this, ERR_SETUP, at, "MTK Partition %u: %u file-system blocks exceed the %u its regions hold",
                    static_cast<unsigned>(fs), static_cast<unsigned>(m_logical_blk_num),
                    static_cast<unsigned>(kRegionData * m_region_num));
    // Data blocks and one pattern block per region follow the code area in logical order: a file
    // system at 1000 with 300 blocks and 4 regions needs logical blocks up to 1303.
    if (m_FS_Start + u64(m_logical_blk_num) + m_region_num > NumBlocksProgGet())
        kit::Raisef(*this, ERR_SETUP, at, "MTK Partition %u: its blocks and pattern blocks run past logical block %u",
                    static_cast<unsigned>(fs), static_cast<unsigned>(NumBlocksProgGet()));
}

// The region table picks each file-system block's region: checked whole
// before it is used.
void LayoutScheme::TableRead() {
    m_slot.clear();
    if (!m_fs_present) return;
    kit::ImageReader im(*this, m_rules.origin, "The image's region table does not fit the file-system partition");
    const u64 blockBytes = u64(m_pages_per_blk) * m_page_sz_bytes;
    // The table sits in the image right behind the pattern blocks, with one u32 for each
    // file-system block.
    const u64 at = im.Offset("region table", (m_FS_Start + u64(m_logical_blk_num) + m_region_num) * blockBytes,
                             4 * u64(m_logical_blk_num));
    const u32 slots = kRegionData * m_region_num;
    m_slot.resize(m_logical_blk_num);
    for (u32 k = 0; k < m_logical_blk_num; ++k) {
        const u32 v = im.Le32(at + 4 * k);
        if (v >= slots) im.Refuse("region table value", v, slots);
        // RegionsFill walks the regions forward and restarts its block count only on a move to a
        // higher one, so the values must not fall. Equal neighbours are accepted.
        if (k && v < m_slot[k - 1]) im.Refuse("region table value out of order", v, m_slot[k - 1]);
        m_slot[k] = v;
    }
}

void LayoutScheme::Select() {
    FlashProgAPI* api = m_prog_api_p;
    // The first block of a code partition can carry generated pages, so it is enabled explicitly;
    // the same goes for the pattern blocks below.
    for (u32 k = 0; k < m_Codepart_num; ++k) api->BlockEnableSet(BLOCK_OP_PROGRAM, m_part_start[k], true);
    if (!m_fs_present) return;
    const u32 L = m_logical_blk_num, R = m_region_num;
    for (u32 q = 0; q < R; ++q) api->BlockEnableSet(BLOCK_OP_PROGRAM, m_FS_Start + L + q, true);
    const u32 codeEnd = m_part_start[m_Codepart_num - 1] + m_part_size[m_Codepart_num - 1];
    // The gap between the last code partition and the file system is not programmed. It stays free
    // for code blocks that bad blocks push upwards.
    for (u32 b = codeEnd; b < m_FS_Start; ++b) api->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    kit::Debug("nBlk = %d, m_FS_Start = %d\n", static_cast<int>(codeEnd), static_cast<int>(m_FS_Start));
    for (u32 b = m_FS_Start + L + R; b < m_dev_blocks; ++b) api->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    kit::Debug("nBlk = %d, m_dev_blocks = %d\n", static_cast<int>(m_FS_Start + L + R), static_cast<int>(m_dev_blocks));
    api->BlockEnableCommit();
}

bool LayoutScheme::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool none = false;
    u16 failed = 0;
    const kit::ZoneGrid grid{m_FS_Start, kRegionBlocks};
    if (m_fs_present) {
        // The regions' data capacity beyond the blocks in use is what bad blocks may take up: 2
        // regions with 10 data blocks fewer in use than they hold allow 10.
        const u32 allowed = kRegionData * m_region_num - m_logical_blk_num;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            const kit::LaneList bad = kit::Listed(*this, i);
            const u32 found = m_region_num ? bad.BadIn(grid.Start(0), grid.Last(m_region_num - 1)) : 0;
            if (found <= allowed) continue;
            // The bit keeps the mapping loop below from posting a second line for the same socket.
            failed = static_cast<u16>(failed | (1u << i));
            if (kit::LaneFailf(*this, i, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                               static_cast<int>(found), static_cast<int>(SocketNumChange(i + 1)),
                               static_cast<int>(allowed)))
                none = true;
        }
    }
    const u16 active = kit::ActiveLanes();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        // Clearing first keeps entries of an earlier run out of the new map.
        m_maps.Clear(i);
        const char* why = nullptr;
        if (!MapCode(i))
            why = "Too many bad blocks in the code area on DUT%d: a partition runs past its reserve \n";
        else if (m_fs_present) {
            if (!CodeBelowFs(i))
                why = "Too many bad blocks in the code area on DUT%d: it runs into the file-system area \n";
            else if (!MapFs(i))
                why = "Too many bad blocks in one region on DUT%d: no room for its file-system blocks \n";
        }
        if (!why || (failed & (1u << i)) || !(active & (1u << i))) continue;
        // A failed mapping may have filled part of the map, so the socket's entries are dropped
        // before the failure is posted.
        m_maps.Clear(i);
        if (kit::LaneFailf(*this, i, why, static_cast<int>(SocketNumChange(i + 1)))) none = true;
    }
    return none;
}

bool LayoutScheme::MapCode(int lane) {
    u32* map = m_maps.Lane(lane);
    for (u32 b = 0; b < m_FS_Start; ++b) {
        // A walk that ends at or past the device end found no block, and the entry is marked
        // kNoBlock.
        const u32 g = SkipWalk(lane, b, 0);
        map[b] = g < m_dev_blocks ? g : kit::kNoBlock;
    }
    return true;
}

// Whether every programmed code block lies below the file-system area,
// whose region 0 starts there.
bool LayoutScheme::CodeBelowFs(int lane) const {
    // The scan stops at the end of the last code partition, not at m_FS_Start. Code ending at
    // block 90 with the file system at 100 may thus shift into the ten blocks between, but not
    // onto block 100.
    const u32 end = m_part_start[m_Codepart_num - 1] + m_part_size[m_Codepart_num - 1];
    for (u32 b = 0; b < end; ++b) {
        const u32 g = Phys(lane, b);
        if (g != kit::kNoBlock && g >= m_FS_Start) return false;
    }
    return true;
}

bool LayoutScheme::MapFs(int lane) {
    return RegionsFill(*this, lane, kit::ZoneGrid{m_FS_Start, kRegionBlocks}, m_region_num, m_slot, m_FS_Start,
                       m_FS_Start + m_logical_blk_num, m_maps.Lane(lane), m_BadBlksInRegion[lane].data());
}

// Gives each file-system block a place in the region its table value picks, and each region its
// pattern block. A first pass adds up how many data blocks the regions can hold; the second
// compares the table values with these sums. On false, map may already be partly written.
bool RegionsFill(const BadBlockMgr& s, int lane, const kit::ZoneGrid& grid, u32 regions, const std::vector<u32>& slot,
                 u32 fsFirst, u32 patternFirst, u32* map, u32* badIn) {
    const u32 R = regions, L = static_cast<u32>(slot.size());
    const kit::LaneList bad = kit::Listed(s, lane);
    std::vector<u32> capacity(R);
    u32 sum = 0;
    for (u32 q = 0; q < R; ++q) {
        badIn[q] = grid.BadIn(bad, q);
        // The minimum stops the subtraction from wrapping when a region has more bad blocks than
        // kRegionData. The sums run on: bad counts of 2 and 0 give kRegionData - 2 and 2 *
        // kRegionData - 2, so the value kRegionData - 2 already falls into region 1.
        sum += kRegionData - std::min(kRegionData, badIn[q]);
        capacity[q] = sum;
    }
    auto pattern = [&](u32 q) {
        const u32 g = grid.Good(s, lane, q, 0);
        // A region whose first good block would lie past its own end has none, and its pattern
        // block stays unmapped.
        map[patternFirst + q] = g <= grid.Last(q) ? g : kit::kNoBlock;
        kit::Debug("Make Pattern blk for region%d : %d ==> %d\n", static_cast<int>(q),
                   static_cast<int>(patternFirst + q), static_cast<int>(g));
    };
    u32 cur = 0, count = 0;
    for (u32 k = 0; k < L; ++k) {
        const u32 v = slot[k];
        u32 r = 0;
        while (r < R && capacity[r] <= v) ++r;
        // The value lies beyond what all regions together can still hold.
        if (r >= R) return false;
        if (r > cur) {
            // Regions stepped over hold no data but still get their pattern block.
            for (u32 q = cur + 1; q < r; ++q) pattern(q);
            count = 0;
        }
        if (count == 0) pattern(r);
        cur = r;
        ++count;
        // Index 0 is the region's pattern block, so data starts at index 1. With count raised
        // first, the first data block takes the second good block.
        const u32 g = grid.Good(s, lane, r, count);
        // Data must not spill into the next region, whose own blocks are counted from its start.
        if (g > grid.Last(r)) return false;
        map[fsFirst + k] = g;
    }
    // Region 0 gets its pattern block only when it holds data (or no region
    // does): a region without one is left unwritten.
    for (u32 q = L ? cur + 1 : 0; q < R; ++q) pattern(q);
    return true;
}

void LayoutScheme::Flag(kit::PageWriter& w, u32 i, u32 flag) const {
    // With other values the four bytes stay as the page has them; flag 2 does so too without
    // fdm45.
    if (flag == 1) w.Bytes(i, "ENFB", 4);
    if (flag == 2 && m_rules.fdm45) w.Bytes(i, "RESB", 4);
}

// The pages generated for a lane, in the order they take precedence.
bool LayoutScheme::Generate(int lane, u32 blk, u32 page, kit::PageWriter& w, bool& table, u32& value, bool& ecc) {
    // The outputs are set before any return, so the caller gets defined values for every kind of
    // page.
    table = false, value = 0, ecc = true;
    if (blk < m_FS_Start) {
        if (blk == 0 && page == 0) {
            for (u32 j = 0; j < 8; ++j)
                for (u32 n = 1; n <= 6; ++n)
                    w.Le16(64 * j + 50 + 2 * (n - 1), n < m_part_size[0] ? static_cast<u16>(Phys(lane, n)) : 0);
            return true;
        }
        // OwnPage goes before the partition page and the block lists; when it returns true,
        // neither is tried.
        if (OwnPage(lane, blk, page, w, ecc)) return true;
        if (PartitionPage() && blk == m_part_start[1] && page == m_pages_per_blk - 1) {
            for (u32 i = 1; i <= 10; ++i) {
                // Slots are 8 bytes each, from the second partition on: partition 2 at 8,
                // partition 3 at 16. Slots without a code partition get address 0.
                w.Le32(8 * i, i < m_Codepart_num ? Phys(lane, m_part_start[i]) : 0);
                Flag(w, 8 * i + 4, m_part_flag[i]);
            }
            if (m_rules.fdm45)
                w.Le32(88, m_Codepart_num - 1);
            else
                w.Le16(88, static_cast<u16>(m_Codepart_num - 1));
            return true;
        }
        const u32 n = m_page_size / 4;
        bool listed = false;
        for (u32 p = 0; p < m_Codepart_num; ++p) {
            if (m_part_start[p] != blk || m_part_code_flag[p] != 1 || m_part_flag[p] != 1) continue;
            const u64 first = u64(page) * n, size = m_part_size[p];
            if (first > size) continue;
            // The list goes on from page to page: with 512 entries a page, page 1 starts with the
            // physical block of logical block blk + 513.
            for (u64 k = first; k < size && k < first + n; ++k)
                w.Le32(static_cast<u32>(4 * (k - first)), Phys(lane, static_cast<u32>(blk + 1 + k)));
            listed = true;
        }
        return listed;
    }
    if (m_fs_present && page == 0 && blk >= m_FS_Start + m_logical_blk_num &&
        blk < m_FS_Start + m_logical_blk_num + m_region_num) {
        const u32 q = blk - m_FS_Start - m_logical_blk_num;
        // The count comes from RegionsFill for this very socket, so the same pattern page can
        // differ between sockets. A region with 2 bad blocks gets kReserve + 2, which goes into
        // the page twice and back to the caller with table set.
        value = m_BadBlksInRegion[lane][q] + kReserve;
        w.Le32(64, value);
        w.Le32(320, value);
        table = true;
        return true;
    }
    return false;
}

int LayoutScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    // The base call fills data and mode first, because the generated pages are built from what it
    // leaves there. The maps' Restrict comes last and so acts on the final mode and data.
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    PagesGenerate(m_page_buf, Form(), data[0], mode, data,
                  [&](int lane, kit::PageWriter& w, bool& table, u32& value, bool& ecc) {
                      return Generate(lane, blk, page, w, table, value, ecc);
                  });
    m_maps.Restrict(blk, mode, data);
    return 0;
}

// Sets the spare values of a page whose main and spare areas lie back to back. On a 16-bit bus the
// bytes are exchanged into structure order for this and exchanged back, so the buffer keeps its
// bus order. Version 2 has its own setter; every other version takes the common one.
void SpareWrite(const MtkSpare& spare, u32 version, u8* page, u32 pageBytes, u32 mainBytes, u32 busWidth, bool table,
                u32 value) {
    const bool x16 = busWidth == 16;
    if (x16) PairsExchange(page, pageBytes);
    if (version == 2)
        spare.SetSpareAreaValues_Ver2(page, page + mainBytes, table, value);
    else
        spare.SetSpareAreaValues(page, page + mainBytes, table, value);
    if (x16) PairsExchange(page, pageBytes);
}

}  // namespace mtk
