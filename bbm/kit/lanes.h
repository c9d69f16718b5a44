// Lanes: a lane's listed bad blocks, failing one lane with its event-log
// line, the socket numbers texts show, the board's active lanes and debug
// channel.
#pragma once
#include "bbm/kit/base.h"

namespace kit {

// The number a text shows for a lane.
enum LaneLabel : u8 {
    LABEL_SOCKET,  // the operator's socket, 4 - lane ("Skt%d", most "DUT%d")
    LABEL_LANE,    // the lane index plus one (some schemes' "DUT%d")
};
inline int LaneNumber(LaneLabel label, int lane) { return label == LABEL_SOCKET ? 4 - lane : lane + 1; }

// The board's active lanes (bit i = lane i).
u16 ActiveLanes();
// A line on the board's debug channel.
void Debug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A lane's listed bad blocks, in list order (ascending as the engine reports
// them; nothing here relies on it unless it says so).
struct LaneList {
    const BadBlkTable* entries = nullptr;
    u32 count = 0;

    const BadBlkTable* begin() const { return entries; }
    const BadBlkTable* end() const { return entries + count; }
    u32 operator[](u32 k) const { return entries[k].bad_blk; }
    // Listed blocks b with lo <= b <= hi.
    u32 BadIn(u32 lo, u32 hi) const;
    bool Has(u32 blk) const { return BadIn(blk, blk) != 0; }
    // The repl_blk of the first entry listing blk (a lane's pairs), or blk
    // itself when none does.
    u32 Replacement(u32 blk) const;
};
LaneList Listed(const BadBlockMgr& s, int lane);

// Fails one lane for a bad-block reason, the way every scheme does: the
// text as one event-log line, then SocketFailReport (READ, the lane's bit,
// address, data). True when the host has no socket left.
bool LaneFail(BadBlockMgr& s, int lane, const char* text, u32 data = 1, u32 address = 0);
// The same with a printf-style text (at most 160 characters).
bool LaneFailf(BadBlockMgr& s, int lane, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// The k-th good block (k = 1 for the last) counted down from the device's
// last block, on a lane whose list is ascending.
u32 TopDown(const LaneList& bad, u32 devBlocks, u32 k);

// The downward skip of a range of logical blocks that ends at block top:
// logical block log goes to the (top - log + 1)-th good block counted down
// from top, so the last logical block takes the highest good block;
// kNoBlock when the lane's good blocks run out below block 0. The list
// need not be sorted.
u32 SkipDown(const LaneList& bad, u32 log, u32 top);

}  // namespace kit
