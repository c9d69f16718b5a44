// The GBBM2 targets ("Samsung GBBM2", "Samsung GBBM2_UPCB"): three special
// blocks per lane from the RBA (GbbmFamily.h: the LPCB counted down from
// the last block, the two UPCBs counted up from the RBA start), logical
// data + 0, + 1 the first and second UPCB, data + 2 the LPCB. Settings
// beside the areas: "OS: Start block" and "OS: Number of blocks" (required,
// not used); for GBBM2_UPCB "LPCB location in image file" (0: the image's
// logical block data + 2, 1 and 2: the image's last block; 2 reads the
// LPCB back into data + 2).
// Units per lane (GbbmUnits.h): 0 "ULOCKPCH" naming the second UPCB, 1
// erased (never written), 2 "LOCKPCHD" naming the LPCB itself, 3 and 4 the
// unlocked and locked maps, one sector each. A lane lists at most 127 bad
// blocks.
//
// Pages of the control blocks (any page not named: erased):
//   512-word pages (the unit and its spare bytes): UPCB 1 pages 0-1 unit 0,
//     4 on unit 3; LPCB pages 0-1 unit 2, 2-3 the image's own pages, 4 on
//     unit 4
//   large pages (no ECC; B of a map page: an empty sector, all four entries
//     the map's): GBBM2 (1024-word pages only): UPCB 1 page 0 A unit 0, B
//     erased, page 1 unit 3; LPCB page 0 the image's page under unit 2
//     (A), page 1 unit 4. GBBM2_UPCB: page 0 of both UPCBs the image's page
//     under unit 0 (the second's copy naming the first UPCB), page 1 unit 3;
//     LPCB page 0 the LPCB data page under unit 2, page 1 unit 4.
#pragma once
#include "schemes/vendorfs/GbbmFamily.h"

namespace gbbm {

class Gbbm2Scheme : public GbbmScheme {
public:
    // upcb: the GBBM2_UPCB target.
    Gbbm2Scheme(BB_CTOR_ARGS, kit::Origin at, bool upcb);

    int Initialize() override;
    u32 NumBlocksReadGet() override { return m_data_blks + (m_upcb ? 3 : 0); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    int PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
    // The image page of any logical block, from the window when it holds
    // it, otherwise copied by the host into a page buffer of the scheme's.
    int PageDataGetExtra(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info);

private:
    void UnitsClear(int lane) override;
    void UnitsBuild(int lane) override;
    u8* LargeMap(int lane, u32 unit);
    u8* UnderImage(int lane, const u8* image, u32 unit);

    bool m_upcb;
    u32 m_LPCB_Location = 0;
    u8* m_pcb_buf[5][MAX_SOCKET_NUM] = {};
    u8* m_extra = nullptr;
    u8 m_empty[kUnitBytes] = {};
};

}  // namespace gbbm
