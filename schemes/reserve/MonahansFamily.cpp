// The Monahans reserved-block family (MonahansFamily.h).
#include "schemes/reserve/MonahansFamily.h"

#include <cstdio>
#include <cstring>

namespace mon {

namespace {
constexpr u32 kSpareBytes = 64;
constexpr u32 kMainBytes = 2048;
constexpr u32 kForcedPages = 24;  // the table page and the 23 pages before it
constexpr u8 kOnChip = 15;        // the block is written with the device's on-chip ECC on
}  // namespace

FamilyScheme::FamilyScheme(BB_CTOR_ARGS, const FamilyRules& rules)
    : BadBlockMgr(BB_CTOR_PASS), m_rules(rules), m_replRules{.origin = rules.origin}, m_repl(*this, m_replRules),
      m_NRPage(*this), m_NextReservedBlk(devBlocks) {
    if (rules.bootRom) {
        m_NumReservedBlks = 2 * devBlocks / 100;
        m_RbaStartBlk = devBlocks - m_NumReservedBlks;
        m_UpdateEcc = 1;
    }
}

FamilyScheme::~FamilyScheme() { kit::Debug("%s: dtor\n", m_rules.className); }

u32 FamilyScheme::NumBlocksProgGet() {
    const u32 room = m_dev_blocks - m_NumReservedBlks;
    return m_img_blocks < room ? m_img_blocks : room;
}

void FamilyScheme::ReserveRead() {
    const kit::Origin at = m_rules.origin;
    const char* name = m_rules.bootRom ? "RBA area: Number of blocks" : "MON: Number of Reserved blocks";
    char text[96];
    std::snprintf(text, sizeof text, "Missed Special Feature '%s'", name);
    m_NumReservedBlks = kit::RequiredSetting(*this, name, text, at);
    if (m_NumReservedBlks > m_dev_blocks) {
        std::snprintf(text, sizeof text, "the value of '%s' is over range!", name);
        kit::Raise(*this, ERR_SETUP, at, text);
    }
    // The table must leave the page room: its image bytes follow it.
    if (NRTable::Bytes(m_NumReservedBlks) >= m_mainarea_sz_bytes)
        kit::Raise(*this, ERR_SETUP, at, "No Enough space for the BB table\n");
    kit::Debug("Number of Reserved blocks=#%d\n", static_cast<int>(m_NumReservedBlks));
}

int FamilyScheme::Initialize() {
    const kit::Origin at = m_rules.origin;
    kit::Debug("%s::Initialize () m_dev_word_size = #%dByte\n", m_rules.className, static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    u32 v = 0;
    if (m_rules.code == CODE_ONCHIP_V2) {
        m_OmapEccBlkCnt = 1;
        if (m_prog_api_p->SFValueGet("OMAP ECC Block Cnt", &v)) m_OmapEccBlkCnt = static_cast<s32>(v);
    }
    if (m_spare_sz_bytes != kSpareBytes || m_mainarea_sz_bytes != kMainBytes)
        kit::Raise(*this, ERR_SETUP, at, "Only Large page devices supportted by this BBM now");
    if (m_rules.bootRom && m_dev_word_size != 1 && m_dev_word_size != 2)
        kit::Raise(*this, ERR_SETUP, at, "Not Supportted A\n");
    ReserveRead();
    const u32 r = m_NumReservedBlks;
    if (m_rules.bootRom) {
        if (m_prog_api_p->SFValueGet("Reserved block direction", &v)) m_ReservedDirDown = v == 1;
        if (m_prog_api_p->SFValueGet("RBA area: Start block", &v)) {
            m_RbaStartBlk = kit::SettingIn(*this, {"RBA area: Start block", 0, m_dev_blocks - 1, 0}, at);
            if (m_RbaStartBlk + r < m_dev_blocks) m_NextReservedBlk = m_RbaStartBlk + r;
        }
        m_repl.pool.Set(m_ReservedDirDown ? m_NextReservedBlk - r : m_RbaStartBlk, r, m_ReservedDirDown);
    } else {
        if (m_prog_api_p->SFValueGet("Spare area", &v) && v) {
            m_UpdateEcc = 1;
            kit::Debug("Need to Update ECC field\n");
        }
        if (m_rules.code == CODE_ATMEL) m_EccByteSwap = m_prog_api_p->SFValueGet("ECC Byte Swap Enable", &v) && v;
        m_ForceFillFF = m_prog_api_p->SFValueGet("MON: Force filling FF to reserved bad block tables", &v) && v == 1;
        // The reserve [N - R, N) must lie inside the device.
        m_NextReservedBlk =
            kit::SettingIn(*this, {"MON: Next Block of Reserved Area", r, m_dev_blocks, m_dev_blocks}, at);
        m_repl.pool.Set(m_NextReservedBlk - r, r, true);
    }
    for (u32 b = m_dev_blocks - r; b < m_dev_blocks; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    m_prog_api_p->BlockEnableCommit();
    m_NRPage.Allocate(m_page_sz_bytes, at, "No Enough memory allocated\n");
    return 0;
}

bool FamilyScheme::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    // A reserve block that held an image block as well would be written
    // twice: a socket whose reserve reaches below the image blocks the host
    // programs fails.
    const bool noneLeft = m_repl.Build(kit::ProgrammedEnd(*this, NumBlocksProgGet()));
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        const kit::LaneList list = m_repl.Pairs(lane);
        if (m_rules.bootRom) kit::Debug("m_usBadBlkFound[skt] %d", static_cast<int>(list.count));
        if (m_repl.Out(lane)) continue;
        std::memset(m_NRPage.Lane(lane), 0xFF, m_page_sz_bytes);
        NRTable::Write(m_NRPage.Lane(lane), m_bus_width == 16, m_NumReservedBlks, list.entries, list.count,
                       m_NextReservedBlk - m_NumReservedBlks);
    }
    return noneLeft;
}

int FamilyScheme::BlockNumTranslate(u32 log, u32 phys[4], u32) {
    m_repl.Translate(log, phys);
    return 0;
}

u8 FamilyScheme::QueryExpOnChipECCState(int blk) {
    switch (m_rules.code) {
    case CODE_ONCHIP: return kOnChip;
    case CODE_ONCHIP_V2: return m_OmapEccBlkCnt > blk ? 0 : kOnChip;
    default: return 0;
    }
}

void FamilyScheme::TableCodeWrite(int lane) {
    u8* page = m_NRPage.Lane(lane);
    u8* spare = page + m_mainarea_sz_bytes;
    kit::PageWriter w(page, m_page_sz_bytes, m_bus_width);
    const u32 spareAt = m_mainarea_sz_bytes;
    const u32 sectors = m_mainarea_sz_bytes / 512;
    TableCode code = m_rules.code;
    if (code == CODE_ONCHIP_V2) code = m_OmapEccBlkCnt > 0 ? CODE_6BYTE : CODE_ONCHIP;
    u8 ecc[6];
    for (u32 j = 0; j < sectors; ++j) {
        switch (code) {
        case CODE_6BYTE:
            ECC_Monahans_6BYTE(page + 512 * j, ecc, static_cast<u8>(m_dev_word_size));
            w.Bytes(spareAt + 40 + 6 * j, ecc, 6);
            break;
        case CODE_ATMEL:
            ECC_Monahans_2_3BByte(page + 512 * j, ecc);
            if (m_EccByteSwap && m_bus_width == 16)
                std::memcpy(spare + 40 + 6 * j, ecc, 6);
            else
                w.Bytes(spareAt + 40 + 6 * j, ecc, 6);
            break;
        case CODE_ONCHIP: std::memset(spare + 8 + 16 * j, 0xFF, 8); break;
        default: break;
        }
    }
    if (code == CODE_BCH) {
        u8 parity[30];
        CalBootRomEcc(page, parity);
        for (u32 k = 0; k < 30; ++k) w.Byte(spareAt + 32 + k, parity[29 - k]);
    }
}

int FamilyScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
        kit::Raise(*this, ERR_ADDR_RANGE, m_rules.origin, nullptr);
    mode = DATA_MODE_SHARED;
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk != 0) return 0;
    const u32 tablePage = m_pages_per_blk - 1;
    if (page == tablePage) {
        const u32 table = static_cast<u32>(NRTable::Bytes(m_NumReservedBlks));
        const u8* image = data[0];
        mode = DATA_MODE_PER_SOCKET;
        for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
            if (m_repl.Out(lane)) {
                data[lane] = nullptr;
                continue;
            }
            u8* buf = m_NRPage.Lane(lane);
            std::memcpy(buf + table, image + table, m_page_sz_bytes - table);
            if (m_UpdateEcc) TableCodeWrite(lane);
            data[lane] = buf;
        }
        return 0;
    }
    const u32 forcedFirst = m_pages_per_blk > kForcedPages ? m_pages_per_blk - kForcedPages : 0;
    if (m_ForceFillFF && page >= forcedFirst)
        for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) data[lane] = nullptr;
    return 0;
}

}  // namespace mon
