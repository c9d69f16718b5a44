// "Skip_iMX51_2Kpage": skip bad blocks for i.MX51 targets with 2048-byte
// main areas that keep a two-bit bad-block table in the last two good
// blocks of the device. The image lies in up to 16 partitions whose Start,
// End and Length the job gives in bytes of main area ("SMP Partition
// Number", "SMP Partition n Start/End/Length"); each partition's blocks
// after its data are left unprogrammed as room for skipped blocks. Over the
// whole device, logical blocks 0 to D - max bad - 1 go to each socket's
// good blocks counted from block 0, and the table blocks, logical D - 2
// (main copy) and D - 1 (mirror), top-down: the mirror on the highest good
// block, the main copy on the next below it.
//
// Page 0 of each table block, per socket, as an 8-bit device holds it (on
// a 16-bit bus the two bytes of every word exchanged):
//   0..511     two bits per block (Bbt0Table): block b in byte b / 4, bits
//              2 (b % 4) and 2 (b % 4) + 1; 11 good, 00 the socket's listed
//              bad blocks
//   512..519   "Bbt0" (main) or "1tbB" (mirror), then 01 FF FF FF
//   520..527   ECC_Skip_iMX51_8BYTE of bytes 0-519
//   528..      0xFF
// The table pages are rebuilt from each power-up's bad blocks; the other
// pages of the table blocks come from the image. The table holds 2048
// blocks: a socket with a bad block beyond them fails.
#include <cstdio>
#include <cstring>

#include "bbm/kit/kit.h"

namespace {
constexpr u32 kMainBytes = 2048;
constexpr u32 kTableBlocks = 2;
constexpr u32 kTableBytes = 512;
constexpr u32 kTagOff = 512;
constexpr u32 kParityOff = 520;
constexpr u32 kPartitionsMost = 16;

constexpr kit::PartitionRules kRules = {
    .origin = KIT_ORIGIN,
    .prefix = "SMP",
    .partitions = kPartitionsMost,
    .countSetting = "SMP Partition Number",
    .unit = kit::UNIT_BYTES,
    .noMapBuffer = "Allocation of block map Failed.",
};
}

class BBMgr_Skip_iMX51_2Kpage : public kit::MappedScheme<BBMgr_Skip> {
public:
    explicit BBMgr_Skip_iMX51_2Kpage(BB_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_iMX51_2Kpage, p); }

    int Initialize() override;
    // The host's program selection decides what is written.
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return m_dev_blocks; }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_iMX51_2Kpage() override { kit::Debug("BBMgr_Skip_iMX51_2Kpage: dtor\n"); }

protected:
    const kit::LaneMaps& Maps() const override { return m_parts.maps; }

private:
    void PartitionsRead();
    void Select();
    // Both table pages of the lane from its listed bad blocks (none: every
    // block good); answers how many of them the table cannot hold.
    u32 TablesBuild(int lane, bool marked);

    kit::Partitions m_parts;
    kit::LaneRoom m_room;
    kit::LanePages m_tables;  // per lane: the main page, then the mirror
};

BBMgr_Skip_iMX51_2Kpage::BBMgr_Skip_iMX51_2Kpage(BB_CTOR_ARGS)
    : MappedScheme(BB_CTOR_PASS), m_parts(*this, kRules), m_room(*this), m_tables(*this) {
    // The engine reads the mark at this spare word.
    const u32 spareLast = m_spare_size ? m_spare_size - 1 : 0;
    m_bb_mark_offset = kit::SettingIn(*this, {"Bad Block Marker Offset", 0, spareLast, 0}, KIT_ORIGIN);
}

int BBMgr_Skip_iMX51_2Kpage::Initialize() {
    BadBlockMgr::Initialize();
    PartitionsRead();
    if (m_mainarea_sz_bytes != kMainBytes) {
        kit::Debug("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
        kit::Raisef(*this, ERR_ADDR_RANGE, KIT_ORIGIN,
                    "Skip_iMX51_2Kpage needs pages of 2048 main-area bytes (this device: %u).",
                    static_cast<unsigned>(m_mainarea_sz_bytes));
    }
    if (DeviceRoom(kTableBlocks) == 0)
        kit::Raise(*this, ERR_SETUP, KIT_ORIGIN,
                   "Skip_iMX51_2Kpage: device too small for its bad-block allowance and table blocks.");
    m_parts.MapsAllocate();
    Select();
    m_tables.Allocate(2 * m_page_sz_bytes, KIT_ORIGIN, "Allocation of BBT buffer Failed.");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) TablesBuild(i, false);
    return 0;
}

// Start, End and Length of each partition in bytes of main area, all
// required; blocks as the kit's byte unit counts them.
void BBMgr_Skip_iMX51_2Kpage::PartitionsRead() {
    const kit::Origin at = KIT_ORIGIN;
    u32 n = 0;
    SFValueGetPrivate(kRules.countSetting, &n, at.line, at.file);
    // The count sizes the walk over the setting names.
    if (n > kPartitionsMost)
        kit::Raisef(*this, ERR_SETUP, at, "%s %u out of range (0 to %u)", kRules.countSetting, static_cast<unsigned>(n),
                    static_cast<unsigned>(kPartitionsMost));
    m_parts.Resize(n);
    static const char* const kinds[3] = {"Start", "End", "Length"};
    for (u32 j = 0; j < n; ++j) {
        u32 value[3] = {};
        for (int k = 0; k < 3; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "SMP Partition %u %s", static_cast<unsigned>(j + 1), kinds[k]);
            SFValueGetPrivate(name, &value[k], at.line, at.file);
        }
        m_parts.Set(j, value[0], value[1], value[2]);
        // An End in block 0's first bytes lies before the device.
        if (m_parts.end[j] >= m_dev_blocks)
            kit::Raise(*this, ERR_SETUP, at, "Partition End Address exceeds device size.");
    }
}

// In partition order: each partition's data on, the rest of it off; after
// the last partition every block off but the table blocks, which are always
// on. Blocks before and between partitions keep the host's selection.
void BBMgr_Skip_iMX51_2Kpage::Select() {
    FlashProgAPI* api = m_prog_api_p;
    const u32 devBlocks = m_dev_blocks;
    u32 after = 0;
    for (u32 j = 0; j < m_parts.Count(); ++j) {
        const u32 start = m_parts.start[j];
        const u64 dataEnd = static_cast<u64>(start) + m_parts.length[j];
        const u32 end = m_parts.end[j];  // below the device's blocks
        for (u64 b = start; b < dataEnd && b < devBlocks; ++b)
            api->BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(b), true);
        for (u64 b = dataEnd; b <= end; ++b) api->BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(b), false);
        after = end + 1;
    }
    const u32 tableFirst = devBlocks - kTableBlocks;
    for (u32 b = after; b < tableFirst; ++b) api->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    for (u32 b = tableFirst; b < devBlocks; ++b) api->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
    api->BlockEnableCommit();
    // No socket has a place for a logical block between the skipped blocks
    // and the table blocks: data selected there would be lost on all.
    for (u32 b = DeviceRoom(); b < tableFirst; ++b)
        if (api->BlockEnableGet(BLOCK_OP_PROGRAM, b))
            kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN,
                        "Skip_iMX51_2Kpage: image block %u is to be programmed, but only blocks 0 to %u have a place "
                        "on every socket.",
                        static_cast<unsigned>(b), static_cast<unsigned>(DeviceRoom() - 1));
}

u32 BBMgr_Skip_iMX51_2Kpage::TablesBuild(int lane, bool marked) {
    const kit::LaneList bad = marked ? kit::Listed(*this, lane) : kit::LaneList{};
    u32 outside = 0;
    for (u32 copy = 0; copy < 2; ++copy) {
        u8* page = m_tables.Lane(lane) + copy * m_page_sz_bytes;
        std::memset(page, 0xFF, m_page_sz_bytes);
        Bbt0Table table(page, m_page_sz_bytes, Bbt0Table::LINEAR, 0, kTableBytes);
        outside = table.Build(bad.entries, bad.count);
        Bbt0Table::PutTag(page + kTagOff, copy == 0 ? Bbt0Table::COPY_MAIN : Bbt0Table::COPY_MIRROR, true);
        ECC_Skip_iMX51_8BYTE(page, page + kParityOff);
        if (m_bus_width == 16) Bbt0Table::Exchange16(page, m_page_sz_bytes);
    }
    return outside;
}

bool BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    kit::SkipAndTopDown(m_parts.maps, *this, DeviceRoom(), kTableBlocks);
    m_room.Reset();
    if (kit::TopReached(m_room, m_parts.maps, *this, DeviceRoom(), kTableBlocks,
                        "Too many bad blocks on Skt%d: the image reaches the bad-block table blocks"))
        return true;
    const u16 active = kit::ActiveLanes();
    bool noneLeft = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (TablesBuild(i, true) == 0 || !(active & (1u << i)) || m_room.Out(i)) continue;
        const kit::LaneList bad = kit::Listed(*this, i);
        noneLeft = m_room.Fail(i, "Bad block %u on Skt%d lies beyond the %u blocks of the bad-block table",
                               static_cast<unsigned>(bad[bad.count - 1]), kit::LaneNumber(kit::LABEL_SOCKET, i),
                               static_cast<unsigned>(4 * kTableBytes)) ||
                   noneLeft;
    }
    return noneLeft;
}

int BBMgr_Skip_iMX51_2Kpage::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (page == 0 && blk >= m_dev_blocks - kTableBlocks && blk < m_dev_blocks) {
        m_tables.Serve(mode, data, blk == m_dev_blocks - 1 ? m_page_sz_bytes : 0);
        return 0;
    }
    return MappedScheme::PageDataGet(blk, page, mode, data, info);
}

BB_SCHEME_REGISTER(0xC5, "Skip_iMX51_2Kpage", "..\\BBMgr_Skip_iMX51_2Kpage.cpp", BBMgr_Skip_iMX51_2Kpage::Construct);
