// The Voicemate2 region layout, shared by its two releases: the device is
// a fixed sequence of block regions, each filled from its own first block
// with the socket's bad blocks stepped over, a few small regions placed in
// the first good windows of a few blocks, and N language groups of 398
// blocks near the top:
//   group block G + 0, + 1     window a (two blocks), an address table each
//   G + 2, + 3                 window b, the ECCs of the tables in G + 0, + 1
//   G + 4 .. G + 67            stepped over the bad blocks from b + 2 on
//   G + 68 .. G + 397          stepped over the bad blocks from G + 68 on;
//                              G + 68 an address table, G + 69 its ECCs
//
// Page 0 of logical blocks 0 and 65, per socket, the management page (the
// rest of the page, spare area included, 0xFF):
//   bytes 0 .. 9       "Voicemate2"
//   10 + 4n            table 1 entry n: the regions and the small windows
//   124 .. 127         tools_calculate_ecc of bytes 0 .. 127 (taken while
//                      these four bytes are 0xFF)
//   128 + 4n           table 2: six entries per group: a, b, G + 68, the
//                      first good block from G + 68, the one after it,
//                      G + 398
//   252 .. 255         tools_calculate_ecc of bytes 128 .. 255
//   256 + 4n           table 3: the socket's listed bad blocks, in order
// Every entry is a block's main-area byte address (block x pages x main
// bytes), big-endian; ECC words big-endian too.
//
// Address tables (big-endian words over a whole image block, spare areas
// included; 0xFFFFFFFF an empty word) point at image blocks. Each socket
// gets its own copy, every address moved by as many blocks as the block
// it points into moved on that socket, and the address's ECC (over its
// four bytes) at the same offset of the companion block.
//
// Where the layout leaves a block no room (a region's blocks pushed past
// its end by bad blocks, a block the layout puts on a bad block), a block
// of the image that holds only erased pages is left out on that socket;
// one that holds data fails that socket alone. The logical blocks the
// layout puts on one block (the unused stretch below a region) must not
// hold data in more than one block: such an image is refused at
// Initialize, naming two of them; the one with data, else the stretch's
// last, takes the block.
#pragma once
#include "bbm/kit/kit.h"

namespace vm2 {

// tools_calculate_ecc: a Hamming code over len bytes (128: 7 row-address
// bits, 4: two), (column parities << 16) | (high row parities << 8) | low.
u32 Ecc(const u8* data, u32 len);

// A release's layout, as data.
struct Release {
    const char* className;  // for the destructor's line
    u32 topBlocks;          // the skip region above the groups
    // Window sizes of the small regions, in order from logical block 65,
    // each search from the end of the one before.
    u32 windows[10];
    u32 windowCount;
    u32 stretchFirst, stretchLast;  // logical blocks on the stretch's last block
    // Skip regions between the stretch and the groups, by first block (the
    // last ends below group 0).
    u32 regions[4];
    u32 regionCount;
    // Address tables of a small window: the table's window, the
    // window's block its addresses must point into (offset), the
    // work-space slot of the image's table (its ECCs in the next).
    struct Table {
        u32 window, into, slot;
    } tables[2];
    u32 tableCount;
    u32 groupSlot;  // work-space slot of group 0's first image block
};

class Layout : public kit::MappedScheme<BBMgr_Skip> {
public:
    Layout(BB_CTOR_ARGS, const Release& r);
    ~Layout() override;

    int Initialize() override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;

protected:
    // The number of language groups (read at Initialize, before the layout
    // is checked against the device).
    virtual u32 Groups() = 0;
    // Table 1 of a lane: the release's own entries (Entry writes one).
    virtual void Table1(int lane) = 0;
    void Entry(int lane, u32 n, u32 blk);
    u32 FirstGood(int lane, u32 blk) const;
    u32 Window(int lane, u32 k) const { return m_win[lane][k]; }
    u32 Group(u32 g) const { return m_group0 + 398 * g; }
    u32 DevBlocks() const { return m_dev_blocks; }

private:
    const kit::LaneMaps& Maps() const override { return m_maps; }
    u32 FirstWindow(int lane, u32 from, u32 count, u32 end) const;
    bool Lane(int lane);
    bool Skip(int lane, u32 log, u32 last, u32 from, u32 end);
    bool Put(int lane, u32 log, u32 phys);
    bool ImageErased(u32 log);
    void Rewrite(u32 srcSlot, u32 laneSlot, u32 laneEccSlot, u32 laneStep, const u32* into);
    void Tables();
    void Be32(u8* p, u32 v) const;

    const Release& m_r;
    kit::LaneMaps m_maps;
    kit::LanePages m_pages;
    kit::LanePages m_scratch;
    kit::WorkSpace m_ws;
    u32 m_groups = 0, m_group0 = 0;
    u32 m_stretchLog = 0;  // the stretch's block that takes its last block
    u32 m_main = 0, m_pageBytes = 0, m_blockMain = 0;
    u32 m_win[MAX_SOCKET_NUM][10] = {};
    u32 m_groupWin[MAX_SOCKET_NUM][5][2] = {};
    bool m_failed[MAX_SOCKET_NUM] = {};
};

}  // namespace vm2
