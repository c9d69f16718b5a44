// "Harman Multiple Partition V2 style": "Harman Multiple Partition style"
// where each partition in use from the fifth on (counting the leading
// partitions in use) gives the number of valid pages of its data, "QMP
// Partition N validpagecnt"; the pages of its last data block after that
// count are not programmed. Verify and read see every page.
#include <cstdio>

#include "schemes/mpf/QmpRules.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kHarman;
    r.origin = KIT_ORIGIN;
    return r;
}();
constexpr u32 kUntrimmed = 4;  // partitions 1 to 4 are never trimmed
}

class BBMgr_HarmanMPF_V2 : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_HarmanMPF_V2(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_HarmanMPF_V2, p); }
    ~BBMgr_HarmanMPF_V2() override { kit::Debug("BBMgr_HarmanMPF_V2: dtor\n"); }

    int Initialize() override {
        PartitionScheme::Initialize();
        m_used_parts = 0;
        while (m_used_parts < m_parts.Count() && m_parts.Used(m_used_parts)) ++m_used_parts;
        for (u32 k = kUntrimmed; k < m_used_parts; ++k) {
            char name[48];
            std::snprintf(name, sizeof name, "QMP Partition %u validpagecnt", static_cast<unsigned>(k + 1));
            SFValueGetPrivate(name, &m_valid_pages[k], kRules.origin.line, kRules.origin.file);
        }
        return 0;
    }

    // The page number equal to the count is still programmed: the count
    // names the last valid page.
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        for (u32 k = kUntrimmed; k < m_used_parts; ++k) {
            const u32 length = m_parts.length[k];
            if (length == 0 || blk != m_parts.start[k] + length - 1) continue;
            const u32 valid = m_valid_pages[k] - (length - 1) * m_pages_per_blk;
            if (page > valid && page < m_pages_per_blk) {
                mode = DATA_MODE_SHARED;
                for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = nullptr;
                return 0;
            }
        }
        return PartitionScheme::PageDataGet(blk, page, mode, data, info);
    }

private:
    u32 m_valid_pages[16] = {};
    u32 m_used_parts = 0;
};

BB_SCHEME_REGISTER(0xDD, "Harman Multiple Partition V2 style", "..\\BBMgr_HarmanMPF_V2.cpp",
                   BBMgr_HarmanMPF_V2::Construct);
