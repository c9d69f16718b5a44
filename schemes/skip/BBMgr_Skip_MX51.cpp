// "Skip_MX51": skip bad blocks for i.MX51 targets with pages of 4096 + 224
// bytes, whose DPS record (format: DpsRecord.h, with the stride of 538-byte
// chunks) lies in page 0 of the top four blocks, each socket's blocks named
// in it, and whose image may hold a bad-block list page. A page is a run of
// 538-byte chunks: 524 protected bytes (512 data, 12 more), then their
// 14-byte BCH parity (ECC_Skip_MX51_14BYTE).
//
// The first four pages of the top four blocks of each socket: the image's
// first four pages of logical block D - 4, with the record patched for the
// socket (little-endian 32-bit values):
//   40          bytes 02 00 00 CB
//   52          the physical block of logical block D - max bad - 4
//   56, 60      1
//   68          the socket's listed bad blocks
//   entry + 8   every entry whose kind is not 255: its block mapped
//   524, 1062   the parity of bytes 0-523 and 538-1061
// The BADT page, page 0 of the block named by the last entry that a block-0
// entry follows, on a socket with bad blocks:
//   0           "BADT" (the image's; a socket whose page lacks it fails)
//   4           the socket's listed bad blocks, n (at most 129)
//   8 + 4 k     its k-th bad block, in list order
//   524         the parity of bytes 0-523
// and the rest as the image has it; a socket without bad blocks gets the
// image's page.
//
// Logical blocks 0 to D - max bad - 1 are skip-mapped, the host's
// selection deciding up to D - max bad - 4; the blocks from there to the
// record blocks are never programmed. The host work space holds five
// copies of the four record pages: copy 0 as the image has them, copy
// k + 1 for lane k.
#include <cstring>

#include "bbm/kit/kit.h"
#include "schemes/skip/DpsRecord.h"

namespace {
constexpr u32 kMainBytes = 4096;
constexpr u32 kSpareBytes = 224;
constexpr u32 kChunk = 538;
constexpr u32 kChunkData = 524;
constexpr u32 kRecordChunks = 2;
constexpr u32 kCopyPages = 4;
constexpr u32 kCopies = 1 + MAX_SOCKET_NUM;
constexpr u32 kBadtMost = (kChunkData - 8) / 4;
constexpr dps::Stride kStride = dps::kChunks538;

// Spare byte 0 (word 0 on a 16-bit bus), byte 5 on 512-byte main areas,
// and with "Special BB Mark Valid" the one at "Bad Block Marker Offset".
constexpr kit::MarkShape kMarks = {.source = kit::MARKS_FROM_SETTINGS,
                                   .entries = 200,
                                   .noBuffer = "No Enough memory allocated\n"};
// "Bad Block Marker Offset" 0, 2 and 3 on 4096-byte main areas.
constexpr kit::MarkerOffsets kMarkerOffsets = {.count = 3, .at = {{4096, 0, 0}, {4096, 2, 96}, {4096, 3, 183}}};
}

class BBMgr_Skip_MX51 : public kit::MappedScheme<BBMgr_Skip> {
public:
    explicit BBMgr_Skip_MX51(BB_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_MX51, p); }

    int Initialize() override;
    // The host's program selection decides what is written.
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return m_dev_blocks; }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return m_marks.HandedOut(); }
    u16* GetSpecialBBmark() override { return m_marks.Table(); }
    ~BBMgr_Skip_MX51() override { kit::Debug("BBMgr_Skip_MX51: dtor\n"); }

protected:
    const kit::LaneMaps& Maps() const override { return m_maps; }

private:
    struct DpsEntry {
        u32 kind;
        u32 block;
    };
    void CopyPatch(int lane);
    void BadtServe(DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info);

    kit::LaneMaps m_maps;
    kit::LaneRoom m_room;
    DpsEntry m_dps_entry[dps::kEntries] = {};
    kit::WorkSpace m_ws;
    u32 m_badt_block = kit::kNoBlock;
    kit::LanePages m_badt;
    kit::MarkTable m_marks;
};

BBMgr_Skip_MX51::BBMgr_Skip_MX51(BB_CTOR_ARGS)
    : MappedScheme(BB_CTOR_PASS), m_maps(*this), m_room(*this), m_ws(*this), m_badt(*this), m_marks(*this) {
    kit::Debug("page pattern: %d + %d\n", static_cast<int>(m_mainarea_sz_bytes), static_cast<int>(m_spare_sz_bytes));
    kit::MarkerOffsetApply(*this, kMarkerOffsets, KIT_ORIGIN);
}

int BBMgr_Skip_MX51::Initialize() {
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes) {
        kit::Debug("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
        kit::Raisef(*this, ERR_ADDR_RANGE, KIT_ORIGIN,
                    "Skip_MX51 needs pages of 4096 + 224 bytes (this device: %u + %u).",
                    static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_spare_sz_bytes));
    }
    // The block after the user area must lie below the record blocks.
    if (DeviceRoom(dps::kRecordBlocks) == 0)
        kit::Raise(*this, ERR_SETUP, KIT_ORIGIN,
                   "Skip_MX51: device too small for its bad-block allowance and DPS blocks.");
    m_ws.Take(kCopies, kCopyPages * m_page_sz_bytes, KIT_ORIGIN);
    m_maps.Allocate(KIT_ORIGIN, "Allocation of block map Failed.");

    const u32 recordFirst = m_dev_blocks - dps::kRecordBlocks;
    for (u32 b = DeviceRoom(dps::kRecordBlocks) + 1; b < recordFirst; ++b)
        m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    for (u32 b = recordFirst; b < m_dev_blocks; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
    m_prog_api_p->BlockEnableCommit();

    const u8* rec = m_ws.Fetch(0, static_cast<u64>(m_page_sz_bytes) * m_pages_per_blk * recordFirst, KIT_ORIGIN);
    if (dps::Get32(rec) != dps::kSignature) {
        m_prog_api_p->EvtLogPost("Wrong DPS Signature in data file");
        kit::Debug("Wrong DPS Signature.\n");
        kit::Raisef(*this, ERR_ADDR_RANGE, KIT_ORIGIN,
                    "Skip_MX51: no DPS record in the image: image block %u does not begin with the DPS signature "
                    "0x%08X (it holds 0x%08X).",
                    static_cast<unsigned>(recordFirst), static_cast<unsigned>(dps::kSignature),
                    static_cast<unsigned>(dps::Get32(rec)));
    }
    m_badt_block = kit::kNoBlock;
    for (u32 j = 0; j < dps::kEntries; ++j) {
        DpsEntry& e = m_dps_entry[j];
        e.kind = dps::Get32(rec + kStride.EntryKindOff(j));
        e.block = dps::Get32(rec + kStride.EntryBlockOff(j));
        // The block indexes the block maps.
        if (e.kind != dps::kKindEmpty && e.block >= m_dev_blocks)
            kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN, "DPS entry %u names block %u beyond the device (%u blocks).",
                        static_cast<unsigned>(j), static_cast<unsigned>(e.block), static_cast<unsigned>(m_dev_blocks));
        if (j > 0 && e.block == 0 && m_dps_entry[j - 1].block != 0) m_badt_block = m_dps_entry[j - 1].block;
    }

    if (m_bus_width != 8 && m_bus_width != 16)
        kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "device data width specified neither 16 nor 8!?");
    m_marks.Build(kMarks, KIT_ORIGIN);
    m_badt.Allocate(m_page_sz_bytes, KIT_ORIGIN, "No Enough memory allocated\n");
    return 0;
}

// Every power-up starts from the image's record.
void BBMgr_Skip_MX51::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    for (u32 k = 1; k < kCopies; ++k) m_ws.Copy(k, 0);
}

bool BBMgr_Skip_MX51::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    kit::SkipAndTopDown(m_maps, *this, DeviceRoom(), dps::kRecordBlocks);
    m_room.Reset();
    if (kit::TopReached(m_room, m_maps, *this, DeviceRoom(), dps::kRecordBlocks,
                        "Too many bad blocks on Skt%d: the user area reaches the DPS blocks"))
        return true;
    // The list must end inside the page's first chunk.
    if (m_badt_block != kit::kNoBlock && m_room.Fits(kBadtMost)) return true;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) CopyPatch(i);
    return false;
}

void BBMgr_Skip_MX51::CopyPatch(int lane) {
    static constexpr u8 kBootWord[4] = {0x02, 0x00, 0x00, 0xCB};
    u8* rec = m_ws.Slot(static_cast<u32>(lane) + 1);
    const u32* map = m_maps.Lane(lane);
    std::memcpy(rec + 40, kBootWord, sizeof kBootWord);
    dps::Put32(rec + dps::kBlockOff, map[DeviceRoom(dps::kRecordBlocks)]);
    dps::Put32(rec + 56, 1);
    dps::Put32(rec + 60, 1);
    dps::Put32(rec + dps::kBadCountOff, kit::Listed(*this, lane).count);
    for (u32 j = 0; j < dps::kEntries; ++j)
        if (m_dps_entry[j].kind != dps::kKindEmpty)
            dps::Put32(rec + kStride.EntryBlockOff(j), map[m_dps_entry[j].block]);
    for (u32 m = 0; m < kRecordChunks; ++m) ECC_Skip_MX51_14BYTE(rec + kChunk * m, rec + kChunk * m + kChunkData);
}

void BBMgr_Skip_MX51::BadtServe(DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    static constexpr u8 kBadt[4] = {'B', 'A', 'D', 'T'};
    BadBlockMgr::PageDataGet(m_badt_block, 0, mode, data, info);
    const u8* image = data[0];
    const u16 active = kit::ActiveLanes();
    mode = DATA_MODE_PER_SOCKET;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        u8* page = m_badt.Lane(i);
        std::memcpy(page, image, m_page_sz_bytes);
        data[i] = page;
        const kit::LaneList bad = kit::Listed(*this, i);
        if (bad.count == 0) continue;
        // A lane whose list does not fit failed at power-up.
        if (bad.count > kBadtMost) {
            data[i] = nullptr;
            continue;
        }
        if (std::memcmp(page, kBadt, sizeof kBadt) != 0) {
            data[i] = nullptr;
            if (!(active & (1u << i))) continue;
            if (kit::LaneFailf(*this, i, "BBT Signature is not correct in SKT%d",
                               kit::LaneNumber(kit::LABEL_SOCKET, i))) {
                for (int k = 0; k < MAX_SOCKET_NUM; ++k) data[k] = nullptr;
                return;
            }
            continue;
        }
        kit::Le32Put(page + 4, bad.count);
        for (u32 k = 0; k < bad.count; ++k) kit::Le32Put(page + 8 + 4 * k, bad[k]);
        ECC_Skip_MX51_14BYTE(page, page + kChunkData);
    }
    m_maps.Restrict(m_badt_block, mode, data);
}

int BBMgr_Skip_MX51::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk >= m_dev_blocks - dps::kRecordBlocks && blk < m_dev_blocks && page < kCopyPages) {
        mode = DATA_MODE_PER_SOCKET;
        for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_ws.Slot(i + 1) + page * m_page_sz_bytes;
        return 0;
    }
    if (blk == m_badt_block && page == 0) {
        BadtServe(mode, data, info);
        return 0;
    }
    return MappedScheme::PageDataGet(blk, page, mode, data, info);
}

BB_SCHEME_REGISTER(0xB1, "Skip_MX51", "..\\BBMgr_Skip_MX51.cpp", BBMgr_Skip_MX51::Construct);
