// Composites: members serving a block range.
#include "bbm/kit/composite.h"

#include "bbm/kit/access.h"
#include "frame/LM_Phapi.h"

namespace kit {

u32 ShiftedHost::ImageBufGet(u32 offset, void** buf, u32 length) {
    const u64 at = m_byte + offset;
    if (at > 0xFFFFFFFFu) return 0;
    return m_host->ImageBufGet(static_cast<u32>(at), buf, length);
}

void ShiftedHost::ErrorThrow(u32 code, u16 line, const char* file, const char* text) {
    m_host->ErrorThrow(code, line, file, text);
    throw LmNoHostError{code};  // a host's ErrorThrow does not return
}

bool ShiftedHost::BlockEnableGet(BLOCK_OP_E kind, u32 block) {
    const u64 b = static_cast<u64>(m_block) + block;
    return b <= 0xFFFFFFFFu && Selects(b) && m_host->BlockEnableGet(kind, static_cast<u32>(b));
}

bool ShiftedHost::BlockEnableSet(BLOCK_OP_E kind, u32 block, bool enable) {
    const u64 b = static_cast<u64>(m_block) + block;
    if (b <= 0xFFFFFFFFu && !Selects(b)) return true;
    return b <= 0xFFFFFFFFu && m_host->BlockEnableSet(kind, static_cast<u32>(b), enable);
}

void RangeMember::Build(BadBlockMgr& owner, u32 id, u32 first, u32 blocks, u32 imageBlocks, Origin at,
                        const char* failText) {
    if (m_member.Get()) return;
    const u32 devBlocks = Access::DevBlocks(owner);
    if (first > devBlocks || blocks > devBlocks - first || blocks == 0)
        Raisef(owner, ERR_SETUP, at, "Member blocks %u to %u beyond the device (%u blocks).",
               static_cast<unsigned>(first), static_cast<unsigned>(first + blocks - 1),
               static_cast<unsigned>(devBlocks));
    BadBlockMgr::BB_SCHEME_PARAMS p = ParamsOf(owner);
    m_shift = static_cast<u64>(first) * p.pages_per_blk * (p.page_size + p.spare_size) * Access::WordBytes(owner);
    m_host.Set(p.prog_api_p, first, m_shift);
    p.prog_api_p = &m_host;
    p.dev_blocks = blocks;
    p.img_blocks = imageBlocks;
    m_member.Build(owner, id, p, first, at, failText);
}

void RangeMember::Initialize(BadBlockMgr& owner, Origin at, const char* notBuilt) {
    BadBlockMgr* s = m_member.Get();
    if (!s) Raise(owner, ERR_SETUP, at, notBuilt);
    s->Initialize();
    s->NewImageDataNotify();
}

void RangeMember::NewDevices() const {
    if (m_member.Get()) m_member->NewDevicesNotify();
}

bool RangeMember::BadBlocksRead() const { return m_member.Get() && m_member->BadBlocksReadNotify(); }

int RangeMember::PageData(u32 blk, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) const {
    // The window as the member numbers the image: the same bytes, its
    // offset less the image before the member's block 0.
    ImagePageInfo shifted = info;
    const u64 offset = (static_cast<u64>(info.img_offset_hi) << 32 | info.img_offset) - m_shift;
    shifted.img_offset = static_cast<u32>(offset);
    shifted.img_offset_hi = static_cast<u32>(offset >> 32);
    shifted.first_blk = info.first_blk >= m_member.First() ? info.first_blk - m_member.First() : 0;
    return m_member->PageDataGet(blk - m_member.First(), page, mode, data, shifted);
}

}  // namespace kit
