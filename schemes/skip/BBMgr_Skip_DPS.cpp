// "Skip with DPS": skips each socket's bad blocks and places the four DPS
// record blocks (the last four logical blocks) top-down at the end of each
// socket's device. Page 0 of a record block is handed out per socket with
// the record's block numbers, bad-block count and sector codes rewritten for
// that socket's device (record format: DpsRecord.h):
//   52        skip-translated for the socket
//   68        the socket's listed bad blocks
//   entries   the leading run of rising block numbers (at most entries 0 to
//             13) skip-translated; entry 15 translated top-down
//   518..520  of each of the four sectors: the word Hamming code of its 512
//             data bytes taken as little-endian words (make_ecc_512byte),
//             low byte first
#include <cstring>

#include "bbm/kit/kit.h"
#include "schemes/skip/DpsRecord.h"

namespace {
// 8-bit bus: good when spare bytes 0 and 53 both read erased. A 16-bit
// device marks its bad blocks in spare word 0; the end code keeps the scan
// inside the table.
constexpr kit::MarkShape kMarks = {.source = kit::MARKS_FIXED,
                                   .entries = 56,
                                   .x8 = {2, {0, 53}, 54},
                                   .x16 = {1, {0}, 1},
                                   .noBuffer = "Allocation of DPS Failed."};
}

class BBMgr_Skip_DPS : public BadBlockMgr {
public:
    explicit BBMgr_Skip_DPS(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS), m_pages(*this), m_marks(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_DPS, p); }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override { return BlockNumTranslate(log, phys, 0); }
    u32 NumBlocksProgGet() override { return SkipRoom(); }
    // The record blocks are not read back.
    u32 NumBlocksReadGet() override {
        const u32 n = NumBlocksProgGet();
        return n > dps::kRecordBlocks ? n - dps::kRecordBlocks : 0;
    }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    int PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override {
        DATA_MODE_E mode;
        u8* data[4] = {};
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        out = data[0];
        return 0;
    }
    // Answers yes only once the table exists (Initialize refuses to go on
    // without one).
    bool HasSpecialBBmark() override { return m_marks.HandedOut(); }
    u16* GetSpecialBBmark() override { return m_marks.Table(); }
    ~BBMgr_Skip_DPS() override { kit::Debug("BBMgr_Skip_DPS: dtor\n"); }
    virtual int BlockNumTranslate(u32 log, u32 phys[4], u32 start);

private:
    void RecordPatch(int lane, u8* page) const;

    kit::LanePages m_pages;
    kit::MarkTable m_marks;
};

int BBMgr_Skip_DPS::Initialize() {
    BadBlockMgr::Initialize();
    // The record's four sectors must fit in one page.
    if (m_page_sz_bytes < dps::kRecordBytes)
        kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "Skip with DPS needs pages of at least 2112 bytes.");
    m_marks.Build(kMarks, KIT_ORIGIN);
    m_pages.Allocate(m_page_sz_bytes, KIT_ORIGIN, "Allocation of DPS Failed.");
    return 0;
}

// Below the record blocks: skipping from start; the record blocks: top-down.
int BBMgr_Skip_DPS::BlockNumTranslate(u32 log, u32 phys[4], u32 start) {
    const u32 n = NumBlocksProgGet();
    if (log + dps::kRecordBlocks < n) {
        const kit::Origin at = KIT_ORIGIN;
        SkipTranslate(log, phys, start, 0xF, at.line, at.file);
        return 0;
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = kit::TopDown(kit::Listed(*this, i), m_dev_blocks, n - log);
    return 0;
}

void BBMgr_Skip_DPS::RecordPatch(int lane, u8* page) const {
    const kit::LaneList list = kit::Listed(*this, lane);

    u32 v = dps::Get32(page + dps::kBlockOff);
    for (u32 e = 0; e < list.count && list[e] <= v; ++e) ++v;
    dps::Put32(page + dps::kBlockOff, v);
    dps::Put32(page + dps::kBadCountOff, list.count);

    u32 entry[dps::kEntries];
    for (u32 j = 0; j < dps::kEntries; ++j) entry[j] = dps::Get32(page + dps::EntryBlockOff(j));
    // The translated entries: the leading run of rising block numbers.
    u32 c = 14;
    for (u32 j = 1; j < 15; ++j)
        if (entry[j] <= entry[j - 1]) {
            c = j;
            break;
        }
    for (u32 e = 0; e < list.count; ++e)
        for (u32 j = 0; j < c; ++j)
            if (entry[j] >= list[e]) ++entry[j];
    for (u32 e = list.count; e > 0; --e)
        if (list[e - 1] >= entry[15]) --entry[15];
    for (u32 j = 0; j < c; ++j) dps::Put32(page + dps::EntryBlockOff(j), entry[j]);
    dps::Put32(page + dps::EntryBlockOff(15), entry[15]);

    for (u32 s = 0; s < 4; ++s) {
        u8* sector = page + s * dps::kSectorBytes;
        EccStoreLowFirst(sector + dps::kSectorEccOff, make_ecc_512byte(sector), 3);
    }
}

int BBMgr_Skip_DPS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk + dps::kRecordBlocks < NumBlocksProgGet() || page != 0) return 0;
    const u8* image = data[0];
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        std::memcpy(m_pages.Lane(i), image, m_page_sz_bytes);
        RecordPatch(i, m_pages.Lane(i));
    }
    m_pages.Serve(mode, data);
    return 0;
}

BB_SCHEME_REGISTER(0x54, "Skip with DPS", "..\\BBMgr_Skip_DPS.cpp", BBMgr_Skip_DPS::Construct);
