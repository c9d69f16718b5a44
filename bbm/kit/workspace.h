// Work-space copies: pages a scheme keeps in the host's work space (its
// per-socket copies of image pages, tables it builds in place), as
// numbered slots of one size. Take, at Initialize, checks that the work
// space holds every slot the scheme lays out, and raises 545 "Work Space
// not large enough, check Database !!!" when it does not, before anything
// is written into it; every later access stays inside its slot.
//
//   kit::WorkSpace m_ws{*this};
//   Initialize:  m_ws.Take(5, 8 * pageBytes, KIT_ORIGIN);     // copy 0, then one per lane
//                m_ws.Fetch(0, imageOffset, KIT_ORIGIN);      // the image's pages into copy 0
//   power-up:    m_ws.Copy(lane + 1, 0);
//   PageDataGet: data[lane] = m_ws.Slot(lane + 1) + page * pageBytes;
#pragma once
#include "bbm/kit/base.h"

namespace kit {

class WorkSpace {
public:
    explicit WorkSpace(BadBlockMgr& owner) : m_owner(owner) {}

    // The host's work space as `slots` slots of slotBytes each.
    void Take(u32 slots, u32 slotBytes, Origin at);
    bool Ready() const { return m_base != nullptr; }
    u32 Slots() const { return m_slots; }
    u32 SlotBytes() const { return m_slotBytes; }
    // Slot k's first byte; error 40 at `at` for a slot beyond the layout.
    u8* Slot(u32 k) const;
    // The image's bytes from imageOffset, a slot's worth, into slot k (the
    // host's copy: erased bytes past the image's end); when the host
    // delivers fewer, 553 with text. Answers the slot.
    u8* Fetch(u32 k, u64 imageOffset, Origin at, const char* text = "Image too small for the work-space copy.");
    void Copy(u32 dst, u32 src) const;
    void Fill(u32 k, u8 value) const;

private:
    BadBlockMgr& m_owner;
    u8* m_base = nullptr;
    u32 m_slots = 0, m_slotBytes = 0;
    Origin m_at{};
};

}  // namespace kit
