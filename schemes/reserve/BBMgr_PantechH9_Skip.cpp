// "Pantech Bad Block Management": a target whose flash file system divides
// a device of 2048 blocks of 2048 + 64-byte pages into three drives, each a
// fixed range of blocks whose image blocks skip its bad blocks (no
// replacement area), and describes them in a system block:
//   drive 0 (boot and DMSS code)  blocks    0 ..  383   logical 0 .. B0 - 1
//   drive 1 (data 1)              blocks  384 .. 1023   logical 384 .. 384 + B1 - 1
//   drive 2 (data 2)              blocks 1024 .. 2046   logical 1024 .. 1024 + B2 - 1
// B0, B1, B2 the three settings; the other logical blocks of a range are
// padding: no block, never programmed. A socket whose image blocks do not
// fit their drive's range fails alone. Block 0 is the system block: pages
// 0-7 carry its content, per socket; the rest of block 0 is the image's.
//
// The system block's content, 16384 bytes (0xFF where nothing is written),
// multi-byte values little-endian 32-bit:
//   0x0000  "OKNFS_SYS_FAT_100S" and its terminating zero
//   0x0200  3, 13, 11
//   0x0210  drive 0: 0x00010001, 16, 6128       (start and size in
//   0x02B4  drive 1: 0x00010001, 6144, 10240     sixteenths of a block)
//   0x0358  drive 2: 0x00010001, 16384, 16384
//   0x0A00, 0x1200, 0x1A00  the drive records of drives 0, 1, 2:
//           +0 "OKNFS1S0", +8 the entry count, +12 + 4i entry i = the
//           physical bad block stepped over x 16, +2040 "OKNFS1S0"
//           (room for 507 entries: a socket with more fails alone)
//   0x3E00  "OKNFS_SYS_FAT_100S" and its terminating zero
// Page k (0-7) holds content bytes 2048k .. 2048k + 2047 as four chunks of
// 528 bytes; chunk j's 520-byte template is content bytes 2048k + 512j ..
// + 511 and eight 0xFF, but on pages 0 and 1 content bytes 2048k + 2000 ..
// 2003 move to chunk 0's template bytes 512-515, leaving 0xFF at page byte
// 2048 (where the target's bad-block mark lies). On the flash each 4-byte
// group of the template is reversed, and chunk bytes 520-527 are the
// Reed-Solomon parity of chunk bytes 0-519 (RsPantechChunk). The page goes
// into the module's buffer byte for byte.
#include <cstdio>
#include <cstring>

#include "bbm/kit/kit.h"

namespace {
constexpr u32 kDrive1Start = 384, kDrive2Start = 1024, kDriveEnd = 2047;
constexpr u32 kContentBytes = 16384, kSysPages = 8, kPageBytes = 2112, kChunkBytes = 528;
constexpr u32 kRecordAt[3] = {0xA00, 0x1200, 0x1A00};
constexpr u32 kRecordEntries = 507;
const char kNfsId[8] = {'O', 'K', 'N', 'F', 'S', '1', 'S', '0'};
const char kSysVer[] = "OKNFS_SYS_FAT_100S";
const char* const kExceeds = "Device Block in block map exceeds device FS start.";

constexpr kit::SettingRange kBootDMSSSize = {
    "Pantech_Skip: Boot and DMSS Size (in blocks)", 0, kDrive1Start, 0, kit::RANGE_REFUSED,
    "Too many bytes in Boot and DMSS Code"};
constexpr kit::SettingRange kData1Size = {"Pantech_Skip: Data 1 Size (in blocks)",
                                          0,
                                          kDrive2Start - kDrive1Start,
                                          0,
                                          kit::RANGE_REFUSED,
                                          "Data 1 Size too large"};
constexpr kit::SettingRange kData2Size = {"Pantech_Skip: Data 2 Size (in blocks)",
                                          0,
                                          kDriveEnd - kDrive2Start,
                                          0,
                                          kit::RANGE_REFUSED,
                                          "Data 2 Size too large"};
}  // namespace

class BBMgr_PantechH9_Skip : public kit::MappedScheme<BadBlockMgr> {
public:
    explicit BBMgr_PantechH9_Skip(BB_CTOR_ARGS)
        : MappedScheme(BB_CTOR_PASS), m_maps(*this), m_room(*this), m_content(*this), m_image(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_PantechH9_Skip, p); }
    ~BBMgr_PantechH9_Skip() override { kit::Debug("BBMgr_PantechH9_Skip: dtor\n"); }

    int Initialize() override;
    u32 NumBlocksProgGet() override {
        const u32 room = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < room ? m_img_blocks : room;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;

protected:
    const kit::LaneMaps& Maps() const override { return m_maps; }

private:
    // A logical block of a drive's range beyond the drive's image blocks.
    bool Padding(u32 log) const {
        if (log >= kDrive2Start) return false;
        if (log >= kDrive1Start) return log >= kDrive1Start + m_Data1Blks;
        return log != 0 && log >= m_BootDMSSBlks;
    }
    void SystemParametersFill(u8* c) const;
    bool MapBlocks(int lane, u8* c, bool& noneLeft);
    void SystemBlockImageGenerate(const u8* c, u8* out) const;

    u32 m_BootDMSSBlks = 0, m_Data1Blks = 0, m_Data2Blks = 0;
    kit::LaneMaps m_maps;
    kit::LaneRoom m_room;
    kit::LanePages m_content, m_image;
};

int BBMgr_PantechH9_Skip::Initialize() {
    const kit::Origin at = KIT_ORIGIN;
    if (m_dev_blocks != 2048 || m_mainarea_sz_bytes != 2048 || m_spare_sz_bytes != 64 || m_pages_per_blk < kSysPages)
        kit::Raise(*this, ERR_UNSUPPORTED, at,
                   "Pantech: the drives need a device of 2048 blocks of at least 8 pages of 2048 + 64 bytes");
    m_BootDMSSBlks = kit::SettingIn(*this, kBootDMSSSize, at);
    m_Data1Blks = kit::SettingIn(*this, kData1Size, at);
    m_Data2Blks = kit::SettingIn(*this, kData2Size, at);
    m_maps.Allocate(at, "Unable to allocate the block maps");
    m_content.Allocate(kContentBytes, at, "Unable to allocate the system block");
    m_image.Allocate(kSysPages * kPageBytes, at, "Unable to allocate the system block");
    for (u32 b = m_BootDMSSBlks; b < kDrive1Start; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    for (u32 b = kDrive1Start + m_Data1Blks; b < kDrive2Start; ++b)
        m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    for (u32 b = kDrive2Start + m_Data2Blks; b < kDriveEnd; ++b)
        m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, 0, true);
    m_prog_api_p->BlockEnableCommit();
    BadBlockMgr::Initialize();
    kit::Debug("Initialize Function Out\n");
    return 0;
}

bool BBMgr_PantechH9_Skip::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    m_room.Reset();
    const u16 active = kit::ActiveLanes();
    bool noneLeft = false;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        m_maps.Clear(lane);
        if (!(active & (1u << lane))) continue;
        u8* c = m_content.Lane(lane);
        SystemParametersFill(c);
        if (MapBlocks(lane, c, noneLeft))
            SystemBlockImageGenerate(c, m_image.Lane(lane));
        else
            m_maps.Clear(lane);
    }
    return noneLeft;
}

void BBMgr_PantechH9_Skip::SystemParametersFill(u8* c) const {
    std::memset(c, 0xFF, kContentBytes);
    std::memcpy(c, kSysVer, sizeof kSysVer);
    std::memcpy(c + 0x3E00, kSysVer, sizeof kSysVer);
    const u32 head[][2] = {{0x200, 3},     {0x204, 13},         {0x208, 11},         {0x210, 0x00010001},
                           {0x214, 16},    {0x218, 6128},       {0x2B4, 0x00010001}, {0x2B8, 6144},
                           {0x2BC, 10240}, {0x358, 0x00010001}, {0x35C, 16384},      {0x360, 16384}};
    for (const auto& [at, v] : head) kit::Le32Put(c + at, v);
    for (u32 at : kRecordAt) {
        std::memcpy(c + at, kNfsId, 8);
        kit::Le32Put(c + at + 8, 0);
        std::memcpy(c + at + 2040, kNfsId, 8);
    }
}

// Each drive's image blocks onto its range's good blocks, from the range's
// first block; the bad blocks a walk steps over go into the drive's record.
// False when the lane failed (noneLeft: and no socket is left).
bool BBMgr_PantechH9_Skip::MapBlocks(int lane, u8* c, bool& noneLeft) {
    kit::Debug("MapBlocks Function In Socket Count = %d\n", lane);
    const kit::LaneList bad = kit::Listed(*this, lane);
    const u32 N = NumBlocksProgGet();
    const int socket = kit::LaneNumber(kit::LABEL_SOCKET, lane);
    struct Drive {
        u32 first, blocks, end;  // the range [first, end), the image blocks walked
        u32 selected;            // of which the host programs these
    };
    const Drive drives[3] = {
        {0, m_BootDMSSBlks, kDrive1Start, m_BootDMSSBlks},
        {kDrive1Start, m_Data1Blks, kDrive2Start, m_Data1Blks},
        {kDrive2Start, N > kDrive2Start ? N - kDrive2Start : 0, kDriveEnd, m_Data2Blks},
    };
    u32* map = m_maps.Lane(lane);
    map[0] = 0;  // the system block, whatever drive 0's size
    for (u32 d = 0; d < 3; ++d) {
        const Drive& dr = drives[d];
        if (dr.blocks == 0) continue;
        const u32 next = m_maps.Walk(lane, dr.first, dr.first + dr.blocks - 1, dr.first);
        // Blocks placed beyond the range: none for drives 0 and 1; drive 2's
        // walk goes on to the image's end, past what the host programs.
        for (u32 i = 0; i < dr.blocks; ++i) {
            if (map[dr.first + i] < dr.end) continue;
            if (d < 2 || i < dr.selected) {
                noneLeft = m_room.Fail(lane, "%s (Skt%d)\n",
                                       d < 2 ? kExceeds : "Device Block in block map exceeds drive 2.", socket);
                return false;
            }
            map[dr.first + i] = kit::kNoBlock;
        }
        u8* rec = c + kRecordAt[d];
        u32 count = 0;
        for (const BadBlkTable& e : bad) {  // ascending, as the engine lists them
            const u32 b = e.bad_blk;
            if (b < dr.first || b >= next || b >= dr.end) continue;
            if (count == kRecordEntries) {
                noneLeft = m_room.Fail(lane, "Too many bad blocks for the record of drive %u on Skt%d\n",
                                       static_cast<unsigned>(d), socket);
                return false;
            }
            kit::Debug("add_bad_block drive = %d, bad_block = %d\n", static_cast<int>(d), static_cast<int>(b));
            kit::Le32Put(rec + 12 + 4 * count++, b * 16);
        }
        kit::Le32Put(rec + 8, count);
    }
    return true;
}

void BBMgr_PantechH9_Skip::SystemBlockImageGenerate(const u8* c, u8* out) const {
    u8 tmpl[kChunkBytes];
    for (u32 k = 0; k < kSysPages; ++k) {
        for (u32 j = 0; j < 4; ++j) {
            std::memcpy(tmpl, c + 2048 * k + 512 * j, 512);
            std::memset(tmpl + 512, 0xFF, 8);
            if (k < 2 && j == 0) std::memcpy(tmpl + 512, c + 2048 * k + 2000, 4);
            if (k < 2 && j == 3) std::memset(tmpl + 464, 0xFF, 4);
            u8* chunk = out + kPageBytes * k + kChunkBytes * j;
            for (u32 i = 0; i < 520; ++i) chunk[i] = tmpl[(i & ~3u) + 3 - (i & 3u)];
            RsPantechChunk(chunk, chunk + 520);
        }
    }
}

int BBMgr_PantechH9_Skip::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk >= m_img_blocks || blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
        kit::Raise(*this, ERR_ADDR_RANGE, KIT_ORIGIN, nullptr);
    kit::Debug("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", static_cast<int>(blk), static_cast<int>(page));
    if (Padding(blk))
        kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "A bad block (unused) padding sector is being translated.");
    MappedScheme::PageDataGet(blk, page, mode, data, info);
    if (blk != 0 || page >= kSysPages) return 0;
    mode = DATA_MODE_PER_SOCKET;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        data[lane] = m_maps.At(lane, 0) == kit::kNoBlock ? nullptr : m_image.Lane(lane) + kPageBytes * page;
        if (!data[lane]) continue;
        kit::Debug("\n\n\n SKT num = %d\n\n", lane);
        for (u32 row = 0; row < kPageBytes; row += 16) {
            char line[16 * 3 + 1];
            for (u32 i = 0; i < 16; ++i) std::snprintf(line + 3 * i, 4, "%02X ", data[lane][row + i]);
            kit::Debug("\n%08X :%s", static_cast<unsigned>(row), line);
        }
        kit::Debug("\n");
    }
    return 0;
}

BB_SCHEME_REGISTER(0x76, "Pantech Bad Block Management", "..\\BBMgr_PantechH9_Skip.cpp",
                   BBMgr_PantechH9_Skip::Construct);
