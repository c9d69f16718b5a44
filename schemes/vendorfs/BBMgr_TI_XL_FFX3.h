// The TI X-Loader and FlashFX 3.0 layout: two boot images near the bottom
// of the device, each followed by padding that absorbs its bad blocks, and
// above them a FlashFX Pro 3.0 file system with the reserve at the top.
// Logical blocks (S1, S2, FS, N1, N2 from the settings; R the engine's
// bad-block allowance; U = image blocks - R):
//   [0, S1)              from block 0 upward, bad blocks skipped
//   [S1, S1 + N1)        image 1, from block S1 (or where the blocks
//                        below S1 ended) upward, bad blocks skipped
//   [S1 + N1, S2)        padding: not programmed, no block
//   [S2, S2 + N2)        image 2, from block S2 upward, bad blocks skipped
//   [S2 + N2, FS)        padding
//   [FS, U)              the file system, each block in place or, when bad,
//                        on a reserved block
//   U, U + 1             the two map blocks (FFXBMPPage, no spare code)
// The map comes from the walk from the top (FFXTopWalk.h), its entries
// relative to FS with their parity; the page states the file system's own
// reserve, Q = (D - FS) x 3 / 128: V1 = D - FS - Q, V3 = Q.
#pragma once
#include "schemes/vendorfs/BBMgr_Datalight_v3.h"

class BBMgr_TI_XL_FFX3 : public BBMgrDatalight_v3 {
public:
    explicit BBMgr_TI_XL_FFX3(BB_CTOR_ARGS) : BBMgrDatalight_v3(BB_CTOR_PASS), m_skip(*this) {
        m_className = "BBMgr_TI_XL_FFX3";
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_TI_XL_FFX3, p); }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    // Below FS only the lanes whose images have a block for blk take part:
    // a padding block reads as nothing.
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    int PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    bool BMPBufferGenerate() override;
    bool HasSpecialBBmark() override { return false; }
    u16* GetSpecialBBmark() override { return nullptr; }

private:
    // Fills the lane's map of the blocks below FS: 0 when both images fit
    // their regions, else the image (1 or 2) whose run passes its padding.
    int MapBlocks(int lane);

    kit::LaneMaps m_skip;  // logical -> physical below FS
    u32 m_Img1Pad = 0, m_Img2Pad = 0;
    u32 m_Img1Start = 0, m_Img2Start = 0, m_FsStart = 0;
    u32 m_Img1Blks = 0, m_Img2Blks = 0;
    u16 m_padOut = 0;  // lanes failed for their images' bad blocks
};
