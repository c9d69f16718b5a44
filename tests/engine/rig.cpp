#include "rig.h"

#include <algorithm>
#include <cstdio>

#include "bbm/BBMgr_Skip.h"

namespace enginetest {

namespace {
TestSchemeConfig g_cfg;
SchemeLog g_log;

u16 wordAt(const u16* buf, u32 k) {
    const u8* b = reinterpret_cast<const u8*>(buf);
    return static_cast<u16>(b[2 * k] << 8 | b[2 * k + 1]);
}
void wordPut(u16* buf, u32 k, u16 v) {
    u8* b = reinterpret_cast<u8*>(buf);
    b[2 * k] = static_cast<u8>(v >> 8);
    b[2 * k + 1] = static_cast<u8>(v);
}

class TestScheme : public BBMgr_Skip {
public:
    explicit TestScheme(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) { m_bb_mark_offset = g_cfg.markOffset; }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
        g_log.params = *p;
        return BB_CONSTRUCT(TestScheme, p);
    }

    int GetBlocksToMarkBad(int* count, u32** list, u8*, int* nPages) override {
        call("GetBlocksToMarkBad");
        if (g_cfg.markResult == 2) return 2;
        for (int i = 0; i < 4; ++i) {
            count[i] = static_cast<int>(g_cfg.markLists[i].size());
            list[i] = g_cfg.markLists[i].empty() ? nullptr : g_cfg.markLists[i].data();
        }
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
    int ReportBackBadBlock(u8*) override {
        call("ReportBackBadBlock");
        return 0;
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
    // The setting "test: style" answers a style of any number.
    BBMARK_STYLE_E BB_QueryStyle() override {
        u32 v = 0;
        if (m_prog_api_p->SFValueGet("test: style", &v)) return static_cast<BBMARK_STYLE_E>(v);
        return g_cfg.style;
    }

    int BB_TableGetNumPages() override { return static_cast<int>(g_cfg.tablePages.size()); }
    int BB_TableQueryPage(int i, int& blk, int& page) override {
        blk = g_cfg.tablePages[static_cast<std::size_t>(i)].first;
        page = g_cfg.tablePages[static_cast<std::size_t>(i)].second;
        return 1;
    }
    int BB_TableAnalyzeResult(int, u16** data) override {
        std::array<std::vector<u16>, 4> page;
        for (int l = 0; l < 4; ++l)
            for (u32 k = 0; k < m_full_page_size; ++k) page[l].push_back(wordAt(data[l], k));
        g_log.tableReads.push_back(page);
        return 1;
    }

    int BB_MarkGetNumPages(int blk) override { return static_cast<u32>(blk) < g_cfg.checkBlocks ? 1 : 0; }
    int BB_MarkQueryPage(int, int, int& page, u16* data, u16* mask) override {
        page = g_cfg.checkPage;
        for (u32 k = 0; k < m_full_page_size; ++k) {
            wordPut(data, k, k == g_cfg.checkWord ? g_cfg.checkValue : 0xFFFF);
            wordPut(mask, k, 0);
        }
        return 1;
    }
    u16 BB_MarkAnalyzePageResult(int, int blk, u16* result) override {
        u8 lanes = 0;
        for (u32 k = 0; k < m_full_page_size; ++k) lanes |= static_cast<u8>(wordAt(result, k) & 0xF);
        g_log.checkResults.push_back({static_cast<u32>(blk), lanes});
        return lanes ? 1 : 0;
    }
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
    ~TestScheme() override = default;

private:
    static void call(const std::string& c) { g_log.calls.push_back(c); }
};

BB_SCHEME_REGISTER(TEST_SCHEME_ID, "Engine test scheme", "..\\rig.cpp", TestScheme::Construct);
}

TestSchemeConfig& schemeConfig() { return g_cfg; }
SchemeLog& schemeLog() { return g_log; }

void schemeReset() {
    g_cfg = TestSchemeConfig{};
    g_log = SchemeLog{};
}

std::vector<std::string> reportCalls() {
    std::vector<std::string> out;
    for (const auto& c : g_log.calls)
        if (c != "BB_GetBadBlockInfo" && c != "CleanUpGetBlocksToMarkBad") out.push_back(c);
    return out;
}

bool logHas(const sim::StepResult& r, const std::string& text) {
    return std::find(r.log.begin(), r.log.end(), text) != r.log.end();
}

bool logHas(const sim::Host& host, const std::string& text) {
    const auto& log = host.eventLog();
    return std::find(log.begin(), log.end(), text) != log.end();
}

} // namespace enginetest
