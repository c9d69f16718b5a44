#include "schemes/mpf/GmpfPartitions.h"

#include <cstdio>

GmpfPartitions::GmpfPartitions(BB_CTOR_ARGS, const kit::PartitionRules& rules) : PartitionScheme(BB_CTOR_PASS, rules) {}

u32 GmpfPartitions::DebugRead(u32 fallback) {
    u32 v = fallback;
    m_prog_api_p->SFValueGet("Debug Messages in Eventlog", &v);
    m_debug = v;
    return v;
}

int GmpfPartitions::Initialize() {
    OwnSettingsRead();
    BadBlockMgr::Initialize();
    m_parts.RulesCheck();
    m_parts.Read();
    Checked();
    m_parts.lastDown = LastAtTop();
    m_parts.Select();
    m_parts.MapsAllocate();
    m_marks.Build(m_parts.rules.marks, m_parts.rules.origin);
    return 0;
}

// The table's copies are found again at the last partition's top only when
// the partitions follow each other: each after the one before, from the
// first on.
void GmpfPartitions::Checked() const {
    const kit::Origin at = m_parts.rules.origin;
    for (u32 j = 0; j < m_parts.Count(); ++j) {
        const u32 s = m_parts.start[j], e = m_parts.end[j];
        if (m_parts.Used(j) && e == kit::kNoBlock)
            kit::Raise(*this, ERR_SETUP, at, "Partition End Address exceeds device size.");
        if (e != kit::kNoBlock && e < s)
            kit::Raise(*this, ERR_SETUP, at, "Partition Start address exceeds end address.");
        if (e != kit::kNoBlock && m_parts.size[j] < m_parts.length[j])
            kit::Raise(*this, ERR_SETUP, at, "Partition length exceeds partition size.");
        if (j > 0 && m_parts.Used(j) && m_parts.end[j - 1] >= s) kit::Raise(*this, ERR_SETUP, at, "Partition overlap.");
    }
}

int GmpfPartitions::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (log > m_dev_blocks - 1) kit::Raise(*this, ERR_UNSUPPORTED, m_parts.rules.origin, "Wrong Block # Passed In");
    return PartitionScheme::BlockNumTranslate(log, phys);
}

bool GmpfPartitions::BadBlocksReadNotify() {
    if (PartitionScheme::BadBlocksReadNotify()) return true;
    if (TableAlwaysPosted() || m_debug) MapPost();
    return false;
}

// Per active socket the partitions and its bad blocks in each, then where
// the logical block of each bad block went.
void GmpfPartitions::MapPost() const {
    const u16 active = kit::ActiveLanes();
    char line[96];
    for (int i = MAX_SOCKET_NUM - 1; i >= 0; --i) {
        if (!(active & (1u << i))) continue;
        for (u32 j = 0; j < m_parts.Count(); ++j) {
            if (j == 0) m_prog_api_p->EvtLogPost("Skt P StartB EndB Size BB");
            if (!m_parts.Used(j)) continue;
            std::snprintf(line, sizeof line, "%3X %1X %4d %4d %4d %4d", 4 - i, static_cast<unsigned>(j),
                          static_cast<int>(m_parts.start[j]), static_cast<int>(m_parts.end[j]),
                          static_cast<int>(m_parts.length[j]), static_cast<int>(m_parts.bad[i][j]));
            m_prog_api_p->EvtLogPost(line);
        }
    }
    for (int i = MAX_SOCKET_NUM - 1; i >= 0; --i) {
        if (!(active & (1u << i))) continue;
        for (const kit::BadBlkTable& t : kit::Listed(*this, i)) {
            std::snprintf(line, sizeof line, "SKT:%d, Blocks mapped %d --> %d", 4 - i, static_cast<int>(t.bad_blk),
                          static_cast<int>(m_parts.maps.At(i, t.bad_blk)));
            m_prog_api_p->EvtLogPost(line);
        }
    }
}
