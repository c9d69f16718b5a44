// The skip family's rules that are more than data: Skip Bad Blocks on the
// framework's base, required settings in a scheme's own words, the
// large-page check, and the required-good area checked at the power-up
// report.
#include <cstdio>

#include "bbm/kit/internal.h"
#include "bbm/kit/kit.h"

namespace kit {

int PlainSkip::BlockNumTranslate(u32 log, u32 phys[4], u32 startBlk) {
    const Origin at = KIT_ORIGIN;
    SkipTranslate(log, phys, startBlk, 0xF, at.line, at.file);
    return 0;
}

void LargePagesOnly(const BadBlockMgr& s, Origin at) {
    if (Access::SpareWords(s) != 64) Raise(s, ERR_SETUP, at, "Only Large page devices supportted by this BBM now");
}

int SkipRequiredGood::ReportBadBlock(u16 laneMask, u32 blk) {
    if (!m_init_done) Raise(ERR_ASSERT, __LINE__, __FILE__, "not intialized");
    int result = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(laneMask & (1u << i))) continue;
        ++m_bb_found[i];
        if (blk >= m_req_good_start && blk - m_req_good_start < m_req_good_count) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n",
                          m_class, static_cast<int>(blk), static_cast<int>(m_req_good_start),
                          static_cast<int>(m_req_good_start + m_req_good_count - 1));
            // The operator's log gets no line: the host's failure report
            // names the operation and the block's address.
            Debug("%s", text);
            if (Access::Api(*this)->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), blk * 4096 + 0x800,
                                                     0) == 0)
                result = 1;
            continue;
        }
        if (m_bb_listed[i] <= m_blk_bad_max) m_bb_list_p[i][m_bb_listed[i]++].bad_blk = blk;
    }
    return result;
}

}  // namespace kit
