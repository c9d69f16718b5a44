/*
 * Provides a bad block scheme whose answers a test dictates and whose calls it can inspect
 * afterwards. The scheme derives from BBMgr_Skip: some overrides log the call and pass it on,
 * others answer straight from the shared configuration. Configuration and log are file-wide
 * objects, reached through probe() and probeLog(), because the scheme is created through its
 * registration and not by the test. Call probeReset() first, then fill in probe(), then run the
 * job. A second registered scheme differs only in giving each lane its own page data.
 */
#include "support/probe_scheme.h"

#include <cstdio>

#include "bbm/BBMgr_Skip.h"
#include "bbm/kit/words.h"
#include "sim/host/Host.h"
#include "sim/host/Job.h"
#include "sim/nand/NandDevice.h"

namespace testsupport {

namespace {
ProbeConfig g_cfg;
ProbeLog g_log;

u16 wordAt(const u16* buf, u32 k) { return kit::BusWords(buf).Get(k); }
void wordPut(u16* buf, u32 k, u16 v) { kit::BusWords(buf).Put(k, v); }

class ProbeScheme : public BBMgr_Skip {
public:
    // The mark offset is read once, here, so it must be configured before the scheme is
    // constructed; the other settings are read at each call.
    explicit ProbeScheme(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) { m_bb_mark_offset = g_cfg.markOffset; }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
        g_log.params = *p;
        return BB_CONSTRUCT(ProbeScheme, p);
    }
    ~ProbeScheme() override = default;

    // --- The power-up report ---------------------------------------------------
    int GetBlocksToMarkBad(int* count, u32** list, u8* pageData, int* nPages) override {
        call("GetBlocksToMarkBad");
        // Result 2 returns before any output is written, so the caller's counts and lists keep
        // their old values.
        if (g_cfg.markResult == 2) return 2;
        for (int i = 0; i < 4; ++i) {
            count[i] = static_cast<int>(g_cfg.markLists[i].size());
            // The pointers lead into the configuration's own vectors. Nothing is allocated, which
            // is why the clean-up only clears them, and the vectors must not change while the
            // caller uses the lists.
            list[i] = g_cfg.markLists[i].empty() ? nullptr : g_cfg.markLists[i].data();
        }
        // Fills both bytes of the word right after the first m_page_size words; without a
        // configured byte the page data is left alone.
        if (g_cfg.markByte) pageData[2 * m_page_size] = pageData[2 * m_page_size + 1] = *g_cfg.markByte;
        *nPages = g_cfg.markPages;
        return g_cfg.markResult;
    }
    void CleanUpGetBlocksToMarkBad(int* count, u32** list) override {
        call("CleanUpGetBlocksToMarkBad");
        for (int i = 0; i < 4; ++i) {
            count[i] = 0;
            list[i] = nullptr;
        }
    }
    void NewDevicesNotify() override {
        call("NewDevicesNotify");
        BBMgr_Skip::NewDevicesNotify();
    }
    int ReportBadBlock(u16 laneMask, u32 blk) override {
        char t[60];
        std::snprintf(t, sizeof t, "ReportBadBlock(0x%X, %u)", laneMask, blk);
        call(t);
        return BBMgr_Skip::ReportBadBlock(laneMask, blk);
    }
    int ReportBackBadBlock(u8* info) override {
        call("ReportBackBadBlock");
        return BBMgr_Skip::ReportBackBadBlock(info);
    }
    void PostBadBlockInfo() override {
        call("PostBadBlockInfo");
        BBMgr_Skip::PostBadBlockInfo();
    }
    bool BadBlocksReadNotify() override {
        call("BadBlocksReadNotify");
        return BBMgr_Skip::BadBlocksReadNotify();
    }
    bool HasSpecialBBmark() override { return !g_cfg.specialMark.empty(); }
    u16* GetSpecialBBmark() override { return g_cfg.specialMark.empty() ? nullptr : g_cfg.specialMark.data(); }
    BBMARK_STYLE_E BB_QueryStyle() override {
        u32 v = 0;
        // A value set on the host under this name wins over the configured style.
        if (m_prog_api_p->SFValueGet("test: style", &v)) return static_cast<BBMARK_STYLE_E>(v);
        return g_cfg.style;
    }

    int BB_TableGetNumPages() override { return static_cast<int>(g_cfg.tablePages.size()); }
    int BB_TableQueryPage(int i, int& blk, int& page) override {
        blk = g_cfg.tablePages[static_cast<std::size_t>(i)].first;
        page = g_cfg.tablePages[static_cast<std::size_t>(i)].second;
        return 1;
    }
    // Keeps the words themselves, not the pointers, so BB_GetBadBlockInfo() can read them after
    // the buffers are gone.
    int BB_TableAnalyzeResult(int, u16** data) override {
        std::array<std::vector<u16>, 4> page;
        for (int l = 0; l < 4; ++l)
            for (u32 k = 0; k < m_full_page_size; ++k) page[l].push_back(wordAt(data[l], k));
        g_log.tableReads.push_back(page);
        return 1;
    }

    // The cast turns a negative block into a huge number, which then gets no page. With
    // checkBlocks 4, blocks 0 to 3 get one page each.
    int BB_MarkGetNumPages(int blk) override { return static_cast<u32>(blk) < g_cfg.checkBlocks ? 1 : 0; }
    int BB_MarkQueryPage(int, int, int& page, u16* data, u16* mask) override {
        page = g_cfg.checkPage;
        for (u32 k = 0; k < m_full_page_size; ++k) {
            // Just one word of the expected page can differ from 0xFFFF: the configured check
            // word.
            wordPut(data, k, k == g_cfg.checkWord ? g_cfg.checkValue : 0xFFFF);
            wordPut(mask, k, 0);
        }
        return 1;
    }
    // The low four bits of each result word are taken as lanes and merged: words 0x1 and 0x4 give
    // 0x5. Blocks with no lane set are logged too, with 0, so the log shows every block analysed.
    u16 BB_MarkAnalyzePageResult(int, int blk, u16* result) override {
        u8 lanes = 0;
        for (u32 k = 0; k < m_full_page_size; ++k) lanes |= static_cast<u8>(wordAt(result, k) & 0xF);
        g_log.checkResults.push_back({static_cast<u32>(blk), lanes});
        return lanes ? 1 : 0;
    }
    // Merges what the two analyse methods logged earlier, so it has to run after them. In a table
    // page each lane speaks only for itself: if lane 2 read block 7 and lanes 0xC, only bit 0x4 is
    // added to info[7]. A block number beyond the device or a lane word of 0xFFFF is ignored.
    bool BB_GetBadBlockInfo(u8* info) override {
        call("BB_GetBadBlockInfo");
        if (!g_cfg.badInfoAnswer) return false;
        for (const auto& [blk, lanes] : g_log.checkResults) info[blk] |= lanes;
        // A table page names bad blocks in its first words: word 0 the block,
        // word 1 the lanes (as each lane read them).
        for (const auto& page : g_log.tableReads)
            for (int l = 0; l < 4; ++l)
                if (page[l].size() > 1 && page[l][0] < m_dev_blocks && page[l][1] != 0xFFFF)
                    info[page[l][0]] |= static_cast<u8>(page[l][1] & (1u << l));
        return true;
    }

    // --- The first program ---------------------------------------------------
    int FillBadBlocksWithZeros() override { return g_cfg.fillZeros; }
    int EraseBadBlockBeforeFillWithZeros() override { return g_cfg.eraseBeforeFill; }
    u32 GetNumBlocksPreProg() override { return static_cast<u32>(g_cfg.preProg.size()); }
    int GetPreProgBlock(u32 i, u32 phys[4]) override {
        // The checked access throws on an index past the list instead of reading beyond it.
        const ProbePreProg& b = g_cfg.preProg.at(i);
        for (int l = 0; l < 4; ++l) phys[l] = b.phys[static_cast<std::size_t>(l)];
        return b.logical;
    }

    // --- Translation ----------------------------------------------------------
    using BBMgr_Skip::BlockNumTranslate;
    int BlockNumTranslate(u32 log, u32 phys[4]) override {
        // The base class translates first; lanes named in noPlace then lose their block. A mask of
        // 0x5 overwrites phys[0] and phys[2], while the base result is returned unchanged.
        const int r = BBMgr_Skip::BlockNumTranslate(log, phys);
        const auto it = g_cfg.noPlace.find(log);
        for (int l = 0; it != g_cfg.noPlace.end() && l < 4; ++l)
            if (it->second & (1u << l)) phys[l] = 0xFFFFFFFFu;
        return r;
    }

    // --- Page data -----------------------------------------------------------
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        if (m_perLane) return PerLanePage(blk, page, mode, data, info);
        if (g_cfg.lastBlockByte && blk == m_dev_blocks - 1) {
            m_own[0].assign(m_page_sz_bytes, *g_cfg.lastBlockByte);
            m_own[0][m_mainarea_sz_bytes] = m_own[0][m_mainarea_sz_bytes + 1] = 0xFF;  // the mark reads good
            mode = DATA_MODE_SHARED;
            // All four lanes share one buffer, as the shared mode implies.
            for (int l = 0; l < 4; ++l) data[l] = m_own[0].data();
            return 1;
        }
        const int r = BBMgr_Skip::PageDataGet(blk, page, mode, data, info);
        auto it = g_cfg.perSocket.find({blk, page});
        // A page not listed, or one for which the base supplied no data, passes through unchanged.
        if (it == g_cfg.perSocket.end() || !data[0]) return r;
        // Saved before the loop, which replaces data[0] in its first turn while the later lanes
        // still need the original page.
        const u8* shared = data[0];
        mode = DATA_MODE_PER_SOCKET;
        for (int l = 0; l < 4; ++l) {
            if (!(it->second & (1u << l))) {
                data[l] = nullptr;
                continue;
            }
            m_own[l].assign(shared, shared + m_page_sz_bytes);
            // The lane number in byte 0 tells the copies apart: with mask 0x9, lanes 0 and 3 get
            // pages starting with 0 and 3, and the other two get null.
            m_own[l][0] = static_cast<u8>(l);
            data[l] = m_own[l].data();
        }
        return r;
    }

    // --- Verify and erase ----------------------------------------------------
    bool NeedBBMStyleErase() override { return g_cfg.needBBMErase; }
    bool BBMDisturbBlankCheck() override { return g_cfg.disturbBlankCheck; }
    u32 ErrorBitsAllowedPerSector(int) override { return g_cfg.errorBitsPerSector; }
    u32 TotallyErrorBitsAllowedInBlock(int) override { return g_cfg.errorBitsPerBlock; }

private:
    int PerLanePage(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
        // Calls BadBlockMgr directly and so bypasses the BBMgr_Skip version that the ordinary path
        // uses.
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        if (m_prog_api_p->CurrentOpGet()->op == sim::HOST_OP_BLANK) {
            // A scheme may look at every byte of the window it is lent: the
            // last one must be memory the lender owns.
            const volatile u8 last = *info.end_data_p;
            (void)last;
            // end_data_p points at the last byte, not past it, hence the added one.
            g_cfg.windowBytes.push_back(static_cast<std::uint64_t>(info.end_data_p - info.beg_data_p) + 1);
        }
        u8 lanes = 0xF;
        // There is no early exit, so with several entries for one page the last one decides. A
        // page without an entry goes to all four lanes.
        for (const auto& p : g_cfg.partial)
            if (p.block == blk && p.page == page) lanes = p.lanes;
        mode = DATA_MODE_PER_SOCKET;
        for (int i = 0; i < 4; ++i) {
            if (!(lanes & (1u << i))) {
                data[i] = nullptr;
                continue;
            }
            // Works on a copy, so the lent page itself is not altered.
            std::vector<u8> src(data[i], data[i] + m_page_sz_bytes);
            m_own[i] = probeLanePage(src, i);
            data[i] = m_own[i].data();
        }
        return 0;
    }
    static void call(const std::string& c) { g_log.calls.push_back(c); }

    std::array<std::vector<u8>, 4> m_own;

protected:
    // Set by the derived constructor; it makes PageDataGet() take the per-lane path before all
    // others.
    bool m_perLane = false;
};

class ProbePerLaneScheme : public ProbeScheme {
public:
    explicit ProbePerLaneScheme(BB_CTOR_ARGS) : ProbeScheme(BB_CTOR_PASS) { m_perLane = true; }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
        g_log.params = *p;
        return BB_CONSTRUCT(ProbePerLaneScheme, p);
    }
    ~ProbePerLaneScheme() override = default;
};
}  // namespace

// One file, two numbers: each registration in a namespace of its own.
namespace plain {
BB_SCHEME_REGISTER(PROBE_SCHEME_ID, "Probe test scheme", "..\\probe_scheme.cpp", ProbeScheme::Construct);
}
namespace perlane {
BB_SCHEME_REGISTER(PROBE_PER_LANE_SCHEME_ID, "Per-lane probe test scheme", "..\\probe_scheme.cpp",
                   ProbePerLaneScheme::Construct);
}

ProbeConfig& probe() { return g_cfg; }
ProbeLog& probeLog() { return g_log; }

// Clears settings and log together, since both outlive a single test. Lists handed out by
// GetBlocksToMarkBad() point into the old settings and must no longer be in use.
void probeReset() {
    g_cfg = ProbeConfig{};
    g_log = ProbeLog{};
}

// Gives the page a lane should hold, so a test can compute the same bytes the scheme supplies.
// Main-area bytes are XORed with 0x11 for lane 0 up to 0x44 for lane 3: 0xA5 becomes 0xB4 on lane
// 0. The spare area is copied as it is, which keeps its mark word intact, and a page shorter than
// the main area is changed up to its end.
std::vector<std::uint8_t> probeLanePage(const std::vector<std::uint8_t>& page, int lane) {
    std::vector<std::uint8_t> out = page;
    const std::size_t main = sim::NandGeometry::x16Default().mainUnits * 2;
    for (std::size_t i = 0; i < main && i < out.size(); ++i) out[i] ^= static_cast<std::uint8_t>(0x11 * (lane + 1));
    return out;
}

}  // namespace testsupport
