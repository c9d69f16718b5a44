// "Lexmark RBA style": a target whose loader finds its bad-block
// replacements in a table in block 0. The top N blocks of the device are the
// reserved area (RBA), never programmed; the k-th smallest listed bad block
// of a socket (k from 1) is replaced by block Next - k, Next the block just
// above the replacements (the device's end unless a setting moves it); a
// replacement itself listed is followed to its own.
//
// Block 0 of each socket, over the image's pages (offsets in the page
// buffer as the module sends it, main area of 512 or 2048 bytes):
//   page 0     six 32-bit header fields, in the swap mode's byte order:
//                0x44 maker ID (byte 0), device ID (byte 1)
//                0x48 bus words per block   0x4C bus words per device
//                0x68 the bad-block allowance
//                0x6C the table's byte address in block 0 (page 30 of
//                     512-byte pages: 15360; page 63 + 1024 of 2048-byte
//                     pages: 130048)
//                0x84 main bytes per page
//   table page (30, or 63 at byte 1024) one 32-bit entry per listed bad
//              block, in list order: bad << 16 | replacement (low 16 bits
//              of each), in the swap mode's byte order; the bytes after
//              the last entry the image's
// Swap modes, bytes of a value b3 b2 b1 b0 in address order: 2 (default)
// b0 b1 b2 b3; 1 b2 b3 b0 b1; any other b3 b2 b1 b0.
// The 16 spare bytes of the 512-byte sector holding the header (sector 0)
// or the table (512-byte pages: sector 0; 2048-byte pages: sector 2, spare
// bytes 32-47): byte 0 = 0x00, bytes 1-3 the sector's CRC byte three times,
// bytes 4-15 its 32-bit ECC word, little-endian, three times; both over the
// sector with the four bytes of each 32-bit word in reverse order:
//   CRC  CRC16_LEXMARK (0x8408 reflected, init 0xFFFF), its low byte;
//   ECC  bits 27-19 LPe_8 .. LPe_0, 18 c0^c1^c2^c3, 17 c0^c1^c4^c5,
//        16 c0^c2^c4^c6, 11-3 LPo_8 .. LPo_0, 2 c4^c5^c6^c7,
//        1 c2^c3^c6^c7, 0 c1^c3^c5^c7 (c the XOR of the bytes, LPe_k /
//        LPo_k the parity of the odd-parity bytes whose index has bit k
//        clear / set).
//
// At power-up the table page is read back: a page whose spare area holds
// its sector's code, and whose 64 entry places (in the swap mode's order;
// a place whose bad-block half is 0xFFFF is empty) name blocks of the
// device, gives each socket's bad blocks. Fresh devices (no table on any
// socket) are scanned for the factory marks; a socket without a table
// beside sockets with one (garbage, a foreign device) fails alone.
#include <cstdio>
#include <cstring>

#include "bbm/kit/kit.h"

namespace {

constexpr u32 kEntries = 64;  // the entry places the target reads
constexpr u32 kTableAt = 0xB0;

constexpr kit::TableRules kTable = {
    .origin = KIT_ORIGIN,
    .name = "Lexmark RBA table",
    .copies = kit::COPIES_FIRST,
    // The header's spare byte 0 lies where the factory marks a large page's
    // block bad: a device that carries the layout reads block 0 as bad at a
    // factory-mark scan, so only fresh devices are scanned.
    .missing = kit::MISSING_FAIL,
    .missingText = "No valid replacement table on DUT%d\n",
    .bufferOrder = true,
};

void GenerateECCandCRC_512(const u8* sector, u32* ecc, u8* crc) {
    *crc = static_cast<u8>(CRC16_LEXMARK.Compute(sector, 512));
    const LineColumnParity lc = LineColumnParityOf(sector, 512);
    auto c = [&lc](int k) { return u32(lc.x >> k) & 1; };
    u32 e = 0;
    for (int k = 0; k < 9; ++k) e |= u32(lc.E(k)) << (19 + k) | u32(lc.O(k)) << (3 + k);
    e |= (c(0) ^ c(1) ^ c(2) ^ c(3)) << 18 | (c(0) ^ c(1) ^ c(4) ^ c(5)) << 17 | (c(0) ^ c(2) ^ c(4) ^ c(6)) << 16;
    e |= (c(4) ^ c(5) ^ c(6) ^ c(7)) << 2 | (c(2) ^ c(3) ^ c(6) ^ c(7)) << 1 | (c(1) ^ c(3) ^ c(5) ^ c(7));
    *ecc = e;
}

// The sector's 16 spare bytes as the layout gives them.
void SectorCode(const u8* sector, u8* spare) {
    u8 reversed[512];
    for (u32 i = 0; i < 512; ++i) reversed[i] = sector[(i & ~3u) | (3 - (i & 3))];
    u32 ecc;
    u8 crc;
    GenerateECCandCRC_512(reversed, &ecc, &crc);
    spare[0] = 0;
    for (u32 k = 1; k < 4; ++k) spare[k] = crc;
    for (u32 k = 0; k < 3; ++k) kit::Le32Put(spare + 4 + 4 * k, ecc);
}

}  // namespace

class BBMgrLexmarkRBA : public kit::ReadBackScheme<BadBlockMgr>, private kit::TableCodec {
public:
    explicit BBMgrLexmarkRBA(BB_CTOR_ARGS) : ReadBackScheme(BB_CTOR_PASS, kTable, *this) {
        m_NumReservedBlks = m_blk_bad_max;
        m_NextReservedBlk = m_dev_blocks;
        kit::Debug("BBMgrLexmarkRBA: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgrLexmarkRBA, p); }
    ~BBMgrLexmarkRBA() override;

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override { return BlockNumTranslate(log, phys, 0); }
    u32 NumBlocksProgGet() override {
        const u32 user = m_dev_blocks - m_NumReservedBlks;
        return m_img_blocks < user ? m_img_blocks : user;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    u32 ErrorBitsAllowedPerSector(int blk) override {
        const s64 b = blk, start = s32(m_NoErrBitsStart);
        return b >= start && b < start + s32(m_NoErrBitsNum) ? 0 : 0xFFFFFFFFu;
    }
    u32 TotallyErrorBitsAllowedInBlock(int) override { return m_MaxErrBitsPerBlk; }
    virtual int BlockNumTranslate(u32 log, u32 phys[4], u32 start);

private:
    // The table codec: block 0's table page.
    u32 Places() const override { return 1; }
    kit::TablePlace Place(u32) const override { return {0, TablePage()}; }
    const char* Check(const kit::TablePage& page) const override;
    void Decode(const kit::TablePage& page, kit::TableEntries& out) const override;

    u32 TablePage() const { return m_mainarea_sz_bytes == 512 ? 30 : 63; }
    u32 TableOffset() const { return m_mainarea_sz_bytes == 512 ? 0 : 1024; }
    u32 MostEntries() const { return m_NumReservedBlks < kEntries ? m_NumReservedBlks : kEntries; }
    const u8* Order() const;
    void Put32(u8* at, u32 v) const;
    u32 Get32(const kit::TablePage& page, u32 at) const;
    u32 Follow(int lane, u32 blk) const;

    u32 m_NumReservedBlks = 0;
    u32 m_NextReservedBlk = 0;
    u32 m_DataSwapMode = 2;
    u32* m_ReplBlk_p[MAX_SOCKET_NUM] = {};
    u32 m_ManufID = 0, m_DeviceID = 0;
    u32 m_TableAddr = 0;
    u32 m_MaxErrBitsPerBlk = 0xFFFFFFFFu;
    u32 m_NoErrBitsStart = 0, m_NoErrBitsNum = 0;
    u8 m_failed = 0;  // lanes served nowhere
    kit::LanePages m_TablePage{*this};
    kit::LanePages m_out{*this};
};

BBMgrLexmarkRBA::~BBMgrLexmarkRBA() {
    kit::Debug("BBMgrLexmarkRBA: dtor\n");
    for (u32*& p : m_ReplBlk_p) {
        if (p) m_prog_api_p->BufferFree(p);
        p = nullptr;
    }
}

int BBMgrLexmarkRBA::Initialize() {
    BadBlockMgr::Initialize();
    const kit::Origin at = KIT_ORIGIN;
    m_ManufID = kit::RequiredSetting(*this, "Lex: Manufactory ID", "Missed Special Feature 'Lex: Manufactory ID'", at);
    m_DeviceID = kit::RequiredSetting(*this, "Lex: Device ID", "Missed Special Feature 'Lex: Device ID'", at);
    m_NumReservedBlks = kit::RequiredSetting(*this, "Lex: Number of Reserved blocks",
                                             "Missed Special Feature 'Lex: Number of Reserved blocks'", at);
    if (m_NumReservedBlks > m_dev_blocks)
        kit::Raise(*this, ERR_SETUP, at, "the value of 'Lex: Number of Reserved blocks' is over range!");
    m_NextReservedBlk = m_dev_blocks;
    m_prog_api_p->SFValueGet("Lex: Next Block of Reserved Area", &m_NextReservedBlk);
    // Every replacement a block of the device.
    if (m_NextReservedBlk > m_dev_blocks || m_NextReservedBlk < MostEntries())
        kit::Raise(*this, ERR_SETUP, at, "the value of 'Lex: Next Block of Reserved Area' is over range!");
    m_prog_api_p->SFValueGet("Lex: Data Swap Mode", &m_DataSwapMode);
    m_prog_api_p->SFValueGet("Max Error Bits Per Block", &m_MaxErrBitsPerBlk);
    char text[200];
    std::snprintf(text, sizeof text, "Only #%d error-bits allowed at maximum per block\n",
                  static_cast<int>(m_MaxErrBitsPerBlk));
    MgrLogMsg(text, sizeof text);
    m_prog_api_p->SFValueGet("No Error Bits Area: Start Block", &m_NoErrBitsStart);
    m_prog_api_p->SFValueGet("No Error Bits Area: Num Blocks", &m_NoErrBitsNum);
    std::snprintf(text, sizeof text, "#%d Block(s) from #%d DO NOT allow error-bits\n",
                  static_cast<int>(m_NoErrBitsNum), static_cast<int>(m_NoErrBitsStart));
    MgrLogMsg(text, sizeof text);
    // The target's table lies where its page size puts it; there is none
    // for other pages.
    if (m_mainarea_sz_bytes != 512 && m_mainarea_sz_bytes != 2048)
        kit::Raisef(*this, ERR_UNSUPPORTED, at, "Lexmark RBA: main areas of %u bytes per page are not supported",
                    static_cast<unsigned>(m_mainarea_sz_bytes));
    if (m_pages_per_blk <= TablePage() || m_spare_sz_bytes < 16 * (TableOffset() / 512 + 1))
        kit::Raisef(*this, ERR_UNSUPPORTED, at, "Lexmark RBA: blocks of %u pages hold no table page",
                    static_cast<unsigned>(m_pages_per_blk));
    m_TableAddr = TablePage() * m_mainarea_sz_bytes + TableOffset();
    for (u32 b = m_dev_blocks - m_NumReservedBlks; b < m_dev_blocks; ++b)
        m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    m_prog_api_p->BlockEnableCommit();
    for (u32*& p : m_ReplBlk_p) {
        if (!p) p = static_cast<u32*>(m_prog_api_p->BufferAlloc(4 * (m_NumReservedBlks + 1)));
        if (!p) kit::Raise(*this, ERR_SETUP, at, "No Enough memory allocated\n");
    }
    m_TablePage.Allocate(m_page_sz_bytes, at, "No Enough memory allocated\n");
    m_out.Allocate(m_page_sz_bytes, at, "No Enough memory allocated\n");
    m_table.Begin();
    return 0;
}

// Which byte of a value (0 the least significant) each address holds.
const u8* BBMgrLexmarkRBA::Order() const {
    static constexpr u8 kOrders[3][4] = {{3, 2, 1, 0}, {2, 3, 0, 1}, {0, 1, 2, 3}};
    return kOrders[m_DataSwapMode == 1 ? 1 : m_DataSwapMode == 2 ? 2 : 0];
}

void BBMgrLexmarkRBA::Put32(u8* at, u32 v) const {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<u8>(v >> (8 * Order()[k]));
}

u32 BBMgrLexmarkRBA::Get32(const kit::TablePage& page, u32 at) const {
    u32 v = 0;
    for (u32 k = 0; k < 4; ++k) v |= u32(page.Byte(at + k)) << (8 * Order()[k]);
    return v;
}

bool BBMgrLexmarkRBA::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool noneLeft = false;
    m_failed = 0;
    const u16 active = kit::ActiveLanes();
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        const kit::LaneList bad = kit::Listed(*this, lane);
        const u32 L = bad.count;
        u8* t = m_TablePage.Lane(lane);
        std::memset(t, 0xFF, m_page_sz_bytes);
        // A lane the framework failed (or not in the job) is served nowhere.
        if (!(active & (1u << lane))) {
            m_failed |= static_cast<u8>(1u << lane);
            continue;
        }
        // The table holds at most 64 entries, the reserve at most its size.
        if (L > MostEntries()) {
            m_failed |= static_cast<u8>(1u << lane);
            noneLeft |= kit::LaneFailf(*this, lane, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                                       static_cast<int>(L), kit::LaneNumber(kit::LABEL_SOCKET, lane),
                                       static_cast<int>(MostEntries()));
            continue;
        }
        for (u32 j = 0; j < L; ++j) {
            u32 r = 0;
            for (u32 k = 0; k < L; ++k) r += bad[k] <= bad[j];
            m_ReplBlk_p[lane][j] = m_NextReservedBlk - r;
        }
        // A data block whose replacements lead back to a bad block has no
        // good block.
        for (u32 j = 0; j < L; ++j)
            if (bad[j] < NumBlocksProgGet() && Follow(lane, bad[j]) == kit::kNoBlock) {
                m_failed |= static_cast<u8>(1u << lane);
                noneLeft |= kit::LaneFailf(*this, lane, "No good replacement for block %d on DUT%d\n",
                                           static_cast<int>(bad[j]), kit::LaneNumber(kit::LABEL_SOCKET, lane));
                break;
            }
        if (m_failed & (1u << lane)) continue;
        Put32(t + 0x44, (m_ManufID & 0xFF) | (m_DeviceID & 0xFF) << 8);
        Put32(t + 0x48, m_main_size * m_pages_per_blk);
        Put32(t + 0x4C, m_dev_blocks * m_main_size * m_pages_per_blk);
        Put32(t + 0x68, m_blk_bad_max);
        Put32(t + 0x6C, m_TableAddr);
        Put32(t + 0x84, m_mainarea_sz_bytes);
        for (u32 j = 0; j < L; ++j)
            Put32(t + kTableAt + 4 * j, (bad[j] & 0xFFFF) << 16 | (m_ReplBlk_p[lane][j] & 0xFFFF));
    }
    return noneLeft;
}

u32 BBMgrLexmarkRBA::Follow(int lane, u32 blk) const {
    const kit::LaneList bad = kit::Listed(*this, lane);
    u32 p = blk;
    for (u32 hops = 0; hops <= bad.count; ++hops) {
        u32 j = 0;
        while (j < bad.count && bad[j] != p) ++j;
        if (j == bad.count) return p;
        p = m_ReplBlk_p[lane] ? m_ReplBlk_p[lane][j] : kit::kNoBlock;
        if (p == kit::kNoBlock) return p;
    }
    return kit::kNoBlock;  // a loop
}

int BBMgrLexmarkRBA::BlockNumTranslate(u32 log, u32 phys[4], u32) {
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        phys[lane] = (m_failed & (1u << lane)) ? kit::kNoBlock : Follow(lane, log);
        if (phys[lane] != kit::kNoBlock && phys[lane] >= m_dev_blocks)
            kit::Raise(*this, ERR_ADDR_RANGE, KIT_ORIGIN, nullptr);
    }
    return 0;
}

int BBMgrLexmarkRBA::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) kit::Raise(*this, ERR_ADDR_RANGE, KIT_ORIGIN, nullptr);
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk != 0 || (page != 0 && page != TablePage())) return 0;
    const u8* image = data[0];
    mode = DATA_MODE_PER_SOCKET;
    const u32 sector = page == 0 ? 0 : TableOffset();
    const u32 spare = m_mainarea_sz_bytes + (sector / 512) * 16;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        u8* out = m_out.Lane(lane);
        const u8* t = m_TablePage.Lane(lane);
        std::memcpy(out, image, m_page_sz_bytes);
        if (page == 0) {
            for (u32 at : {0x44u, 0x68u, 0x84u}) std::memcpy(out + at, t + at, at == 0x84 ? 4 : at == 0x44 ? 12 : 8);
        } else {
            std::memcpy(out + sector, t + kTableAt, 4 * kit::Listed(*this, lane).count);
        }
        SectorCode(out + sector, out + spare);
        data[lane] = out;
    }
    return 0;
}

const char* BBMgrLexmarkRBA::Check(const kit::TablePage& page) const {
    const u32 sector = TableOffset(), spare = m_mainarea_sz_bytes + (sector / 512) * 16;
    u8 bytes[512], want[16], got[16];
    page.Bytes(sector, bytes, 512);
    page.Bytes(spare, got, 16);
    SectorCode(bytes, want);
    if (page.Erased()) return "erased";
    return std::memcmp(want, got, 16) == 0 ? nullptr : "CRC or ECC mismatch";
}

void BBMgrLexmarkRBA::Decode(const kit::TablePage& page, kit::TableEntries& out) const {
    const u32 T = TableOffset();
    // An entry in the byte order the table was written in; its bad-block
    // half 0xFFFF: an empty place.
    u32 n = 0;
    for (u32 j = 0; j < kEntries; ++j) n += (Get32(page, T + 4 * j) >> 16) != 0xFFFF;
    if (!out.Count(n, MostEntries())) return;
    for (u32 j = 0; j < kEntries; ++j) {
        const u32 bad = Get32(page, T + 4 * j) >> 16;
        if (bad != 0xFFFF && !out.Bad(bad)) return;
    }
}

BB_SCHEME_REGISTER(0xDE, "Lexmark RBA style", "..\\BBMgr_Lexmark_RBA.cpp", BBMgrLexmarkRBA::Construct);
