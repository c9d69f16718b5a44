// The PAN boot area, shared by "PAN No Map style" and "PAN No Map Config
// style" (PanBootArea.h).
#include "schemes/reserve/PanBootArea.h"

namespace pan {

PanBootArea::PanBootArea(BB_CTOR_ARGS, const PanRules& rules)
    : BadBlockMgr(BB_CTOR_PASS), m_rules(rules), m_replRules{.origin = rules.origin,
                                                             .args = kit::ARGS_LANE,
                                                             .exhausted = "Too many bad blocks in Device",
                                                             .reserveBlocksTake = false,
                                                             .blocksAboveTake = false},
      m_repl(*this, m_replRules) {
    for (const BootArea& a : kBootAreas)
        if (a.mainWords == m_page_size && a.pagesPerBlock == m_pages_per_blk) {
            m_NumBootBlks = a.blocks;
            m_NumReservedBlks = a.reserved;
            break;
        }
    if (!m_NumBootBlks)
        kit::Raise(*this, ERR_ADDR_RANGE, rules.origin, "Device with these parameters is not found in table");
    m_AllowedBootBadBlks = m_NumReservedBlks;
}

PanBootArea::~PanBootArea() { kit::Debug("%s", m_rules.dtor); }

int PanBootArea::Initialize() {
    BadBlockMgr::Initialize();
    // A count of the boot area's blocks.
    if (m_rules.bootAreaAllowance)
        m_AllowedBootBadBlks =
            kit::SettingIn(*this, {"# of Allowable Bad Blocks in Boot Area", 0, m_NumBootBlks, m_NumReservedBlks},
                           m_rules.origin);
    // A boot area beyond the device leaves no room for its reserve.
    if (m_NumBootBlks > m_dev_blocks)
        kit::Raisef(*this, ERR_SETUP, m_rules.origin, "The boot area of %u blocks exceeds the device's %u blocks",
                    static_cast<unsigned>(m_NumBootBlks), static_cast<unsigned>(m_dev_blocks));
    m_repl.pool.Set(m_NumBootBlks - m_NumReservedBlks, m_NumReservedBlks, true);
    // Every listed block may be counted: the limit is the scheme's own.
    m_replRules.most = m_dev_blocks + 1;
    for (u32 b = m_NumBootBlks - m_NumReservedBlks; b < m_dev_blocks; ++b)
        m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    return 0;
}

u32 PanBootArea::NumBlocksProgGet() {
    const u32 data = m_NumBootBlks - m_NumReservedBlks;
    return m_img_blocks < data ? m_img_blocks : data;
}

bool PanBootArea::BadBlocksReadNotify() {
    // The framework's checks fail their sockets; the others go on.
    bool noneLeft = BadBlockMgr::BadBlocksReadNotify();
    const u16 active = kit::ActiveLanes();
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        if (!(active & (1u << lane))) continue;
        const kit::LaneList bad = kit::Listed(*this, lane);
        const u32 counted = m_rules.bootAreaAllowance ? bad.BadIn(0, m_NumBootBlks - 1) : bad.count;
        const u32 allowed = m_rules.bootAreaAllowance ? m_AllowedBootBadBlks : m_NumReservedBlks;
        if (counted > allowed)
            noneLeft |= kit::LaneFailf(*this, lane, m_rules.limitText, kit::LaneNumber(kit::LABEL_SOCKET, lane),
                                       static_cast<int>(counted));
    }
    // The target's rule places the data part's bad blocks whatever the
    // image holds.
    noneLeft |= m_repl.Build(m_NumBootBlks - m_NumReservedBlks);
    return noneLeft;
}

int PanBootArea::BlockNumTranslate(u32 log, u32 phys[4]) {
    m_repl.Translate(log, phys);
    return 0;
}

}  // namespace pan
