// Per-socket bad-block lists: how the power-up report fills them, the
// default checks that fail a socket, the summary lines for the operator, and
// the skip translation built on them.
#include <cstdio>
#include <cstring>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "bbm/bbm_internal.h"
#include "frame/LM_Phapi.h"

namespace {
constexpr int LOG_PIECE = 85;  // longest event-log line
}

void BadBlockMgr::NewDevicesNotify() {
    if (!m_init_done) Raise(ERR_ASSERT, __LINE__, BBM_FILE, "not intialized");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        std::memset(m_bb_list_p[i], 0, sizeof(BadBlkTable) * (m_blk_bad_max + 1));
        m_bb_listed[i] = 0;
        m_bb_found[i] = 0;
    }
}

int BadBlockMgr::ReportBadBlock(u16 laneMask, u32 blk) {
    if (!m_init_done) Raise(ERR_ASSERT, __LINE__, BBM_FILE, "not intialized");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(laneMask & (1u << i))) continue;
        if (m_bb_listed[i] <= m_blk_bad_max) {
            m_bb_list_p[i][m_bb_listed[i]].bad_blk = blk;
            ++m_bb_listed[i];
        }
        ++m_bb_found[i];
    }
    return 0;
}

bool BadBlockMgr::BadBlocksReadNotify() { return LaneChecks(true); }

bool BadBlockMgr::LaneChecks(bool blockZeroFails) {
    bool noneLeft = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const int s = static_cast<int>(SocketNumChange(i + 1));
        char text[80];
        text[0] = 0;
        if (m_bb_listed[i] > m_blk_bad_max) {
            std::snprintf(text, sizeof text, "To many bad blocks on Skt%d, need:%d blocks", s,
                          static_cast<int>(m_bb_listed[i] + 1));
            m_bb_listed[i] = m_blk_bad_max;
        } else {
            for (u32 k = 0; k < m_bb_listed[i]; ++k) {
                const u32 b = m_bb_list_p[i][k].bad_blk;
                if (b == 0) {
                    if (!blockZeroFails) continue;
                    std::snprintf(text, sizeof text, "Block 0 is bad on Skt%d", s);
                    break;
                }
                if (b >= m_needed_good_blk_start && b - m_needed_good_blk_start < m_needed_good_blk_size) {
                    std::snprintf(text, sizeof text, "Bad block in Required good block area on Skt%d", s);
                    break;
                }
            }
        }
        if (!text[0]) continue;
        m_prog_api_p->EvtLogPost(text);
        if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0)
            noneLeft = true;
    }
    return noneLeft;
}

void BadBlockMgr::PostBadBlockInfo() {
    ++m_post_count;
    u32 most = 0;
    for (u32 n : m_bb_listed) most = n > most ? n : most;
    // Eight characters per entry hold " dddd,"; a device with more blocks
    // needs room for its longer numbers.
    int digits = 1;
    for (u32 v = m_dev_blocks; v >= 10; v /= 10) ++digits;
    const int perEntry = digits <= 4 ? 8 : digits + 4;
    const int bufLen = perEntry * static_cast<int>(most) + 60;
    std::string buf(static_cast<std::size_t>(bufLen), '\0');
    char* msg = buf.data();
    const u16 active = ActiveDUTMaskGet();

    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        std::memset(msg, 0, static_cast<std::size_t>(bufLen));
        int len = std::snprintf(msg, bufLen, "Skt%d bad blocks= ", static_cast<int>(SocketNumChange(i + 1)));
        if (!(active & (1u << i))) {
            len += std::snprintf(msg + len, bufLen - len, "<disabled> ");
        } else {
            len += std::snprintf(msg + len, bufLen - len, "<%2d>", static_cast<int>(m_bb_found[i]));
            if (m_bb_found[i] > m_bb_listed[i])
                len += std::snprintf(msg + len, bufLen - len, " found(only %2d listed)",
                                     static_cast<int>(m_bb_listed[i]));
        }
        for (u32 k = 0; k < m_bb_listed[i]; ++k) {
            if (static_cast<int>(std::strlen(msg)) + 6 >= bufLen)
                Raise(ERR_ASSERT, __LINE__, BBM_FILE, "assert failed: strlen(msg)+6 < buf_len");
            len += std::snprintf(msg + len, bufLen - len, " %d,", static_cast<int>(m_bb_list_p[i][k].bad_blk));
        }
        if (bufLen > LOG_PIECE)
            MgrLogMsg(msg, bufLen);
        else
            m_prog_api_p->EvtLogPost(msg);
    }
}

// Posts text in pieces of at most 85 characters, each ending at the last
// comma that fits; a stretch without a comma is cut at 85 characters.
void BadBlockMgr::MgrLogMsg(const char* text, int bufLen) {
    if (!text) return;
    if (bufLen <= 0) {
        m_prog_api_p->EvtLogPost(text);
        return;
    }
    const int n = static_cast<int>(strnlen(text, static_cast<std::size_t>(bufLen)));
    char piece[LOG_PIECE + 1];
    auto post = [&](int from, int count) {
        std::memcpy(piece, text + from, static_cast<std::size_t>(count));
        piece[count] = 0;
        m_prog_api_p->EvtLogPost(piece);
    };
    int s = 0;
    while (n - s > LOG_PIECE) {
        int cut = -1;
        for (int c = s + LOG_PIECE - 1; c > s; --c) {
            if (text[c] == ',') {
                cut = c;
                break;
            }
        }
        const int count = cut >= 0 ? cut - s + 1 : LOG_PIECE;
        post(s, count);
        s += count;
    }
    post(s, n - s);
}

u32 BadBlockMgr::SkipWalk(int lane, u32 log, u32 startBlk) const {
    u32 phys = log;
    u32 lo = startBlk;
    const BadBlkTable* list = m_bb_list_p[lane];
    const u32 listed = list ? m_bb_listed[lane] : 0;
    for (;;) {
        u32 k = 0;
        for (u32 e = 0; e < listed; ++e) {
            const u32 b = list[e].bad_blk;
            if (b >= lo && b <= phys) ++k;
        }
        if (k == 0) return phys;
        lo = phys + 1;
        phys += k;
    }
}

int BadBlockMgr::BlockNumTranslate_Skip(u32 log, u32 phys[4], u32 startBlk) {
    const u16 active = ActiveDUTMaskGet();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = SkipWalk(i, log, startBlk);
        if (phys[i] >= m_dev_blocks && (active & (1u << i))) Raise(ERR_ADDR_RANGE, __LINE__, BBM_FILE, nullptr);
    }
    return 0;
}

u32 BadBlockMgr::GetBadBlockTable(u32 lane, u32** out) {
    if (!out) Raise(ERR_ASSERT, __LINE__, BBM_FILE, "assert failed: pBBTable != NULL");
    if (lane >= MAX_SOCKET_NUM) Raise(ERR_ASSERT, __LINE__, BBM_FILE, "assert failed: nDUT < MAX_SOCKET_NUM");
    if (!m_init_done) Raise(ERR_ASSERT, __LINE__, BBM_FILE, "not intialized");
    std::memset(m_bb_table_p, 0, sizeof(u32) * (m_blk_bad_max + 1));
    for (u32 k = 0; k < m_bb_listed[lane]; ++k) m_bb_table_p[k] = m_bb_list_p[lane][k].bad_blk;
    *out = m_bb_table_p;
    return m_bb_listed[lane];
}
