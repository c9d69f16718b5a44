#include <cstdio>
#include <cstring>

#include "bbm/codes/codes.h"
#include "frame/LM_Phapi.h"
#include "platform/ose/ose.h"
#include "schemes/mpf/BBMgr_SkipMPF.h"

BBMgr_SkipMPF::BBMgr_SkipMPF(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) {
    for (u32 j = 0; j < kMaxParts; ++j) {
        m_part_start[j] = 0xFFFFFFFFu;
        m_part_end[j] = m_part_length[j] = m_part_size[j] = m_part_spare[j] = 0;
        for (auto& lane : m_part_bad) lane[j] = 0;
    }
}

BadBlockMgr* BBMgr_SkipMPF::Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_SkipMPF, p); }

BBMgr_SkipMPF::~BBMgr_SkipMPF() {
    dbgprintf("BBMgr_SkipMPF: dtor\n");
    for (u32*& m : m_block_map)
        if (m) m_prog_api_p->BufferFree(m), m = nullptr;
    if (m_mark_table) m_prog_api_p->BufferFree(m_mark_table), m_mark_table = nullptr;
}

void BBMgr_SkipMPF::SetupError(u16 line, const char* fmt, u32 a, u32 b) const {
    char text[120];
    std::snprintf(text, sizeof text, fmt, static_cast<unsigned>(a), static_cast<unsigned>(b));
    Raise(ERR_SETUP, line, __FILE__, text);
}

int BBMgr_SkipMPF::Initialize() {
    BadBlockMgr::Initialize();
    PartitionsRead(kMaxParts);
    SparesDeselect(0);
    OutsideDeselect();
    m_prog_api_p->BlockEnableCommit();
    MapsAlloc();
    MarkTableBuild();
    return 0;
}

void BBMgr_SkipMPF::PartitionsRead(u32 maxParts) {
    u32 num = 0;
    SFValueGetPrivate("SMP Partition Number", &num, __LINE__, __FILE__);
    // The count sizes the walks over the partition arrays.
    if (num == 0 || num > maxParts) SetupError(__LINE__, "SMP Partition Number %u out of range (1 to %u)", num, maxParts);
    m_num_parts = num;
    char name[48];
    for (u32 j = 0; j < m_num_parts; ++j) {
        u32 start = 0, end = 0, length = 0;
        std::snprintf(name, sizeof name, "SMP Partition %u Start", static_cast<unsigned>(j + 1));
        SFValueGetPrivate(name, &start, __LINE__, __FILE__);
        std::snprintf(name, sizeof name, "SMP Partition %u End", static_cast<unsigned>(j + 1));
        SFValueGetPrivate(name, &end, __LINE__, __FILE__);
        std::snprintf(name, sizeof name, "SMP Partition %u Length", static_cast<unsigned>(j + 1));
        SFValueGetPrivate(name, &length, __LINE__, __FILE__);
        m_part_start[j] = start / m_pages_per_blk;
        m_part_end[j] = end / m_pages_per_blk;
        m_part_length[j] = length / m_pages_per_blk + (length % m_pages_per_blk ? 1 : 0);
        m_part_size[j] = m_part_end[j] - m_part_start[j] + 1;
        if (m_part_end[j] > m_dev_blocks) Raise(ERR_SETUP, __LINE__, __FILE__, "Partition End Address exceeds device size.");
        // Partitions out of order, overlapping or holding more data than
        // blocks would wrap the spare counts and the deselection walks.
        if (m_part_end[j] < m_part_start[j])
            SetupError(__LINE__, "SMP Partition %u ends before it starts", j + 1);
        if (j > 0 && m_part_start[j] <= m_part_end[j - 1])
            SetupError(__LINE__, "SMP Partition %u overlaps or precedes partition %u", j + 1, j);
        if (m_part_length[j] > m_part_size[j])
            SetupError(__LINE__, "SMP Partition %u Length exceeds the partition (%u blocks)", j + 1, m_part_size[j]);
    }
}

void BBMgr_SkipMPF::SparesDeselect(u32 first) {
    for (u32 j = m_num_parts; j-- > first;) {
        const u32 dataEnd = m_part_start[j] + m_part_length[j];
        m_part_spare[j] = m_part_end[j] - dataEnd + 1;
        for (u32 b = m_part_end[j] + 1; b-- > dataEnd;) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    }
}

void BBMgr_SkipMPF::OutsideDeselect() {
    u32 j = 0;
    for (u32 k = 0; k < m_dev_blocks; ++k) {
        if (j < m_num_parts && k >= m_part_start[j]) {
            k = m_part_end[j];
            ++j;
        } else {
            m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, k, false);
        }
    }
}

void BBMgr_SkipMPF::MapsAlloc() {
    for (u32*& m : m_block_map) {
        if (m) continue;
        m = static_cast<u32*>(m_prog_api_p->BufferAlloc(4 * m_dev_blocks));
        if (!m) Raise(ERR_SETUP, __LINE__, __FILE__, "Allocation of block map Failed.");
        std::memset(m, 0xFF, 4 * m_dev_blocks);
    }
}

void BBMgr_SkipMPF::MarkTableBuild() {
    if (m_mark_table) return;
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Raise(ERR_SETUP, __LINE__, __FILE__, "device data width specified niether 16 nor 8!?");
    u32 special = 0, offset = 0, masks = 0;
    m_prog_api_p->SFValueGet("Special BB Mark Valid", &special);
    m_prog_api_p->SFValueGet("Bad Block Marker Offset", &offset);
    m_prog_api_p->SFValueGet("Bad Block Mark Masks", &masks);
    // The offset names a spare word before the table's end code.
    const u32 words = m_spare_size < kMarkEntries - 1 ? m_spare_size : kMarkEntries - 1;
    if (special && offset >= words)
        SetupError(__LINE__, "Bad Block Marker Offset %u out of range (0 to %u)", offset, words - 1);

    u16* t = static_cast<u16*>(m_prog_api_p->BufferAlloc(kMarkEntries * sizeof(u16)));
    if (!t) Raise(ERR_SETUP, __LINE__, __FILE__, "Allocation of BB mark table Failed.");
    for (u32 k = 0; k < kMarkEntries; ++k) t[k] = BBMARK_NONE;
    t[kMarkEntries - 1] = BBMARK_END;
    if (m_dev_word_size == 1) {
        t[0] = BBMARK_LOW_FF;
        if (m_page_size == 512) t[5] = BBMARK_LOW_FF;
        if (special) t[offset] = BBMARK_LOW_FF;
    } else {
        t[0] = BBMARK_WORD_FF;
        if (m_page_size == 256) t[5] = BBMARK_WORD_FF;
        if (special) {
            const u16 code = masks == 1 ? BBMARK_LOW_FF : masks == 2 ? BBMARK_HIGH_FF : BBMARK_WORD_FF;
            t[offset] = t[0] = code;
            if (m_page_size == 256) t[5] = code;
        }
    }
    m_mark_table = t;
}

int BBMgr_SkipMPF::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = m_block_map[i][log];
    return 0;
}

bool BBMgr_SkipMPF::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return MapBlocks();
}

bool BBMgr_SkipMPF::MapBlocks() {
    bool none = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        std::memset(m_block_map[i], 0xFF, 4 * m_dev_blocks);
        const BadBlkTable* list = m_bb_list_p[i];
        const u32 listed = m_bb_listed[i];
        for (u32 j = 0; j < m_num_parts; ++j) {
            const u32 s = m_part_start[j], e = m_part_end[j];
            u32 bad = 0;
            for (u32 k = 0; k < listed; ++k)
                if (list[k].bad_blk >= s && list[k].bad_blk <= e) ++bad;
            m_part_bad[i][j] = bad;
            if (bad > m_part_size[j] - m_part_length[j]) {
                char text[64];
                std::snprintf(text, sizeof text, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(j),
                              static_cast<int>(SocketNumChange(static_cast<u32>(i) + 1)));
                m_prog_api_p->EvtLogPost(text);
                if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0)
                    none = true;
            }
            if (e >= m_dev_blocks) ExcErrorMsg(ERR_ASSERT, __LINE__, __FILE__, "assert failed: endPart<m_dev_blocks");
            u32 phys = s;
            u32 k = 0;
            for (u32 log = s; log <= e; ++log) {
                while (k < listed && list[k].bad_blk < phys) ++k;
                while (k < listed && list[k].bad_blk == phys) ++k, ++phys;
                m_block_map[i][log] = phys++;
            }
        }
    }
    return none;
}

BB_SCHEME_REGISTER(0x42, "Skip with Partition style", "..\\BBMgr_Skip_Partition.cpp", BBMgr_SkipMPF::Construct);
