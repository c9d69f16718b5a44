// The Techsonic mode-page table. Each socket skips its own bad blocks and
// gets one block of its own whose every page holds the socket's bad-block
// table; the image goes to the good blocks after it (plus an offset):
//
//   bytes     mode 4                        mode 5
//   0..12     "NAND128MMODE4"               "NAND002GMODE5"
//   13        0x00                          0x00
//   14, 15    FF FF                         FF FF
//   16        count, one byte               count, 16 bits (16, 17)
//   then      00 00 (17, 18)                00 00 (18, 19)
//   list      from 19: 16 bits per block    from 20: 16 bits per block
//   rest      0xFF to the end of the page, spare area included
//
// The count is the number of listed bad blocks + 1; the list holds the
// socket's listed bad blocks in ascending order; every value is low byte
// first. Bytes are those of an 8-bit device; on a 16-bit bus the target
// reads each word low byte first (kit::PageWriter).
//
// With D device blocks, M bad blocks allowed, I image blocks and the offset
// off ("device blocks offset"), the table is the last logical block N - 1
// and goes to the first good block; image block b goes to good block
// b + off + 1. With an offset no table is written and off + 1 good blocks
// at the start stay free.
#pragma once
#include "bbm/kit/kit.h"

class BBMgr_ModePageTable : public BBMgr_Skip {
public:
    // What one member of the family is.
    struct Shape {
        kit::Origin origin;     // the scheme's file, named by its errors
        const char* signature;  // 13 characters
        u32 countBytes;         // 1 or 2
        u32 listStart;
        bool replacesLastImageBlock;  // an image below the usable area loses its last block to the table
        bool selectsTableBlock;       // switches the table block on for program and erase
    };

    BBMgr_ModePageTable(BB_CTOR_ARGS, const Shape& shape);

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;

    static const char* const m_spec_func_offset;

private:
    bool HasTable() const { return m_blocks_offset == 0; }
    void TableBuild(int lane);
    // The list entries the main area holds after the list's start.
    u32 ListRoom() const { return (m_mainarea_sz_bytes - m_shape.listStart) / 2; }

    const Shape& m_shape;
    kit::LanePages m_table_page_p;
    kit::LaneRoom m_room;
    u32 m_blocks_offset = 0;
};
