// "Datalight FlashFX Pro 3.0": the layout of BBMgr_Datalight_v3.h. The map
// of a socket (entry k for block D - 1 - k):
//   0x7FFFFFFE        a bad block of the reserve
//   0x7FFFFFFF        a map block
//   0x80000000 | b    the replacement of user block b
//   0xFFFFFFFF        a free reserved block, or beyond the reserve
// A socket fails alone, without a map, when it lists more than R - 2 bad
// blocks ("Reserved block array too small") or more than its map page
// holds ("Map table is too small"), and when its reserve has no two
// adjacent good blocks for the map.
#include "schemes/vendorfs/BBMgr_Datalight_v3.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {
// The map's working array, from the host and back to it whatever happens.
struct HostBuffer {
    FlashProgAPI* api;
    u32* p;
    ~HostBuffer() {
        if (p) api->BufferFree(p);
    }
};
}  // namespace

BBMgrDatalight_v3::BBMgrDatalight_v3(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS), m_marks(*this) {
    m_TopBlk = m_dev_blocks - 1;
}

// Both buffer sets start as null pointers, so a manager destroyed before Initialize, or after an
// allocation failed part way, frees just what it holds.
BBMgrDatalight_v3::~BBMgrDatalight_v3() {
    kit::Debug("%s: dtor\n", m_className);
    for (auto& lane : m_BMPPage_p)
        for (u8* p : lane) delete[] p;
    delete[] m_FFPage_p;
}

// The order matters: the reserve size is set before the framework's Initialize, and the checks
// follow from the areas. With D = 1024 and a reserve of 24, the reserve starts at block 1000.
void BBMgrDatalight_v3::LayoutInitialize(u32 reserve) {
    const kit::Origin at = KIT_ORIGIN;
    const u32 D = m_dev_blocks;
    m_blk_bad_max = reserve;
    BadBlockMgr::Initialize();
    for (u32& n : m_bb_listed) n = 0;

    m_PageBytes = m_dev_word_size * (m_page_size + m_spare_size);
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane)
        for (int c = 0; c < 2; ++c) {
            // Allocated once and kept, so a repeated Initialize refills the same buffers instead
            // of leaking them.
            u8*& p = m_BMPPage_p[lane][c];
            if (!p) p = new (std::nothrow) u8[m_PageBytes];
            if (!p) kit::Raise(*this, ERR_SETUP, at, "Malloc is not successful.");
            // The filler differs by lane and copy (lane 2, copy 1 gets 0x55), so a page that never
            // received a map can be told apart in a dump.
            std::memset(p, 0x50 + 2 * lane + c, m_PageBytes);
        }
    if (!m_FFPage_p) m_FFPage_p = new (std::nothrow) u8[m_PageBytes];
    if (!m_FFPage_p) kit::Raise(*this, ERR_SETUP, at, "Malloc is not successful.");
    std::memset(m_FFPage_p, 0xFF, m_PageBytes);

    m_RBAStartBlk = D - m_blk_bad_max;
    m_RBABlks = m_blk_bad_max;
    m_UBAStartBlk = 0;
    if (m_img_blocks > D) kit::Raise(*this, ERR_SETUP, at, "Image blks exceed device blks");
    if (m_UBAStartBlk >= D) kit::Raise(*this, ERR_SETUP, at, "UBA area exceeds device size.");
    if (m_RBAStartBlk + m_RBABlks > D) kit::Raise(*this, ERR_SETUP, at, "RBA area exceeds device size.");
    // With the user area at block 0 this refuses a reserve as large as the device, whose start
    // would also be 0. The code below relies on at least one block lying under the reserve.
    if (m_RBAStartBlk <= m_UBAStartBlk && m_UBAStartBlk <= m_RBAStartBlk + m_RBABlks)
        kit::Raise(*this, ERR_SETUP, at, "UBA start block is in RBA area.");
    // The map pair and a replacement need three reserved blocks, and every
    // reserved block an entry of the map page.
    const u32 entries = ffx::MapEntries(m_mainarea_sz_bytes);
    if (m_RBABlks < 3 || m_RBABlks > entries)
        kit::Raisef(*this, ERR_UNSUPPORTED, at, "A reserve of %u blocks does not fit a map of %u entries",
                    static_cast<unsigned>(m_RBABlks), static_cast<unsigned>(entries));
    // The image's last R blocks are the reserve's; a shorter image has no user blocks.
    if (m_img_blocks < m_RBABlks)
        kit::Raisef(*this, ERR_SETUP, at, "Image blks (%u) fewer than the reserved blks (%u)",
                    static_cast<unsigned>(m_img_blocks), static_cast<unsigned>(m_RBABlks));

    // An image of 1024 blocks with R = 24 gives 1000 user blocks; one of 1000 blocks gives 976,
    // and the map pair then has logical numbers 976 and 977. An image of exactly R blocks gives
    // none.
    m_UserBlks =
        m_UBAStartBlk < m_RBAStartBlk ? m_img_blocks - m_UBAStartBlk - m_RBABlks : m_img_blocks - m_UBAStartBlk;
    m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, m_UserBlks, true);
    m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, m_UserBlks + 1, true);
}

int BBMgrDatalight_v3::Initialize() {
    const kit::Origin at = KIT_ORIGIN;
    // The division rounds down: 1024 blocks give 24, while fewer than 128 give 2 or less, which
    // LayoutInitialize refuses.
    LayoutInitialize(m_dev_blocks * 24 / 1024);
    m_prog_api_p->BlockEnableCommit();

    // The mark table is placed once. On a later Initialize a 16-bit bus takes the else branch and
    // passes its width test.
    if (!m_marks.Built() && HasSpecialBBmark()) {
        // Spare words 0 and 2, their low bytes.
        const kit::MarkCode codes[] = {{0, BBMARK_LOW_FF}, {2, BBMARK_LOW_FF}, {6, BBMARK_END}};
        m_marks.Place(codes, 3, 9, at, "Malloc is not successful.");
    } else if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        kit::Raise(*this, ERR_SETUP, at, "device data width specified niether 16 nor 8!?");
    }

    char text[80];
    // The cast on the first factor makes the whole product 64-bit; in 32 bits it would wrap at 4
    // GiB.
    const unsigned long long bytes = static_cast<unsigned long long>(m_page_size + (m_spare_prog ? m_spare_size : 0)) *
                                     m_dev_word_size * m_UserBlks * m_pages_per_blk;
    std::snprintf(text, sizeof text, "Max user data size = %llu bytes", bytes);
    m_prog_api_p->EvtLogPost(text);
    return 0;
}

// The map blocks take their spare area even when the image's is not programmed, because the map
// page is built with both areas.
u32 BBMgrDatalight_v3::NumWordsProgPerPageGet(u32 blk, u32) {
    return m_page_size + (m_spare_prog || blk >= m_UserBlks ? m_spare_size : 0);
}

u32 BBMgrDatalight_v3::NumWordsReadPerPageGet(u32, u32) { return m_page_size + (m_spare_prog ? m_spare_size : 0); }

bool BBMgrDatalight_v3::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return BMPBufferGenerate();
}

// Replacements already handed out before the failure are withdrawn too, so the list holds no
// half-finished assignment for this lane.
bool BBMgrDatalight_v3::LaneOut(int lane, const char* text) {
    m_out |= static_cast<u16>(1u << lane);
    m_BMPBlk[lane] = kit::kNoBlock;
    for (u32 e = 0; e < kit::Listed(*this, lane).count; ++e) m_bb_list_p[lane][e].repl_blk = kit::kNoBlock;
    return kit::LaneFail(*this, lane, text);
}

// Each listed bad block costs one reserved block, either itself or its replacement, and the map
// pair costs two. Hence R - 2: with R = 24, 22 bad blocks pass and 23 fail. R is at least 3, so
// the subtraction cannot wrap.
bool BBMgrDatalight_v3::LaneOverReserve(int lane, bool& noneLeft) {
    const u32 listed = m_bb_listed[lane];
    const u32 mostInMap = m_mainarea_sz_bytes == 512 ? 118 : m_mainarea_sz_bytes == 2048 ? 502 : 1014;
    char text[96];
    if (listed > m_blk_bad_max || listed > m_RBABlks - 2)
        std::snprintf(text, sizeof text, "Reserved block array too small, need:%d blocks on DUT%d \n",
                      static_cast<int>(listed), lane + 1);
    else if (listed > mostInMap &&
             (m_mainarea_sz_bytes == 512 || m_mainarea_sz_bytes == 2048 || m_mainarea_sz_bytes == 4096))
        std::snprintf(text, sizeof text, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(listed),
                      lane + 1);
    else
        return false;
    noneLeft |= LaneOut(lane, text);
    return true;
}

// The block's bytes count the main area alone, without the spare words.
ffx::MapHeader BBMgrDatalight_v3::Header() const {
    return {m_dev_blocks - m_RBABlks, m_page_size * m_pages_per_blk * m_dev_word_size, m_RBABlks};
}

void BBMgrDatalight_v3::MapPagesBuild(int lane, const u32* map, const ffx::MapHeader& h) {
    for (int c = 0; c < 2; ++c)
        ffx::MapPageBuild(*this, m_BMPPage_p[lane][c], m_PageBytes, m_mainarea_sz_bytes, m_bus_width, h, c, map);
}

bool BBMgrDatalight_v3::BMPBufferGenerate() {
    const u32 entries = ffx::MapEntries(m_mainarea_sz_bytes);
    HostBuffer map{m_prog_api_p, static_cast<u32*>(m_prog_api_p->BufferAlloc(entries * 4))};
    if (!map.p) kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "Malloc is not successful.");
    const u16 active = kit::ActiveLanes();
    // Lane state starts afresh on each build, so a lane that failed earlier gets a map again if it
    // is active now.
    m_out = 0;
    bool noneLeft = false;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        // Refilled before any check, so a lane that drops out does not keep the map of a previous
        // device.
        for (int c = 0; c < 2; ++c) std::memset(m_BMPPage_p[lane][c], 0x50 + 2 * lane + c, m_PageBytes);
        for (u32 k = 0; k < entries; ++k) map.p[k] = ffx::kFree;
        // A lane already out of the job (the framework's checks) gets no map.
        if (!(active & (1u << lane))) {
            m_out |= static_cast<u16>(1u << lane);
            m_BMPBlk[lane] = kit::kNoBlock;
            continue;
        }
        if (LaneOverReserve(lane, noneLeft)) continue;
        const char* why = nullptr;
        const u32 upper = BlockMapGenerate(lane, map.p, true, &why);
        if (upper == kit::kNoBlock) {
            noneLeft |= LaneOut(lane, why);
            continue;
        }
        // The lower block of the pair is stored: if 1023 and 1022 are chosen, copy 0 goes to 1022
        // and copy 1 to 1023.
        m_BMPBlk[lane] = upper - 1;
        MapPagesBuild(lane, map.p, Header());
    }
    return noneLeft;
}

// Example with D = 1024, R = 24 and bad blocks 5, 700 and 1022: entry 1 is marked bad, the pair
// becomes 1021 and 1020, then 5 goes to 1023 (entry 0 = 0x80000005) and 700 to 1019 (entry 4 =
// 0x800002BC). With fromTop false they go to 1019 and 1018.
u32 BBMgrDatalight_v3::BlockMapGenerate(int lane, u32* map, bool fromTop, const char** why) {
    const u32 D = m_dev_blocks, R = m_RBABlks, entries = ffx::MapEntries(m_mainarea_sz_bytes);
    for (u32 k = 0; k < entries; ++k) map[k] = ffx::kFree;
    const kit::LaneList bad = kit::Listed(*this, lane);
    BadBlkTable* list = m_bb_list_p[lane];
    char line[64];
    // Relies on the list being in ascending order: it walks back from the highest bad block and
    // stops at the first one below the reserve.
    for (u32 e = bad.count; e > 0 && bad[e - 1] >= D - R; --e) {
        const u32 k = D - 1 - bad[e - 1];
        map[k] = ffx::kReserveBad;
        std::snprintf(line, sizeof line, "RBA area bad blocks - Skt:%X Index:%X", static_cast<unsigned>(lane),
                      static_cast<unsigned>(k));
        m_prog_api_p->EvtLogPost(line);
    }
    u32 result = kit::kNoBlock;
    // The pair search ends one block short of the reserve's bottom, so the block below the pair is
    // still a reserved one and a valid start for the replacements.
    for (u32 i = 0; i + 2 < R; ++i)
        if (map[i] == ffx::kFree && map[i + 1] == ffx::kFree) {
            map[i] = map[i + 1] = ffx::kMapBlock;
            result = D - 1 - i;
            break;
        }
    if (result == kit::kNoBlock) {
        *why = "No two adjacent good reserved blocks for the block map\n";
        return kit::kNoBlock;
    }
    u32 c = fromTop ? D - 1 : result - 2;
    for (u32 e = 0; e < bad.count; ++e) {
        list[e].repl_blk = kit::kNoBlock;
        if (bad[e] >= D - R) continue;
        while (c >= D - R && map[D - 1 - c] != ffx::kFree) --c;
        // The reserve starts above block 0, so c can step below it without wrapping.
        if (c < D - R) {
            *why = "BlockMapGenerate found too many blocks!\n";
            return kit::kNoBlock;
        }
        list[e].repl_blk = c;
        map[D - 1 - c] = bad[e] | ffx::kReplaces;
        // Stepping past the block just used keeps two bad blocks from sharing a replacement.
        --c;
    }
    return result;
}

// The map pair is tested before the user blocks, since its logical numbers would otherwise
// translate as ordinary blocks.
int BBMgrDatalight_v3::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        u32& p = phys[lane];
        if (Out(lane)) {
            p = kit::kNoBlock;
        } else if (log == m_UserBlks || log == m_UserBlks + 1) {
            p = m_BMPBlk[lane] + (log - m_UserBlks);
        } else {
            p = log + m_UBAStartBlk;
            // Numbers that reach the reserve are moved past it and so off the device: with D =
            // 1024 and R = 24, logical 1002 becomes 1026 and ends as no block.
            if (m_UBAStartBlk <= m_RBAStartBlk && p >= m_RBAStartBlk) p += m_RBABlks;
            for (const BadBlkTable& e : kit::Listed(*this, lane))
                if (e.bad_blk == p) {
                    p = e.repl_blk;
                    break;
                }
            if (p >= m_dev_blocks) p = kit::kNoBlock;
        }
    }
    return 0;
}

int BBMgrDatalight_v3::MapCopy(u32 blk) const {
    // A block below the map pair wraps to a huge unsigned value, so the one comparison refuses
    // both sides.
    const u32 copy = blk - m_UserBlks;
    if (copy >= 2) kit::Raise(*this, ERR_ASSERT, KIT_ORIGIN, "assert failed: bmp_copy<2 && bmp_copy>=0");
    return static_cast<int>(copy);
}

int BBMgrDatalight_v3::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk < m_UserBlks) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    const int copy = MapCopy(blk);
    if (page >= m_pages_per_blk) kit::Raise(*this, ERR_ADDR_RANGE, KIT_ORIGIN, nullptr);
    if (page != 0) {
        mode = DATA_MODE_SHARED;
        // All lanes can share one page here, as these pages do not depend on the socket's bad
        // blocks.
        for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) data[lane] = m_FFPage_p;
        return 0;
    }
    mode = DATA_MODE_PER_SOCKET;
    // A lane without a map gets no data, matching the missing block BlockNumTranslate reports for
    // it.
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) data[lane] = Out(lane) ? nullptr : m_BMPPage_p[lane][copy];
    return 0;
}

BB_SCHEME_REGISTER(0x4C, "Datalight FlashFX Pro 3.0", "..\\BBMgr_Datalight_v3.cpp", BBMgrDatalight_v3::Construct);
