// Work-space copies.
#include "bbm/kit/workspace.h"

#include <cstring>

#include "bbm/kit/access.h"

namespace kit {

void WorkSpace::Take(u32 slots, u32 slotBytes, Origin at) {
    void* ws = nullptr;
    const u32 bytes = Access::Api(m_owner)->WorkSpaceGet(&ws);
    const u64 need = static_cast<u64>(slots) * slotBytes;
    if (!ws || bytes < need) Raise(m_owner, ERR_WORKSPACE, at, "Work Space not large enough, check Database !!!");
    m_base = static_cast<u8*>(ws);
    m_slots = slots;
    m_slotBytes = slotBytes;
    m_at = at;
}

u8* WorkSpace::Slot(u32 k) const {
    if (!m_base || k >= m_slots) Raise(m_owner, ERR_ADDR_RANGE, m_at, nullptr);
    return m_base + static_cast<std::size_t>(k) * m_slotBytes;
}

u8* WorkSpace::Fetch(u32 k, u64 imageOffset, Origin at, const char* text) {
    u8* slot = Slot(k);
    if (imageOffset > 0xFFFFFFFFu) Raise(m_owner, ERR_SETUP, at, text);
    void* dst = slot;
    if (Access::Api(m_owner)->ImageBufGet(static_cast<u32>(imageOffset), &dst, m_slotBytes) < m_slotBytes)
        Raise(m_owner, ERR_SETUP, at, text);
    return slot;
}

void WorkSpace::Copy(u32 dst, u32 src) const {
    if (dst != src) std::memcpy(Slot(dst), Slot(src), m_slotBytes);
}

void WorkSpace::Fill(u32 k, u8 value) const { std::memset(Slot(k), value, m_slotBytes); }

}  // namespace kit
