// The GBBM targets' areas, special blocks and replacements (GbbmFamily.h).
#include "schemes/vendorfs/GbbmFamily.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace gbbm {

// Divides the reserved area of each lane between control blocks and replacements, and maps logical
// blocks to physical ones. A derived scheme's Initialize calls AreasRead, then AreasCheck, then
// SpecialsSelect, each relying on values the one before has set. When the bad blocks have been
// read, PCBBufferGenerate chooses blocks for each active lane and has the derived class build its
// units. A lane that fails is marked in m_out and left out, while the others go on; the bool
// results are true when no lane is left.
GbbmScheme::GbbmScheme(BB_CTOR_ARGS, const FamilyRules& rules)
    : BadBlockMgr(BB_CTOR_PASS), m_rules(rules), m_bus_bits(static_cast<u8>(m_bus_width)) {
    for (auto& lane : m_special)
        for (u32& b : lane) b = kit::kNoBlock;
}

GbbmScheme::~GbbmScheme() {
    for (u32 k = 0; k < m_heapUsed; ++k) delete[] m_heap[k];
}

u8* GbbmScheme::PageAlloc() {
    // Tested before allocating, so a page is never without a slot for the destructor to free it
    // from. m_page_bytes must be set by now, which AreasRead does.
    if (m_heapUsed == sizeof m_heap / sizeof m_heap[0])
        kit::Raise(*this, ERR_SETUP, m_rules.origin, "Unable to allocate memory");
    u8* p = new (std::nothrow) u8[m_page_bytes];
    if (!p) kit::Raise(*this, ERR_SETUP, m_rules.origin, "Unable to allocate memory");
    std::memset(p, 0xFF, m_page_bytes);
    return m_heap[m_heapUsed++] = p;
}

void GbbmScheme::AreasRead() {
    const kit::Origin at = m_rules.origin;
    SFValueGetPrivate("Unlocked area: Start block", &m_areas.unlockedStart, at.line, at.file);
    SFValueGetPrivate("RBA area: Number of blocks", &m_usRBABlkAmount, at.line, at.file);
    // The special blocks come out of the RBA; the lanes' lists hold what is
    // left of it (never sized from a count that wrapped).
    RbaBlocksRefuse(*this, at, m_usRBABlkAmount, Specials(), m_dev_blocks);
    // Set before the base class initializes, because the lanes' lists are sized by it: 50 reserved
    // blocks less 6 special ones leave room for 44 bad blocks.
    m_blk_bad_max = m_usRBABlkAmount - Specials();
    BadBlockMgr::Initialize();
    m_areas.blocks = m_dev_blocks;
    // Page and spare sizes count device words: (512 + 16) words of 2 bytes make 1056 bytes.
    m_page_bytes = (m_page_size + m_spare_size) * m_dev_word_size;
    SFValueGetPrivate("RBA area: Start block", &m_areas.rbaStart, at.line, at.file);
    SFValueGetPrivate("RBA area: Number of blocks", &m_usRBABlkAmount, at.line, at.file);
    char line[96];
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_areas.rbaStart),
                  static_cast<int>(m_usRBABlkAmount));
    m_prog_api_p->EvtLogPost(line);
    SFValueGetPrivate("UBA area: Start block", &m_usUBAStartNo, at.line, at.file);
    std::snprintf(line, sizeof line, "m_usUBAStartNo=%d", static_cast<int>(m_usUBAStartNo));
    m_prog_api_p->EvtLogPost(line);
    std::snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%d", static_cast<int>(m_areas.unlockedStart));
    m_prog_api_p->EvtLogPost(line);
}

void GbbmScheme::AreasCheck() {
    const kit::Origin at = m_rules.origin;
    const u32 uba = m_usUBAStartNo, rba = m_areas.rbaStart;
    AreasRefuse(*this, at, m_img_blocks, uba, m_usRBABlkAmount, m_areas);
    // The image holds the UBA's blocks and, above them, the RBA's: one too
    // short for that has no data blocks to count (they would wrap).
    const u32 below = uba < rba ? uba + m_usRBABlkAmount : uba;
    if (m_img_blocks < below + Specials())
        kit::Raisef(*this, ERR_SETUP, at, "The image of %u blocks holds no room for the %u special blocks",
                    static_cast<unsigned>(m_img_blocks), static_cast<unsigned>(Specials()));
    // An image of 1024 blocks with 24 reserved ones has 1000 data blocks either way: with the UBA
    // at 0 the 24 are counted on top of it, with the UBA at 24, above an RBA at 0, they are
    // already part of its start.
    m_data_blks = m_img_blocks - below;
}

void GbbmScheme::SpecialsSelect() {
    // Needs m_data_blks from AreasCheck. The special blocks are switched on for both operations,
    // and the commit comes once, after the last of them.
    for (u32 b = m_data_blks; b < NumBlocksProgGet(); ++b) {
        m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
        m_prog_api_p->BlockEnableSet(BLOCK_OP_ERASE, b, true);
    }
    m_prog_api_p->BlockEnableCommit();
}

bool GbbmScheme::Exchanged() const {
    // Only devices with 2-byte words can need the exchange.
    return m_dev_word_size == 2 && m_prog_api_p->InfoValueGet(HOST_INFO_WORD_ORDER) == 0;
}

void GbbmScheme::PageSizeUnknown() const {
    if (m_page_size == 256) kit::Raise(*this, ERR_UNSUPPORTED, m_rules.origin, "Under development.");
    kit::Debug("m_page_size = %d\n", static_cast<int>(m_page_size));
    kit::Raise(*this, ERR_UNSUPPORTED, m_rules.origin, "Not defined spare area.");
}

bool GbbmScheme::LaneOut(int lane, const char* fmt, u32 count) {
    // Lanes count from 0 and DUT numbers in the message from 1, so lane 0 sets bit 0 and is
    // reported as DUT1.
    m_out |= static_cast<u16>(1u << lane);
    return kit::LaneFailf(*this, lane, fmt, static_cast<int>(count), lane + 1);
}

bool GbbmScheme::BadBlocksReadNotify() {
    const bool none = BadBlockMgr::BadBlocksReadNotify();
    // With no lane left there is nothing to build units for.
    return none ? none : PCBBufferGenerate();
}

bool GbbmScheme::CalculateReplacementBlks() {
    bool noneLeft = false;
    const u16 active = kit::ActiveLanes();
    for (int n = 0; n < MAX_SOCKET_NUM; ++n) {
        for (u32& b : m_special[n]) b = kit::kNoBlock;
        if (!(active & (1u << n))) continue;
        const kit::LaneList bad = kit::Listed(*this, n);
        if (m_blk_bad_max < bad.count) {
            noneLeft |= LaneOut(n, "Reserved block array too small, need:%d blocks on DUT%d \n", bad.count);
            continue;
        }
        // The special blocks and the replacements share the RBA's two ends.
        kit::TwoEndedReserve rba(bad, m_areas.rbaStart, m_dev_blocks);
        // Special blocks are drawn before any replacement, so bad data blocks never shift them.
        // With four up and two down, an RBA from 1000 to 1023 and no bad blocks in it, entries 4
        // and 5 are 1023 and 1022, and entries 0 to 3 are 1000 to 1003.
        for (u32 k = 0; k < m_rules.down; ++k) m_special[n][m_rules.up + k] = rba.Down();
        for (u32 k = 0; k < m_rules.up; ++k) m_special[n][k] = rba.Up();
        BadBlkTable* list = m_bb_list_p[n];
        for (u32 j = 0; j < bad.count; ++j) {
            const u32 b = list[j].bad_blk;
            // Locked blocks draw from the top, unlocked ones from the bottom: in that same RBA the
            // first of each gets 1021 and 1004. A bad block in neither area is its own
            // replacement. The draws depend on list order, so the list must not be reordered
            // between here and the maps.
            list[j].repl_blk = m_areas.Locked(b) ? rba.Down() : m_areas.Unlocked(b) ? rba.Up() : b;
        }
        if (rba.Overflowed()) {
            // Overflow is looked at once, after all draws, so the special blocks taken for this
            // lane have to be withdrawn as well.
            for (u32& b : m_special[n]) b = kit::kNoBlock;
            m_out |= static_cast<u16>(1u << n);
            noneLeft |= kit::LaneFail(*this, n, "RBA table overflow");
            continue;
        }
        // The first UPCB is entry 2 where two erased blocks come before it, otherwise entry 0; the
        // first LPCB follows the blocks counted up.
        if (m_rules.chosen)
            kit::Debug(m_rules.chosen, n, static_cast<int>(m_special[n][m_rules.up > 2 ? 2 : 0]), n,
                       static_cast<int>(m_special[n][m_rules.up]));
    }
    // From now on BlockNumTranslate gives kNoBlock for lanes that are not served; before the first
    // choice it translates for all of them.
    m_chosen = true;
    return noneLeft;
}

bool GbbmScheme::PCBBufferGenerate() {
    if (CalculateReplacementBlks()) return true;
    bool noneLeft = false;
    const u16 active = kit::ActiveLanes();
    for (int n = 0; n < MAX_SOCKET_NUM; ++n) {
        if (!(active & (1u << n)) || !Served(n)) continue;
        UnitsClear(n);
        // A map limit of 127 accepts 127 bad blocks and refuses 128, even if the reserve had room
        // for them.
        if (m_bb_listed[n] > m_rules.mapMost) {
            noneLeft |= LaneOut(n, "Map table is too small for %d blocks on DUT%d \n", m_bb_listed[n]);
            continue;
        }
        UnitsBuild(n);
    }
    return noneLeft;
}

int GbbmScheme::BlockNumTranslate(u32 log, u32 phys[4]) {
    const kit::Origin at = m_rules.origin;
    if (log > NumBlocksProgGet()) kit::Raise(*this, ERR_ADDR_RANGE, at, nullptr);
    if (log >= m_data_blks) {
        const u32 s = log - m_data_blks;
        if (s >= Specials()) kit::Raise(*this, ERR_ADDR_RANGE, at, nullptr);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = Special(i, s);
        return 0;
    }
    // Data blocks step over the RBA when it lies above the UBA's start. With the UBA at 0 and 24
    // reserved blocks from 500, logical block 499 stays 499 and 500 becomes 524.
    u32 p = log + m_usUBAStartNo;
    if (m_usUBAStartNo <= m_areas.rbaStart && p >= m_areas.rbaStart) p += m_usRBABlkAmount;
    if (p >= m_dev_blocks) kit::Raise(*this, ERR_SETUP, at, "effective block number exceeds device size");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = m_chosen && !Served(i) ? kit::kNoBlock : kit::Listed(*this, i).Replacement(p);
    return 0;
}

}  // namespace gbbm
