// The GBBM 2.2 targets ("GBBM v2.2 for SMD Image Format", "AMAX GBBM
// v2.2"): six special blocks per lane from the RBA (GbbmFamily.h: two
// counted down from the last block, the LPCBs; four counted up from the RBA
// start: two erased blocks, then the UPCBs), logical data + s:
//   s = 0, 1  erased        s = 2, 3  first, second UPCB
//   s = 4, 5  first, second LPCB
// Units per lane (GbbmUnits.h): 0 "ULOCKPCH" naming the second UPCB, 1 the
// partition page (version 0x00011000, "NumOfPartEntry" entries from
// "Partition N ID/Attribute/Start/Length"), 2 "LOCKPCHD" naming the second
// LPCB, 3 and 4 the unlocked and locked maps (as many sectors as the main
// area holds, at most four), 5 "ULOCKPCH" naming the first UPCB, 6 the EPIA
// record ("EPIAID", "EPIASize", "EPIAInf1", "EPIAInf2"). A lane lists at
// most 254 bad blocks.
//
// Pages of the control blocks (any page not named: erased):
//   512-byte pages, 8-bit bus (each page the unit and its spare bytes):
//     UPCB 1: pages 0-1 unit 0, 4 on unit 3   LPCB 1: pages 0-1 unit 2,
//     2-3 unit 1, 4 on unit 4
//   512-word pages, 16-bit bus (the unit's first sector twice, then its
//     32 spare bytes): UPCB 1: page 0 unit 0, 2-3 unit 3; LPCB 1: page 0
//     unit 2, page 1 unit 1, 2-3 unit 4
//   1024-word pages (large-page layout, ECC in each entry): UPCB 1 page 0
//     A unit 0 and B erased (no ECC), page 1 unit 3's sectors 0/1; LPCB 1
//     page 0 A unit 2, B unit 1, page 1 unit 4's sectors 0/1
//   2048-word pages: UPCB 1 page 0 A unit 0, B unit 6; UPCB 2 page 0 A unit
//     5, B unit 6 (the four entries of both from unit 0); page 1 of both
//     unit 3's sectors 0/1; LPCB 1 as on 1024-word pages
#pragma once
#include "schemes/vendorfs/GbbmFamily.h"

namespace gbbm {

class Gbbm22Scheme : public GbbmScheme {
public:
    // rebuildAtStart: the units are built again when block 0 page 0 is asked for.
    Gbbm22Scheme(BB_CTOR_ARGS, kit::Origin at, bool rebuildAtStart);

    int Initialize() override;
    u32 NumBlocksReadGet() override { return m_data_blks; }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;

private:
    u8* Unit(u32 unit, int lane) const { return m_ws.Slot(kSlot[unit] + static_cast<u32>(lane)); }
    void UnitsClear(int lane) override;
    void UnitsBuild(int lane) override;
    u8* Out(int lane, const Half& a, const Half& b) const;
    u8* OutSmall16(int lane, u32 unit) const;

    static constexpr u32 kSlot[7] = {0, 4, 16, 8, 12, 24, 20};  // each unit's four lanes
    bool m_rebuild;
    kit::WorkSpace m_ws;
    u32 m_num_part = 0;
    Partition m_part[kMaxPartitions] = {};
    u32 m_EPIA_id = 0, m_EPIA_size = 0;
    u8 m_EPIA_info[2 * kEpiaText] = {};
    u32 m_sectors = 1;
};

}  // namespace gbbm
