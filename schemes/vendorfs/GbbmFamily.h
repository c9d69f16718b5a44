// The GBBM targets' areas, special blocks and replacements, shared by the
// GBBM22 and GBBM2 schemes (the units they write: GbbmUnits.h).
//
// Settings: "Unlocked area: Start block", "RBA area: Start block", "RBA
// area: Number of blocks", "UBA area: Start block" (all required). The RBA
// runs to the device's last block; the locked area is below the unlocked
// area's start, the unlocked area from there up to the RBA.
//
// Per lane the RBA gives, before any replacement, the scheme's special
// blocks: `down` of them the first unlisted blocks counted down from the
// last block, `up` of them the first unlisted ones counted up from the RBA
// start. A bad block of the locked area is then replaced by the next
// unlisted block below the downward ones, one of the unlocked area by the
// next unlisted block above the upward ones, in list order; a bad block of
// the RBA keeps itself. Replacements never leave the RBA: a lane whose two
// ends meet fails alone ("RBA table overflow").
//
// Logical blocks: 0 .. data - 1 are the image's blocks from the UBA start
// on (stepping over the RBA when the UBA lies below it), each on its block
// or its replacement; data + s for s < up are the upward special blocks,
// data + up + k the k-th downward one.
#pragma once
#include "schemes/vendorfs/GbbmUnits.h"

namespace gbbm {

struct FamilyRules {
    kit::Origin origin;
    u32 up, down;  // special blocks counted up from the RBA start, down from the last
    u32 mapMost;   // the most bad blocks a lane may list for its maps
    // Debug line after each lane's choice (null: none): lane, first UPCB,
    // lane, first LPCB.
    const char* chosen;
};

class GbbmScheme : public BadBlockMgr {
public:
    GbbmScheme(BB_CTOR_ARGS, const FamilyRules& rules);
    ~GbbmScheme() override;

    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_data_blks + Specials(); }
    u32 NumWordsProgPerPageGet(u32 blk, u32 page) override {
        return m_spare_prog || blk >= m_data_blks ? m_page_size + m_spare_size : m_page_size;
    }
    u32 NumWordsReadPerPageGet(u32 blk, u32 page) override {
        return m_page_size + (m_spare_prog == 1 ? m_spare_size : 0);
    }
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}

    // Chooses the blocks, then builds every active lane's units; a lane
    // listing more bad blocks than its maps hold fails alone. True when
    // the host has no socket left.
    virtual bool PCBBufferGenerate();

protected:
    u32 Specials() const { return m_rules.up + m_rules.down; }
    // The lane's special block s (kNoBlock on a lane that failed).
    u32 Special(int lane, u32 s) const { return Served(lane) ? m_special[lane][s] : kit::kNoBlock; }
    bool Served(int lane) const { return m_chosen && !((m_out >> lane) & 1u); }
    // The areas' settings, in the targets' order: the unlocked start and
    // the RBA's size (sizing the lanes' lists: the RBA less the special
    // blocks), the framework's set-up, the RBA's start and size, the UBA
    // start, each posted to the event log.
    void AreasRead();
    // The area checks (553 with the targets' texts), then the data blocks.
    void AreasCheck();
    // The special logical blocks selected for programming and erasing.
    void SpecialsSelect();
    // Chooses each active lane's special and replacement blocks; true when
    // the host has no socket left.
    bool CalculateReplacementBlks();
    // A lane fails alone with a printf text given a count and the lane's
    // number (lane + 1); true when no socket is left.
    bool LaneOut(int lane, const char* fmt, u32 count);
    // The page-size errors of the family: 552 for pages of 256 words or a
    // size the layouts do not know.
    [[noreturn]] void PageSizeUnknown() const;
    // Whether unit buffers are exchanged in pairs (a 16-bit bus whose host
    // answers 0 for the image's word order).
    bool Exchanged() const;
    // A lane's map units erased, and its units built.
    virtual void UnitsClear(int lane) = 0;
    virtual void UnitsBuild(int lane) = 0;
    // A page buffer of the scheme's own (page-sized, 0xFF) from the heap.
    u8* PageAlloc();

    const FamilyRules m_rules;
    Areas m_areas;
    u32 m_usRBABlkAmount = 0, m_usUBAStartNo = 0, m_data_blks = 0;
    u32 m_page_bytes = 0;
    u8 m_bus_bits = 0;
    u8* m_ff_page = nullptr;
    u8* m_out_page[MAX_SOCKET_NUM] = {};

private:
    u32 m_special[MAX_SOCKET_NUM][6] = {};
    u16 m_out = 0;  // lanes failed here
    bool m_chosen = false;
    u8* m_heap[32] = {};
    u32 m_heapUsed = 0;
};

}  // namespace gbbm
