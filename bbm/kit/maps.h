// Per-lane block maps: one logical-to-physical map per lane, and
// MappedScheme, translation and page data served from them.
#pragma once
#include "bbm/kit/lanes.h"

namespace kit {

// One map per lane of the device's blocks, logical to physical (kNoBlock:
// not mapped), in host buffers owned here and freed by the destructor.
class LaneMaps {
public:
    explicit LaneMaps(BadBlockMgr& owner);
    ~LaneMaps();
    LaneMaps(const LaneMaps&) = delete;
    LaneMaps& operator=(const LaneMaps&) = delete;

    // Allocates the maps not there yet (all kNoBlock); 553 with noBuffer
    // when the host has no buffer.
    void Allocate(Origin at, const char* noBuffer);
    bool Ready() const { return m_map[0] != nullptr; }
    void Clear(int lane);
    u32* Lane(int lane) { return m_map[lane]; }
    // The range walk on the lane's map: logical blocks first..last (inclusive,
    // within the maps) go in order to the lane's good blocks from `from`
    // upward, a run of bad blocks stepped over at once; with pairs, two at a
    // time (a pair used only when both blocks are good and on the device).
    // Entries past the device stay kNoBlock. Answers the block after the
    // last one placed (the device's block count when the walk ran off it),
    // for a walk that goes on from there.
    u32 Walk(int lane, u32 first, u32 last, u32 from, bool pairs = false);
    // kNoBlock for a block beyond the maps or before they exist.
    u32 At(int lane, u32 log) const { return m_map[lane] && log < m_blocks ? m_map[lane][log] : kNoBlock; }
    void Translate(u32 log, u32 phys[4]) const {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = At(i, log);
    }
    // Narrows the page data of logical block log to the lanes that have a
    // block for it: a lane without one takes no part, so it is never
    // programmed or compared at a block the map does not name.
    void Restrict(u32 log, BadBlockMgr::DATA_MODE_E& mode, u8* data[4]) const;
    // Whether every active lane has a block for log: a read of the block
    // reports data only then.
    bool Placed(u32 log) const;

private:
    BadBlockMgr& m_owner;
    u32 m_blocks;
    u32* m_map[MAX_SOCKET_NUM] = {};
};

// A scheme whose translation is its lane maps, over the base it names:
// each lane's entry of a logical block, and the image page of that block
// for the lanes that have a block for it (a read reports data only when
// every active lane has one). Maps() names the scheme's maps.
template <class Base>
class MappedScheme : public Base {
public:
    using Base::Base;

    // kNoBlock where the lane has no block for log (or it would lie beyond
    // the device).
    int BlockNumTranslate(u32 log, u32 phys[4]) override {
        Maps().Translate(log, phys);
        return 0;
    }
    using Base::BlockNumTranslate;
    int PageDataGet(u32 blk, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        Base::PageDataGet(blk, page, mode, data, info);
        Maps().Restrict(blk, mode, data);
        return 0;
    }
    int PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override {
        Base::PageDataGetRead(blk, page, out, info);
        if (!Maps().Placed(blk)) out = nullptr;
        return 0;
    }

protected:
    virtual const LaneMaps& Maps() const = 0;
};

}  // namespace kit
