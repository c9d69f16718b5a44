// The MediaTek WCT layout.
#include "schemes/mtk/WctLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mtk {

namespace {
constexpr u32 kAll = 0xFFFFFFFFu;
constexpr char kImageError[] = "IM File Error.\n";
constexpr char kHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
}  // namespace

WctScheme::WctScheme(BB_CTOR_ARGS, const WctRules& rules)
    : MappedScheme(BB_CTOR_PASS), m_rules(rules), m_maps(*this), m_page_buf(*this) {
    if (rules.className) kit::Debug("%s: ctor\n", rules.className);
}

WctScheme::~WctScheme() { Say("%s: dtor\n", m_rules.className); }

int WctScheme::Initialize() {
    const kit::Origin at = m_rules.origin;
    BadBlockMgr::Initialize();
    Say("%s: Initialize\n", m_rules.className);
    SettingsRead();
    const u32 M = m_mainarea_sz_bytes;
    const bool large = M == 2048 || M == 4096;
    const u32 sectors = large ? M / 512 : 1;
    m_spare = MtkSpare(m_page_size, m_spare_size, m_dev_word_size, MtkSpareLayout{large, sectors, sectors, !Fmd5()});
    if (const char* why = m_spare.Problem()) kit::Raise(*this, ERR_UNSUPPORTED, at, why);
    ImageRead();
    m_maps.Allocate(at, "Not Enough Available Memory for the block maps");
    m_page_buf.Allocate(m_page_sz_bytes, at, "Not Enough Available Memory for the page buffers");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_index[i].assign(Fmd5() ? m_dev_blocks : 0, kAll);
        m_BadBlksInRegion[i].assign(m_fs_present && !Fmd5() ? m_region_num : 0, 0);
        m_edits[i].assign(m_fs.size(), {});
    }
    Select();
    Say("end of %s: Initialize\n", m_rules.className);
    return 0;
}

void WctScheme::SettingsRead() {
    const kit::Origin at = m_rules.origin;
    FlashProgAPI* api = m_prog_api_p;
    api->SFValueGet("FMD Version", &m_fmd_version);
    api->SFValueGet("ECC Version", &m_ecc_version);
    api->SFValueGet("Feature set", &m_Feature);
    api->SFValueGet("Map Table Offset", &m_map_table_offset);
    Say("m_Feature = 0x%4X\n", m_Feature);
    Say("FMD Version = 0x%4X\n", m_fmd_version);
    m_fs_present = 0;
    if (Mode() == 1) {
        u32 v = 0;
        if (api->SFValueGet("Ex-Header Block", &v)) m_ex_header0 = v & 0xFFFF, m_ex_header1 = v >> 16;
        api->SFValueGet("Ex-Header Addr", &m_ex_addr);
        // No file-system partition: every block is the code area's.
        m_FS_Start_L = m_dev_blocks;
    } else {
        api->SFValueGet("FielSystem Start Block", &m_FS_Start_L);
        if (m_FS_Start_L == kAll) {
            m_FS_Start_L = m_dev_blocks;
        } else {
            m_fs_present = 1;
            api->SFValueGet("FielSystem Start Physical Block", &m_FS_Start_P);
            api->SFValueGet("FileSystem Physical number of Blocks", &m_fs_phys_blocks);
            m_region_num = m_fs_phys_blocks >> 8;
        }
    }
    u32 n = 0;
    api->SFValueGet("Max Partitions", &n);
    if (n == 0) kit::Raise(*this, ERR_SETUP, at, "Image Error: Number of Partitions set to 0.");
    if (n > kParts)
        kit::Raisef(*this, ERR_SETUP, at, "\"Max Partitions\" %u lies outside 1 to %u", static_cast<unsigned>(n),
                    static_cast<unsigned>(kParts));
    m_partitions = n;
    if (Mode() != 1 || m_rules.allCode) m_num_code_partitions = n;
    bool fsFound = false;
    for (u32 i = 0; i < n; ++i) {
        char name[48];
        auto read = [&](const char* what, u32& v) {
            std::snprintf(name, sizeof name, "MTK Partition %u %s", static_cast<unsigned>(i), what);
            api->SFValueGet(name, &v);
        };
        read("Start", m_dwPartitionStartBlock[i]);
        read("Size", m_dwPartitionSize[i]);
        read("Attribute", m_dwPartitionAttribute[i]);
        read("Max Blks", m_dwPartitionMaxblocks[i]);
        if (m_dwPartitionStartBlock[i] != kAll && m_dwPartitionStartBlock[i] > m_dev_blocks)
            kit::Raise(*this, ERR_SETUP, at, "Partition Address exceeds device size.");
        if (Mode() == 1 && !fsFound && (m_dwPartitionAttribute[i] & 0x04)) {
            fsFound = true;
            m_num_code_partitions = i;
            m_fs_present = 1;
            m_FS_Start_L = m_dwPartitionStartBlock[i];
        }
        Say("m_dwPartitionMaxblocks[%d] = %4X, MFlash = %X\n", static_cast<int>(i), m_dwPartitionMaxblocks[i],
            m_dwPartitionAttribute[i] & 1);
    }
    m_num_fs_partitions = n - m_num_code_partitions;
    Say("max_partitions = %d, m_num_code_partitions = %d, m_num_fs_partitions = %d\n", static_cast<int>(n),
        static_cast<int>(m_num_code_partitions), static_cast<int>(m_num_fs_partitions));
}

// Partition settings pick the blocks every page goes to: a layout whose
// blocks would overlap or leave the device is refused before any socket is
// touched.
void WctScheme::SettingsCheck() {
    const kit::Origin at = m_rules.origin;
    const u32 N = m_num_code_partitions;
    if (m_FS_Start_L > m_dev_blocks)
        kit::Raisef(*this, ERR_SETUP, at, "The file-system start %u lies beyond the device's %u blocks",
                    static_cast<unsigned>(m_FS_Start_L), static_cast<unsigned>(m_dev_blocks));
    for (u32 i = 0; i < N; ++i) {
        const u32 s = m_dwPartitionStartBlock[i], size = m_dwPartitionSize[i];
        const u32 next = i + 1 < N ? m_dwPartitionStartBlock[i + 1] : m_FS_Start_L;
        if (s == kAll || size == 0 || next == kAll || s > next || size > next - s)
            kit::Raisef(*this, ERR_SETUP, at,
                        "MTK Partition %u (start %u, %u blocks) runs into the next partition or the file system",
                        static_cast<unsigned>(i), static_cast<unsigned>(s), static_cast<unsigned>(size));
    }
    if (Mode() == 1) {
        CodeCheck();
        for (u32 p = N; p < m_partitions && m_fs_present; ++p) {
            const u32 s = m_dwPartitionStartBlock[p], size = m_dwPartitionSize[p];
            if (size && (s == kAll || size > m_dev_blocks - s))
                kit::Raisef(*this, ERR_SETUP, at, "MTK Partition %u (start %u, %u blocks) runs past the device",
                            static_cast<unsigned>(p), static_cast<unsigned>(s), static_cast<unsigned>(size));
        }
        if (m_ex_header0 >= m_dev_blocks || m_ex_header1 >= m_dev_blocks ||
            u64(m_ex_addr) + kExBytes > u64(m_pages_per_blk) * m_mainarea_sz_bytes)
            kit::Raise(*this, ERR_SETUP, at, "\"Ex-Header Block\" or \"Ex-Header Addr\" lies outside the device");
        return;
    }
    if (!m_fs_present) return;
    const u64 fsEnd = u64(m_FS_Start_L) + m_logical_blk_num + (Fmd5() ? 0 : m_region_num);
    if (fsEnd > NumBlocksProgGet())
        kit::Raisef(*this, ERR_SETUP, at, "The file system's %u blocks from block %u run past logical block %u",
                    static_cast<unsigned>(m_logical_blk_num), static_cast<unsigned>(m_FS_Start_L),
                    static_cast<unsigned>(NumBlocksProgGet()));
    if (m_FS_Start_P >= m_dev_blocks ||
        (!Fmd5() && u64(m_FS_Start_P) + kRegionBlocks * u64(m_region_num) > m_dev_blocks))
        kit::Raisef(*this, ERR_SETUP, at, "The file system's %u physical blocks from block %u run past the device",
                    static_cast<unsigned>(m_fs_phys_blocks), static_cast<unsigned>(m_FS_Start_P));
    if (!Fmd5() && m_logical_blk_num > kRegionData * m_region_num)
        kit::Raisef(*this, ERR_SETUP, at, "%u file-system blocks exceed the %u its %u regions hold",
                    static_cast<unsigned>(m_logical_blk_num), static_cast<unsigned>(kRegionData * m_region_num),
                    static_cast<unsigned>(m_region_num));
}

void WctScheme::CodeCheck() {
    for (u32 i = 0; i + 1 < m_num_code_partitions; ++i)
        if (m_dwPartitionAttribute[i] & 0x10)
            kit::Raise(*this, ERR_SETUP, m_rules.origin, "U-Image is not the last code image");
}

// Every value the layout takes from the image is checked here, before a
// block is selected.
void WctScheme::ImageRead() {
    kit::ImageReader im(*this, m_rules.origin, kImageError);
    const u32 c = m_page_sz_bytes, M = m_mainarea_sz_bytes;
    if (Mode() != 1 && m_fs_present) m_logical_blk_num = im.Le32(im.Offset("map table", m_map_table_offset, 4));
    SettingsCheck();
    if (Mode() == 1) {
        const u64 at = u64(c) * m_pages_per_blk * m_ex_header0 + u64(m_ex_addr / M) * c + m_ex_addr % M;
        im.MainSpan("ex-header", im.Offset("ex-header", at, 1), kExBytes);
        im.ReadMain(at, m_ex_image, kExBytes);
    }
    if (!Fmd5()) {
        if (!m_fs_present || Mode() == 1) return;
        const u64 base = im.Offset("map table", u64(m_map_table_offset) + 4, 4ull * m_logical_blk_num);
        const u32 slots = kRegionData * m_region_num;
        m_slot.resize(m_logical_blk_num);
        for (u32 k = 0; k < m_logical_blk_num; ++k) {
            const u32 v = im.Le32(base + 4 * k);
            if (v >= slots) im.Refuse("map table value", v, slots);
            if (k && v < m_slot[k - 1]) im.Refuse("map table value out of order", v, m_slot[k - 1]);
            m_slot[k] = v;
        }
        if (m_map_table_offset < c) im.Refuse("pattern page in front of the map table", m_map_table_offset, c);
        m_pattern_data.resize(c);
        im.Read(im.Offset("pattern page", m_map_table_offset - c, c), m_pattern_data.data(), c);
        if (m_bus_width == 16) PairsExchange(m_pattern_data.data(), c);
        return;
    }
    // FMD5: the code area's map table, as far as the image holds it (no
    // more than twice the device's blocks are ever looked at).
    const u64 mainTotal = im.Bytes() / c * M, first = u64(m_map_table_offset) + 4;
    if (m_num_code_partitions) {
        const u64 n = std::min<u64>(first < mainTotal ? (mainTotal - first) / 4 : 0, 2ull * m_dev_blocks);
        if (n == 0) im.Refuse("map table", first, mainTotal);
        std::vector<u8> raw(4 * n);
        im.ReadMain(im.MainOffset("map table", first), raw.data(), static_cast<u32>(raw.size()));
        m_table.resize(n);
        for (u64 i = 0; i < n; ++i) m_table[i] = kit::Le32Get(&raw[4 * i]);
        std::vector<u32> map(m_dev_blocks, kAll), index(m_dev_blocks, kAll);
        if (MapCodeFmd5(kit::LaneList{}, map.data(), index.data()))
            im.Expect("map table for the code partitions on a device without bad blocks", false, 0);
    }
    m_fs.clear();
    if (!m_fs_present) return;
    auto disk = [&](u32 start, u32 blocks) {
        u32 off = 0;
        while (off < blocks) {
            m_fs.push_back(RegionRead(im, start + off, start + blocks, TABLE_ONE));
            std::vector<u8> none(m_dev_blocks, 0);
            std::vector<u32> map(m_dev_blocks, kAll);
            std::vector<Replacement> edits;
            if (!RegionPlace(m_fs.back(), none.data(), map.data(), edits, true))
                im.Refuse("region without a group-0 entry for its mapping-table block", start + off, 0);
            off = m_fs.back().End() - start;
        }
    };
    if (Mode() == 1)
        for (u32 p = m_num_code_partitions; p < m_partitions; ++p)
            disk(m_dwPartitionStartBlock[p], m_dwPartitionSize[p]);
    else
        disk(m_FS_Start_L, m_logical_blk_num);
    m_region_num = static_cast<u32>(m_fs.size());
    Say("m_region_num = %d \n", static_cast<int>(m_region_num));
}

void WctScheme::Select() {
    FlashProgAPI* api = m_prog_api_p;
    const u32 N = m_num_code_partitions;
    const u32 s0 = std::min(m_dwPartitionStartBlock[0], m_dev_blocks);
    const bool each = !m_rules.commitGrouped;
    auto commit = [api](bool now) {
        if (now) api->BlockEnableCommit();
    };
    for (u32 b = 0; b < s0; ++b) api->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    commit(each);
    if (m_fs_present && Fmd5()) {
        for (const FsRegion& r : m_fs) {
            for (u32 b = r.first; b < r.Mapping(); ++b) api->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
            commit(each);
            api->BlockEnableSet(BLOCK_OP_PROGRAM, r.Mapping(), true);
            commit(true);
        }
    } else if (m_fs_present) {
        const u32 p = m_FS_Start_L + m_logical_blk_num;
        for (u32 j = 0; j < m_region_num; ++j) api->BlockEnableSet(BLOCK_OP_PROGRAM, p + j, true);
        commit(each);
        for (u32 b = p + m_region_num; b < m_dev_blocks; ++b) api->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
        commit(each);
    }
    for (u32 i = 0; i < N; ++i) {
        api->BlockEnableSet(BLOCK_OP_PROGRAM, m_dwPartitionStartBlock[i], true);
        const u32 end = m_dwPartitionStartBlock[i] + m_dwPartitionSize[i];
        const u32 next = i + 1 == N ? m_FS_Start_L : m_dwPartitionStartBlock[i + 1];
        for (u32 b = end; b < next && b < m_dev_blocks; ++b) api->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
        commit(true);
    }
    commit(!each);
}

// --- Block maps ------------------------------------------------------------------

u32 WctScheme::Good(const kit::LaneList& bad, u32 lo, u32 x) const {
    u64 phys = u64(lo) + x, l = lo;
    for (;;) {
        if (phys >= m_dev_blocks) return kit::kNoBlock;
        const u32 k = bad.BadIn(static_cast<u32>(l), static_cast<u32>(phys));
        if (k == 0) return static_cast<u32>(phys);
        l = phys + 1;
        phys += k;
    }
}

u32 WctScheme::Entry(int lane, u32 x) const {
    if (!Fmd5()) return Phys(lane, x);
    return x < m_index[lane].size() ? m_index[lane][x] : kAll;
}

namespace {
constexpr char kShortCode[] = "Not enough good blocks for the code partitions on DUT%d \n";
constexpr char kReserveOverrun[] =
    "Too many bad blocks in the code area on DUT%d: a partition runs past its reserve \n";
}  // namespace

const char* WctScheme::MapCode(int lane, const kit::LaneList& bad, u32* map, u32* index) const {
    (void)lane;
    if (Fmd5()) return MapCodeFmd5(bad, map, index);
    const u32 N = m_num_code_partitions;
    if (N == 0) return nullptr;
    const u32* start = m_dwPartitionStartBlock;
    const u32* size = m_dwPartitionSize;
    const u32* maxb = m_dwPartitionMaxblocks;
    const u32 s0 = start[0], codeEnd = start[N - 1] + size[N - 1];
    // Feature mode 0 has no partition tables; its code area is laid out as mode 3's.
    u32 k = N, end = codeEnd;
    if (Mode() == 2 || Mode() == 1) {
        k = Mode() == 2 ? 2 : 4;
        while (k < N && maxb[k] == 0) ++k;
        if (k < N) end = start[k];
    }
    const u32 shiftFrom = Mode() == 1 && N > 3 ? start[3] : kAll;
    for (u32 b = s0; b < end; ++b) {
        map[b] = Good(bad, 0, b - s0 + (b >= shiftFrom ? 5 : 0));
        if (map[b] == kit::kNoBlock) return kShortCode;
    }
    for (u32 p = k; p < N; ++p) {
        u32 next = maxb[p - 1] == 0 ? map[start[p - 1] + size[p - 1] - 1] + 1 : map[start[p - 1]] + maxb[p - 1];
        for (u32 b = start[p]; b < start[p] + size[p]; ++b) {
            while (next < m_dev_blocks && bad.Has(next)) ++next;
            if (next >= m_dev_blocks) return kShortCode;
            map[b] = next++;
        }
    }
    // A partition past its reserve would lie under the next one's blocks.
    for (u32 p = k; p + 1 < N; ++p)
        if (maxb[p] && map[start[p] + size[p] - 1] - map[start[p]] >= maxb[p]) return kReserveOverrun;
    return nullptr;
}

const char* WctScheme::MapCodeFmd5(const kit::LaneList& bad, u32* map, u32* index) const {
    const u32 N = m_num_code_partitions;
    if (N == 0) return nullptr;
    const u32* start = m_dwPartitionStartBlock;
    const u32* size = m_dwPartitionSize;
    const u32* maxb = m_dwPartitionMaxblocks;
    const u32 s0 = start[0];
    for (u32 b = s0; b < s0 + size[0]; ++b) {
        map[b] = Good(bad, 0, b - s0);
        if (map[b] == kit::kNoBlock) return kShortCode;
    }
    const u64 n = m_table.size();
    const u32 last = map[s0 + size[0] - 1];
    u64 idx = 0;
    while (idx < n && m_table[idx] != last) ++idx;
    if (idx == n) return "The map table does not hold partition 0's last block on DUT%d \n";
    ++idx;
    for (u32 p = 1; p < N; ++p) {
        if (p >= 2 && maxb[p - 1] != 0) idx = u64(index[start[p - 1]]) + maxb[p - 1];
        if (start[p - 1] + size[p - 1] == start[3]) idx += 5;
        for (u32 b = start[p]; b < start[p] + size[p]; ++b) {
            while (idx < n && m_table[idx] < m_dev_blocks && bad.Has(m_table[idx])) ++idx;
            if (idx >= n || m_table[idx] >= m_dev_blocks)
                return "The map table has no block left for the code partitions on DUT%d \n";
            map[b] = m_table[idx];
            index[b] = static_cast<u32>(idx);
            ++idx;
        }
        PartitionMapped(p, map, index);
    }
    return nullptr;
}

bool WctScheme::BadBlocksReadNotify() {
    Say("%s: BadBlocksReadNotify\n", m_rules.className);
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool none = false;
    const u16 active = kit::ActiveLanes();
    u16 failed = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_maps.Clear(i);
        std::fill(m_index[i].begin(), m_index[i].end(), kAll);
        for (auto& e : m_edits[i]) e.clear();
        if (!(active & (1u << i)) || Mode() == 1 || !m_fs_present) continue;
        const kit::LaneList bad = kit::Listed(*this, i);
        const u32 count = bad.BadIn(m_FS_Start_P, m_FS_Start_P + kRegionBlocks * m_region_num);
        const s64 limit = s64(kRegionData) * m_region_num - m_logical_blk_num;
        if (count <= limit) continue;
        failed = static_cast<u16>(failed | (1u << i));
        none |=
            kit::LaneFailf(*this, i, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                           static_cast<int>(count), static_cast<int>(SocketNumChange(i + 1)), static_cast<int>(limit));
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(active & (1u << i))) continue;
        const kit::LaneList bad = kit::Listed(*this, i);
        const char* why = MapCode(i, bad, m_maps.Lane(i), m_index[i].data());
        if (why) {
            if (!(failed & (1u << i))) none |= kit::LaneFailf(*this, i, why, static_cast<int>(SocketNumChange(i + 1)));
            failed = static_cast<u16>(failed | (1u << i));
            continue;
        }
        if (m_fs_present && MapFs(i, none)) failed = static_cast<u16>(failed | (1u << i));
    }
    return none;
}

// The lane's file-system map; true when the lane failed.
bool WctScheme::MapFs(int lane, bool& none) {
    const kit::LaneList bad = kit::Listed(*this, lane);
    const int skt = static_cast<int>(SocketNumChange(lane + 1));
    u32* map = m_maps.Lane(lane);
    auto fail = [&](const char* text) {
        none |= kit::LaneFail(*this, lane, text);
        return true;
    };
    char line[160];
    if (!Fmd5()) {
        // Mode 1 has no file-system start to check the code area against:
        // its file-system partitions need FMD5.
        if (Mode() == 1) return fail("Format 3 does not use FMD4x \n");
        u32 last = 0;
        for (u32 b = 0; b < m_FS_Start_L; ++b)
            if (map[b] != kit::kNoBlock) last = std::max(last, map[b]);
        // The code area ends below the file system's first region.
        if (m_num_code_partitions && last >= m_FS_Start_P) {
            std::snprintf(line, sizeof line, "FS Image start after %d, on DUT%d, currently %d \n",
                          static_cast<int>(m_FS_Start_P), skt, static_cast<int>(last));
            return fail(line);
        }
        if (!RegionsFill(*this, lane, kit::ZoneGrid{m_FS_Start_P, kRegionBlocks}, m_region_num, m_slot, m_FS_Start_L,
                         m_FS_Start_L + m_logical_blk_num, map, m_BadBlksInRegion[lane].data())) {
            std::snprintf(line, sizeof line,
                          "Too many bad blocks in one region on DUT%d: no room for its file-system blocks \n", skt);
            return fail(line);
        }
        return false;
    }
    std::vector<u8> used(m_dev_blocks, 0);
    for (u32 k = 0; k < bad.count; ++k)
        if (bad[k] < m_dev_blocks) used[bad[k]] = 1;
    for (size_t r = 0; r < m_fs.size(); ++r) {
        if (!RegionPlace(m_fs[r], used.data(), map, m_edits[lane][r], true)) {
            std::snprintf(line, sizeof line, "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n",
                          skt);
            return fail(line);
        }
        const u32 first = map[m_fs[r].Data()];
        if (r == 0 && m_fs[r].dataBlocks && first < m_FS_Start_P) {
            std::snprintf(line, sizeof line, "FS Image start after %d, on DUT%d, currently %d \n",
                          static_cast<int>(m_FS_Start_P), skt, static_cast<int>(first));
            return fail(line);
        }
    }
    return false;
}

int WctScheme::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (m_maps.At(0, log) == kit::kNoBlock) Say("unused %d blk has called\n", static_cast<int>(log));
    return MappedScheme::BlockNumTranslate(log, phys);
}

// --- Generated pages ---------------------------------------------------------------

void WctScheme::Boot(int lane, kit::PageWriter& w) const {
    u32 x = 0;
    if (Mode() == 1) {
        u8 ex[kExBytes];
        ExHeader(lane, ex);
        for (u32 k = 0; k < kExBytes; k += 4) x ^= kit::Le32Get(ex + k);
    }
    const u32 s0 = m_dwPartitionStartBlock[0], s1 = m_dwPartitionStartBlock[1];
    for (u32 j = 0; j < 8; ++j) {
        const u32 rec = 64 * j;
        if (Mode() == 1) w.Le32(rec + 0x18, w.Le32Get(rec + 0x18) ^ x);
        for (u32 i = 1; i <= 6; ++i)
            w.Le16(rec + 0x32 + 2 * (i - 1), s0 + i < s1 ? static_cast<u16>(Phys(lane, s0 + i)) : 0);
    }
}

void WctScheme::List(int lane, kit::PageWriter& w) const {
    const u32 N = m_num_code_partitions, mode = Mode();
    const bool u = mode == 1 && N && (m_dwPartitionAttribute[N - 1] & m_rules.lastImage);
    const u32 first = mode == 3 ? 1 : 2;
    const u32 limit = N - (u ? 1 : 0);
    const u32 count = mode == 3 ? N - 1 : N - 2 - (u ? 1 : 0) - (UImageOut(limit) ? 1 : 0);
    for (u32 k = first; k < first + 10; ++k) {
        // A U-image the tables leave out keeps the image's entry.
        if (UImageOut(limit) && k == static_cast<u32>(m_uimage_index)) continue;
        const u32 at = 16 * (k - first);
        const bool own = k < limit && !(mode == 1 && k == first);
        w.Le32(at + 8, own ? Entry(lane, m_dwPartitionStartBlock[k]) : 0);
        const u32 attr = m_dwPartitionAttribute[k];
        if (attr & 0x01)
            w.Bytes(at + 12, "ENFB", 4);
        else if (attr & 0x02)
            w.Bytes(at + 12, "RESB", 4);
        if (own && (attr & 0x08)) w.Le32(8, Entry(lane, m_dwPartitionStartBlock[k]));
    }
    w.Le32(160, count);
}

void WctScheme::Space(int lane, kit::PageWriter& w) const {
    const u32 N = m_num_code_partitions, mode = Mode();
    const bool u = mode == 1 && N && (m_dwPartitionAttribute[N - 1] & m_rules.lastImage);
    const u32 first = mode == 2 ? 2 : 3;
    const u32 limit = N - (u ? 1 : 0);
    const bool out = UImageOut(limit);
    const u32 count = N - first - (u ? 1 : 0) - (out ? 1 : 0);
    w.Le32(4, count);
    for (u32 i = 0; i < 14; ++i) {
        const u32 k = first + i, at = 8 + 12 * i + (i >= 10 ? 16 : 0);
        if (k >= limit || (out && k == static_cast<u32>(m_uimage_index))) {
            w.Fill(at, 12, 0x00);
            continue;
        }
        const u32 a = First(lane, k);
        w.Le32(at, a);
        w.Le32(at + 4, Last(lane, k));
        w.Le32(at + 8, m_dwPartitionMaxblocks[k] ? a + m_dwPartitionMaxblocks[k] - 1 : Last(lane, k));
    }
    SpaceSlot(lane, w);
    w.Fill(192, 76, 0x00);
    u32 sum = 0;
    for (u32 i = 0; i < 268; i += 4) sum += w.Le32Get(i);
    w.Le32(268, sum);
}

void WctScheme::SpaceSlot(int lane, kit::PageWriter& w) const {
    const u32 N = m_num_code_partitions;
    w.Fill(128, 16, 0xFF);
    if (N && (m_dwPartitionAttribute[N - 1] & 0x10)) {
        w.Le32(128, First(lane, N - 1));
        w.Le32(132, Last(lane, N - 1));
    }
}

bool WctScheme::BlockTable(int lane, u32 k, u32 page, kit::PageWriter& w) const {
    const u32 n = m_mainarea_sz_bytes / 4, size = m_dwPartitionSize[k], start = m_dwPartitionStartBlock[k];
    u64 from = u64(page) * n;
    if (Mode() == 1 && (m_dwPartitionAttribute[k] & 0x20)) {
        if (page == 0) return false;
        from = u64(page - 1) * n;
    }
    if (from > size) return false;
    const u32 count = static_cast<u32>(std::min<u64>(n, size - from));
    for (u32 i = 0; i < count; ++i) w.Le32(4 * i, Entry(lane, static_cast<u32>(start + 1 + from + i)));
    return true;
}

void WctScheme::ExHeader(int lane, u8* out) const {
    std::memcpy(out, m_ex_image, kExBytes);
    ExHeaderEntries(lane, out);
}

void WctScheme::ExHeaderEntries(int lane, u8* out) const {
    const u32 s = m_ex_header0 == 0 ? 0 : m_dwPartitionStartBlock[1];
    const u32 e = m_dwPartitionStartBlock[1] + m_dwPartitionSize[1] - 1;
    for (u32 i = 0; i < 10 && u64(s) + i <= e; ++i) kit::Le32Put(out + 0x20 + 4 * i, Entry(lane, s + i));
    kit::Le32Put(out + 0x48, Entry(lane, e));
}

bool WctScheme::ExHeaderPage(int lane, u32 blk, u32 page, kit::PageWriter& w) const {
    if (blk != m_ex_header0 && blk != m_ex_header1) return false;
    const u32 M = m_mainarea_sz_bytes, pg0 = m_ex_addr / M, off = m_ex_addr % M, pg1 = (m_ex_addr + kExBytes) / M;
    if (page != pg0 && page != pg1) return false;
    u8 ex[kExBytes];
    ExHeader(lane, ex);
    if (pg0 == pg1)
        w.Bytes(off, ex, kExBytes);
    else if (page == pg0)
        w.Bytes(off, ex, M - off);
    else
        w.Bytes(0, ex + (M - off), kExBytes - (M - off));
    return true;
}

// The pages generated for a lane, in the order they take precedence.
bool WctScheme::Generate(int lane, u32 blk, u32 page, kit::PageWriter& w, bool& table, u32& value, bool& ecc) const {
    table = false, value = 0, ecc = true;
    const u32 N = m_num_code_partitions, mode = Mode();
    const u32* start = m_dwPartitionStartBlock;
    if (blk < m_FS_Start_L) {
        if (N == 0) return false;
        if (blk == start[0] && page == 0) {
            Boot(lane, w);
            return true;
        }
        // The tables' rows name partitions the layout has.
        if (mode == 3 && N >= 2 && blk == start[1] && page == m_pages_per_blk - 1) {
            List(lane, w);
            return true;
        }
        if (mode == 1 && ExHeaderPage(lane, blk, page, w)) return true;
        if ((mode == 2 && N >= 2 && blk == start[1]) || (mode == 1 && N >= 3 && blk == start[2])) {
            if (page == 0) {
                w.Bytes(0, kHeader, sizeof kHeader - 1);
                ecc = false;
                return true;
            }
            if (page == 1) Space(lane, w);
            if (page == 2) List(lane, w);
            if (page <= 2) return true;
        }
        if (mode == 0) return false;
        for (u32 k = mode == 3 ? 2 : mode == 2 ? 3 : 4; k < N; ++k)
            if (start[k] == blk && (m_dwPartitionAttribute[k] & (mode == 1 ? m_rules.tableBits : 0x01)))
                return BlockTable(lane, k, page, w);
        return false;
    }
    if (!m_fs_present) return false;
    if (Fmd5()) {
        // Every mode: a replaced block is found only through its table.
        for (size_t r = 0; r < m_fs.size(); ++r) {
            if (blk != m_fs[r].Mapping() || u64(page) * m_mainarea_sz_bytes >= m_fs[r].tableBytes) continue;
            RegionTableEdit(m_fs[r], m_edits[lane][r], page, m_mainarea_sz_bytes, w);
            table = true;
            return true;
        }
        return false;
    }
    const u32 p = m_FS_Start_L + m_logical_blk_num;
    if (mode == 1 || page != 0 || blk < p || blk >= p + m_region_num) return false;
    value = m_BadBlksInRegion[lane][blk - p] + (kRegionBlocks - kRegionData);
    w.Le32(0x40, value);
    w.Le32(0x140, value);
    table = true;
    return true;
}

int WctScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    mode = DATA_MODE_SHARED;
    const u32 p = m_FS_Start_L + m_logical_blk_num;
    const bool pattern = m_fs_present && !Fmd5() && Mode() != 1 && page == 0 && blk >= p && blk < p + m_region_num;
    const SpareForm form = {m_spare, m_ecc_version, m_page_sz_bytes, m_mainarea_sz_bytes, m_bus_width};
    PagesGenerate(m_page_buf, form, pattern ? m_pattern_data.data() : data[0], mode, data,
                  [&](int lane, kit::PageWriter& w, bool& table, u32& value, bool& ecc) {
                      return Generate(lane, blk, page, w, table, value, ecc);
                  });
    m_maps.Restrict(blk, mode, data);
    return 0;
}

}  // namespace mtk
