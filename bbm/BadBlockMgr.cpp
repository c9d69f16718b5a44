// The scheme contract's base: construction, pool placement, the base set-up,
// the default page data and the byte services; the registry; the per-socket
// lists and reports. One file, so that every error the framework raises
// names it together with the line that raised it.
#include "bbm/BadBlockMgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bbm/bbm_internal.h"
#include "bbm/codes/pairs.h"
#include "bbm/kit/words.h"
#include "frame/LM_Phapi.h"
#include "platform/ose/ose.h"

const char* const BadBlockMgr::m_spec_func_needed_good_blk_start = "Required good block area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* const BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* const BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* const BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";

BadBlockMgr::BadBlockMgr(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 maxBad, u32 mainWords, u32 spareWords,
                         FlashProgAPI* api, u8 busWidthBits, u32 dieAreaStart, u32 dieUserStart, u32 dieAreaEnd,
                         u32 dieUserEnd, u32 wholeAreaSize, u32 markOffset)
    : m_dev_blocks(devBlocks), m_img_blocks(imageBlocks), m_die_area_start(dieAreaStart),
      m_die_user_start(dieUserStart), m_whole_area_size(wholeAreaSize), m_die_area_end(dieAreaEnd),
      m_die_user_end(dieUserEnd), m_pages_per_blk(pagesPerBlock), m_page_size(mainWords), m_main_size(mainWords),
      m_spare_size(spareWords), m_full_page_size(mainWords + spareWords),
      m_mainarea_sz_bytes((mainWords * busWidthBits) >> 3), m_spare_sz_bytes((spareWords * busWidthBits) >> 3),
      m_full_page_bytes((busWidthBits >> 3) * (mainWords + spareWords)),
      m_page_sz_bytes((busWidthBits >> 3) * (mainWords + spareWords)), m_dev_word_size(busWidthBits >> 3),
      m_bus_width(busWidthBits), m_spare_prog(0), m_blk_bad_max(maxBad), m_needed_good_blk_start(0),
      m_needed_good_blk_size(0), m_init_done(0), m_prog_api_p(api), m_bb_list_p{},
      m_bb_table_p(nullptr), m_bb_listed{}, m_bb_found{}, m_bb_mark_offset(markOffset), m_post_count(0) {}

BadBlockMgr::~BadBlockMgr() {
    dbgprintf("BadBlockMgr: dtor\n");
    ListsRelease();
    if (LM_Phapi::m_BBMgr_p == this) LM_Phapi::m_BBMgr_p = nullptr;
}

void BadBlockMgr::ListsRelease() {
    for (BadBlkTable*& l : m_bb_list_p) {
        delete[] l;
        l = nullptr;
    }
    delete[] m_bb_table_p;
    m_bb_table_p = nullptr;
}

void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E) {
    return theLM_Phapi.AlignedBufGet(static_cast<u32>(size));
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) { theLM_Phapi.AlignedBufFree(p); }

// Scheme objects live only in the pool, so even a plain delete hands the
// block back there rather than to the heap.
void BadBlockMgr::operator delete(void* p) { theLM_Phapi.AlignedBufFree(p); }

void BadBlockMgr::DeleteObj() {
    this->~BadBlockMgr();
    theLM_Phapi.AlignedBufFree(this);
}

void BadBlockMgr::Raise(u32 code, u16 line, const char* file, const char* text) const {
    m_prog_api_p->ErrorThrow(code, line, file, text);
    // A host's ErrorThrow does not return; should one do so, the operation
    // still must not go on.
    throw LmNoHostError{code};
}

int BadBlockMgr::Initialize() {
    u32 start = 0, size = 0;
    m_prog_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &start);
    m_prog_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &size);
    m_needed_good_blk_start = start;
    m_needed_good_blk_size = size;
    // In 64 bits: a start near the top of the range must not wrap into a
    // small sum that passes.
    if (static_cast<u64>(start) + size > m_dev_blocks)
        Raise(ERR_SETUP, __LINE__, BBM_FILE, "NeededGoodBlock area exceeds device size.");

    m_spare_prog = 1;

    u32 spare = 0;
    if (m_prog_api_p->SFValueGet(m_spec_func_spare_area_type, &spare)) {
        static const char* const names[] = {"unused", "enabled", "ecc", "ecc linux", "update ecc field", "ecc imx31"};
        char text[64];
        std::snprintf(text, sizeof text, "Spare Area settings = %s", spare < 6 ? names[spare] : "unkonw option");
        m_prog_api_p->EvtLogPost(text);
        dbgprintf(
            "Please note spare area will normally programmed even set as DISABLED unless BBM has other handling\n");
    }
    dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    ListsRelease();
    const u32 n = m_blk_bad_max + 1;
    for (BadBlkTable*& l : m_bb_list_p) l = new BadBlkTable[n]();
    m_bb_table_p = new u32[n]();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_bb_listed[i] = m_bb_found[i] = 0;

    m_post_count = 0;
    m_init_done = 1;

    if (!LM_Phapi::m_initialized) theLM_Phapi.LMRegisterAPI(m_prog_api_p);
    LM_Phapi::m_BBMgr_p = this;
    return 0;
}

u32 BadBlockMgr::NumWordsProgPerPageGet(u32, u32) { return m_page_size + (m_spare_prog ? m_spare_size : 0); }

u32 BadBlockMgr::NumWordsReadPerPageGet(u32 blk, u32 page) { return NumWordsProgPerPageGet(blk, page); }

// The page comes straight from the image window: page (b, p) lies at image
// offset (b x pages per block + p) x bytes per page.
int BadBlockMgr::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    mode = DATA_MODE_SHARED;
    const u64 offset = (static_cast<u64>(blk) * m_pages_per_blk + page) * m_page_sz_bytes;
    const u64 imageBytes = static_cast<u64>(m_img_blocks) * m_pages_per_blk * m_page_sz_bytes;
    if (offset >= imageBytes) Raise(ERR_ADDR_RANGE, 993, BBM_FILE, nullptr);
    if (blk > NumBlocksProgGet() && blk > NumBlocksReadGet()) Raise(ERR_ADDR_RANGE, 993, BBM_FILE, nullptr);
    // Page numbers run from 0 to pages per block - 1; page == pages per block
    // would be the next block's page 0.
    if (page >= m_pages_per_blk) Raise(ERR_ADDR_RANGE, 993, BBM_FILE, nullptr);

    // The distance from the window start in 32-bit image offsets. A page
    // before the window start wraps to a distance beyond the window, so it
    // is refused like one past its end; no pointer outside the window is
    // ever formed.
    const u32 dist = static_cast<u32>(offset) - info.img_offset;
    const u64 windowBytes =
        info.end_data_p >= info.beg_data_p ? static_cast<u64>(info.end_data_p - info.beg_data_p) + 1 : 0;
    if (static_cast<u64>(dist) + m_page_sz_bytes > windowBytes) Raise(ERR_ADDR_RANGE, 1003, BBM_FILE, nullptr);

    u8* p = info.beg_data_p + dist;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = p;
    return 0;
}

int BadBlockMgr::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
    DATA_MODE_E mode;
    u8* data[4];
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    out = data[0];
    return 0;
}

void BadBlockMgr::BBMgr_SwapEndian(u8* src, u32 count, u8* dst, u8 width) {
    if (!dst && !src) Raise(ERR_SETUP, __LINE__, BBM_FILE, "wrong parameters 1\n");
    if (!dst) dst = src;
    if (!src) src = dst;
    if (width == 0) width = static_cast<u8>(8 * m_dev_word_size);
    if (count == 0) count = m_page_sz_bytes;
    switch (width) {
    case 8:
        if (dst != src) std::memmove(dst, src, count);
        return;
    case 16:
        if (count % 2) Raise(ERR_SETUP, __LINE__, BBM_FILE, "wrong parameters A\n");
        if (dst != src) std::memmove(dst, src, count);
        PairsExchange(dst, count);
        return;
    case 32:
        if (count % 4) Raise(ERR_SETUP, __LINE__, BBM_FILE, "wrong parameters A\n");
        for (u32 k = 0; k < count; k += 4) {
            const u8 a = src[k], b = src[k + 1], c = src[k + 2], d = src[k + 3];
            dst[k] = d;
            dst[k + 1] = c;
            dst[k + 2] = b;
            dst[k + 3] = a;
        }
        return;
    default: Raise(ERR_SETUP, __LINE__, BBM_FILE, "wrong parameters 2\n");
    }
}

// A table page read back in bus words (word k in bytes 2k, high, and 2k + 1,
// low), as the bytes the board holds: on a 16-bit bus word k gives bytes 2k
// (high) and 2k + 1 (low); on an 8-bit bus each word carries one byte, in
// its low-order half.
void BadBlockMgr::BBTable_Flexmemcpy(u8* dst, u8* src, u32 count, u8 width) {
    if (width == 0) width = static_cast<u8>(m_bus_width);
    if (count == 0) count = m_page_size + m_spare_size;
    if (width != 8 && width != 16) Raise(ERR_SETUP, __LINE__, BBM_FILE, "BBTable_Flexmemcpy Error\n");
    const kit::BusWords words(reinterpret_cast<const u16*>(src));
    for (u32 k = 0; k < count; ++k) {
        const u16 w = words.Get(k);
        if (width == 16) {
            dst[2 * k] = static_cast<u8>(w >> 8);
            dst[2 * k + 1] = static_cast<u8>(w);
        } else {
            dst[k] = static_cast<u8>(w);
        }
    }
}

bool BadBlockMgr::SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file) {
    const bool found = m_prog_api_p->SFValueGet(name, value);
    if (!found) {
        char text[160];
        std::snprintf(text, sizeof text, "Missing parameter: %s", name);
        Raise(ERR_SETUP, line, file, text);
    }
    return found;
}

u32 BadBlockMgr::UserDataSizeCheck(u32 maxBytes) {
    const char* s = m_prog_api_p->InfoStringGet(HOST_INFO_USER_DATA_SIZE);
    // A size beyond 32 bits can fit nowhere; keep it too large rather than
    // letting it wrap into a small one.
    const unsigned long long v = s ? std::strtoull(s, nullptr, 10) : 0;
    const u32 size = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(v);

    const char* what = nullptr;
    u32 provided = 0, max = 0;
    if (m_whole_area_size == 0) {
        if (size > maxBytes) {
            what = "User data image size exceeds maximum available size";
            provided = size;
            max = maxBytes;
        }
    } else if (m_whole_area_size < size) {
        what = "Whole user data image size exceeds whole maximum available size on the devic";
        provided = size;
        max = m_whole_area_size;
    } else {
        const u32 user = m_die_user_end - m_die_user_start;
        const u32 area = m_die_area_end - m_die_area_start;
        if (user > area) {
            what = "User data image size for the Die exceeds maximum available size on the Die";
            provided = user;
            max = area;
        } else if (area > maxBytes) {
            what = "User data image size exceeds maximum available size on the Die for the requirement of the "
                   "BadBlockScheme";
            provided = area;
            max = maxBytes;
        }
    }
    if (what) {
        char text[200];
        std::snprintf(text, sizeof text, "%s (%u bytes provided, %u bytes max)", what, provided, max);
        Raise(ERR_IMAGE_SIZE, __LINE__, BBM_FILE, text);
    }
    return size;
}

// ===== The registry ========================================================
// The scheme registry: every scheme file's static initialiser appends its
// query function; the engine's Initialize picks the scheme whose number the
// job's setting names and builds it.

namespace {
constexpr int BBQ_MAX = 256;
// Constant-initialised, so registrations from any file's initialiser find
// the table ready whatever the order in which the files start.
BadBlockMgr::BB_QUERY_FN BBQ_Ptrs[BBQ_MAX] = {};
int iNumBBQEntries = 0;
char defaultSettingName[100] = "Bad block handling type";

u32 idOf(BadBlockMgr::BB_QUERY_FN f, bool* ok) {
    void* v = nullptr;
    *ok = f(BadBlockMgr::BB_QUERY_ID, &v);
    return static_cast<u32>(reinterpret_cast<std::uintptr_t>(v));
}
}

bool BadBlockMgr::QueryAnswer(BB_SUPPORT_QUERY_E q, void** out, const char* name, u32 id, const char* file,
                              BB_CONSTRUCT_FN ctor) {
    switch (q) {
    case BB_QUERY_NAME: *out = const_cast<char*>(name); return true;
    case BB_QUERY_ID: *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)); return true;
    case BB_QUERY_FILE_NAME: *out = const_cast<char*>(file); return true;
    case BB_QUERY_CONSTRUCT: *out = reinterpret_cast<void*>(ctor); return true;
    }
    return false;
}

int BadBlockMgr::AddBBScheme(BB_QUERY_FN query) {
    if (iNumBBQEntries >= BBQ_MAX) {
        dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
        return -1;
    }
    BBQ_Ptrs[iNumBBQEntries++] = query;
    return iNumBBQEntries;
}

int BadBlockMgr::BBSchemeCountGet() { return iNumBBQEntries; }

BadBlockMgr::BB_QUERY_FN BadBlockMgr::BBSchemeAt(int i) { return i >= 0 && i < iNumBBQEntries ? BBQ_Ptrs[i] : nullptr; }

int BadBlockMgr::GetAllBBSchemes() {
    constexpr std::size_t TEXT = 2048;
    std::string text;
    text.reserve(TEXT);
    text = "Registered Bad Blocking schemes are:\n";
    for (int i = 0; i < iNumBBQEntries; ++i) {
        BB_QUERY_FN f = BBQ_Ptrs[i];
        if (!f) ExcErrorMsg(ERR_ASSERT, __LINE__, BBM_FILE, "assert failed: fpQuery!=NULL");
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctor = nullptr;
        const bool ok = f(BB_QUERY_NAME, &name) && f(BB_QUERY_ID, &id) && f(BB_QUERY_FILE_NAME, &file) &&
                        f(BB_QUERY_CONSTRUCT, &ctor);
        if (ok) {
            char line[200];
            std::snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                          name ? static_cast<const char*>(name) : "",
                          static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(id)),
                          file ? static_cast<const char*>(file) : "");
            text += line;
        } else {
            text += "Error querying BadBlocking Scheme\n";
        }
        if (text.size() >= 1024) {
            dbgprintf("%s", text.c_str());
            text.clear();
        }
    }
    if (!text.empty()) dbgprintf("%s", text.c_str());
    return iNumBBQEntries;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* settingName) {
    FlashProgAPI* api = params->prog_api_p;
    // The name is held in a buffer of its own, as long as the host's names
    // may be; the texts below are built without a fixed bound.
    const std::string setting = settingName ? settingName : defaultSettingName;

    u32 value = 0;
    if (!api->SFValueGet(setting.c_str(), &value)) {
        const std::string text = "Missing parameter: " + setting;
        api->ErrorThrow(ERR_SETUP, __LINE__, BBM_FILE, text.c_str());
    }

    BB_QUERY_FN chosen = nullptr;
    for (int i = 0; i < iNumBBQEntries && !chosen; ++i) {
        bool ok = false;
        const u32 id = BBQ_Ptrs[i] ? idOf(BBQ_Ptrs[i], &ok) : 0;
        if (ok && id == value) chosen = BBQ_Ptrs[i];
    }
    if (!chosen) {
        char id[24];
        std::snprintf(id, sizeof id, " ID=0x%2X", static_cast<unsigned>(value));
        const std::string text = "Unsupported " + setting + id;
        api->ErrorThrow(ERR_SETUP, __LINE__, BBM_FILE, text.c_str());
    }

    const char* name = nullptr;
    if (!BBSchemeGetName(chosen, &name))
        api->ErrorThrow(ERR_SETUP, __LINE__, BBM_FILE, "Error querying BadBlocking Scheme");
    const std::string line = std::string("Bad blocking scheme = ") + name;
    api->EvtLogPost(line.c_str());

    void* ctor = nullptr;
    if (!chosen(BB_QUERY_CONSTRUCT, &ctor) || !ctor)
        api->ErrorThrow(ERR_SETUP, __LINE__, BBM_FILE, "Error constructing BadBlocking Scheme");
    return reinterpret_cast<BB_CONSTRUCT_FN>(ctor)(params);
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, BB_QUERY_FN* out) {
    *out = nullptr;
    for (int i = 0; i < iNumBBQEntries; ++i) {
        bool ok = false;
        if (BBQ_Ptrs[i] && idOf(BBQ_Ptrs[i], &ok) == static_cast<u32>(id) && ok) {
            *out = BBQ_Ptrs[i];
            return true;
        }
    }
    return false;
}

bool BadBlockMgr::BBSchemeGetName(BB_QUERY_FN f, const char** name) {
    *name = nullptr;
    void* v = nullptr;
    if (!f || !f(BB_QUERY_NAME, &v)) return false;
    *name = static_cast<const char*>(v);
    return *name != nullptr;
}

bool BadBlockMgr::BBSchemeContruct(BB_QUERY_FN f, BB_SCHEME_PARAMS* params, BadBlockMgr** out) {
    void* ctor = nullptr;
    if (!f || !f(BB_QUERY_CONSTRUCT, &ctor) || !ctor) return false;
    *out = reinterpret_cast<BB_CONSTRUCT_FN>(ctor)(params);
    return true;
}

// ===== Per-socket lists ====================================================
// Per-socket bad-block lists: how the power-up report fills them, the
// default checks that fail a socket, the summary lines for the operator, and
// the skip translation built on them.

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
        if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0) noneLeft = true;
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
                len +=
                    std::snprintf(msg + len, bufLen - len, " found(only %2d listed)", static_cast<int>(m_bb_listed[i]));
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

u16 BadBlockMgr::SkipTranslate(u32 log, u32 phys[4], u32 startBlk, u16 checked, u16 line, const char* file) const {
    u16 past = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = SkipWalk(i, log, startBlk);
        if (phys[i] < m_dev_blocks) continue;
        if (checked & (1u << i)) Raise(ERR_ADDR_RANGE, line, file, nullptr);
        past = static_cast<u16>(past | (1u << i));
    }
    return past;
}

u32 BadBlockMgr::DeviceRoom(u32 reserved) const {
    const u64 taken = static_cast<u64>(m_blk_bad_max) + reserved;
    return m_dev_blocks > taken ? static_cast<u32>(m_dev_blocks - taken) : 0;
}

u32 BadBlockMgr::SkipRoom(u32 reserved) const {
    if (m_dev_blocks < static_cast<u64>(m_blk_bad_max) + reserved) return m_img_blocks;
    const u32 room = DeviceRoom(reserved);
    return m_img_blocks < room ? m_img_blocks : room;
}

int BadBlockMgr::BlockNumTranslate_Skip(u32 log, u32 phys[4], u32 startBlk) {
    SkipTranslate(log, phys, startBlk, ActiveDUTMaskGet(), __LINE__, BBM_FILE);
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
