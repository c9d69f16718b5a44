// The ICERA layout (IceraLayout.h).
#include "schemes/reserve/IceraLayout.h"

#include <cstdio>
#include <cstring>

namespace icera {

namespace {
constexpr kit::TableRules kTable = {
    .origin = KIT_ORIGIN,
    .name = "ICERA bitmap",
    .copies = kit::COPIES_ALL,
    .missing = kit::MISSING_SCAN,
};
const char* const kStartNames[5] = {
    "ICERA: Filesystem Start Block",
    "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block",
    "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block",
};
const char* const kBlocksNames[5] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks",
};
}  // namespace

u32 IceraChecksum(const u8* p, u32 len) {
    u32 sum = 0;
    for (u32 g = 0; g + 4 <= len; g += 4) sum += u32(p[g + 1]) << 16 | u32(p[g]) << 8 | p[g + 2];
    while (sum >> 16) sum = (sum & 0xFFFF) | (sum >> 16);
    return ~sum;
}

IceraLayout::IceraLayout(BB_CTOR_ARGS, const IceraRules& rules)
    : ReadBackScheme(BB_CTOR_PASS, kTable, *this), m_rules(rules), m_out(*this) {}

IceraLayout::~IceraLayout() {
    kit::Debug("%s", m_rules.dtor);
    for (u8** p : {&m_work, &m_check}) {
        if (*p) m_prog_api_p->BufferFree(*p);
        *p = nullptr;
    }
}

u8* IceraLayout::Buffer() {
    void* p = m_prog_api_p->BufferAlloc(m_page_sz_bytes);
    if (!p) kit::Raise(*this, ERR_SETUP, m_rules.origin, "No Enough memory allocated\n");
    return static_cast<u8*>(p);
}

int IceraLayout::Initialize() {
    kit::Debug("m_mainarea_sz_bytes = #%u, m_spare_sz_bytes = #%u, m_page_sz_bytes = #%u\n",
               static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_spare_sz_bytes),
               static_cast<unsigned>(m_page_sz_bytes));
    BadBlockMgr::Initialize();
    const kit::Origin at = m_rules.origin;
    const u32 D = m_dev_blocks;
    m_dwNumHeaderCpy = kit::SettingIn(*this, {"ICERA: Header Copies", 0, D, 4}, at);
    m_dwBootCodeBlocks = kit::SettingIn(*this, {"ICERA: Boot Code Blocks", 0, D, 1}, at);
    m_dwBootCodeCopies = kit::SettingIn(*this, {"ICERA: Boot Code Copies", 0, D, 4}, at);
    m_dwImageFSStartBlock = kit::SettingIn(*this, {"ICERA: Filesystem Start Block", 0, D, 16}, at);
    m_dwMaxBBallowedWithinHeaderArea = kit::SettingIn(*this, {"ICERA: Max BB in Header Area", 0, D, 0}, at);
    // No header area at all (0 copies) allows none either.
    if (m_dwMaxBBallowedWithinHeaderArea >= m_dwNumHeaderCpy - 1)
        kit::Raise(*this, ERR_SETUP, at, "Too many BB allowed in header area!");

    const u32 N = m_progBlocks = NumBlocksProgGet();
    for (int p = 0; p < 5; ++p) {
        u32 start = m_dwImageFSStartBlock, v = 0;
        if (p > 0) {
            start = N;
            if (m_prog_api_p->SFValueGet(kStartNames[p], &v) && v > m_dwFSPartStart[p - 1] && v < N) start = v;
        }
        m_dwFSPartStart[p] = start;
        m_dwFSPartDataBlocks[p] = start < N ? N - start : 0;
        if (m_prog_api_p->SFValueGet(kBlocksNames[p], &v) && v != 0 && v < m_dwFSPartDataBlocks[p])
            m_dwFSPartDataBlocks[p] = v;
    }
    for (int p = 0; p < 5; ++p) {
        m_dwFSPartBBMax[p] = static_cast<s32>(m_blk_bad_max);
        if (!Valid(p)) continue;
        for (int q = 0; q < 5; ++q) {
            if (m_dwFSPartStart[q] >= N || m_dwFSPartStart[q] <= m_dwFSPartStart[p]) continue;
            const s64 reserve = s64(m_dwFSPartStart[q]) - (s64(m_dwFSPartStart[p]) + m_dwFSPartDataBlocks[p]);
            if (reserve < 0) {
                kit::Debug("ERROR, current FS partition[#%d], start blok = #%u, used data blocks = #%u, bb max = #%d\n",
                           p, static_cast<unsigned>(m_dwFSPartStart[p]), static_cast<unsigned>(m_dwFSPartDataBlocks[p]),
                           static_cast<int>(reserve));
                kit::Debug("ERROR, next FS partition[#%d], start blok = #%u\n", q,
                           static_cast<unsigned>(m_dwFSPartStart[q]));
                kit::Raise(*this, ERR_SETUP, at, "FS partition settings overlapped!");
            }
            m_dwFSPartBBMax[p] = static_cast<s32>(reserve);
            break;
        }
    }
    const u64 boot = u64(m_dwNumHeaderCpy) + u64(m_dwBootCodeBlocks) * m_dwBootCodeCopies;
    if (m_dwImageFSStartBlock < boot) kit::Raise(*this, ERR_SETUP, at, "Filesystem start block error");
    m_dwBootSpareBlocks = static_cast<u32>(m_dwImageFSStartBlock - boot);
    if (m_img_blocks > m_dev_blocks) kit::Raise(*this, ERR_SETUP, at, "Image blks exceed device blks");
    if (m_blk_bad_max >= m_dev_blocks) kit::Raise(*this, ERR_SETUP, at, "UBA start block is in RBA area.");

    m_out.Allocate(m_page_sz_bytes, at, "No Enough memory allocated\n");
    if (!m_work) m_work = Buffer();
    if (!m_check) m_check = Buffer();
    for (u32 b = m_dwImageFSStartBlock - m_dwBootSpareBlocks; b < m_dwImageFSStartBlock; ++b)
        m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    for (u32 b = m_dwImageFSStartBlock; b < N; ++b)
        if (FindFSPartition(b) < 0) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    m_prog_api_p->BlockEnableCommit();
    m_table.Begin();

    kit::Debug("m_dwNumHeaderCpy = #%u, m_dwMaxBBallowedWithinHeaderArea = #%u\n",
               static_cast<unsigned>(m_dwNumHeaderCpy), static_cast<unsigned>(m_dwMaxBBallowedWithinHeaderArea));
    kit::Debug("m_dwBootCodeBlocks = #%u, m_dwBootCodeCopies = #%u, m_dwImageFSStartBlock = #%u\n",
               static_cast<unsigned>(m_dwBootCodeBlocks), static_cast<unsigned>(m_dwBootCodeCopies),
               static_cast<unsigned>(m_dwImageFSStartBlock));
    for (int p = 0; p < 5; ++p)
        if (Valid(p))
            kit::Debug("FS partition[#%d], start blok = #%u, used data blocks = #%u, bb max = #%d\n", p,
                       static_cast<unsigned>(m_dwFSPartStart[p]), static_cast<unsigned>(m_dwFSPartDataBlocks[p]),
                       static_cast<int>(m_dwFSPartBBMax[p]));
    return 0;
}

int IceraLayout::FindFSPartition(u32 blk) const {
    for (int p = 0; p < 5; ++p)
        if (Valid(p) && m_dwFSPartStart[p] <= blk && blk - m_dwFSPartStart[p] < m_dwFSPartDataBlocks[p]) return p;
    return -1;
}

int IceraLayout::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = log;
    if (log < m_dwNumHeaderCpy) return 0;
    if (log < m_dwImageFSStartBlock) return BlockNumTranslate_Skip(log, phys, m_dwNumHeaderCpy);
    const int p = FindFSPartition(log);
    return BlockNumTranslate_Skip(log, phys, p < 0 ? m_dwImageFSStartBlock : m_dwFSPartStart[p]);
}

bool IceraLayout::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const u32 H = m_dwNumHeaderCpy, F = m_dwImageFSStartBlock;
    const u16 active = kit::ActiveLanes();  // without the lanes the framework failed
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        if (!(active & (1u << lane))) continue;
        const kit::LaneList bad = kit::Listed(*this, lane);
        const int socket = kit::LaneNumber(kit::LABEL_SOCKET, lane);
        const u32 header = H ? bad.BadIn(0, H - 1) : 0;
        const u32 boot = F > H ? bad.BadIn(H, F - 1) : 0;
        if (header > m_dwMaxBBallowedWithinHeaderArea) {
            if (kit::LaneFailf(*this, lane,
                               "There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB "
                               "allowed\n",
                               static_cast<int>(header), socket, static_cast<int>(m_dwMaxBBallowedWithinHeaderArea)))
                return true;
            continue;
        }
        if (boot > m_dwBootSpareBlocks) {
            if (kit::LaneFailf(*this, lane,
                               "There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB "
                               "allowed\n",
                               static_cast<int>(boot), socket, static_cast<int>(m_dwBootSpareBlocks)))
                return true;
            continue;
        }
        for (int p = 0; p < 5; ++p) {
            if (!Valid(p)) continue;
            const u64 end = u64(m_dwFSPartStart[p]) + m_dwFSPartDataBlocks[p] + u32(m_dwFSPartBBMax[p]);
            const u32 last = static_cast<u32>(end > m_dev_blocks ? m_dev_blocks : end) - 1;
            const u32 n = bad.BadIn(m_dwFSPartStart[p], last);
            if (s64(n) > m_dwFSPartBBMax[p] &&
                kit::LaneFailf(*this, lane,
                               "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d BB "
                               "allowed\n",
                               static_cast<int>(n), p, socket, static_cast<int>(m_dwFSPartBBMax[p])))
                return true;
        }
    }
    return false;
}

void IceraLayout::Order(u8* dst, const u8* src) const {
    if (m_bus_width != 16) {
        std::memcpy(dst, src, m_page_sz_bytes);
        return;
    }
    for (u32 i = 0; i + 1 < m_page_sz_bytes; i += 2) dst[i] = src[i + 1], dst[i + 1] = src[i];
}

u32 IceraLayout::BootCopyBlock(int lane, u32 log) {
    u32 phys[4];
    for (u32& p : phys) p = log;
    BlockNumTranslate_Skip(log, phys, m_dwNumHeaderCpy);
    return phys[lane];
}

void IceraLayout::HeaderBuild(int lane, u32 copy, const u8* image) {
    u8* t = m_work;
    Order(t, image);
    kit::Le32Put(t + 16, m_dev_blocks);
    kit::Le32Put(t + 20, copy);
    for (u32 k = 0; k < 4; ++k)
        kit::Le32Put(t + 24 + 4 * k, BootCopyBlock(lane, m_dwNumHeaderCpy + k * m_dwBootCodeBlocks));
    if (m_rules.lastBootBlock) kit::Le32Put(t + 56, BootCopyBlock(lane, m_dwNumHeaderCpy + 4 * m_dwBootCodeBlocks - 1));
    kit::Le32Put(t, IceraChecksum(t + 4, 56));
}

void IceraLayout::BitmapBuild(int lane) {
    u8* t = m_work;
    std::memset(t, 0, m_mainarea_sz_bytes);
    std::memset(t + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
    for (const BadBlkTable& e : kit::Listed(*this, lane))
        if (e.bad_blk / 8 < m_mainarea_sz_bytes) t[e.bad_blk / 8] |= static_cast<u8>(1u << (e.bad_blk % 8));
}

int IceraLayout::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk >= m_dwNumHeaderCpy) return 0;
    if (page < 2 && m_page_sz_bytes >= 64) {
        const u8* image = data[0];
        for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
            if (page == 0)
                HeaderBuild(lane, blk, image);
            else
                BitmapBuild(lane);
            m_rules.code.Write(m_work, m_mainarea_sz_bytes, m_page_sz_bytes);
            Order(m_out.Lane(lane), m_work);
        }
        m_out.Serve(mode, data);
    }
    // A tolerated bad header block is left alone on its socket.
    if (m_dwMaxBBallowedWithinHeaderArea) {
        if (mode == DATA_MODE_SHARED)
            for (int lane = 1; lane < MAX_SOCKET_NUM; ++lane) data[lane] = data[0];
        mode = DATA_MODE_PER_SOCKET;
        for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane)
            if (kit::Listed(*this, lane).Has(blk)) data[lane] = nullptr;
    }
    return 0;
}

const char* IceraLayout::Check(const kit::TablePage& page) const {
    page.Bytes(0, m_check, m_page_sz_bytes);
    return m_rules.code.Sound(m_check, m_mainarea_sz_bytes, m_page_sz_bytes) ? nullptr : "ECC mismatch";
}

void IceraLayout::Decode(const kit::TablePage& page, kit::TableEntries& out) const {
    for (u32 j = 0; j < m_mainarea_sz_bytes && 8 * j < m_dev_blocks; ++j) {
        const u8 bits = page.Byte(j);
        for (u32 k = 0; k < 8; ++k)
            if (((bits >> k) & 1) && 8 * j + k < m_dev_blocks && !out.Bad(8 * j + k)) return;
    }
}

}  // namespace icera
