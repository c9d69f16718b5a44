// "Skip HCC EFFS": Skip Bad Blocks, and the last page of logical block 0
// replaced, per socket, by the socket's bad-block list page in the layout
// of the target's flash file system (fixed offsets of a page of 2048 data
// and 64 spare bytes; on a larger page they lie in the main area, and a
// page too small to hold them is refused at Initialize):
//   0..3          42 23 1A BB
//   4..7          CRC32_HCC_EFFS of bytes 8..2047, low byte first
//   8, 9          n, the socket's listed bad blocks, low byte first
//   10..10+2n-1   each listed bad block, 16 bits low byte first, ascending
//   ..2047        0xFF
//   2048..2051    0xFF
//   2052..2055    check word of bytes 0..2047 (CRC in place), low byte first
//   2056..2059    53 74 98 78
//   rest          0xFF to the end of the page
// Check word: the XOR, over every 1 bit of the data with k = 8 x byte index
// + bit index (bit 0 the least significant), of k x 65536 + 65535 - k.
// On a 16-bit bus the target reads each word low byte first: the page is
// built in its bytes and then put in bus order.
#include "bbm/kit/kit.h"

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
public:
    explicit BBMgr_Skip_HCC_EFFS(BB_CTOR_ARGS)
        : BBMgr_Skip(BB_CTOR_PASS), m_page_bytes(m_page_sz_bytes), m_list_pages(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_HCC_EFFS, p); }

    int Initialize() override;
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_HCC_EFFS() override { kit::Debug("BBMgr_Skip_HCC_EFFS: dtor\n"); }

    static void CalculateECC_SpareArea(u8* out, const u8* data, u32 length);

private:
    static constexpr u32 kData = 2048;  // bytes the CRC and the check word cover
    static constexpr u32 kListAt = 10;
    static constexpr u32 kCheckAt = 2052;
    static constexpr u32 kTailAt = 2056;
    static constexpr u32 kListMax = (kData - kListAt) / 2;
    static constexpr u32 kPageMin = kTailAt + 4;  // bytes the page's layout reaches

    void ListBuild(int lane);

    u32 m_page_bytes;
    kit::LanePages m_list_pages;
};

int BBMgr_Skip_HCC_EFFS::Initialize() {
    BadBlockMgr::Initialize();
    if (m_page_bytes < kPageMin)
        kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN, "Skip HCC EFFS needs pages of at least %u bytes (%u bytes).",
                    kPageMin, m_page_bytes);
    m_list_pages.Allocate(m_page_bytes, KIT_ORIGIN, "Not Enough Available Memory for the list pages");
    return 0;
}

bool BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify() {
    const bool r = BadBlockMgr::BadBlocksReadNotify();
    bool noneLeft = false;
    kit::TableFits(*this, kListMax, noneLeft);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) ListBuild(i);
    return r || noneLeft;
}

void BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(u8* out, const u8* data, u32 length) {
    u32 w = 0;
    for (u32 i = 0; i < length; ++i)
        for (u32 b = 0; b < 8; ++b)
            if ((data[i] >> b) & 1u) {
                const u32 k = 8 * i + b;
                w ^= k * 65536u + 65535u - k;
            }
    for (u32 k = 0; k < 4; ++k) out[k] = static_cast<u8>(w >> (8 * k));
}

void BBMgr_Skip_HCC_EFFS::ListBuild(int lane) {
    u8* page = m_list_pages.Lane(lane);
    kit::PageWriter w(page, m_page_bytes, 8);
    w.Fill(0, w.Size(), 0xFF);
    w.Bytes(0, "\x42\x23\x1A\xBB", 4);
    w.Bytes(kTailAt, "\x53\x74\x98\x78", 4);
    const kit::LaneList list = kit::Listed(*this, lane);
    // A list too long for the page is cut; its socket has been failed.
    const u32 n = list.count < kListMax ? list.count : kListMax;
    w.Le16(8, static_cast<u16>(list.count));
    for (u32 k = 0; k < n; ++k) w.Le16(kListAt + 2 * k, static_cast<u16>(list[k]));
    w.Le32(4, CRC32_HCC_EFFS.Compute(page + 8, kData - 8));
    CalculateECC_SpareArea(page + kCheckAt, page, kData);
    BBMgr_SwapEndian(page, m_page_bytes, nullptr, static_cast<u8>(m_bus_width));
}

int BBMgr_Skip_HCC_EFFS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk != 0 || page != m_pages_per_blk - 1) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    m_list_pages.Serve(mode, data);
    return 0;
}

BB_SCHEME_REGISTER(0xA6, "Skip HCC EFFS", "..\\BBMgr_Skip_HCC_EFFS.cpp", BBMgr_Skip_HCC_EFFS::Construct);
