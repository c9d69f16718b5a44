// The contract of every bad-block scheme.
//
// The engine holds one scheme object per job and talks to it only through
// the virtual operations below (in the order of the virtual table; a derived
// class appends its own after the destructor), the registry's static
// functions and DeleteObj. A scheme file includes the scheme kit
// ("bbm/kit/kit.h", which includes this header and the shared codes),
// derives its class, and registers it with BB_SCHEME_REGISTER.
//
// Lane i of every per-socket array is the socket the operator sees as
// socket 4 - i (SocketNumChange).
//
// Byte order, the same on every host: a byte buffer of page data (u8*)
// holds bus word k in bytes 2k (high) and 2k + 1 (low) on a 16-bit bus;
// so does a u16 buffer the engine hands over or takes back (compare data
// and masks, compare results, table pages read back): word k in bytes 2k
// (high) and 2k + 1 (low), not element k, which the host's byte order
// would decide. Read and write them through kit::BusWords
// ("bbm/kit/words.h").
#pragma once
#include <cstddef>

#include "FlashProgAPI.h"
#include "ImagePageInfo.h"
#include "types.h"

namespace kit {
struct Access;
}

// How the power-up scan finds bad blocks (answer of BB_QueryStyle).
enum BBMARK_STYLE_E {
    BBMARK_DEFAULT = 0,    // the device's factory marks
    BBMARK_PAGECHECK = 1,  // pages and expected data named by the scheme
    BBMARK_TABLE = 2,      // the scheme's own on-flash table
};

// Codes of a mark table, one per spare-area bus word from the first spare
// word, ended by BBMARK_END. Odd codes: the word (or byte) reads erased on a
// good block; even codes: a word (or byte) not erased marks the block bad.
enum BBMARK_CODE_E {
    BBMARK_NONE = 0,
    BBMARK_WORD_FF = 1,
    BBMARK_WORD_NOT_FF = 2,
    BBMARK_LOW_FF = 3,
    BBMARK_LOW_NOT_FF = 4,
    BBMARK_HIGH_FF = 5,
    BBMARK_HIGH_NOT_FF = 6,
    BBMARK_END = 15,
};

class BadBlockMgr {
public:
    typedef AlgorithmTypes::DEV_OP_E DEV_OP_E;

    // One entry of a lane's bad-block list, in report order (never sorted).
    struct BadBlkTable {
        u32 bad_blk;   // physical block reported bad
        u32 repl_blk;  // its replacement (reserved-area schemes only), else 0
    };

    // What the engine hands to a scheme's construction function.
    struct BB_SCHEME_PARAMS {
        u32 dev_blocks;
        u32 img_blocks;
        u32 pages_per_blk;
        u32 blk_bad_max;
        u32 page_size;   // main-area bus words per page
        u32 spare_size;  // spare-area bus words per page
        FlashProgAPI* prog_api_p;
        u8 bus_width;  // bits
        u32 die_area_start;
        u32 die_user_start;
        u32 die_area_end;
        u32 die_user_end;
        u32 whole_area_size;
    };

    enum DATA_MODE_E {
        DATA_MODE_SHARED = 0,      // data[0] for every lane (NULL: page skipped)
        DATA_MODE_PER_SOCKET = 1,  // data[lane] (NULL: that lane takes no part)
    };

    enum BB_SUPPORT_QUERY_E {
        BB_QUERY_NAME = 0,
        BB_QUERY_ID = 1,
        BB_QUERY_FILE_NAME = 2,
        BB_QUERY_CONSTRUCT = 3,
    };

    enum ALIGNED_BUF_E {
        ALIGNED_BUF_POOL = 1,
    };

    typedef BadBlockMgr* (*BB_CONSTRUCT_FN)(BB_SCHEME_PARAMS*);
    typedef bool (*BB_QUERY_FN)(BB_SUPPORT_QUERY_E, void**);

    BadBlockMgr(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 maxBad, u32 mainWords, u32 spareWords,
                FlashProgAPI* api, u8 busWidthBits, u32 dieAreaStart, u32 dieUserStart, u32 dieAreaEnd, u32 dieUserEnd,
                u32 wholeAreaSize, u32 markOffset);

    // --- The virtual contract, in table order -----------------------------
    virtual int Initialize();
    virtual int BlockNumTranslate(u32 log, u32 phys[4]) = 0;
    virtual u32 NumBlocksProgGet() = 0;
    virtual u32 NumBlocksReadGet() = 0;
    virtual u32 NumWordsProgPerPageGet(u32 blk, u32 page);
    virtual u32 NumWordsReadPerPageGet(u32 blk, u32 page);
    virtual int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info);
    virtual int PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info);
    virtual int ReportBadBlock(u16 laneMask, u32 blk);
    virtual int ReportBackBadBlock(u8* info) { return 0; }
    virtual void NewDevicesNotify();
    virtual bool BadBlocksReadNotify();
    virtual void NewImageDataNotify() {}
    virtual u32 GetBadBlockMarkOffset() { return m_bb_mark_offset; }
    virtual void PostBadBlockInfo();
    virtual int GetBlocksToMarkBad(int* count, u32** list, u8* pageData, int* nPages) { return 2; }
    virtual void CleanUpGetBlocksToMarkBad(int* count, u32** list) {}
    virtual int FillBadBlocksWithZeros() { return 0; }
    virtual int EraseBadBlockBeforeFillWithZeros() { return 0; }
    virtual bool HasSpecialBBmark() { return false; }
    virtual u16* GetSpecialBBmark() { return nullptr; }
    virtual u32 GetNumBlocksPreProg() { return 0; }
    virtual int GetPreProgBlock(u32 i, u32 phys[4]) { return -1; }
    virtual int BlockNumTranslate_Skip(u32 log, u32 phys[4], u32 startBlk);
    virtual void BBMgr_SwapEndian(u8* src, u32 count, u8* dst, u8 width);
    virtual bool BBMDisturbBlankCheck() { return false; }
    virtual void BBTable_Flexmemcpy(u8* dst, u8* src, u32 count, u8 width);
    virtual BBMARK_STYLE_E BB_QueryStyle() { return BBMARK_DEFAULT; }
    virtual int BB_InitialHandleBBMark() { return 1; }
    virtual int BB_MarkQueryPage(int j, int blk, int& page, u16* data, u16* mask) { return 0; }
    virtual u16 BB_MarkAnalyzePageResult(int j, int blk, u16* result) { return 0xFF00; }
    virtual int BB_MarkGetNumPages(int blk) { return 0; }
    virtual int BB_TableQueryPage(int i, int& blk, int& page) { return 0; }
    virtual int BB_TableAnalyzeResult(int i, u16** data) { return 0; }
    virtual int BB_TableGetNumPages() { return 0; }
    virtual bool BB_GetBadBlockInfo(u8* info) { return false; }
    virtual int GetPIValue(u32* value, u32 key) { return 0; }
    virtual u8 QueryExpOnChipECCState(int blk) { return 0; }
    virtual bool NeedBBMStyleErase() { return false; }
    virtual u32 ErrorBitsAllowedPerSector(int blk) { return 0xFFFFFFFFu; }
    virtual u32 TotallyErrorBitsAllowedInBlock(int blk) { return 0xFFFFFFFFu; }
    virtual ~BadBlockMgr();

    // --- Registry and construction ---------------------------------------
    static int AddBBScheme(BB_QUERY_FN query);
    static int GetAllBBSchemes();
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* settingName = nullptr);
    static bool GetBBSchemeCallBack(int id, BB_QUERY_FN* out);
    static bool BBSchemeGetName(BB_QUERY_FN f, const char** name);
    static bool BBSchemeContruct(BB_QUERY_FN f, BB_SCHEME_PARAMS* params, BadBlockMgr** out);
    // The registry in registration order (for listings and tests).
    static int BBSchemeCountGet();
    static BB_QUERY_FN BBSchemeAt(int i);
    // What a scheme file's query function answers (BB_SCHEME_REGISTER).
    static bool QueryAnswer(BB_SUPPORT_QUERY_E q, void** out, const char* name, u32 id, const char* file,
                            BB_CONSTRUCT_FN ctor);

    // --- Pool placement ----------------------------------------------------
    static void* operator new(std::size_t size, ALIGNED_BUF_E where);
    // Releases the block when a constructor raises an error.
    static void operator delete(void* p, ALIGNED_BUF_E where);
    static void operator delete(void* p);
    void DeleteObj();

    // --- Services for schemes ---------------------------------------------
    static u32 SocketNumChange(u32 n) { return 5 - n; }
    void MgrLogMsg(const char* text, int bufLen);
    bool SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file);
    u32 UserDataSizeCheck(u32 maxBytes);
    u32 GetBadBlockTable(u32 lane, u32** out);

    // Names of the settings the framework and the schemes read.
    static const char* const m_spec_func_needed_good_blk_start;
    static const char* const m_spec_func_needed_good_blk_size;
    static const char* const m_spec_func_spare_area_type;
    static const char* const m_spec_func_RBA_start;
    static const char* const m_spec_func_RBA_size;
    static const char* const m_spec_func_UBA_start;
    static const char* const m_spec_func_BB_type;

protected:
    // Raises an error through the host; never returns.
    [[noreturn]] void Raise(u32 code, u16 line, const char* file, const char* text) const;
    // The default checks of BadBlocksReadNotify; without blockZeroFails a
    // bad block 0 passes (it is still listed and skipped).
    bool LaneChecks(bool blockZeroFails);
    // The skip walk of one lane: the log-th good block counted from startBlk.
    u32 SkipWalk(int lane, u32 log, u32 startBlk) const;
    // The skip walk of every lane into phys; a lane of `checked` (bit i =
    // lane i) whose block lies past the device raises error 40 at line of
    // file. Answers the lanes whose block lies past the device.
    u16 SkipTranslate(u32 log, u32 phys[4], u32 startBlk, u16 checked, u16 line, const char* file) const;
    // The room rule of the skip schemes: the device's blocks less the
    // bad-block allowance and `reserved` blocks more (none when they take
    // it all), and the logical blocks served, the image's at most that. A
    // device smaller than what is kept (a composite's small member range)
    // keeps no room: it serves the image's blocks, as the skip schemes'
    // unsigned difference always has, and a lane its bad blocks push past
    // the device ends in the translation's range check.
    u32 DeviceRoom(u32 reserved = 0) const;
    u32 SkipRoom(u32 reserved = 0) const;

    u32 m_dev_blocks;
    u32 m_img_blocks;
    u32 m_die_area_start;
    u32 m_die_user_start;
    u32 m_whole_area_size;
    u32 m_die_area_end;
    u32 m_die_user_end;
    u32 m_pages_per_blk;
    u32 m_page_size;       // main-area bus words per page
    u32 m_main_size;       // the same
    u32 m_spare_size;      // spare-area bus words per page
    u32 m_full_page_size;  // main + spare bus words
    u32 m_mainarea_sz_bytes;
    u32 m_spare_sz_bytes;
    u32 m_full_page_bytes;
    u32 m_page_sz_bytes;  // main + spare bytes
    u32 m_dev_word_size;  // bytes per bus word
    u32 m_bus_width;      // bits
    u32 m_spare_prog;
    u32 m_blk_bad_max;  // sizes the lane lists; may be set before the base Initialize
    u32 m_needed_good_blk_start;
    u32 m_needed_good_blk_size;
    u8 m_init_done;
    FlashProgAPI* m_prog_api_p;
    BadBlkTable* m_bb_list_p[MAX_SOCKET_NUM];  // m_blk_bad_max + 1 entries each
    u32* m_bb_table_p;                         // m_blk_bad_max + 1 words
    u32 m_bb_listed[MAX_SOCKET_NUM];           // entries listed (at most m_blk_bad_max + 1)
    u32 m_bb_found[MAX_SOCKET_NUM];            // bad blocks reported (uncapped)
    u32 m_bb_mark_offset;
    u32 m_post_count;

private:
    // The scheme kit (bbm/kit/) works on a scheme's lists and geometry.
    friend struct kit::Access;
    void ListsRelease();
};

// Registers a scheme file's class: one line at the end of the file.
//   BB_SCHEME_REGISTER(0x1, "Skip Bad Blocks", "..\\BBMgr_Skip.cpp", BBMgr_Skip::Construct);
#define BB_SCHEME_REGISTER(id, name, file, ctor)                                                          \
    namespace {                                                                                           \
    const char* const _BBSchemeName = name;                                                               \
    const char* const _BBFileName = file;                                                                 \
    const u32 _BBUniqueID = id;                                                                           \
    const BadBlockMgr::BB_CONSTRUCT_FN _fpBBSchemeCtr = ctor;                                             \
    bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {                                   \
        return BadBlockMgr::QueryAnswer(q, out, _BBSchemeName, _BBUniqueID, _BBFileName, _fpBBSchemeCtr); \
    }                                                                                                     \
    [[maybe_unused]] const int _BBDummy = BadBlockMgr::AddBBScheme(&QueryBBScheme);                       \
    }                                                                                                     \
    static_assert(true, "")

// The static construction function every scheme class carries:
//   static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_X, p); }
#define BB_CONSTRUCT(cls, p)                                                                                \
    static_cast<BadBlockMgr*>(                                                                              \
        new (BadBlockMgr::ALIGNED_BUF_POOL)                                                                 \
            cls((p)->dev_blocks, (p)->img_blocks, (p)->pages_per_blk, (p)->blk_bad_max, (p)->page_size,     \
                (p)->spare_size, (p)->prog_api_p, (p)->bus_width, (p)->die_area_start, (p)->die_user_start, \
                (p)->die_area_end, (p)->die_user_end, (p)->whole_area_size, 0))

// The fourteen constructor arguments, for a scheme's constructor to pass on.
#define BB_CTOR_ARGS                                                                                                 \
    u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 maxBad, u32 mainWords, u32 spareWords, FlashProgAPI *api, \
        u8 busWidthBits, u32 dieAreaStart, u32 dieUserStart, u32 dieAreaEnd, u32 dieUserEnd, u32 wholeAreaSize,      \
        u32 markOffset
#define BB_CTOR_PASS                                                                                       \
    devBlocks, imageBlocks, pagesPerBlock, maxBad, mainWords, spareWords, api, busWidthBits, dieAreaStart, \
        dieUserStart, dieAreaEnd, dieUserEnd, wholeAreaSize, markOffset
