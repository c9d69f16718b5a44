// "TI X-Loader and FFX3.0": the layout of BBMgr_TI_XL_FFX3.h. Refused at
// Initialize (553): settings beyond the device, regions out of order, an
// image longer than the room before the next region, a file system that
// starts above the user blocks. A socket fails alone, without a map, when
// an image's bad blocks exceed its padding (counted as the target counts
// them, and the image's run checked to end inside its region), and for
// the reasons of the map (BBMgr_Datalight_v3_MVECC.cpp).
#include "schemes/vendorfs/BBMgr_TI_XL_FFX3.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "schemes/vendorfs/FFXTopWalk.h"

// Places two boot images below a file system and keeps, for each lane, a map from logical to
// physical blocks under m_FsStart in m_skip. Initialize has to run first: it reads the settings,
// derives the padding sizes and allocates the map. BadBlocksReadNotify then fills m_skip through
// MapBlocks and goes on to BMPBufferGenerate, which builds the map pages for the lanes still in.
// After that, block translation and page data are decided by m_skip below m_FsStart and by
// BBMgrDatalight_v3 from there up.
int BBMgr_TI_XL_FFX3::Initialize() {
    const kit::Origin at = KIT_ORIGIN;
    LayoutInitialize(m_blk_bad_max);
    const u32 D = m_dev_blocks;
    const auto setting = [&](const char* name, u32 hi, u32 fallback) {
        return kit::SettingIn(*this, {name, 0, hi, fallback}, at);
    };
    m_Img1Start = setting("TI Parition: 1st Image Start Block", D - 1, 0);
    m_Img2Start = setting("TI Partition: 2nd Image Start Block", D - 1, 53);
    m_FsStart = setting("TI Partition: FS Image Start Block", D - 1, 165);
    m_Img1Blks = setting("TI Partition: 1st Image Code Size (blocks)", D, 52);
    m_Img2Blks = setting("TI Partition: 2nd Image Code Size (blocks)", D, 56);
    const u32 S1 = m_Img1Start, S2 = m_Img2Start, FS = m_FsStart, N1 = m_Img1Blks, N2 = m_Img2Blks;
    char text[96];
    std::snprintf(text, sizeof text, "1st ptn, start at blk #%d, total #%d blks\n", static_cast<int>(S1),
                  static_cast<int>(N1));
    m_prog_api_p->EvtLogPost(text);
    std::snprintf(text, sizeof text, "2nd ptn, start at blk #%d, total #%d blks\n", static_cast<int>(S2),
                  static_cast<int>(N2));
    m_prog_api_p->EvtLogPost(text);
    std::snprintf(text, sizeof text, "FFX ptn, start at blk #%d\n", static_cast<int>(FS));
    m_prog_api_p->EvtLogPost(text);

    // The order is tested before the sizes because the differences below are unsigned: with S2
    // below S1, S2 - S1 would wrap to a huge room and let an oversized image pass.
    if (!(S1 < S2 && S2 < FS)) kit::Raise(*this, ERR_SETUP, at, "Image 1 followed by 2 then File System");
    if (N1 > S2 - S1)
        kit::Raisef(*this, ERR_SETUP, at, "Image 1 (%u blks from blk %u) runs into image 2 at blk %u",
                    static_cast<unsigned>(N1), static_cast<unsigned>(S1), static_cast<unsigned>(S2));
    if (N2 > FS - S2)
        kit::Raisef(*this, ERR_SETUP, at, "Image 2 (%u blks from blk %u) runs into the File System at blk %u",
                    static_cast<unsigned>(N2), static_cast<unsigned>(S2), static_cast<unsigned>(FS));
    if (FS > m_UserBlks)
        kit::Raisef(*this, ERR_SETUP, at, "File System start blk %u lies above the %u user blks",
                    static_cast<unsigned>(FS), static_cast<unsigned>(m_UserBlks));
    // With the default settings (0, 53, 165, 52, 56) the paddings are 53 - 0 - 52 = 1 block and
    // 165 - 53 - 56 = 56 blocks.
    m_Img1Pad = S2 - S1 - N1;
    m_Img2Pad = FS - S2 - N2;

    m_skip.Allocate(at, "Malloc is not successful.");
    // Padding has no image data, so its logical blocks are switched off for programming: block 52
    // and blocks 109 to 164 with the defaults. One commit follows both loops.
    for (u32 b = S1 + N1; b < S2; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    for (u32 b = S2 + N2; b < FS; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    m_prog_api_p->BlockEnableCommit();
    return 0;
}

// Each walk hands back the block where the next run may begin, so an end equal to the next
// region's start still fits. With the defaults, one bad block under image 1 moves its end from 52
// to 53, which passes; a second moves it to 54 and returns 1, with image 2 left unmapped.
int BBMgr_TI_XL_FFX3::MapBlocks(int lane) {
    const u32 S1 = m_Img1Start, S2 = m_Img2Start, N1 = m_Img1Blks, N2 = m_Img2Blks;
    m_skip.Clear(lane);
    // The blocks below image 1 and image 1 itself run on from one another,
    // so the two never share a block.
    u32 end = S1 > 0 ? m_skip.Walk(lane, 0, S1 - 1, 0) : 0;
    // Spare room below S1 must not pull image 1 down, while an overrun from below pushes it up.
    end = std::max(end, S1);
    if (N1 > 0) end = m_skip.Walk(lane, S1, S1 + N1 - 1, end);
    if (end > S2) return 1;
    end = N2 > 0 ? m_skip.Walk(lane, S2, S2 + N2 - 1, S2) : S2;
    return end > m_FsStart ? 2 : 0;
}

bool BBMgr_TI_XL_FFX3::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const u16 active = kit::ActiveLanes();
    const u32 S2 = m_Img2Start, FS = m_FsStart;
    m_padOut = 0;
    bool noneLeft = false;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        m_skip.Clear(lane);
        if (!(active & (1u << lane))) continue;
        const kit::LaneList bad = kit::Listed(*this, lane);
        // MapBlocks comes last in the chain, so a lane's map is filled only when both padding
        // counts pass, and the lower image is the one reported.
        const int over = m_Img1Pad < bad.BadIn(0, S2) ? 1 : m_Img2Pad < bad.BadIn(S2 + 1, FS) ? 2 : MapBlocks(lane);
        if (!over) continue;
        // MapBlocks may have filled part of the map before it failed; clearing it leaves the lane
        // without blocks below FS.
        m_skip.Clear(lane);
        m_padOut |= static_cast<u16>(1u << lane);
        noneLeft |= kit::LaneFailf(
            *this, lane,
            "There are too many bad blocks in Image %d on the device need:%d blocks of padding on DUT%d \n", over,
            static_cast<int>(over == 1 ? m_Img1Pad : m_Img2Pad), kit::LaneNumber(kit::LABEL_SOCKET, lane));
    }
    // The page build reads m_padOut, so it can start only once the loop has judged all the lanes.
    if (noneLeft) return true;
    return BMPBufferGenerate();
}

bool BBMgr_TI_XL_FFX3::BMPBufferGenerate() {
    const u32 entries = ffx::MapEntries(m_mainarea_sz_bytes);
    std::vector<u32> map(entries);
    // The division rounds down: D = 1024 and FS = 165 give 859 * 3 / 128 = 20 for Q, and 859 - 20
    // = 839 for the header's first field.
    const u32 D = m_dev_blocks, FS = m_FsStart, Q = (D - FS) * 3 / 128;
    const ffx::MapHeader header{D - FS - Q, m_page_size * m_pages_per_blk * m_dev_word_size, Q};
    const u16 active = kit::ActiveLanes();
    m_out = 0;
    bool noneLeft = false;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        // Both page buffers get a fill that differs by lane and copy (0x50 and 0x51 for lane 0,
        // 0x52 and 0x53 for lane 1), before any lane is skipped.
        for (int c = 0; c < 2; ++c) std::memset(m_BMPPage_p[lane][c], 0x50 + 2 * lane + c, m_PageBytes);
        // m_out was just reset, so lanes failed over their padding have to be brought back in from
        // m_padOut.
        if (!(active & (1u << lane)) || (m_padOut & (1u << lane))) {
            m_out |= static_cast<u16>(1u << lane);
            m_BMPBlk[lane] = kit::kNoBlock;
            continue;
        }
        if (LaneOverReserve(lane, noneLeft)) {
            m_skip.Clear(lane);
            continue;
        }
        const ffx::TopWalkResult walk = ffx::TopWalk(*this, kit::Listed(*this, lane), m_bb_list_p[lane], D, m_RBABlks,
                                                     {FS, true}, map.data(), entries);
        if (walk.copy0 == kit::kNoBlock) {
            char text[96];
            std::snprintf(text, sizeof text, "Reserved block array too small, need:%d blocks on DUT%d \n",
                          static_cast<int>(walk.need), lane + 1);
            noneLeft |= LaneOut(lane, text);
            m_skip.Clear(lane);
            continue;
        }
        m_BMPBlk[lane] = walk.copy0;
        // The map vector is shared by the lanes, so the pages must be built before the next lane's
        // walk reuses it.
        MapPagesBuild(lane, map.data(), header);
    }
    return noneLeft;
}

int BBMgr_TI_XL_FFX3::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (log >= m_FsStart) return BBMgrDatalight_v3::BlockNumTranslate(log, phys);
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) phys[lane] = Out(lane) ? kit::kNoBlock : m_skip.At(lane, log);
    return 0;
}

int BBMgr_TI_XL_FFX3::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BBMgrDatalight_v3::PageDataGet(blk, page, mode, data, info);
    // Restrict works on the mode and data pointers the base call has filled in, so it has to come
    // second.
    if (blk < m_FsStart) m_skip.Restrict(blk, mode, data);
    return 0;
}

int BBMgr_TI_XL_FFX3::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
    BBMgrDatalight_v3::PageDataGetRead(blk, page, out, info);
    if (blk < m_FsStart && !m_skip.Placed(blk)) out = nullptr;
    return 0;
}

BB_SCHEME_REGISTER(0x8D, "TI X-Loader and FFX3.0", "..\\BBMgr_TI_XL_FFX3.cpp", BBMgr_TI_XL_FFX3::Construct);
