// The QMP partition rules: settings and their checks, the host's block
// selection, the per-socket block maps and the shortage check.
#include "schemes/mpf/QmpPartitions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ose/ose.h"

namespace {
constexpr u32 UNUSED = 0xFFFFFFFFu;
}

BBMgr_QmpPartitions::BBMgr_QmpPartitions(BB_CTOR_ARGS, const QmpRules& rules)
    : BBMgr_Qualcomm(BB_CTOR_PASS), m_rules(rules), m_text{} {}

BBMgr_QmpPartitions::~BBMgr_QmpPartitions() {
    for (u32*& m : m_block_map) {
        if (m) m_prog_api_p->BufferFree(m);
        m = nullptr;
    }
    if (m_mark_table) m_prog_api_p->BufferFree(m_mark_table);
    m_mark_table = nullptr;
}

int BBMgr_QmpPartitions::Initialize() {
    BBMgr_Qualcomm::Initialize();
    PartitionsRead();
    BlocksSelect();
    MapsAllocate();
    MarkTableBuild();
    return 0;
}

void BBMgr_QmpPartitions::PartitionsRead() {
    const u32 n = m_rules.partitions;
    for (auto* v : {&m_part_start, &m_part_end, &m_part_length, &m_part_size, &m_part_gap}) v->assign(n, 0);
    for (auto& v : m_part_bad) v.assign(n, 0);

    static const char* const kinds[3] = {"Start", "End", "Length"};
    for (u32 j = 0; j < n; ++j) {
        u32* field[3] = {&m_part_start[j], &m_part_end[j], &m_part_length[j]};
        for (int k = 0; k < 3; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "%s Partition %u %s", m_rules.prefix,
                          static_cast<unsigned>(j + m_rules.firstNumber), kinds[k]);
            SFValueGetPrivate(name, field[k], __LINE__, m_rules.file);
        }
        m_part_size[j] = m_part_end[j] - m_part_start[j] + 1;
        if (m_part_end[j] > m_dev_blocks && m_part_end[j] != UNUSED)
            RaiseSetup(__LINE__, "Partition End Address exceeds device size.");
    }
}

// Settings the block selection and the maps cannot serve: a partition whose
// end lies before its start or whose data exceeds it would program data
// blocks without a physical block; partitions sharing blocks would put two
// logical blocks on one physical block.
void BBMgr_QmpPartitions::CheckPartitions() {
    const char* p = m_rules.prefix;
    auto num = [&](u32 j) { return static_cast<unsigned>(j + m_rules.firstNumber); };
    const u32 n = m_rules.partitions;
    for (u32 j = 0; j < n; ++j) {
        if (!IsPartitionUsed(j)) continue;
        if (m_part_end[j] < m_part_start[j]) {
            std::snprintf(m_text, sizeof m_text, "%s Partition %u End is below its Start.", p, num(j));
            RaiseSetup(__LINE__, m_text);
        }
        if (m_part_length[j] > m_part_size[j]) {
            std::snprintf(m_text, sizeof m_text, "%s Partition %u Length exceeds the partition size.", p, num(j));
            RaiseSetup(__LINE__, m_text);
        }
    }
    for (u32 b = 0; b < n; ++b) {
        if (!IsPartitionUsed(b)) continue;
        for (u32 a = 0; a < b; ++a) {
            if (m_rules.selection == QMP_SELECT_GAPS) {
                // The gaps are taken between neighbours: partitions in use
                // from the first on, each after the one before.
                if (!IsPartitionUsed(a)) {
                    std::snprintf(m_text, sizeof m_text, "%s Partition %u is used after unused %s Partition %u.", p,
                                  num(b), p, num(a));
                    RaiseSetup(__LINE__, m_text);
                }
                if (a == b - 1 && m_part_start[b] <= m_part_end[a]) {
                    std::snprintf(m_text, sizeof m_text, "%s Partition %u must start after the end of %s Partition %u.",
                                  p, num(b), p, num(a));
                    RaiseSetup(__LINE__, m_text);
                }
            } else if (IsPartitionUsed(a) && m_part_start[a] <= m_part_end[b] && m_part_start[b] <= m_part_end[a]) {
                std::snprintf(m_text, sizeof m_text, "%s Partition %u overlaps %s Partition %u.", p, num(b), p, num(a));
                RaiseSetup(__LINE__, m_text);
            }
        }
    }
}

void BBMgr_QmpPartitions::BlocksSelect() {
    if (m_rules.selection == QMP_SELECT_GAPS)
        SelectGaps();
    else
        SelectData();
}

void BBMgr_QmpPartitions::Deselect(u32 lo, u32 hi) {
    for (u32 b = hi; b > lo; --b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b - 1, false);
}

// From the last partition down, each partition's gap: the blocks between the
// data of the partition before it (or block 0) and its start; after the last
// used partition, the blocks to the device end. With no partition in use
// there is nothing to program.
void BBMgr_QmpPartitions::SelectGaps() {
    CheckPartitions();
    const u64 d = m_dev_blocks;
    auto clamp = [d](u64 v) { return static_cast<u32>(v < d ? v : d); };
    auto dataEnd = [&](u32 j) { return clamp(static_cast<u64>(m_part_start[j]) + m_part_length[j]); };
    const u32 n = m_rules.partitions;
    for (u32 j = n; j-- > 0;) {
        u32 lo = 0, hi = 0;
        if (!IsPartitionUsed(j)) {
            if (j > 0 && IsPartitionUsed(j - 1)) {
                lo = dataEnd(j - 1);
                hi = m_dev_blocks;
            } else if (j == 0) {
                hi = m_dev_blocks;
            }
        } else {
            if (j == n - 1 && m_rules.deselectLastTail) Deselect(dataEnd(j), m_dev_blocks);
            lo = j > 0 ? dataEnd(j - 1) : 0;
            hi = clamp(m_part_start[j]);
        }
        m_part_gap[j] = hi > lo ? hi - lo : 0;
        Deselect(lo, hi);
        if (m_rules.commitEachGap) m_prog_api_p->BlockEnableCommit();
    }
}

// Every block first deselected, then the data of each used partition
// selected, so order and holes do not matter.
void BBMgr_QmpPartitions::SelectData() {
    for (u32 b = 0; b < m_dev_blocks; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    const u32 n = m_rules.partitions;
    for (u32 j = 0; j < n; ++j) {
        if (!IsPartitionUsed(j)) continue;
        if (static_cast<int32_t>(m_part_start[j]) < 0 || m_part_start[j] > m_dev_blocks)
            RaiseSetup(__LINE__, "Partition Start Address is invalid value.");
        if (static_cast<u64>(m_part_start[j]) + m_part_length[j] > m_dev_blocks)
            RaiseSetup(__LINE__, "Partition Length is invalid value.");
    }
    CheckPartitions();
    for (u32 j = 0; j < n; ++j) {
        if (!IsPartitionUsed(j)) continue;
        for (u32 b = m_part_start[j]; b < m_part_start[j] + m_part_length[j]; ++b)
            m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
    }
}

void BBMgr_QmpPartitions::MapsAllocate() {
    for (u32*& m : m_block_map) {
        if (m) continue;
        m = static_cast<u32*>(m_prog_api_p->BufferAlloc(4 * m_dev_blocks));
        if (!m) RaiseSetup(__LINE__, "Not Enough Available Memory., NULL == m_block_map");
        // Nothing is mapped before the first power-up.
        std::memset(m, 0xFF, 4 * static_cast<std::size_t>(m_dev_blocks));
    }
}

// Built once: a second Initialize keeps the table in force.
void BBMgr_QmpPartitions::MarkTableBuild() {
    if (m_mark_table || m_rules.marks.kind == QMP_MARKS_NONE) return;
    // A table the engine never gets is not built.
    if (m_rules.marks.use == QMP_MARKS_SMALL_PAGES && m_page_size > 512) return;
    if (m_rules.marks.use == QMP_MARKS_LARGE_PAGES && m_page_size <= 512) return;
    m_mark_table = QmpMarkTableBuild(m_rules.marks, m_prog_api_p, m_rules.file, m_page_size, m_spare_size,
                                     static_cast<u32>(m_bus_width));
}

bool BBMgr_QmpPartitions::HasSpecialBBmark() {
    if (!m_mark_table) return false;
    switch (m_rules.marks.use) {
    case QMP_MARKS_SMALL_PAGES:
        return m_page_size <= 512;
    case QMP_MARKS_LARGE_PAGES:
        return m_page_size > 512;
    default:
        return true;
    }
}

int BBMgr_QmpPartitions::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = m_block_map[i] && log < m_dev_blocks ? m_block_map[i][log] : UNUSED;
    return 0;
}

bool BBMgr_QmpPartitions::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return MapBlocks();
}

// Per lane, the logical blocks start..end of each used partition go in
// order to the good blocks from start upward; a run of bad blocks is
// stepped over at once. A partition's last logical blocks may so run past
// its end (they carry no data); past the device end they stay unmapped.
bool BBMgr_QmpPartitions::MapBlocks() {
    bool noneLeft = false;
    std::vector<u8> bad(m_dev_blocks);
    const u32 n = m_rules.partitions;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        u32* map = m_block_map[i];
        std::memset(map, 0xFF, 4 * static_cast<std::size_t>(m_dev_blocks));
        std::fill(m_part_bad[i].begin(), m_part_bad[i].end(), 0);
        std::fill(bad.begin(), bad.end(), 0);
        for (u32 k = 0; k < m_bb_listed[i]; ++k)
            if (m_bb_list_p[i][k].bad_blk < m_dev_blocks) bad[m_bb_list_p[i][k].bad_blk] = 1;

        for (u32 j = 0; j < n; ++j) {
            if (!IsPartitionUsed(j)) continue;
            const u32 s = m_part_start[j], e = m_part_end[j];
            u32& count = m_part_bad[i][j];
            for (u32 k = 0; k < m_bb_listed[i]; ++k) {
                const u32 b = m_bb_list_p[i][k].bad_blk;
                if (s <= b && b <= e) ++count;
            }
            if (count > m_part_size[j] - m_part_length[j]) {
                std::snprintf(m_text, sizeof m_text, m_rules.shortage, static_cast<int>(j),
                              static_cast<int>(SocketNumChange(i + 1)));
                m_prog_api_p->EvtLogPost(m_text);
                if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0)
                    noneLeft = true;
            }
            if (e >= m_dev_blocks) Raise(ERR_ASSERT, __LINE__, m_rules.file, "assert failed: endPart<m_dev_blocks");
            if (static_cast<int32_t>(s) < 0) Raise(ERR_ASSERT, __LINE__, m_rules.file, "assert failed: logBlock>=0");
            u32 phys = s;
            for (u32 log = s; log <= e; ++log, ++phys) {
                while (phys < m_dev_blocks && bad[phys]) ++phys;
                map[log] = phys < m_dev_blocks ? phys : UNUSED;
            }
        }
    }
    return noneLeft;
}
