// "FlashFX Pro 3.0 with MarvelECC": the layout of BBMgr_Datalight_v3_MVECC.h.
// A socket fails alone, without a map, when it lists more than R - 2 bad
// blocks or more than its map page holds, and when the walk would take a
// block below the reserve for the map pair or a replacement (bad blocks
// passed over two at a time can use up the reserve before the listed
// count says so): "Reserved block array too small", with the blocks the
// walk needs.
#include "schemes/vendorfs/BBMgr_Datalight_v3_MVECC.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "schemes/vendorfs/FFXTopWalk.h"

int BBMgrDatalight_v3MVECC::Initialize() {
    BBMgrDatalight_v3::Initialize();
    const u32 codes = 40 + 6 * (m_mainarea_sz_bytes / 512);
    const u32 spare = m_spare_size * m_dev_word_size;
    if (codes > spare)
        kit::Raisef(*this, ERR_UNSUPPORTED, KIT_ORIGIN,
                    "A spare area of %u bytes does not hold the map page ECC (%u bytes)", static_cast<unsigned>(spare),
                    static_cast<unsigned>(codes));
    return 0;
}

bool BBMgrDatalight_v3MVECC::BMPBufferGenerate() {
    const u32 entries = ffx::MapEntries(m_mainarea_sz_bytes);
    std::vector<u32> map(entries);
    const u16 active = kit::ActiveLanes();
    m_out = 0;
    bool noneLeft = false;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        for (int c = 0; c < 2; ++c) std::memset(m_BMPPage_p[lane][c], 0x50 + 2 * lane + c, m_PageBytes);
        if (!(active & (1u << lane))) {
            m_out |= static_cast<u16>(1u << lane);
            m_BMPBlk[lane] = kit::kNoBlock;
            continue;
        }
        if (LaneOverReserve(lane, noneLeft)) continue;
        const ffx::TopWalkResult walk = ffx::TopWalk(*this, kit::Listed(*this, lane), m_bb_list_p[lane], m_dev_blocks,
                                                     m_RBABlks, {}, map.data(), entries);
        if (walk.copy0 == kit::kNoBlock) {
            char text[96];
            std::snprintf(text, sizeof text, "Reserved block array too small, need:%d blocks on DUT%d \n",
                          static_cast<int>(walk.need), lane + 1);
            noneLeft |= LaneOut(lane, text);
            continue;
        }
        m_BMPBlk[lane] = walk.copy0;
        MapPagesBuild(lane, map.data(), Header());
        for (int c = 0; c < 2; ++c) {
            u8* page = m_BMPPage_p[lane][c];
            kit::PageWriter w(page, m_PageBytes, m_bus_width);
            for (u32 m = 0; m < m_mainarea_sz_bytes / 512; ++m) {
                u8 code[6];
                ECC_Monahans_6BYTE(page + 512 * m, code, static_cast<u8>(m_dev_word_size));
                w.Bytes(m_mainarea_sz_bytes + 40 + 6 * m, code, 6);
            }
        }
    }
    return noneLeft;
}

BB_SCHEME_REGISTER(0x8E, "FlashFX Pro 3.0 with MarvelECC", "..\\BBMgr_Datalight_v3_MVECC.cpp",
                   BBMgrDatalight_v3MVECC::Construct);
