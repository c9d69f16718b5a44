// Registered schemes serving block ranges of a composite scheme.
#include <cstdio>

#include "bbm/kit/internal.h"
#include "bbm/kit/kit.h"

namespace kit {

BadBlockMgr::BB_SCHEME_PARAMS ParamsOf(const BadBlockMgr& s) { return Access::Params(s); }

void Member::Build(BadBlockMgr& owner, u32 id, BadBlockMgr::BB_SCHEME_PARAMS p, u32 first, Origin at,
                   const char* failText) {
    // A second Build keeps the member already held and its range, whatever id, p or first it is
    // given.
    if (m_s) return;
    BadBlockMgr::BB_QUERY_FN query = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &query))
        Raisef(owner, ERR_SETUP, at, "%s ID=0x%2X", "Unsupported ", static_cast<unsigned>(id));
    const char* name = nullptr;
    if (!BadBlockMgr::BBSchemeGetName(query, &name)) Raise(owner, ERR_SETUP, at, failText);
    char text[128];
    std::snprintf(text, sizeof text, "Bad blocking scheme = %s", name);
    Access::Api(owner)->EvtLogPost(text);
    BadBlockMgr* member = nullptr;
    if (!BadBlockMgr::BBSchemeContruct(query, &p, &member) || !member) Raise(owner, ERR_SETUP, at, failText);
    m_s = member;
    m_first = first;
    // The member's own device size is the length of its range: first 100 with dev_blocks 50 serves
    // composite blocks 100 to 149.
    m_blocks = p.dev_blocks;
}

void Member::Release() {
    // Clearing the pointer makes a repeated Release do nothing, Has answer false and a later Build
    // construct anew.
    if (m_s) m_s->DeleteObj();
    m_s = nullptr;
}

// Needs a built member and a log that Has accepts, as neither is checked here. With first 100, log
// 105 is asked as 5, and an answer of 7 becomes 107.
int Member::Translate(u32 log, u32 phys[4]) const {
    const int r = m_s->BlockNumTranslate(log - m_first, phys);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (phys[i] != kNoBlock) phys[i] += m_first;
    return r;
}

int Member::Report(u16 lanes, u32 blk) const { return Has(blk) ? m_s->ReportBadBlock(lanes, blk - m_first) : 0; }

}  // namespace kit
