// "MTK WCT/SE2/CS5 Style V310": the image is an IM file (ImFile.h), a
// complete layout of the target; each socket's blocks are placed by it
// (ImLayout.h) and the pages that tell the target where they went are
// generated per socket (ImPages.h), every page written in the target's
// sector layout.
//
// Logical block 0 is the dummy block: its page 0 is the remark page
// ("MTK: Rmark pattern", default "REMARKED BLOCK", at byte 0; the remarked
// indicator "MTK: Rmark pattern BI", default 0x1234, at byte 512), on each
// socket's highest good block. The host programs block 0, the boot
// regions, the code images and the regions' mapping-table and data blocks.
//
// Power-up, with "bad block detection" on: the page check reads the
// indicator of every block (page 0, byte 512) against 0xFFFF (erased) and
// the remarked value. A socket whose highest block holding either holds
// the remarked value is one the target has used: that block is good and
// every other block whose indicator is not 0xFFFF is bad. On any other
// socket (a fresh one) the engine falls back as its setting says.
//
// The remarked value belongs to the scheme, not the job: one set stays for
// later jobs that do not set it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "schemes/mtk/ImPages.h"

namespace {
constexpr u32 kBiOffset = 512;
constexpr char kRemarkDefault[] = "REMARKED BLOCK";
}  // namespace

class BBMgr_MTK_WCT_V310 : public kit::MappedScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_MTK_WCT_V310(BB_CTOR_ARGS) : MappedScheme(BB_CTOR_PASS), m_maps(*this), m_pages(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MTK_WCT_V310, p); }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override {
        if (m_maps.At(0, log) == kit::kNoBlock) kit::Debug("unused %d blk has called\n", static_cast<int>(log));
        return MappedScheme::BlockNumTranslate(log, phys);
    }
    using MappedScheme::BlockNumTranslate;
    u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void NewDevicesNotify() override {
        BadBlockMgr::NewDevicesNotify();
        m_placed = 0;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_maps.Clear(i);
    }
    bool BadBlocksReadNotify() override;
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    // A block the scan does not reach counts as differing on every lane.
    int BB_InitialHandleBBMark() override {
        for (auto& m : m_biMismatch) std::fill(m.begin(), m.end(), u8{0x0F});
        return 1;
    }
    int BB_MarkGetNumPages(int) override { return 2; }
    int BB_MarkQueryPage(int j, int blk, int& page, u16* data, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int j, int blk, u16* result) override;
    bool BB_GetBadBlockInfo(u8* info) override;

protected:
    const kit::LaneMaps& Maps() const override { return m_maps; }

private:
    void RemarkSettings();
    void Select();
    // Builds lane's page into the scratch page; whether it is generated.
    bool Generate(int lane, u32 blk, u32 page, bool generated);
    void Remark(u32 page, u8* buf) const;
    u32 Word() const { return kBiOffset / m_dev_word_size; }

    // The indicators: [0] erased, [1] remarked.
    static u16 s_goodBi[2];

    mtk::ImFile m_im;
    mtk::ImLane m_lane[MAX_SOCKET_NUM];
    kit::LaneMaps m_maps;
    kit::LanePages m_pages;
    std::vector<u8> m_scratch;
    std::vector<u8> m_biMismatch[2];  // per block, the lanes whose indicator differs
    u8 m_biUnrecognised = 0;
    u8 m_placed = 0;  // lanes whose layout was placed at the last power-up
    std::string m_remark;
};

u16 BBMgr_MTK_WCT_V310::s_goodBi[2] = {0xFFFF, 0x1234};

int BBMgr_MTK_WCT_V310::Initialize() {
    const kit::Origin at = KIT_ORIGIN;
    BadBlockMgr::Initialize();
    // The sector layout: 512 main bytes and 16 spare bytes a sector.
    if (m_mainarea_sz_bytes % 512 || m_mainarea_sz_bytes == 0 || m_spare_sz_bytes * 32 != m_mainarea_sz_bytes)
        kit::Raise(*this, ERR_UNSUPPORTED, at, "Unsupported page geometry: not sectors of 512 + 16 bytes");
    m_im.Read(*this, at, std::min(NumBlocksProgGet(), m_img_blocks));
    // A layout that does not fit a device without bad blocks is the file's fault.
    if (m_lane[0].Place(m_im, m_pages_per_blk, std::vector<u8>(m_dev_blocks, 0), m_dev_blocks - 1)) {
        kit::ImageReader im(*this, at, "IM File Error.\n");
        im.Expect("layout on a device without bad blocks", false, 0);
    }
    RemarkSettings();
    m_maps.Allocate(at, "Not Enough Available Memory for the block maps");
    m_pages.Allocate(m_page_sz_bytes, at, "Not Enough Available Memory for the page buffers");
    m_scratch.assign(m_page_sz_bytes, 0xFF);
    for (auto& m : m_biMismatch) m.assign(m_dev_blocks, 0);
    Select();
    return 0;
}

void BBMgr_MTK_WCT_V310::RemarkSettings() {
    const kit::Origin at = KIT_ORIGIN;
    char* text = nullptr;
    m_remark = kRemarkDefault;
    if (m_prog_api_p->SFStringGet("MTK: Rmark pattern", &text) && text) {
        kit::Debug("MTK: Rmark pattern: %s\n", text);
        // The text lies in front of the indicator.
        if (std::strlen(text) > kBiOffset)
            kit::Raisef(*this, ERR_SETUP, at, "\"MTK: Rmark pattern\" is longer than %u characters",
                        static_cast<unsigned>(kBiOffset));
        m_remark = text;
    }
    u32 v = 0;
    if (m_prog_api_p->SFValueGet("MTK: Rmark pattern BI", &v)) {
        kit::Debug("MTK: Rmark pattern BI: 0x%X\n", v);
        // The erased value would take every fresh device for a used one.
        if ((v & 0xFFFF) == s_goodBi[0])
            kit::Raise(*this, ERR_SETUP, at, "\"MTK: Rmark pattern BI\" 0xFFFF is the erased block's indicator");
        s_goodBi[1] = static_cast<u16>(v);
    }
}

void BBMgr_MTK_WCT_V310::Select() {
    FlashProgAPI* api = m_prog_api_p;
    for (u32 b = 0; b < NumBlocksProgGet(); ++b) api->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    m_im.EachSelected([api](u32 b) { api->BlockEnableSet(BLOCK_OP_PROGRAM, b, true); });
    api->BlockEnableSet(BLOCK_OP_PROGRAM, 0, true);
    api->BlockEnableCommit();
}

bool BBMgr_MTK_WCT_V310::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const u16 active = kit::ActiveLanes();
    bool none = false;
    m_placed = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_maps.Clear(i);
        if (!(active & (1u << i))) continue;
        std::vector<u8> used(m_dev_blocks, 0);
        const kit::LaneList bad = kit::Listed(*this, i);
        for (u32 k = 0; k < bad.count; ++k)
            if (bad[k] < m_dev_blocks) used[bad[k]] = 1;
        // The dummy block's home: the highest good block (the list is ascending).
        const u32 home = bad.count < m_dev_blocks ? kit::TopDown(bad, m_dev_blocks, 1) : m_dev_blocks;
        if (const char* why = m_lane[i].Place(m_im, m_pages_per_blk, std::move(used), home)) {
            if (*why)
                none |= kit::LaneFailf(*this, i, why, static_cast<int>(SocketNumChange(i + 1)));
            else
                none |= m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1) == 0;
            continue;
        }
        std::copy(m_lane[i].map.begin(), m_lane[i].map.end(), m_maps.Lane(i));
        m_placed = static_cast<u8>(m_placed | (1u << i));
    }
    return none;
}

// --- The page check ------------------------------------------------------------

int BBMgr_MTK_WCT_V310::BB_MarkQueryPage(int j, int, int& page, u16* data, u16* mask) {
    page = j / 2;
    const u16 bi = s_goodBi[j % 2];
    kit::BusWords expect(data), care(mask);
    expect.Fill(0, m_page_size + m_spare_size, 0xFFFF);
    care.Fill(0, m_page_size + m_spare_size, 0xFFFF);
    const u32 w = Word();
    if (m_dev_word_size == 1) {
        expect.Put(w, bi & 0xFF), expect.Put(w + 1, bi >> 8);
        care.Put(w, 0xFF00), care.Put(w + 1, 0xFF00);
    } else if (m_dev_word_size == 2) {
        expect.Put(w, bi);
        care.Put(w, 0);
    } else {
        kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "Unsupported data width");
    }
    return 1;
}

u16 BBMgr_MTK_WCT_V310::BB_MarkAnalyzePageResult(int j, int blk, u16* result) {
    if (blk < 0 || static_cast<u32>(blk) >= m_dev_blocks) kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "Parament Error");
    const kit::BusWords r(result);
    const u32 w = Word();
    u16 v = 0;
    if (m_dev_word_size == 1)
        v = r.Get(w) & r.Get(w + 1);  // a lane differs only where both bytes do
    else if (m_dev_word_size == 2)
        v = r.Get(w);
    else
        kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "Unsupported data width");
    m_biMismatch[j % 2][static_cast<u32>(blk)] = static_cast<u8>(v);
    return v;
}

bool BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo(u8* info) {
    bool failed = false;
    for (int lane = 0; lane < MAX_SOCKET_NUM && !failed; ++lane) {
        if (m_prog_api_p->SocketStateGet(static_cast<u16>(4 - lane)) != 1) {
            kit::Debug("Socket %d is not active !\n", 4 - lane);
            continue;
        }
        const u8 bit = static_cast<u8>(1u << lane);
        bool found = false;
        for (u32 b = m_dev_blocks; b-- > 0 && !found;) {
            if (!(m_biMismatch[1][b] & bit)) {
                m_biMismatch[0][b] = static_cast<u8>(m_biMismatch[0][b] & ~bit);
                found = true;
            } else if (!(m_biMismatch[0][b] & bit)) {
                failed = true;  // a fresh device
                found = true;
            }
        }
        if (!found) {
            char line[120];
            std::snprintf(line, sizeof line,
                          "BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n",
                          4 - lane);
            m_prog_api_p->EvtLogPost(line);
            failed = true;
        }
    }
    m_biUnrecognised = failed ? 1 : 0;
    if (failed || !info) return false;
    std::memcpy(info, m_biMismatch[0].data(), m_dev_blocks);
    return true;
}

// --- Pages -----------------------------------------------------------------------

bool BBMgr_MTK_WCT_V310::Generate(int lane, u32 blk, u32 page, bool generated) {
    const mtk::ImLane& l = m_lane[lane];
    kit::PageWriter w(m_scratch.data(), m_mainarea_sz_bytes, m_bus_width);
    const mtk::ImEntry* boot0 = m_im.Boot0();
    const mtk::ImEntry* code0 = m_im.Code0();
    if (boot0 && blk == boot0->start && page == 1) {
        mtk::BrlytPage(m_im, l, w);
        generated = true;
    } else if (code0 && blk == code0->start) {
        generated = page == 0 || page == 2 || page == 3;
        if (page == 0) mtk::CbrPage(l, w);
        if (page == 2) mtk::ListPage(m_im, l, w);
        if (page == 3) mtk::SpacePage(m_im, l, m_pages_per_blk, w);
    }
    for (u32 k = 1; k < m_im.codeImages; ++k) {
        const mtk::ImEntry& e = m_im.images[k];
        if (!(e.attr & (mtk::kImTable | mtk::kImLastFirst)) || e.start != blk) continue;
        generated = mtk::CodeTablePage(m_im, l, k, page, m_mainarea_sz_bytes, w);
    }
    u32 d = 0, r = 0;
    if (const mtk::FsRegion* g = m_im.TableRegion(blk, &d, &r)) {
        const std::vector<mtk::Replacement>& edits = l.edits[d][r];
        const u64 tablePage = u64(blk - g->Mapping()) * m_pages_per_blk + page;
        if (!edits.empty() && tablePage * m_mainarea_sz_bytes < g->tableBytes) {
            mtk::RegionTableEdit(*g, edits, static_cast<u32>(tablePage), m_mainarea_sz_bytes, w);
            generated = true;
        }
    }
    return generated;
}

void BBMgr_MTK_WCT_V310::Remark(u32 page, u8* buf) const {
    std::memset(buf, 0xFF, m_page_sz_bytes);
    if (page != 0) return;
    kit::PageWriter w(buf, m_mainarea_sz_bytes, m_bus_width);
    w.Bytes(0, m_remark.data(), static_cast<u32>(m_remark.size()));
    w.Le16(kBiOffset, s_goodBi[1]);
}

int BBMgr_MTK_WCT_V310::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    const u8* image = data[0];
    mode = DATA_MODE_SHARED;
    u8* shared = m_pages.Lane(0);
    if (blk == 0)
        Remark(page, shared);
    else
        mtk::SectorLayout(shared, image, m_mainarea_sz_bytes);
    bool generated = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        data[i] = shared;
        if (blk == 0 || !((m_placed >> i) & 1u)) continue;
        std::memcpy(m_scratch.data(), image, m_page_sz_bytes);
        generated = Generate(i, blk, page, generated);
        // Once one socket's page is generated, each after it gets its own
        // copy with fresh parity.
        if (!generated) continue;
        mtk::SectorLayout(m_pages.Lane(i), m_scratch.data(), m_mainarea_sz_bytes);
        mtk::SectorParity(m_pages.Lane(i), m_page_sz_bytes, m_bus_width == 16);
        data[i] = m_pages.Lane(i);
        mode = DATA_MODE_PER_SOCKET;
    }
    m_maps.Restrict(blk, mode, data);
    return 0;
}

BB_SCHEME_REGISTER(0xE8, "MTK WCT/SE2/CS5 Style V310", "..\\BBMgr_MTK_WCT_V310.cpp", BBMgr_MTK_WCT_V310::Construct);
