// "Datalight FlashFX Pro 3.3": the layout the FlashFX Pro 3.3 flash manager
// reads. D blocks, I image blocks, M the bad-block allowance ("BB: max
// allowed", default D x 24 / 1024), R = M + 2 the blocks the header covers.
// The image keeps its own blocks from block 0; the top M blocks, D - M to
// D - 1, are the reserved area and are not programmed from the image. In it,
// per socket, the highest good block is the second header block (Next), the
// good block below it the header block, and the further good blocks, from
// the top down, replace the socket's bad blocks below the area, lowest bad
// block first; a bad block of the area is its own entry. The header page
// goes to the header block in place of image block I - 2.
//
// DBBMHeader, little-endian, as the target reads it (on a 16-bit bus the two
// bytes of each word exchanged), on the header block's pages 0, 1, ... with
// one main area each; the page's spare area is the image's:
//   0   8  "dBBM5.00"
//   8   4  serial number ("Serial Number", default 0)
//   12  4  12
//   16  2  pages per block
//   18  1  n, the smallest n >= 1 with 2^n >= main bytes;  19  1  0
//   20  2  R;   22  2  0
//   24  4  D - R
//   28  4  R
//   32  4  1
//   36  4  Next (its three low bytes; the fourth 0)
//   40  4  0
//   44  4  CRC-32 (IEEE 802.3) of bytes 0 .. 4R + 47, this field 0
//   44 + 4k, k = 1 .. R: block D - k: 0xFFFFFFFF unused; b when it replaces
//          bad block b, or is itself bad (b = D - k); 0x10000000 | D - k for
//          the header block and Next
//   then 0xFF to the end of the last page.
//
// A socket whose bad blocks need more replacements than the area's good
// blocks hold fails alone: replacements never come from below the area,
// where the image lies.
#include "schemes/vendorfs/BBMgr_Datalight_v33.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr u8 kTag[8] = {'d', 'B', 'B', 'M', '5', '.', '0', '0'};
constexpr u32 kFields = 48;
constexpr u32 kHeaderMark = 0x10000000u;
constexpr u32 kEntryUnused = 0xFFFFFFFFu;

constexpr kit::ReplaceRules kRules = {
    .origin = KIT_ORIGIN,
    .shortage = "Not enough good blocks in the reserved area to replace the bad blocks on Skt%d\n",
    .args = kit::ARGS_LANE,
    // The area's own bad blocks hold no data: they take no replacement.
    .reserveBlocksTake = false,
    // Next, then the header block.
    .ownBlocks = 2,
};
}  // namespace

BBMgrDatalight_v33::BBMgrDatalight_v33(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS), m_repl(*this, kRules) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_HeaderPhyBlock[i] = m_dev_blocks - 2;
        m_HeaderPhyBlockNext[i] = m_dev_blocks - 1;
    }
}

BBMgrDatalight_v33::~BBMgrDatalight_v33() { kit::Debug("BBMgrDatalight_v33: dtor\n"); }

int BBMgrDatalight_v33::Initialize() {
    const u32 D = m_dev_blocks, I = m_img_blocks;
    u32 M = D * 24 / 1024;
    u32 value = 0;
    // A value of D or more is no allowance and is ignored.
    if (m_prog_api_p->SFValueGet("BB: max allowed", &value) && value < D) M = value;
    // The area holds the two header blocks, and the header the area and
    // the two blocks below it.
    if (M < 2 || M > D - 2)
        kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN,
                    "BB: max allowed = %u: the reserved area must hold 2 to %u blocks of this device's %u.",
                    static_cast<unsigned>(M), static_cast<unsigned>(D - 2), static_cast<unsigned>(D));
    if (I < 2 || I > D)
        kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN, "The image's %u blocks do not fit the layout (2 to %u blocks).",
                    static_cast<unsigned>(I), static_cast<unsigned>(D));
    m_blk_bad_max = M;
    m_ReservedAreaBlocks = M + 2;
    kit::Debug("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", static_cast<unsigned>(M),
               static_cast<unsigned>(m_ReservedAreaBlocks));
    m_prog_api_p->SFValueGet("Serial Number", &m_SerialNumber);
    kit::Debug("Serial Number = 0x%X\n", static_cast<unsigned>(m_SerialNumber));
    BadBlockMgr::Initialize();

    m_HeaderBytes = 4 * m_ReservedAreaBlocks + kFields;
    // The header's pages lie in one block.
    if (m_HeaderBytes / m_mainarea_sz_bytes >= m_pages_per_blk)
        kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN,
                    "BB: max allowed = %u: the header of %u bytes does not fit one block of this device.",
                    static_cast<unsigned>(M), static_cast<unsigned>(m_HeaderBytes));
    m_HeaderBuf.Allocate(m_HeaderBytes + m_page_sz_bytes, KIT_ORIGIN, "NO enough memory gotten\n");
    m_PageBuf.Allocate(m_page_sz_bytes, KIT_ORIGIN, "NO enough memory gotten\n");
    m_repl.pool.Set(D - M, M, true);

    char text[300];
    if (I < D) {
        std::snprintf(text, sizeof text,
                      "WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, "
                      "Please note the block#%dth within your data file have to be empty, otherwise this BBM CANNOT "
                      "work properly!\n",
                      static_cast<int>(I), static_cast<int>(D), static_cast<int>(I - 2));
        m_prog_api_p->EvtLogPost(text);
    }
    std::snprintf(text, sizeof text,
                  "Please note the blocks from #%d to #%d of data file will be truncated as this is bad block reserved "
                  "area!\n",
                  static_cast<int>(D - M), static_cast<int>(D - 1));
    m_prog_api_p->EvtLogPost(text);
    for (u32 b = D - 1; b + 1 > D - M; --b)
        if (b < I && b != I - 2) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, I - 2, true);
    m_prog_api_p->BlockEnableCommit();
    m_prog_api_p->EvtLogPost("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
    return 0;
}

bool BBMgrDatalight_v33::HeaderBlocksFind() {
    const u32 D = m_dev_blocks, low = D - m_blk_bad_max;
    const u16 active = kit::ActiveLanes();
    bool noneLeft = false;
    for (int i = 0; i < MAX_SOCKET_NUM && !noneLeft; ++i) {
        if (!(active & (1u << i))) continue;
        const kit::LaneList bad = kit::Listed(*this, i);
        u32 next = D, header = D;
        for (u32 b = D; b-- > low && header == D;) {
            if (bad.Has(b)) continue;
            (next == D ? next : header) = b;
        }
        if (next == D)
            noneLeft = kit::LaneFailf(*this, i, "FAILED to found m_HeaderPhyBlockNext at dut%d", i);
        else if (header == D)
            noneLeft = kit::LaneFailf(*this, i, "FAILED to found m_HeaderPhyBlock at dut%d", i);
    }
    return noneLeft;
}

bool BBMgrDatalight_v33::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify() || HeaderBlocksFind()) return true;
    const u32 dataEnd = m_dev_blocks - m_blk_bad_max;
    if (m_repl.Build(m_img_blocks < dataEnd ? m_img_blocks : dataEnd)) return true;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_HeaderPhyBlockNext[i] = m_repl.Own(i, 0);
        m_HeaderPhyBlock[i] = m_repl.Own(i, 1);
    }
    return BMPBufferGenerate();
}

bool BBMgrDatalight_v33::BMPBufferGenerate() {
    const u32 D = m_dev_blocks, R = m_ReservedAreaBlocks;
    u8 shift = 1;
    while ((1u << shift) < m_mainarea_sz_bytes) ++shift;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        kit::PageWriter h(m_HeaderBuf.Lane(i), m_HeaderBuf.Bytes(), m_bus_width);
        h.Fill(0, m_HeaderBytes, 0xFF);
        if (m_repl.Out(i) || !(kit::ActiveLanes() & (1u << i)) || m_HeaderPhyBlock[i] >= D ||
            m_HeaderPhyBlockNext[i] >= D)
            continue;
        h.Bytes(0, kTag, sizeof kTag);
        h.Le32(8, m_SerialNumber);
        h.Le32(12, 12);
        h.Le16(16, static_cast<u16>(m_pages_per_blk));
        h.Byte(18, shift);
        h.Byte(19, 0);
        h.Le16(20, static_cast<u16>(R));
        h.Le16(22, 0);
        h.Le32(24, D - R);
        h.Le32(28, R);
        h.Le32(32, 1);
        h.Le32(36, m_HeaderPhyBlockNext[i] & 0xFFFFFFu);
        h.Le32(40, 0);
        h.Le32(44, 0);
        // Entry k of block D - k; blocks outside the covered ones have none.
        auto entry = [&h, D, R](u32 blk, u32 v) {
            if (blk < D && D - blk <= R) h.Le32(kFields + 4 * (D - 1 - blk), v);
        };
        for (const BadBlkTable& e : m_repl.Pairs(i)) {
            if (e.repl_blk != kit::kNoBlock)
                entry(e.repl_blk, e.bad_blk & 0x0FFFFFFFu);
            else if (m_repl.pool.Inside(e.bad_blk))
                entry(e.bad_blk, e.bad_blk & 0x0FFFFFFFu);
        }
        entry(m_HeaderPhyBlock[i], kHeaderMark | m_HeaderPhyBlock[i]);
        entry(m_HeaderPhyBlockNext[i], kHeaderMark | m_HeaderPhyBlockNext[i]);
        u32 reg = CRC32_IEEE.Begin();
        for (u32 k = 0; k < m_HeaderBytes; ++k) {
            const u8 b = h.ByteGet(k);
            reg = CRC32_IEEE.Update(reg, &b, 1);
        }
        h.Le32(44, CRC32_IEEE.End(reg));
    }
    return false;
}

int BBMgrDatalight_v33::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (log == m_img_blocks - 2) {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = m_repl.Out(i) ? kit::kNoBlock : m_HeaderPhyBlock[i];
        kit::Debug("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n", static_cast<int>(phys[0]),
                   static_cast<int>(phys[1]), static_cast<int>(phys[2]), static_cast<int>(phys[3]));
        return 0;
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = m_repl.Translate(i, log);
        // A bad block of the reserved area is its own entry; the image
        // never programs it.
        if (phys[i] == kit::kNoBlock && !m_repl.Out(i) && m_repl.pool.Inside(log)) phys[i] = log;
    }
    return 0;
}

int BBMgrDatalight_v33::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (!HeaderPage(blk, page)) return 0;
    const u8* image = data[0];
    const u32 main = m_mainarea_sz_bytes;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        u8* out = m_PageBuf.Lane(i);
        std::memcpy(out, image, m_page_sz_bytes);
        std::memcpy(out, m_HeaderBuf.Lane(i) + page * main, main);
    }
    m_PageBuf.Serve(mode, data);
    return 0;
}

BB_SCHEME_REGISTER(0xCE, "Datalight FlashFX Pro 3.3", "..\\BBMgr_Datalight_v33.cpp", BBMgrDatalight_v33::Construct);
