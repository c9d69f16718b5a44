// "Skip in Partitions with Table" (0xB7): blocks used in pairs (an even
// block and the next), a pair only when both are good, over two partitions
// and the free area at the device's end, per socket; and a block table
// written into the pages of the eight table blocks from T ("SPWT:Table
// Partition Start Block"), per socket, the rest of each table page the
// image's.
//
// Partition 0 is blocks 0 to T - 1 (mapped, never programmed); partition 1
// runs from T to the free area ("SPWT:Free Block Numer" blocks at the
// end), its first "SPWT:Table Partition Block Number" blocks the data that
// must fit; the free area's pairs follow on from partition 1's.
//
// Table page P of table block b, page p: P = ((b - T) / 2) x (pages per
// block / 2) + p / 2, P < 236. Offsets are bytes of the page as an 8-bit
// device holds it (on a 16-bit bus the two bytes of each word exchanged);
// every entry is 4 bytes: the value's low byte, its second byte, 0, 0; a
// "position" is the socket's block for a logical block (FF FF: none):
//   even pages:
//     12 + 4k, k < 24    position of logical block 64 + 2k
//     1208 + 4k, k < 8   position of logical block D + 16P + 2k, D = "SPWT:Data
//                        Partition Start Block"
//     1804               position of the table block's pair (b rounded down to even)
//     2256               the free-area pairs on the device (last table page, P = 235)
//     2260 + 4j          position of the free area's pair j (last table page)
//     3284               the socket's usable blocks from T up
//     3288               the blocks lost to bad pairs from T up
//   odd pages:
//     16 + 4k, k < 8     position of logical block D + 16P + 2k
// Each 512-byte sector s owns spare bytes main + 16s: bytes 0 to 2 the
// image's, 3 to 15 the 13-byte BCH parity of the sector and those 3 bytes;
// the sectors whose entries changed get theirs anew (0, 2, 3 and 6 on an
// even page, every sector on the last table page, sector 0 on an odd one).
//
// Settings the device cannot hold are refused at Initialize (553), the
// defaults included: a table naming blocks beyond the device, data past
// the free area, more free-area pairs than the page has room for.
#include <cstdio>
#include <cstring>

#include "bbm/kit/kit.h"

namespace {
constexpr kit::Origin kAt = KIT_ORIGIN;
constexpr u32 kTableBlocks = 8;
constexpr u32 kTablePages = 236;
constexpr u32 kLastTablePage = kTablePages - 1;
constexpr u32 kSystemBlock = 64;  // the first of the 24 system pairs, whatever T is
constexpr u32 kSector = 512;
constexpr u32 kSpareOfSector = 16;
constexpr u32 kFreeEntries = (3284 - 2260) / 4;
constexpr u32 kMainBytesNeeded = 7 * kSector;  // sector 6 holds the last entries
}

class BBMgr_Skip_Partition_Table : public kit::MappedScheme<BadBlockMgr> {
public:
    explicit BBMgr_Skip_Partition_Table(BB_CTOR_ARGS) : MappedScheme(BB_CTOR_PASS), m_maps(*this), m_pages(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_Partition_Table, p); }
    ~BBMgr_Skip_Partition_Table() override { kit::Debug("BBMgr_Skip_Partition_Table: dtor\n"); }

    int Initialize() override;
    bool BadBlocksReadNotify() override;
    u32 NumBlocksProgGet() override {
        const u32 n = m_dev_blocks - m_free_blocks;
        return m_img_blocks < n ? m_img_blocks : n;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;

protected:
    const kit::LaneMaps& Maps() const override { return m_maps; }

private:
    u32 TablePage(u32 blk, u32 page) const { return ((blk - m_table_start) / 2) * (m_pages_per_blk / 2) + page / 2; }
    void Entry(kit::PageWriter& w, u32 at, u32 value) const {
        w.Le16(at, static_cast<u16>(value));
        w.Le16(at + 2, 0);
    }
    void SectorParity(kit::PageWriter& w, u32 s) const;
    bool MapLane(int lane);

    u32 m_table_start = 64;
    u32 m_table_length = 3776;
    u32 m_data_start_blk = 112;
    u32 m_free_blocks = 208;
    u32 m_good_blocks[MAX_SOCKET_NUM] = {};
    u32 m_lost_blocks[MAX_SOCKET_NUM] = {};
    u32 m_free_pairs[MAX_SOCKET_NUM] = {};
    kit::LaneMaps m_maps;
    kit::LanePages m_pages;
};

int BBMgr_Skip_Partition_Table::Initialize() {
    BadBlockMgr::Initialize();
    const u32 sectors = m_mainarea_sz_bytes / kSector;
    if (m_mainarea_sz_bytes < kMainBytesNeeded || m_spare_sz_bytes < sectors * kSpareOfSector || m_pages_per_blk % 2)
        kit::Raisef(*this, ERR_SETUP, kAt,
                    "The block table needs pages of at least %u main-area bytes, 16 spare bytes a sector, in pairs.",
                    static_cast<unsigned>(kMainBytesNeeded));
    m_pages.Allocate(m_full_page_bytes, kAt, "Not Enough Available Memory., NULL == m_page_buf");
    m_maps.Allocate(kAt, "Not Enough Available Memory., NULL == m_block_map");

    FlashProgAPI* api = m_prog_api_p;
    api->SFValueGet("SPWT:Table Partition Start Block", &m_table_start);
    api->SFValueGet("SPWT:Table Partition Block Number", &m_table_length);
    api->SFValueGet("SPWT:Data Partition Start Block", &m_data_start_blk);
    api->SFValueGet("SPWT:Free Block Numer", &m_free_blocks);
    char line[128];
    for (u32 p = 0; p < 2; ++p) {
        std::snprintf(
            line, sizeof line,
            "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n",
            static_cast<int>(p), static_cast<unsigned>(p ? m_table_start : 0),
            static_cast<unsigned>(p ? m_table_length : 0), static_cast<unsigned>(m_free_blocks),
            static_cast<unsigned>(m_data_start_blk));
        api->EvtLogPost(line);
    }

    // The pairs start on even blocks; the table blocks and the data lie
    // below the free area; every block the table names lies on the device.
    const u64 devBlocks = m_dev_blocks;
    if (m_table_start % 2 || m_free_blocks % 2)
        kit::Raisef(*this, ERR_SETUP, kAt,
                    "SPWT:Table Partition Start Block %u and SPWT:Free Block Numer %u must be even.",
                    static_cast<unsigned>(m_table_start), static_cast<unsigned>(m_free_blocks));
    if (m_free_blocks / 2 > kFreeEntries)
        kit::Raisef(*this, ERR_SETUP, kAt, "SPWT:Free Block Numer %u: the table holds at most %u free-area pairs.",
                    static_cast<unsigned>(m_free_blocks), static_cast<unsigned>(kFreeEntries));
    const u64 below = m_free_blocks < devBlocks ? devBlocks - m_free_blocks : 0;
    if (static_cast<u64>(m_table_start) + kTableBlocks > below ||
        static_cast<u64>(m_table_start) + m_table_length > below)
        kit::Raisef(
            *this, ERR_SETUP, kAt,
            "SPWT:Table Partition Start Block %u and Block Number %u do not fit below the free area at block %u.",
            static_cast<unsigned>(m_table_start), static_cast<unsigned>(m_table_length), static_cast<unsigned>(below));
    const u64 pages = 2ull * m_pages_per_blk < kTablePages ? 2ull * m_pages_per_blk : kTablePages;
    const u64 named = static_cast<u64>(m_data_start_blk) + 16 * (pages - 1) + 14;
    if (named >= devBlocks || kSystemBlock + 2 * 23 >= devBlocks)
        kit::Raisef(*this, ERR_SETUP, kAt,
                    "SPWT:Data Partition Start Block %u: the table names blocks up to %llu, beyond the device's %u.",
                    static_cast<unsigned>(m_data_start_blk), static_cast<unsigned long long>(named),
                    static_cast<unsigned>(m_dev_blocks));

    for (u32 b = m_table_start; b-- > 0;) api->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    api->BlockEnableCommit();
    return 0;
}

// Partition 0 and 1 in pairs, each from its own start; the free area's
// pairs on from partition 1's. The data to program (the partition's data
// length, or as far as the host programs) must end below the device.
bool BBMgr_Skip_Partition_Table::MapLane(int i) {
    m_maps.Clear(i);
    m_free_pairs[i] = 0;
    const u32 freeStart = m_dev_blocks - m_free_blocks;
    m_maps.Walk(i, 0, m_table_start - 1, 0, true);
    const u32 next = m_maps.Walk(i, m_table_start, freeStart - 1, m_table_start, true);
    u32 last = m_table_start + m_table_length;
    const u32 programmed = kit::ProgrammedEnd(*this, NumBlocksProgGet());
    if (programmed > last) last = programmed;
    bool noneLeft = false, short_ = false;
    if (last > m_table_start && m_maps.At(i, last - 1) == kit::kNoBlock) {
        short_ = true;
        kit::Debug("endBlock = %d, m_dev_blocks = %d, map = %d\n", static_cast<int>(last - 1),
                   static_cast<int>(m_dev_blocks), static_cast<int>(m_maps.At(i, last - 1)));
        kit::Debug("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n", static_cast<int>(last));
        noneLeft = kit::LaneFailf(*this, i, "Not enough blocks in partition %d on DUT%d \n", 1,
                                  kit::LaneNumber(kit::LABEL_SOCKET, i));
    }
    if (!short_ && m_free_blocks && next < m_dev_blocks) {
        m_maps.Walk(i, freeStart, m_dev_blocks - 1, next, true);
        while (m_free_pairs[i] < m_free_blocks / 2 && m_maps.At(i, freeStart + 2 * m_free_pairs[i]) != kit::kNoBlock)
            ++m_free_pairs[i];
    }
    return noneLeft;
}

bool BBMgr_Skip_Partition_Table::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool noneLeft = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        noneLeft = MapLane(i) || noneLeft;
        // A bad pair counts once, whichever of its blocks are bad.
        u32 lost = 0, lastPair = kit::kNoBlock;
        for (const kit::BadBlkTable& e : kit::Listed(*this, i)) {
            if (e.bad_blk < m_table_start || e.bad_blk / 2 == lastPair) continue;
            lastPair = e.bad_blk / 2;
            lost += 2;
        }
        m_lost_blocks[i] = lost;
        m_good_blocks[i] = m_dev_blocks - m_table_start - lost;
    }
    return noneLeft;
}

void BBMgr_Skip_Partition_Table::SectorParity(kit::PageWriter& w, u32 s) const {
    u8 sector[kSector], spare[3], parity[13];
    for (u32 k = 0; k < kSector; ++k) sector[k] = w.ByteGet(s * kSector + k);
    const u32 at = m_mainarea_sz_bytes + s * kSpareOfSector;
    for (u32 k = 0; k < 3; ++k) spare[k] = w.ByteGet(at + k);
    BchPairSkipSector(sector, spare, parity);
    w.Bytes(at + 3, parity, sizeof parity);
}

int BBMgr_Skip_Partition_Table::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk < m_table_start || blk - m_table_start >= kTableBlocks || page >= m_pages_per_blk ||
        TablePage(blk, page) >= kTablePages || !data[0]) {
        m_maps.Restrict(blk, mode, data);
        return 0;
    }
    const u8* image = data[0];
    const u32 P = TablePage(blk, page);
    const bool even = page % 2 == 0, last = P == kLastTablePage;
    const u32 sectors = m_mainarea_sz_bytes / kSector;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        u8* buf = m_pages.Lane(i);
        std::memcpy(buf, image, m_full_page_bytes);
        kit::PageWriter w(buf, m_full_page_bytes, m_bus_width);
        const auto position = [&](u64 log) {
            return log < m_dev_blocks ? m_maps.At(i, static_cast<u32>(log)) : kit::kNoBlock;
        };
        const u64 data0 = static_cast<u64>(m_data_start_blk) + 16ull * P;
        if (!even) {
            for (u32 k = 0; k < 8; ++k) Entry(w, 16 + 4 * k, position(data0 + 2 * k));
            SectorParity(w, 0);
            continue;
        }
        for (u32 k = 0; k < 24; ++k) Entry(w, 12 + 4 * k, position(kSystemBlock + 2 * k));
        for (u32 k = 0; k < 8; ++k) Entry(w, 1208 + 4 * k, position(data0 + 2 * k));
        Entry(w, 1804, position(blk & ~1u));
        if (last) {
            Entry(w, 2256, m_free_pairs[i]);
            for (u32 j = 0; j < m_free_pairs[i]; ++j)
                Entry(w, 2260 + 4 * j, position(m_dev_blocks - m_free_blocks + 2 * j));
        }
        Entry(w, 3284, m_good_blocks[i]);
        Entry(w, 3288, m_lost_blocks[i]);
        for (u32 s = 0; s < sectors; ++s)
            if (last || s == 0 || s == 2 || s == 3 || s == 6) SectorParity(w, s);
    }
    m_pages.Serve(mode, data);
    m_maps.Restrict(blk, mode, data);
    return 0;
}

BB_SCHEME_REGISTER(0xB7, "Skip in Partitions with Table", "..\\BBMgr_Skip_Partition_Table.cpp",
                   BBMgr_Skip_Partition_Table::Construct);
