// "Skip with Partition style" (0x78) for a boot ROM that reads the first
// partition's blocks in turn until one holds a boot block: the SMP
// partition rules with at most 16 partitions and the factory marks, and
// every programmed block of the first partition a copy of the image's
// first block. That partition keeps one spare block (its last block is
// deselected, its data the rest), so one bad block in it still leaves a
// copy on each of the others.
//
// The copy lives in the host's work space, one block of pages (main and
// spare bytes each), fetched from the image at Initialize; a work space
// too small for it is refused there (545).
#include "schemes/mpf/SmpRules.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = smp::kRules16;
    r.origin = KIT_ORIGIN;
    return r;
}();
}

class BBMgr_SkipMPF_OMAP : public kit::PartitionScheme<BBMgr_Skip> {
public:
    explicit BBMgr_SkipMPF_OMAP(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules), m_ws(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_SkipMPF_OMAP, p); }
    ~BBMgr_SkipMPF_OMAP() override { kit::Debug("BBMgr_SkipMPF_OMAP: dtor\n"); }

    int Initialize() override {
        PartitionScheme::Initialize();
        m_ws.Take(1, m_page_sz_bytes * m_pages_per_blk, kRules.origin);
        m_ws.Fetch(0, 0, kRules.origin);
        return 0;
    }

    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        if (!Boot(blk) || page >= m_pages_per_blk) return PartitionScheme::PageDataGet(blk, page, mode, data, info);
        mode = DATA_MODE_PER_SOCKET;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_ws.Slot(0) + page * m_page_sz_bytes;
        m_parts.maps.Restrict(blk, mode, data);
        return 0;
    }

protected:
    // The first partition's blocks but its last are selected and hold the
    // boot block; the others' data as the rules have it.
    void PartitionsRead() override {
        m_parts.Read();
        if (!m_parts.Used(0) || m_parts.Empty(0) || m_parts.end[0] < m_parts.start[0]) return;
        m_parts.length[0] = m_parts.size[0] - 1;
        for (u32 b = m_parts.start[0]; b < m_parts.end[0] && b < m_dev_blocks; ++b)
            m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
    }

private:
    bool Boot(u32 blk) const { return m_parts.Used(0) && blk <= m_parts.end[0]; }
    kit::WorkSpace m_ws;
};

BB_SCHEME_REGISTER(0x78, "Skip with Partition style", "..\\BBMgr_Skip_Partition_OMAP_boot.cpp",
                   BBMgr_SkipMPF_OMAP::Construct);
