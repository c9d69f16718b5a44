#include "schemes/skip/ModePageTable.h"

#include <algorithm>

const char* const BBMgr_ModePageTable::m_spec_func_offset = "device blocks offset";

BBMgr_ModePageTable::BBMgr_ModePageTable(BB_CTOR_ARGS, const Shape& shape)
    : BBMgr_Skip(BB_CTOR_PASS), m_shape(shape), m_table_page_p(*this), m_room(*this) {}

int BBMgr_ModePageTable::Initialize() {
    BadBlockMgr::Initialize();
    m_table_page_p.Allocate(m_page_sz_bytes, m_shape.origin, "Not Enough Available Memory for the table pages");
    u32 off = 0;
    m_prog_api_p->SFValueGet(m_spec_func_offset, &off);
    // The offset is counted off the device's usable blocks; beyond them
    // the counts would wrap.
    const u32 most = DeviceRoom() - 1;
    if (off > most)
        kit::Raisef(*this, ERR_SETUP, m_shape.origin, "\"%s\" %u leaves no block for the image (at most %u)",
                    m_spec_func_offset, off, most);
    m_blocks_offset = off;
    if (m_shape.selectsTableBlock) {
        const u32 last = NumBlocksProgGet() - 1;
        m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, last, true);
        m_prog_api_p->BlockEnableSet(BLOCK_OP_ERASE, last, true);
        m_prog_api_p->BlockEnableCommit();
    }
    return 0;
}

u32 BBMgr_ModePageTable::NumBlocksProgGet() {
    if (m_shape.replacesLastImageBlock && m_img_blocks < DeviceRoom(m_blocks_offset)) return m_img_blocks;
    const u32 n = SkipRoom(m_blocks_offset);
    return HasTable() ? n + 1 : n;
}

u32 BBMgr_ModePageTable::NumBlocksReadGet() { return SkipRoom(m_blocks_offset); }

int BBMgr_ModePageTable::BlockNumTranslate(u32 log, u32 phys[4]) {
    const bool table = HasTable() && log == NumBlocksProgGet() - 1;
    m_room.Translate(table ? 0 : log + m_blocks_offset + 1, phys, 0, m_shape.origin);
    return 0;
}

bool BBMgr_ModePageTable::BadBlocksReadNotify() {
    m_room.Reset();
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    // The image blocks: all but the table, each on good block b + off + 1.
    const u32 n = NumBlocksProgGet();
    bool noneLeft = m_room.Check(HasTable() ? n - 1 : n, m_blocks_offset + 1, m_dev_blocks,
                                 HasTable() ? "Not enough good blocks on Skt%d for the image and its table"
                                            : "Not enough good blocks on Skt%d for the image");
    // The count (list length + 1) must fit its field, the list the main
    // area (the spare area holds the block's marks).
    const u32 countMax = m_shape.countBytes == 1 ? 0xFFu : 0xFFFFu;
    const u32 fit = std::min(countMax - 1, ListRoom());
    if (HasTable()) noneLeft = m_room.Fits(fit) || noneLeft;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) TableBuild(i);
    return noneLeft;
}

void BBMgr_ModePageTable::TableBuild(int lane) {
    kit::PageWriter w(m_table_page_p.Lane(lane), m_page_sz_bytes, m_bus_width);
    w.Fill(0, w.Size(), 0xFF);
    w.Bytes(0, m_shape.signature, 13);
    w.Byte(13, 0x00);
    const kit::LaneList list = kit::Listed(*this, lane);
    if (m_shape.countBytes == 1)
        w.Byte(16, static_cast<u8>(list.count + 1));
    else
        w.Le16(16, static_cast<u16>(list.count + 1));
    w.Fill(16 + m_shape.countBytes, 2, 0x00);
    // A list too long for the main area is cut; its socket has been failed.
    const u32 fit = ListRoom();
    for (u32 k = 0; k < list.count && k < fit; ++k) w.Le16(m_shape.listStart + 2 * k, static_cast<u16>(list[k]));
}

int BBMgr_ModePageTable::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const u32 n = NumBlocksProgGet();
    if (blk >= n || page >= m_pages_per_blk) kit::Raise(*this, ERR_ADDR_RANGE, m_shape.origin, nullptr);
    if (HasTable() && blk == n - 1) {
        // A failed socket's table is not handed out.
        m_table_page_p.Serve(mode, data);
        const u16 active = kit::ActiveLanes();
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            if (m_room.Out(i) || !(active & (1u << i))) data[i] = nullptr;
        return 0;
    }
    return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
}
