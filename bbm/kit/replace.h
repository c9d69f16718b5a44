// The replacement map: per lane, {bad block, replacement} pairs, the
// replacements taken from a reserve the scheme names (a ReservePool: a
// reserved area counted from its top or its bottom), and translation
// through them. The pairs live in the lane's own bad-block list (each
// entry's repl_blk), so a lookup reads the lane's listed entries and
// nothing beyond them, and a replacement always lies inside the reserve.
//
// At power-up (after the framework's checks) Build gives each active
// lane's listed blocks, lowest first, the reserve's good blocks in the
// reserve's order: with a top-down reserve the lowest bad block gets the
// highest good reserve block; a block of the reserve itself holds no data
// and gets none. A lane fails alone, with the scheme's text, when it lists
// more than the reserve may replace or the reserve runs out, and when the
// reserve reaches into the lane's data blocks (the reserve lies above the
// data); it is translated nowhere afterwards. The rules say what differs
// among targets: the shortage's text and its arguments, a listed block of
// the reserve paired like a data block, blocks above a reserve inside the
// device left alone, the scheme's own (table) blocks taken from the reserve
// first, or from its far end.
//
//   ReplacementMap m_repl{*this, kRules};             // kRules: a ReplaceRules
//   Initialize:          m_repl.pool.Set(D - R, R, true);
//   BadBlocksReadNotify: return m_repl.Build(NumBlocksProgGet());
//   BlockNumTranslate:   m_repl.Translate(log, phys);
#pragma once
#include "bbm/kit/base.h"
#include "bbm/kit/lanes.h"
#include "bbm/kit/reserve.h"

namespace kit {

// What a shortage text is given.
enum ShortageArgs : u8 {
    ARGS_LISTED_LANE_RESERVE,  // the lane's listed bad blocks, its number, the reserve's size
    ARGS_LANE,                 // the lane's number alone
};

struct ReplaceRules {
    Origin origin;
    // A lane short of replacements: a printf text given, in this order, the
    // lane's listed bad blocks, its number and the reserve's size (three %d),
    // or what args says.
    const char* shortage = "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n";
    ShortageArgs args = ARGS_LISTED_LANE_RESERVE;
    // A lane within the most listed blocks whose reserve runs out (bad
    // blocks of the reserve itself leave too few): its own text, with the
    // same arguments (null: the shortage text).
    const char* exhausted = nullptr;
    // A lane whose reserve holds data blocks: one %d, the lane's number.
    const char* overlap = "Reserved area overlaps the data blocks on Skt%d\n";
    LaneLabel label = LABEL_SOCKET;
    // The most listed blocks a lane may have (0: the reserve's size), its
    // blocks inside the reserve counted too.
    u32 most = 0;
    // A listed block inside the reserve uses up a replacement too, when one
    // is left (it holds no data, but takes its turn in the reserve's order,
    // as a target that ranks every bad block counts it).
    bool reserveBlocksTake = true;
    // A listed block of the reserve is given a replacement of its own, as a
    // data block is (a target whose table pairs every bad block): a lane
    // short of one fails.
    bool reserveBlocksPaired = false;
    // Listed blocks above the reserve (beyond the area the scheme serves,
    // when the reserve lies inside the device) take replacements too; false:
    // they are left alone.
    bool blocksAboveTake = true;
    // The reserve's first good blocks on each lane are the scheme's own (its
    // table blocks, at most four), taken before any replacement: Own().
    u32 ownBlocks = 0;
    // The own blocks are the reserve's good blocks from its far end (the
    // bottom of a top-down reserve), the replacements never reaching them:
    // a lane whose replacements would fails as short of them.
    bool ownFromFarEnd = false;
};

class ReplacementMap {
public:
    ReplacementMap(BadBlockMgr& owner, const ReplaceRules& rules) : m_owner(owner), m_rules(rules) {
        for (auto& lane : m_own)
            for (u32& own : lane) own = kNoBlock;
    }

    // The reserve; blocks of it at or beyond the device are never handed out.
    ReservePool pool;

    // Each active lane's pairs; blocks [0, dataBlocks) hold data on their
    // own block when good. True when the host has no socket left.
    bool Build(u32 dataBlocks);
    // The same with each lane's data in [0, dataEnd[lane]) (a layout that
    // places data per lane); the reserve lies above the data.
    bool Build(const u32 dataEnd[MAX_SOCKET_NUM]);
    // blk itself, or its replacement; kNoBlock for a listed block without
    // one, a block beyond the device, and on a lane that failed.
    u32 Translate(int lane, u32 blk) const;
    void Translate(u32 blk, u32 phys[4]) const {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = Translate(i, blk);
    }
    // The lane's pairs in list order: bad_blk and repl_blk (kNoBlock: none).
    LaneList Pairs(int lane) const { return Listed(m_owner, lane); }
    bool Out(int lane) const { return (m_out >> lane) & 1u; }
    // The lane's k-th own block (ReplaceRules::ownBlocks); kNoBlock on a
    // lane that failed or before Build.
    u32 Own(int lane, u32 k = 0) const { return k < 4 && !Out(lane) ? m_own[lane][k] : kNoBlock; }
    // Blocks of the reserve the lane's own blocks and replacements passed
    // (good blocks handed out and bad ones stepped over).
    u32 Used(int lane) const { return pool.Used(lane); }

private:
    bool Fail(int lane, bool overlap, u32 listed, bool exhausted = false);
    // ownFromFarEnd: the lane's own blocks; false when the reserve has too
    // few good ones.
    bool OwnFromFarEnd(int lane, const LaneList& bad);
    bool IsOwn(int lane, u32 blk) const;
    BadBlockMgr& m_owner;
    const ReplaceRules& m_rules;
    u16 m_out = 0;
    u32 m_own[MAX_SOCKET_NUM][4] = {};
};

}  // namespace kit
