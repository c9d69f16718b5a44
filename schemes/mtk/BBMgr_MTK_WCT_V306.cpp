// "MTK WCT/SE2/CS5 Style V306": the MediaTek WCT layout (WctLayout.h) for
// targets whose code area may end with a B-image, with a U-image in front
// of it. It prints nothing on the debug channel. What differs:
//
// Attribute bits: 0x80 B-image, only the last code partition; 0x10
// U-image, only the last code partition or (mode 1) the one in front of a
// B-image; 0x40 FMD5: the partition's first block of the map table serves
// its last block (its blocks' entries rotated by one), and in mode 1 its
// first block holds a block table as with 0x01.
// Mode 1 without a file-system partition: every partition is code.
// Mode 1 list and space pages: a B-image last partition is counted out (a
// U-image last one is not), and a U-image u in front of it too: its list
// entry keeps the image's 16 bytes, its space slot is 12 zero bytes. The
// space page's 16-byte slot at 128: u32 first, u32 last entry of the U-image
// u (else 8 bytes 0xFF), then those of a B-image last partition (else 8
// bytes 0xFF).
// Ex-header: each copy's page keeps its own image bytes with the socket's
// entries written over them; the page after is generated only when the
// 128 bytes cross into it.
#include <algorithm>

#include "schemes/mtk/WctLayout.h"

namespace {
constexpr u32 kUImage = 0x10, kLastFirst = 0x40, kBImage = 0x80;

constexpr mtk::WctRules kRules = [] {
    mtk::WctRules r = mtk::kWctRules;
    r.origin = KIT_ORIGIN;
    r.className = nullptr;
    r.lastImage = kBImage;
    r.tableBits = 0x01 | kLastFirst;
    r.allCode = true;
    r.commitGrouped = true;
    return r;
}();
}  // namespace

class BBMgr_MTK_WCT_V306 : public mtk::WctScheme {
public:
    explicit BBMgr_MTK_WCT_V306(BB_CTOR_ARGS) : WctScheme(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MTK_WCT_V306, p); }

protected:
    void CodeCheck() override;
    void PartitionMapped(u32 p, u32* map, u32* index) const override;
    bool ExHeaderPage(int lane, u32 blk, u32 page, kit::PageWriter& w) const override;
    void SpaceSlot(int lane, kit::PageWriter& w) const override;

private:
    bool BLast() const {
        const u32 N = m_num_code_partitions;
        return N && (m_dwPartitionAttribute[N - 1] & kBImage);
    }
};

void BBMgr_MTK_WCT_V306::CodeCheck() {
    m_uimage_index = -1;
    for (u32 k = 0; k + 1 < m_num_code_partitions; ++k) {
        const u32 a = m_dwPartitionAttribute[k];
        if (a & kBImage) kit::Raise(*this, ERR_SETUP, m_rules.origin, "B-Image is not the last code image");
        if (!(a & kUImage)) continue;
        if (!BLast()) kit::Raise(*this, ERR_SETUP, m_rules.origin, "U-Image is not the last code image");
        m_uimage_index = static_cast<int>(k);
    }
}

void BBMgr_MTK_WCT_V306::PartitionMapped(u32 p, u32* map, u32* index) const {
    if (!(m_dwPartitionAttribute[p] & kLastFirst)) return;
    const u32 s = m_dwPartitionStartBlock[p], e = s + m_dwPartitionSize[p];
    std::rotate(map + s, map + s + 1, map + e);
    std::rotate(index + s, index + s + 1, index + e);
}

bool BBMgr_MTK_WCT_V306::ExHeaderPage(int lane, u32 blk, u32 page, kit::PageWriter& w) const {
    if (blk != m_ex_header0 && blk != m_ex_header1) return false;
    const u32 M = m_mainarea_sz_bytes, pg0 = m_ex_addr / M, off = m_ex_addr % M;
    if (page != pg0 && !(page == pg0 + 1 && off + kExBytes > M)) return false;
    // Ex-header bytes from..to - 1 lie in this page from byte at on.
    const u32 from = page == pg0 ? 0 : M - off, to = page == pg0 ? std::min(kExBytes, M - off) : kExBytes;
    const u32 at = page == pg0 ? off : 0;
    u8 ex[kExBytes];
    std::fill(ex, ex + kExBytes, u8{0xFF});
    for (u32 i = from; i < to; ++i) ex[i] = w.ByteGet(at + i - from);
    ExHeaderEntries(lane, ex);
    for (u32 i = from; i < to; ++i) w.Byte(at + i - from, ex[i]);
    return true;
}

void BBMgr_MTK_WCT_V306::SpaceSlot(int lane, kit::PageWriter& w) const {
    const u32 N = m_num_code_partitions;
    w.Fill(128, 16, 0xFF);
    if (UImageOut(N - (Mode() == 1 && BLast() ? 1 : 0))) {
        const u32 u = static_cast<u32>(m_uimage_index);
        w.Le32(128, First(lane, u));
        w.Le32(132, Last(lane, u));
    }
    if (BLast()) {
        w.Le32(136, First(lane, N - 1));
        w.Le32(140, Last(lane, N - 1));
    }
}

BB_SCHEME_REGISTER(0xB9, "MTK WCT/SE2/CS5 Style V306", "..\\BBMgr_MTK_WCT_V306.cpp", BBMgr_MTK_WCT_V306::Construct);
