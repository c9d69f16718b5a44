// The Voicemate2 region layout (format: Voicemate2Layout.h).
#include "schemes/vendorfs/Voicemate2Layout.h"

#include <cstring>

namespace vm2 {

namespace {
u32 Parity(u8 b) {
    b ^= static_cast<u8>(b >> 4);
    b ^= static_cast<u8>(b >> 2);
    b ^= static_cast<u8>(b >> 1);
    return b & 1u;
}
constexpr u32 kGroupBlocks = 398;
constexpr u32 kGroupSlots = 30;
constexpr u32 kGroupTables[3] = {0, 1, 4};  // their ECCs: +2, +2, +1
constexpr u32 kGroupImage[6] = {0, 1, 2, 3, 68, 69};
constexpr char kMagic[] = "Voicemate2";
}  // namespace

u32 Ecc(const u8* data, u32 len) {
    const u32 bits = len == 4 ? 2 : 7;
    u32 lp[7][2] = {};
    u8 x = 0;
    for (u32 i = 0; i < len; ++i) {
        x ^= data[i];
        const u32 p = Parity(data[i]);
        for (u32 k = 0; k < bits; ++k) lp[k][(i >> k) & 1u] ^= p;
    }
    u32 rl = 0, rh = 0, c = 0;
    for (u32 k = 0; k < bits; ++k) {
        const u32 pair = lp[k][0] | (lp[k][1] << 1);
        if (k < 4)
            rl |= pair << (2 * k);
        else
            rh |= pair << (2 * (k - 4));
    }
    for (u32 m = 0; m < 3; ++m) {
        u32 e = 0, o = 0;
        for (u32 b = 0; b < 8; ++b) ((b >> m) & 1u ? o : e) ^= (x >> b) & 1u;
        c |= (e | (o << 1)) << (2 * m);
    }
    return (c << 16) | (rh << 8) | rl;
}

Layout::Layout(BB_CTOR_ARGS, const Release& r)
    : MappedScheme(BB_CTOR_PASS), m_r(r), m_maps(*this), m_pages(*this), m_scratch(*this), m_ws(*this) {
    m_main = m_dev_word_size * m_page_size;
    m_pageBytes = m_main + m_dev_word_size * m_spare_size;
    m_blockMain = m_pages_per_blk * m_main;
}

Layout::~Layout() { kit::Debug("%s: dtor\n", m_r.className); }

void Layout::Be32(u8* p, u32 v) const {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<u8>(v >> (24 - 8 * k));
}

int Layout::Initialize() {
    m_groups = Groups();
    const u32 below = m_r.regions[m_r.regionCount - 1];
    const u32 need = below + kGroupBlocks * m_groups + m_r.topBlocks;
    if (m_dev_blocks < need)
        kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN, "Device too small for the Voicemate2 layout (%u blocks, %u needed)",
                    static_cast<unsigned>(m_dev_blocks), static_cast<unsigned>(need));
    m_group0 = m_dev_blocks - m_r.topBlocks - kGroupBlocks * m_groups;
    if (m_pageBytes < 256 + 4 * m_blk_bad_max)
        kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN, "Pages of %u bytes cannot hold the Voicemate2 management page",
                    static_cast<unsigned>(m_pageBytes));
    m_pages.Allocate(m_pageBytes, KIT_ORIGIN, "Voicemate2: no buffer for the management pages");
    m_scratch.Allocate(m_pageBytes, KIT_ORIGIN, "Voicemate2: no buffer for the management pages");
    m_maps.Allocate(KIT_ORIGIN, "Voicemate2: no buffer for the block maps");

    u32 slots = m_r.groupSlot + kGroupSlots * m_groups;
    for (u32 t = 0; t < m_r.tableCount; ++t)
        if (m_r.tables[t].slot + 10 > slots) slots = m_r.tables[t].slot + 10;
    const u32 blockBytes = m_pages_per_blk * m_pageBytes;
    m_ws.Take(slots, blockBytes, KIT_ORIGIN);
    for (u32 g = 0; g < m_groups; ++g)
        for (u32 j = 0; j < 6; ++j)
            m_ws.Fetch(m_r.groupSlot + kGroupSlots * g + j, static_cast<u64>(Group(g) + kGroupImage[j]) * blockBytes,
                       KIT_ORIGIN);
    u32 log = 65;
    for (u32 k = 0, t = 0; k < m_r.windowCount; log += m_r.windows[k++])
        if (t < m_r.tableCount && m_r.tables[t].window == k) {
            m_ws.Fetch(m_r.tables[t].slot, static_cast<u64>(log) * blockBytes, KIT_ORIGIN);
            m_ws.Fetch(m_r.tables[t].slot + 1, static_cast<u64>(log + 1) * blockBytes, KIT_ORIGIN);
            ++t;
        }

    // The stretch's blocks share one block: at most one may hold data.
    m_stretchLog = m_r.stretchLast;
    bool found = false;
    for (u32 b = m_r.stretchFirst; b <= m_r.stretchLast; ++b) {
        if (ImageErased(b)) continue;
        if (found)
            kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN,
                        "Image blocks %u and %u both hold data, but the layout puts both on block %u",
                        static_cast<unsigned>(m_stretchLog), static_cast<unsigned>(b),
                        static_cast<unsigned>(m_r.stretchLast));
        found = true;
        m_stretchLog = b;
    }
    m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, 65, true);
    m_prog_api_p->BlockEnableCommit();
    return BadBlockMgr::Initialize();
}

bool Layout::ImageErased(u32 log) {
    u8* buf = m_scratch.Lane(0);
    for (u32 p = 0; p < m_pages_per_blk; ++p) {
        std::memset(buf, 0xFF, m_pageBytes);
        const u64 at = (static_cast<u64>(log) * m_pages_per_blk + p) * m_pageBytes;
        if (at > 0xFFFFFFFFu) return true;
        void* dst = buf;
        m_prog_api_p->ImageBufGet(static_cast<u32>(at), &dst, m_pageBytes);
        for (u32 i = 0; i < m_pageBytes; ++i)
            if (buf[i] != 0xFF) return false;
    }
    return true;
}

void Layout::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    for (int n = 0; n < MAX_SOCKET_NUM; ++n) {
        if (m_pages.Ready()) {
            u8* page = m_pages.Lane(n);
            std::memset(page, 0xFF, m_pageBytes);
            std::memcpy(page, kMagic, 10);
        }
        m_failed[n] = false;
        if (!m_ws.Ready()) continue;
        for (u32 g = 0; g < m_groups; ++g)
            for (u32 j = 0; j < 6; ++j) {
                const u32 base = m_r.groupSlot + kGroupSlots * g;
                m_ws.Copy(base + 6 + 6 * n + j, base + j);
            }
        for (u32 t = 0; t < m_r.tableCount; ++t) {
            m_ws.Copy(m_r.tables[t].slot + 2 + 2 * n, m_r.tables[t].slot);
            m_ws.Copy(m_r.tables[t].slot + 3 + 2 * n, m_r.tables[t].slot + 1);
        }
    }
}

void Layout::Entry(int lane, u32 n, u32 blk) { Be32(m_pages.Lane(lane) + 10 + 4 * n, blk * m_blockMain); }

u32 Layout::FirstGood(int lane, u32 blk) const {
    const kit::LaneList bad = kit::Listed(*this, lane);
    while (blk < m_dev_blocks && bad.Has(blk)) ++blk;
    return blk;
}

u32 Layout::FirstWindow(int lane, u32 from, u32 count, u32 end) const {
    const kit::LaneList bad = kit::Listed(*this, lane);
    u32 s = from;
    while (s + count <= end) {
        u32 last = kit::kNoBlock;
        for (u32 b = s; b < s + count; ++b)
            if (bad.Has(b)) last = b;
        if (last == kit::kNoBlock) return s;
        s = last + 1;
    }
    return kit::kNoBlock;
}

bool Layout::Put(int lane, u32 log, u32 phys) {
    if (phys < m_dev_blocks && !kit::Listed(*this, lane).Has(phys)) {
        m_maps.Lane(lane)[log] = phys;
        return true;
    }
    if (ImageErased(log)) return true;
    m_failed[lane] = true;
    return !kit::LaneFailf(*this, lane, "Voicemate2: no room for block %u in its region on Skt%d",
                           static_cast<unsigned>(log), kit::LaneNumber(kit::LABEL_SOCKET, lane));
}

bool Layout::Skip(int lane, u32 log, u32 last, u32 from, u32 end) {
    const kit::LaneList bad = kit::Listed(*this, lane);
    for (u32 p = from; log <= last; ++log, ++p) {
        while (p < end && bad.Has(p)) ++p;
        if (!Put(lane, log, p < end ? p : kit::kNoBlock)) return false;
        if (m_failed[lane]) return true;
    }
    return true;
}

// The lane's map, windows and management page; false when the host has no
// socket left.
bool Layout::Lane(int lane) {
    m_maps.Clear(lane);
    u8* page = m_pages.Lane(lane);
    const auto noWindow = [&] {
        m_failed[lane] = true;
        return !kit::LaneFailf(*this, lane, "Voicemate2: no room for the small regions on Skt%d",
                               kit::LaneNumber(kit::LABEL_SOCKET, lane));
    };
    if (!Skip(lane, 0, 0, 0, 1) || (!m_failed[lane] && !Skip(lane, 1, 64, 1, 65))) return false;
    u32 log = 65, c = 65;
    for (u32 k = 0; k < m_r.windowCount && !m_failed[lane]; ++k) {
        const u32 size = m_r.windows[k];
        const u32 s = FirstWindow(lane, c, size, m_r.stretchLast);
        if (s == kit::kNoBlock) return noWindow();
        m_win[lane][k] = s;
        for (u32 i = 0; i < size; ++i) m_maps.Lane(lane)[log + i] = s + i;
        log += size;
        c = s + size;
    }
    if (m_failed[lane]) return true;
    if (!Put(lane, m_stretchLog, m_r.stretchLast)) return false;
    for (u32 i = 0; i < m_r.regionCount && !m_failed[lane]; ++i) {
        const u32 end = i + 1 < m_r.regionCount ? m_r.regions[i + 1] : m_group0;
        if (!Skip(lane, m_r.regions[i], end - 1, m_r.regions[i], end)) return false;
    }
    for (u32 g = 0; g < m_groups && !m_failed[lane]; ++g) {
        const u32 G = Group(g);
        const u32 a = FirstWindow(lane, G, 2, G + 68);
        const u32 b = a == kit::kNoBlock ? a : FirstWindow(lane, a + 2, 2, G + 68);
        if (b == kit::kNoBlock) return noWindow();
        m_groupWin[lane][g][0] = a;
        m_groupWin[lane][g][1] = b;
        for (u32 i = 0; i < 2; ++i) {
            m_maps.Lane(lane)[G + i] = a + i;
            m_maps.Lane(lane)[G + 2 + i] = b + i;
        }
        if (!Skip(lane, G + 4, G + 67, b + 2, G + 68)) return false;
        if (!m_failed[lane] && !Skip(lane, G + 68, G + 397, G + 68, G + kGroupBlocks)) return false;
    }
    if (m_r.topBlocks && !m_failed[lane]) {
        const u32 top = m_dev_blocks - m_r.topBlocks;
        if (!Skip(lane, top, m_dev_blocks - 1, top, m_dev_blocks)) return false;
    }
    if (m_failed[lane]) return true;

    Table1(lane);
    Be32(page + 124, Ecc(page, 128));
    for (u32 g = 0; g < m_groups; ++g) {
        const u32 G = Group(g);
        const u32 f = FirstGood(lane, G + 68);
        const u32 e[6] = {m_groupWin[lane][g][0], m_groupWin[lane][g][1], G + 68, f,
                          FirstGood(lane, f + 1), G + kGroupBlocks};
        for (u32 i = 0; i < 6; ++i) Be32(page + 128 + 4 * (6 * g + i), e[i] * m_blockMain);
    }
    Be32(page + 252, Ecc(page + 128, 128));
    const kit::LaneList bad = kit::Listed(*this, lane);
    for (u32 i = 0; i < bad.count && 256 + 4 * i + 4 <= m_pageBytes; ++i)
        Be32(page + 256 + 4 * i, bad[i] * m_blockMain);
    return true;
}

bool Layout::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const u16 active = kit::ActiveLanes();
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        if (!(active & (1u << lane))) {
            m_maps.Clear(lane);
            m_failed[lane] = true;
            continue;
        }
        if (!Lane(lane)) return true;
    }
    Tables();
    return false;
}

// Each lane's copy of an address table: an address whose block sits
// elsewhere on that lane moved by as many blocks, its ECC beside it.
// into[m]: the block lane m's addresses must point into; kNoBlock: where
// the lane's map puts the block the address points into.
void Layout::Rewrite(u32 srcSlot, u32 laneSlot, u32 laneEccSlot, u32 laneStep, const u32* into) {
    const u8* src = m_ws.Slot(srcSlot);
    for (u32 o = 0; o + 4 <= m_ws.SlotBytes(); o += 4) {
        const u32 v = u32(src[o]) << 24 | u32(src[o + 1]) << 16 | u32(src[o + 2]) << 8 | src[o + 3];
        if (v == 0xFFFFFFFFu) continue;
        const u32 q = v / m_blockMain;
        if (q >= m_dev_blocks) continue;
        for (int m = 0; m < MAX_SOCKET_NUM; ++m) {
            if (m_failed[m]) continue;
            const u32 p = into ? into[m] : m_maps.At(m, q);
            if (p == kit::kNoBlock || p == q) continue;
            const u32 moved = v + m_blockMain * (p - q);
            u8* at = m_ws.Slot(laneSlot + laneStep * static_cast<u32>(m)) + o;
            Be32(at, moved);
            Be32(m_ws.Slot(laneEccSlot + laneStep * static_cast<u32>(m)) + o, Ecc(at, 4));
        }
    }
}

void Layout::Tables() {
    for (u32 g = 0; g < m_groups; ++g) {
        const u32 base = m_r.groupSlot + kGroupSlots * g;
        for (const u32 j : kGroupTables) {
            const u32 ecc = j == 4 ? j + 1 : j + 2;
            Rewrite(base + j, base + 6 + j, base + 6 + ecc, 6, nullptr);
        }
    }
    for (u32 t = 0; t < m_r.tableCount; ++t) {
        u32 into[MAX_SOCKET_NUM];
        for (int m = 0; m < MAX_SOCKET_NUM; ++m)
            into[m] = m_failed[m] ? kit::kNoBlock : m_win[m][m_r.tables[t].window] + m_r.tables[t].into;
        const u32 slot = m_r.tables[t].slot;
        Rewrite(slot, slot + 2, slot + 3, 2, into);
    }
}

int Layout::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    const u64 at = static_cast<u64>(page) * m_pageBytes;
    const auto perLane = [&](u32 slot, u32 step) {
        mode = DATA_MODE_PER_SOCKET;
        for (int n = 0; n < MAX_SOCKET_NUM; ++n) data[n] = m_ws.Slot(slot + step * static_cast<u32>(n)) + at;
    };
    if (page == 0 && (blk == 0 || blk == 65)) {
        m_pages.Serve(mode, data);
    } else {
        u32 log = 65;
        for (u32 k = 0, t = 0; k < m_r.windowCount; log += m_r.windows[k++])
            if (t < m_r.tableCount && m_r.tables[t].window == k) {
                if (blk == log || blk == log + 1) perLane(m_r.tables[t].slot + 2 + (blk - log), 2);
                ++t;
            }
        for (u32 g = 0; g < m_groups; ++g)
            for (u32 j = 0; j < 6; ++j)
                if (blk == Group(g) + kGroupImage[j]) perLane(m_r.groupSlot + kGroupSlots * g + 6 + j, 6);
    }
    m_maps.Restrict(blk, mode, data);
    return 0;
}

}  // namespace vm2
