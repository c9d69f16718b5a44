// "Skip_MX31": skip bad blocks for i.MX31 targets whose DPS record (format:
// DpsRecord.h) lies in the first eight pages of the top four blocks. Each
// socket's device gets those eight pages with the record patched for it:
//   52        the physical block that follows the user area
//   68        the socket's listed bad blocks
//   entries   every entry whose kind is not 255: its block mapped through
//             the socket's block map
// and the 528-byte sectors of the first three pages recoded (twelve on
// 2112-byte pages):
//   518..520  make_ecc_512byte of the sector's 512 data bytes, low byte first
//   521..522  make_ecc_3byte of spare bytes 0 to 2 (sector bytes 512..514)
//
// The host work space holds five copies of the eight record pages (eight
// pages of the device each, 0x4200 bytes on 2112-byte pages): copy 0 as the
// image has it, copy k + 1 for lane k.
// The user area is logical blocks 0 to D - max bad - 5; the blocks between
// it and the record blocks are never programmed.
#include <cstring>

#include "bbm/kit/kit.h"
#include "schemes/skip/DpsRecord.h"

class BBMgr_Skip_MX31 : public BBMgr_Skip {
public:
    explicit BBMgr_Skip_MX31(BB_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_MX31, p); }

    int Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    // The host's program selection decides what is written.
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return m_dev_blocks; }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_MX31() override { kit::Debug("BBMgr_Skip_MX31: dtor\n"); }

private:
    static constexpr u32 kCopyPages = 8;
    static constexpr u32 kCopies = 1 + MAX_SOCKET_NUM;
    static constexpr u32 kRecodedPages = 3;

    struct DpsEntry {
        u32 kind;
        u32 block;
    };
    u8* Copy(u32 k) const { return m_ws.Slot(k); }
    void CopyPatch(int lane);

    u32 m_main_bytes, m_spare_bytes, m_page_bytes, m_block_bytes;
    u32 m_copy_bytes;  // eight pages
    kit::LaneMaps m_maps;
    DpsEntry m_dps_entry[dps::kEntries] = {};
    kit::WorkSpace m_ws;
};

BBMgr_Skip_MX31::BBMgr_Skip_MX31(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS), m_maps(*this), m_ws(*this) {
    m_main_bytes = m_page_size * m_dev_word_size;
    m_spare_bytes = m_spare_size * m_dev_word_size;
    m_page_bytes = m_main_bytes + m_spare_bytes;
    m_block_bytes = m_page_bytes * m_pages_per_blk;
    m_copy_bytes = kCopyPages * m_page_bytes;
    kit::MarkerOffsetApply(*this, 48, KIT_ORIGIN);
}

int BBMgr_Skip_MX31::Initialize() {
    BadBlockMgr::Initialize();
    // The record and its sectors are laid out in 528-byte sectors from the
    // start of each page; a page must hold the record's four and end on a
    // sector.
    if (m_page_bytes < dps::kRecordBytes || m_page_bytes % dps::kSectorBytes)
        kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN,
                    "Skip_MX31 needs pages of whole 528-byte sectors, at least 2112 bytes (%u bytes).",
                    static_cast<unsigned>(m_page_bytes));
    if (DeviceRoom() < dps::kRecordBlocks)
        kit::Raise(*this, ERR_SETUP, KIT_ORIGIN,
                   "Skip_MX31: device too small for its bad-block allowance and DPS blocks.");
    m_ws.Take(kCopies, m_copy_bytes, KIT_ORIGIN);
    m_maps.Allocate(KIT_ORIGIN, "Allocation of block map Failed.");

    const u32 gapFirst = DeviceRoom(dps::kRecordBlocks);
    const u32 recordFirst = m_dev_blocks - dps::kRecordBlocks;
    for (u32 b = 0; b < m_dev_blocks; ++b)
        m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, !(b >= gapFirst && b < recordFirst));
    m_prog_api_p->BlockEnableCommit();

    const u8* rec = m_ws.Fetch(0, static_cast<u64>(m_block_bytes) * recordFirst, KIT_ORIGIN);
    if (dps::Get32(rec) != dps::kSignature)
        kit::Raisef(*this, ERR_ADDR_RANGE, KIT_ORIGIN,
                    "Skip_MX31: no DPS record in the image: image block %u does not begin with the DPS signature "
                    "0x%08X (it holds 0x%08X).",
                    static_cast<unsigned>(recordFirst), static_cast<unsigned>(dps::kSignature),
                    static_cast<unsigned>(dps::Get32(rec)));
    for (u32 j = 0; j < dps::kEntries; ++j) {
        m_dps_entry[j].kind = dps::Get32(rec + dps::EntryKindOff(j));
        m_dps_entry[j].block = dps::Get32(rec + dps::EntryBlockOff(j));
        // The block indexes the block maps.
        if (m_dps_entry[j].kind != dps::kKindEmpty && m_dps_entry[j].block >= m_dev_blocks)
            kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN, "DPS entry %u names block %u beyond the device (%u blocks).",
                        static_cast<unsigned>(j), static_cast<unsigned>(m_dps_entry[j].block),
                        static_cast<unsigned>(m_dev_blocks));
    }
    return 0;
}

int BBMgr_Skip_MX31::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (log >= m_dev_blocks) kit::Raise(*this, ERR_ADDR_RANGE, KIT_ORIGIN, nullptr);
    m_maps.Translate(log, phys);
    return 0;
}

// Every power-up starts from the image's record.
void BBMgr_Skip_MX31::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    for (u32 k = 1; k < kCopies; ++k) std::memcpy(Copy(k), Copy(0), m_copy_bytes);
}

bool BBMgr_Skip_MX31::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    kit::SkipAndTopDown(m_maps, *this, DeviceRoom(), dps::kRecordBlocks);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) CopyPatch(i);
    return false;
}

void BBMgr_Skip_MX31::CopyPatch(int lane) {
    u8* rec = Copy(static_cast<u32>(lane) + 1);
    const u32* map = m_maps.Lane(lane);
    dps::Put32(rec + dps::kBlockOff, map[DeviceRoom(dps::kRecordBlocks)]);
    dps::Put32(rec + dps::kBadCountOff, m_bb_listed[lane]);
    for (u32 j = 0; j < dps::kEntries; ++j)
        if (m_dps_entry[j].kind != dps::kKindEmpty) dps::Put32(rec + dps::EntryBlockOff(j), map[m_dps_entry[j].block]);
    const u32 sectors = kRecodedPages * m_page_bytes / dps::kSectorBytes;
    for (u32 s = 0; s < sectors; ++s) {
        u8* sector = rec + s * dps::kSectorBytes;
        EccStoreLowFirst(sector + dps::kSectorEccOff, make_ecc_512byte(sector), 3);
        EccStoreLowFirst(sector + dps::kSectorEccOff + 3, make_ecc_3byte(sector + dps::kSectorData), 2);
    }
}

int BBMgr_Skip_MX31::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk >= m_dev_blocks - dps::kRecordBlocks && page < kCopyPages) {
        mode = DATA_MODE_PER_SOCKET;
        for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = Copy(i + 1) + page * m_page_bytes;
        return 0;
    }
    return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
}

BB_SCHEME_REGISTER(0x86, "Skip_MX31", "..\\BBMgr_Skip_MX31.cpp", BBMgr_Skip_MX31::Construct);
