// "MTK_MTD_MP" (0xD6): the TD HIFFS map sector. The target's flash file
// system keeps its bad-block map in the first sector of two map blocks at
// the bottom of a reserve at the device's top. D blocks, R the bad-block
// allowance (at most 120), N the image blocks programmed (at most D),
// S = D - R - 2:
//   blocks 0 .. S - 1      user blocks: the image's block of that number, a
//                          bad one replaced by a reserve block
//   blocks S .. D - 1      the reserve: its lowest good block carries map
//                          copy 1 (logical N - R - 2), the next good one
//                          copy 0 (logical N - R - 1); replacements are
//                          taken from its top down, listed blocks stepped
//                          over; the lowest bad user block gets the highest
//   image blocks S .. N - 1 other than the two map blocks lie in the
//   reserve: they are never programmed (a replacement may lie there), and
//   an image with data in one is refused.
// Page 0 of each map block: the map sector, byte for byte on both bus
// widths, the rest of the page 0xFF; every other page is the image's.
//   bytes 0-3       0E C7 B3 5D
//   byte 4          the copy: 0 or 1
//   bytes 5-11      0
//   bytes 12 + 4k   entry of block S + k, k = 0 .. 119:
//                     FF FF FF 00  a free reserve block
//                     FC FF FF 00  a map block
//                     F9 FF FF 00  a bad reserve block
//                     b0 b1 b2 00  the replacement of user block b (little-endian)
//                     FF FF FF FF  beyond the reserve (k >= R + 2)
//   bytes 492-507   0
//   bytes 508-511   the sum (little-endian) of bytes 0-507 as 127
//                   little-endian 32-bit words
// With R above 118 the reserve has more blocks than the sector has
// entries: its blocks from S + 120 up hold nothing and replace nothing.
//
// The display name is the one the registry gives this number, "MTK_MTD_MP",
// which the target's tools know it by; scheme 0xD5 (schemes/mpf), a
// partition scheme, has the same name.
#include <cstdio>
#include <cstring>

#include "bbm/kit/kit.h"

namespace {
constexpr u32 kEntries = 120;
constexpr u32 kSectorBytes = 512;
constexpr u8 kMagic[4] = {0x0E, 0xC7, 0xB3, 0x5D};

constexpr kit::ReplaceRules kRepl = {
    .origin = KIT_ORIGIN,
    .shortage = "Not enough good reserve blocks for the %d bad blocks on Skt%d (%d reserve blocks)\n",
    .reserveBlocksTake = false,
    .blocksAboveTake = false,
    .ownBlocks = 2,
    .ownFromFarEnd = true,
};
}  // namespace

class BBMgr_TD_HIFFS : public BadBlockMgr {
public:
    explicit BBMgr_TD_HIFFS(BB_CTOR_ARGS)
        : BadBlockMgr(BB_CTOR_PASS), m_repl(*this, kRepl), m_page0(*this), m_page1(*this) {
        kit::Debug("BBMgr_TD_HIFFS: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_TD_HIFFS, p); }
    ~BBMgr_TD_HIFFS() override { kit::Debug("BBMgr_TD_HIFFS: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    int PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;

private:
    // An image block inside the reserve, other than the map blocks.
    bool InReserve(u32 log) const { return log >= m_dwReserveStart && log != m_dwMapLogBlk1 && log != m_dwMapLogBlk2; }
    void SectorBuild(int lane);

    u32 m_dwMapLogBlk1 = 0, m_dwMapLogBlk2 = 0;
    u32 m_dwReserveStart = 0;
    kit::ReplacementMap m_repl;  // own blocks: 0 the first good from S (copy 1), 1 the next (copy 0)
    kit::LanePages m_page0, m_page1;
};

int BBMgr_TD_HIFFS::Initialize() {
    BadBlockMgr::Initialize();
    kit::Debug("BBMgr_TD_HIFFS::Initialize()\n");
    const kit::Origin at = KIT_ORIGIN;
    const u32 R = m_blk_bad_max, N = NumBlocksProgGet();
    if (m_mainarea_sz_bytes < kSectorBytes)
        kit::Raisef(*this, ERR_UNSUPPORTED, at, "A main area of %u bytes holds no map sector",
                    static_cast<unsigned>(m_mainarea_sz_bytes));
    m_page0.Allocate(m_page_sz_bytes, at, "Unable to allocate the map pages");
    m_page1.Allocate(m_page_sz_bytes, at, "Unable to allocate the map pages");
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        std::memset(m_page0.Lane(lane), 0xFF, m_page_sz_bytes);
        std::memset(m_page1.Lane(lane), 0xFF, m_page_sz_bytes);
    }
    if (R > kEntries) {
        char line[112];
        std::snprintf(line, sizeof line,
                      "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
                      static_cast<int>(R));
        m_prog_api_p->EvtLogPost(line);
        kit::Raise(*this, ERR_SETUP, at, "Too many bad block allowed");
    }
    // Both map blocks below the image's end, the reserve on the device.
    if (N < R + 2)
        kit::Raisef(*this, ERR_SETUP, at, "The image of %u blocks holds no room for the 2 map blocks below its top %u",
                    static_cast<unsigned>(N), static_cast<unsigned>(R));
    m_dwMapLogBlk1 = N - R - 1;
    m_dwMapLogBlk2 = N - R - 2;
    char line[160];
    std::snprintf(line, sizeof line,
                  "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there should be "
                  "empty in your data file\n",
                  static_cast<int>(m_dwMapLogBlk1), static_cast<int>(m_dwMapLogBlk2));
    m_prog_api_p->EvtLogPost(line);
    m_dwReserveStart = m_dev_blocks - R - 2;
    const u32 reserve = R + 2 < kEntries ? R + 2 : kEntries;
    m_repl.pool.Set(m_dwReserveStart, reserve, true);
    for (u32 b = m_dwReserveStart; b < N; ++b) {
        if (!InReserve(b)) continue;
        if (kit::ImageBlockHoldsData(*this, b))
            kit::Raisef(*this, ERR_SETUP, at, "Image block %u lies in the reserve (blocks %u to %u) and holds data",
                        static_cast<unsigned>(b), static_cast<unsigned>(m_dwReserveStart),
                        static_cast<unsigned>(m_dev_blocks - 1));
        m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    }
    m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, m_dwMapLogBlk1, true);
    m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, m_dwMapLogBlk2, true);
    m_prog_api_p->BlockEnableCommit();
    return 0;
}

bool BBMgr_TD_HIFFS::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const u32 S = m_dwReserveStart, N = NumBlocksProgGet();
    const bool noneLeft = m_repl.Build(N < S ? N : S);
    u32 p1[4], p2[4];
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) p1[lane] = m_repl.Own(lane, 1), p2[lane] = m_repl.Own(lane, 0);
    kit::Debug("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", p1[0], p1[1], p1[2], p1[3]);
    kit::Debug("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", p2[0], p2[1], p2[2], p2[3]);
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane)
        if (m_repl.Own(lane, 1) != kit::kNoBlock) SectorBuild(lane);
    return noneLeft;
}

void BBMgr_TD_HIFFS::SectorBuild(int lane) {
    const u32 S = m_dwReserveStart;
    u8* s = m_page1.Lane(lane);
    std::memset(s, 0xFF, m_page_sz_bytes);
    std::memcpy(s, kMagic, 4);
    std::memset(s + 4, 0, 8);
    s[4] = 1;
    auto entry = [s](u32 k) { return s + 12 + 4 * k; };
    for (u32 k = 0; k < m_repl.pool.Count(); ++k) entry(k)[3] = 0x00;
    for (u32 k = 0; k < 2; ++k) entry(m_repl.Own(lane, k) - S)[0] = 0xFC;
    for (const BadBlkTable& e : m_repl.Pairs(lane)) {
        if (m_repl.pool.Inside(e.bad_blk)) {
            entry(e.bad_blk - S)[0] = 0xF9;
        } else if (e.bad_blk < S && m_repl.pool.Inside(e.repl_blk)) {
            u8* at = entry(e.repl_blk - S);
            for (u32 i = 0; i < 3; ++i) at[i] = static_cast<u8>(e.bad_blk >> (8 * i));
        }
    }
    std::memset(s + 492, 0, 16);
    u32 sum = 0;
    for (u32 w = 0; w < 127; ++w) sum += kit::Le32Get(s + 4 * w);
    kit::Le32Put(s + 508, sum);
    u8* c0 = m_page0.Lane(lane);
    std::memcpy(c0, s, m_page_sz_bytes);
    c0[4] = 0;
    kit::Le32Put(c0 + 508, sum - 1);
}

int BBMgr_TD_HIFFS::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        if (log == m_dwMapLogBlk1 || log == m_dwMapLogBlk2)
            phys[lane] = m_repl.Own(lane, log == m_dwMapLogBlk1 ? 1 : 0);
        else if (InReserve(log))
            phys[lane] = kit::kNoBlock;
        else
            phys[lane] = m_repl.Translate(lane, log);
    }
    return 0;
}

int BBMgr_TD_HIFFS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    const bool map = page == 0 && (blk == m_dwMapLogBlk1 || blk == m_dwMapLogBlk2);
    if (!map && !InReserve(blk) && mode == DATA_MODE_SHARED) {
        bool allLanes = true;
        for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) allLanes = allLanes && !m_repl.Out(lane);
        if (allLanes) return 0;
    }
    // Per socket: a map page, or the image page for the lanes that have a block.
    u8* image = data[0];
    mode = DATA_MODE_PER_SOCKET;
    u32 phys[4];
    BlockNumTranslate(blk, phys);
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        u8* own = blk == m_dwMapLogBlk1 ? m_page0.Lane(lane) : m_page1.Lane(lane);
        data[lane] = phys[lane] == kit::kNoBlock ? nullptr : map ? own : image;
    }
    return 0;
}

int BBMgr_TD_HIFFS::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
    BadBlockMgr::PageDataGetRead(blk, page, out, info);
    if (InReserve(blk)) out = nullptr;
    return 0;
}

BB_SCHEME_REGISTER(0xD6, "MTK_MTD_MP", "..\\BBMgr_TD_HIFFS.cpp", BBMgr_TD_HIFFS::Construct);
