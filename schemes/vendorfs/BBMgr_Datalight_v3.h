// The FlashFX Pro 3.0 layout, the base of its 4.1 variants and of the
// schemes that write its map pages with rules of their own. D blocks, R =
// D x 24 / 1024 reserved blocks at the top, U = image blocks - R user
// blocks:
//   logical 0 .. U - 1   the image's blocks, each on its own block or, when
//                        that one is bad, on a block of the reserve
//   logical U, U + 1     the two map blocks: page 0 the socket's FFXBMPPage
//                        (copy 0, copy 1), every other page 0xFF
// Per socket the map blocks are the highest two adjacent good blocks of the
// reserve (its lowest pair excepted); the bad user blocks, lowest first,
// take its free blocks from the top down. A socket whose bad blocks the
// reserve cannot serve fails alone and gets no map.
#pragma once
#include "bbm/kit/kit.h"
#include "schemes/vendorfs/FFXBMPPage.h"

class BBMgrDatalight_v3 : public BadBlockMgr {
public:
    explicit BBMgrDatalight_v3(BB_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgrDatalight_v3, p); }
    ~BBMgrDatalight_v3() override;

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_UserBlks + 2; }
    u32 NumBlocksReadGet() override { return m_UserBlks; }
    u32 NumWordsProgPerPageGet(u32 blk, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 blk, u32 page) override;
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    bool HasSpecialBBmark() override { return m_dev_word_size == 2; }
    u16* GetSpecialBBmark() override { return m_marks.Built(); }

    // Builds the map pages of every lane still in the job; true when the
    // host has no socket left.
    virtual bool BMPBufferGenerate();
    // Fills one lane's map (MapEntries entries) and gives its bad user
    // blocks their replacements; the upper block of the map pair, or
    // kit::kNoBlock when the reserve cannot serve the lane (no pair, or no
    // free block left for a bad block), its text in *why.
    virtual u32 BlockMapGenerate(int lane, u32* map, bool fromTop, const char** why);

protected:
    // The steps a variant with a map rule of its own shares:
    // The framework's Initialize with a reserve of `reserve` blocks, the
    // page buffers, the areas and their checks, the user blocks, and the two
    // map blocks enabled for programming (committed by the caller).
    void LayoutInitialize(u32 reserve);
    // The lane's listed bad blocks within what the reserve and the map page
    // hold; otherwise the lane is failed with its text (true).
    bool LaneOverReserve(int lane, bool& noneLeft);
    // Fails the lane with a text of its own.
    bool LaneOut(int lane, const char* text);
    // Both map pages of the lane from its map, with the page's header values.
    void MapPagesBuild(int lane, const u32* map, const ffx::MapHeader& h);
    // The header of this layout: D - R, the block's bytes, R.
    ffx::MapHeader Header() const;
    bool Out(int lane) const { return (m_out >> lane) & 1u; }
    // Page 0 of a map block: 0 or 1; error 32 for any other block.
    int MapCopy(u32 blk) const;

    u32 m_RBAStartBlk = 0;
    u32 m_RBABlks = 0;
    u32 m_UBAStartBlk = 0;
    u32 m_UserBlks = 0;
    u32 m_PageBytes = 0;
    u8* m_BMPPage_p[MAX_SOCKET_NUM][2] = {};
    u8* m_FFPage_p = nullptr;
    u32 m_TopBlk = 0;
    u32 m_BMPBlk[MAX_SOCKET_NUM] = {};
    u16 m_out = 0;                                  // lanes without a map since the last power-up
    const char* m_className = "BBMgrDatalight_v3";  // for the destructor's line
    kit::MarkTable m_marks;
};
