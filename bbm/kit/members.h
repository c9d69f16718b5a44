// A registered scheme serving a range of blocks for a composite scheme.
#pragma once
#include "bbm/kit/base.h"

namespace kit {

// The record a scheme's own construction function got, from its fields.
BadBlockMgr::BB_SCHEME_PARAMS ParamsOf(const BadBlockMgr& s);

// A registered scheme built by number for a composite scheme, serving the
// composite's blocks [first, first + blocks) as its own 0 .. blocks - 1.
// It comes from the pool after the composite; Release (the composite's
// destructor, latest member first) gives it back.
class Member {
public:
    Member() = default;
    ~Member() = default;  // the composite releases its members explicitly, in pool order
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;

    // Builds scheme `id` with p (its dev_blocks and img_blocks as the member
    // should see them), posting "Bad blocking scheme = <name>"; 553 "Unsupported
    // ID=0x%2X" for an unknown number, 553 failText when it cannot be built.
    void Build(BadBlockMgr& owner, u32 id, BadBlockMgr::BB_SCHEME_PARAMS p, u32 first, Origin at, const char* failText);
    void Release();

    BadBlockMgr* operator->() const { return m_s; }
    BadBlockMgr* Get() const { return m_s; }
    bool Has(u32 blk) const { return m_s && blk >= m_first && blk - m_first < m_blocks; }
    u32 First() const { return m_first; }
    // The member's translation of the composite's block, in the composite's numbering.
    int Translate(u32 log, u32 phys[4]) const;
    // Passes a report of a composite block on when it lies in the range.
    int Report(u16 lanes, u32 blk) const;

private:
    BadBlockMgr* m_s = nullptr;
    u32 m_first = 0, m_blocks = 0;
};

}  // namespace kit
