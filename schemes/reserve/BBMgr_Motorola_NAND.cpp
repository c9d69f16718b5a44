// "Motorola NAND": the bad-block management blocks of a target that keeps
// two tables near the top of the device, and replaces bad user blocks from
// a reserve counted upwards. D blocks, R the bad-block allowance, M main
// bytes per page, U = image blocks - R, B = D - R - 1:
//   logical 0 .. U - 6   image data: the same block, or its replacement
//   logical U - 5        NFI (the BBT, marker "fN0i")  highest good block
//   logical U - 4        BBT copy 0 ("bB0t")           second highest
//   logical U - 3        BBT copy 1 ("t1Bb")           third highest
//   logical U - 2        BBM copy 0 ("bB0m")           fourth highest
//   logical U - 1        BBM copy 1 ("m1Bb")           fifth highest
// The k-th listed bad user block (at most B - 5, list position k) takes the
// (k + 1)-th unlisted block counted up from B - 4. Blocks from D - R up are
// erased and never programmed.
//
// BBT, per socket, pages of M main bytes (the rest of each page 0xFF):
// block b owns two bits, 11 good, 00 bad: on an 8-bit bus bits 2(b mod 4)
// and 2(b mod 4) + 1 of byte b / 4 of the table; on a 16-bit bus bits
// 2(b mod 8), + 1 of bus word b / 8 (block numbers rising from each word's
// least significant bits). Every listed block is cleared.
// BBM, per socket: the 16-bit entry of block b at table byte 2b (8-bit bus
// low byte first, 16-bit bus one bus word): repl - (B - 4) for a replaced
// block, else 0xFFFF.
// Table pages: for each 512-byte sector s of the main area the 3-byte
// Hamming ECC (below) at spare bytes 40 + 3s .. 42 + 3s (on a 16-bit bus
// each byte pair exchanged, so the words carry them low byte first); page
// 0 of each table block ends with its block's four-byte marker, and has
// spare byte 1 set to 0 when that byte is not part of a spare unit the
// power-up scan reads as a mark (on a 16-bit bus it is half of the mark
// word: a table block would read as bad at the next power-up).
//
// ECC of a 512-byte sector: 256 16-bit words (8-bit bus: low byte first;
// 16-bit bus: as the bus carries them); CPn / CPn' the parity of the bits
// whose position has bit n (0-3) set / clear, LPi / LPi' the parity of the
// words whose index has bit i (0-7) set / clear; most significant bit
// first: LP3' LP2' LP1' LP0' CP3' CP2' CP1' CP0', LP3 LP2 LP1 LP0 CP3 CP2
// CP1 CP0, LP7 LP6 LP5 LP4 LP7' LP6' LP5' LP4'.
#include <cstring>

#include "bbm/kit/kit.h"

namespace {
const char* const kMarkers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};  // U - 5 .. U - 1
constexpr u32 kMarkCodes = 64;
}  // namespace

class BBMgr_Motorola_NAND : public BadBlockMgr {
public:
    explicit BBMgr_Motorola_NAND(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS), m_out(*this), m_marks(*this) {
        m_usMarkerLen = 4;
        m_dwLastUserBlock = m_dev_blocks - m_blk_bad_max - 1;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Motorola_NAND, p); }
    ~BBMgr_Motorola_NAND() override;

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override {
        const u32 user = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < user ? m_img_blocks : user;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return m_marks.HandedOut(); }
    u16* GetSpecialBBmark() override { return m_marks.Table(); }

    static void ECC_Hamming_3BYTE(const u8* data, u8* ecc, u8 width);

private:
    u32 U() const { return m_img_blocks - m_blk_bad_max; }
    u32 M() const { return m_mainarea_sz_bytes; }
    void MapTableGenerate();
    bool Examined(u32 spareByte) const;  // a byte of a spare unit the scan reads

    u8* m_pBlankPage = nullptr;
    u32 m_dwBBTPages = 0, m_dwBBMPages = 0;
    u16 m_usMarkerLen = 0;
    u32 m_dwLastUserBlock = 0;
    u8* m_pBBT[MAX_SOCKET_NUM] = {};
    u8* m_pBBM[MAX_SOCKET_NUM] = {};
    u32 m_table[MAX_SOCKET_NUM][5] = {};  // the physical blocks of logical U - 5 .. U - 1
    u8 m_out_lanes = 0;                   // lanes failed here
    kit::LanePages m_out;
    kit::MarkTable m_marks;
};

BBMgr_Motorola_NAND::~BBMgr_Motorola_NAND() {
    delete[] m_pBlankPage;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        delete[] m_pBBT[i];
        delete[] m_pBBM[i];
    }
}

int BBMgr_Motorola_NAND::Initialize() {
    BadBlockMgr::Initialize();
    const kit::Origin at = KIT_ORIGIN;
    const u32 D = m_dev_blocks;
    if (m_img_blocks > D) kit::Raise(*this, ERR_SETUP, at, "Image blks exceed device blks");
    // Five table blocks below the image's reserve, or U would wrap.
    if (m_img_blocks < m_blk_bad_max + 5 || m_dev_blocks < m_blk_bad_max + 6)
        kit::Raisef(*this, ERR_SETUP, at, "The image of %u blocks holds no room for the 5 table blocks",
                    static_cast<unsigned>(m_img_blocks));
    if (D > 8192) kit::Raise(*this, ERR_SETUP, at, "BBM table is larger than one block");
    // Every sector's ECC and the marker inside the spare area.
    const u32 sectors = M() / 512;
    if (m_spare_sz_bytes < 40 + 3 * sectors + (sectors % 2) + m_usMarkerLen)
        kit::Raisef(*this, ERR_UNSUPPORTED, at, "A spare area of %u bytes holds no table ECC",
                    static_cast<unsigned>(m_spare_sz_bytes));
    m_dwBBTPages = D / (4 * M()) + (D % (4 * M()) ? 1 : 0);
    m_dwBBMPages = 2 * D / M() + (2 * D % M() ? 1 : 0);
    if (2 * D / M() < 1024 && m_page_size > 512) ++m_dwBBMPages;
    if (m_dwBBTPages > m_pages_per_blk || m_dwBBMPages > m_pages_per_blk)
        kit::Raise(*this, ERR_SETUP, at, "BBM table is larger than one block");
    if (!m_pBlankPage) {
        m_pBlankPage = new (std::nothrow) u8[m_page_sz_bytes];
        if (!m_pBlankPage) kit::Raise(*this, ERR_SETUP, at, "Unable to allocate Blank Page memory");
        std::memset(m_pBlankPage, 0xFF, m_page_sz_bytes);
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!m_pBBM[i]) m_pBBM[i] = new (std::nothrow) u8[m_dwBBMPages * m_page_sz_bytes];
        if (!m_pBBM[i]) kit::Raise(*this, ERR_SETUP, at, "Unable to allocate BBM table memory");
        if (!m_pBBT[i]) m_pBBT[i] = new (std::nothrow) u8[m_dwBBTPages * m_page_sz_bytes];
        if (!m_pBBT[i]) kit::Raise(*this, ERR_SETUP, at, "Unable to allocate BBT table memory");
    }
    m_out.Allocate(m_page_sz_bytes, at, "Unable to allocate BBT table memory");

    u32 valid = 0, offset = 0, masks = 0;
    m_prog_api_p->SFValueGet("Special BB Mark Valid", &valid);
    m_prog_api_p->SFValueGet("Bad Block Marker Offset", &offset);
    m_prog_api_p->SFValueGet("Bad Block Mark Masks", &masks);
    if (valid && offset + 1 >= kMarkCodes)
        kit::Raise(*this, ERR_SETUP, at, "\"Bad Block Marker Offset\" lies beyond the mark table");
    kit::MarkCode codes[3];
    u32 n = 0;
    if (m_bus_width == 8) {
        codes[n++] = {0, BBMARK_LOW_FF};
        if (m_page_size == 512) codes[n++] = {5, BBMARK_LOW_FF};
        if (valid) codes[n++] = {static_cast<u16>(offset), BBMARK_LOW_FF};
    } else if (m_bus_width == 16) {
        const u16 code = !valid || masks == 0 || masks > 2 ? BBMARK_WORD_FF
                         : masks == 1                      ? BBMARK_LOW_FF
                                                           : BBMARK_HIGH_FF;
        codes[n++] = {0, code};
        if (m_page_size == 256) codes[n++] = {5, code};
        if (valid) codes[n++] = {static_cast<u16>(offset), code};
    } else {
        kit::Raise(*this, ERR_SETUP, at, "device data width specified niether 16 nor 8!?");
    }
    m_marks.Place(codes, n, kMarkCodes, at);
    return 0;
}

bool BBMgr_Motorola_NAND::Examined(u32 byte) const {
    const u16* t = m_marks.Built();
    const u32 unit = byte / m_dev_word_size;  // buffer bytes 2k, 2k + 1: spare word k
    if (!t || unit >= kMarkCodes) return false;
    for (u32 k = 0; k <= unit; ++k)
        if (t[k] == BBMARK_END) return false;
    const u16 c = t[unit];
    if (c == 0) return false;
    // A byte code tests one half of a 16-bit word: bytes 2k (high) and 2k + 1 (low).
    if (m_dev_word_size == 2 && (c == BBMARK_LOW_FF || c == BBMARK_LOW_NOT_FF)) return byte % 2 == 1;
    if (m_dev_word_size == 2 && (c == BBMARK_HIGH_FF || c == BBMARK_HIGH_NOT_FF)) return byte % 2 == 0;
    return true;
}

bool BBMgr_Motorola_NAND::BadBlocksReadNotify() {
    const bool none = BadBlockMgr::BadBlocksReadNotify();
    bool noneLeft = none;
    if (!none) {
        for (u32 b = U() - 5; b < U(); ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
        // Image blocks past the tables have no place.
        for (u32 b = U(); b < NumBlocksProgGet(); ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
        for (u32 b = m_dwLastUserBlock + 1; b < m_dev_blocks; ++b) {
            m_prog_api_p->BlockEnableSet(BLOCK_OP_ERASE, b, true);
            m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
        }
        MapTableGenerate();
        // A socket whose replacements reach its table blocks fails alone.
        const u16 active = kit::ActiveLanes();
        for (int lane = 0; lane < MAX_SOCKET_NUM && !noneLeft; ++lane)
            if ((active & (1u << lane)) && (m_out_lanes & (1u << lane)))
                noneLeft = kit::LaneFailf(*this, lane, "Not enough good blocks in the reserve on Skt%d\n",
                                          kit::LaneNumber(kit::LABEL_SOCKET, lane));
    }
    m_prog_api_p->BlockEnableCommit();
    return noneLeft;
}

void BBMgr_Motorola_NAND::MapTableGenerate() {
    const u32 B = m_dwLastUserBlock;
    m_out_lanes = 0;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        std::memset(m_pBBT[lane], 0xFF, m_dwBBTPages * m_page_sz_bytes);
        std::memset(m_pBBM[lane], 0xFF, m_dwBBMPages * m_page_sz_bytes);
        const kit::LaneList bad = kit::Listed(*this, lane);
        for (u32 k = 0; k < 5; ++k) m_table[lane][k] = kit::TopDown(bad, m_dev_blocks, k + 1);
        const u32 lowestTable = m_table[lane][4];
        BadBlkTable* list = m_bb_list_p[lane];
        u32 next = B - 4;  // the replacement walk, upwards
        for (u32 j = 0; j < bad.count; ++j) {
            const u32 b = bad[j];
            list[j].repl_blk = kit::kNoBlock;
            kit::PageWriter bbt(m_pBBT[lane] + (b / (4 * M())) * m_page_sz_bytes, M(), m_bus_width);
            bbt.Byte((b / 4) % M(), static_cast<u8>(bbt.ByteGet((b / 4) % M()) & ~(3u << (2 * (b % 4)))));
            if (b > B - 5) continue;
            // The (j + 1)-th unlisted block from B - 4, the list's earlier
            // entries having taken theirs.
            u32 skip = j + 1;
            for (next = B - 4; next < lowestTable; ++next)
                if (!bad.Has(next) && --skip == 0) break;
            if (next >= lowestTable) {
                m_out_lanes |= static_cast<u8>(1u << lane);
                continue;
            }
            list[j].repl_blk = next;
            kit::PageWriter bbm(m_pBBM[lane] + (2 * b / M()) * m_page_sz_bytes, M(), m_bus_width);
            bbm.Le16((2 * b) % M(), static_cast<u16>(next - (B - 4)));
        }
    }
}

int BBMgr_Motorola_NAND::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        u32& p = phys[lane];
        if (log >= U() || (m_out_lanes & (1u << lane))) {
            p = kit::kNoBlock;
        } else if (log >= U() - 5) {
            p = m_table[lane][log - (U() - 5)];
        } else {
            p = log;
            for (const BadBlkTable& e : kit::Listed(*this, lane))
                if (e.bad_blk == log) {
                    p = e.repl_blk;
                    break;
                }
        }
    }
    return 0;
}

int BBMgr_Motorola_NAND::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk < U() - 5 || blk >= U()) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (page >= m_pages_per_blk) kit::Raise(*this, ERR_ADDR_RANGE, KIT_ORIGIN, nullptr);
    const u32 k = blk - (U() - 5);
    const bool bbm = k >= 3;
    const u32 pages = bbm ? m_dwBBMPages : m_dwBBTPages;
    mode = DATA_MODE_PER_SOCKET;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        if (page >= pages) {
            data[lane] = m_pBlankPage;
            continue;
        }
        u8* out = m_out.Lane(lane);
        std::memcpy(out, (bbm ? m_pBBM[lane] : m_pBBT[lane]) + page * m_page_sz_bytes, m_page_sz_bytes);
        kit::PageWriter spare(out + M(), m_spare_sz_bytes, m_bus_width);
        for (u32 s = 0; s < M() / 512; ++s) {
            u8 ecc[3];
            ECC_Hamming_3BYTE(out + 512 * s, ecc, static_cast<u8>(m_dev_word_size));
            spare.Bytes(40 + 3 * s, ecc, 3);
        }
        if (page == 0) {
            if (!Examined(1)) out[M() + 1] = 0;
            std::memcpy(out + m_page_sz_bytes - m_usMarkerLen, kMarkers[k], m_usMarkerLen);
        }
        data[lane] = out;
    }
    return 0;
}

void BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(const u8* data, u8* ecc, u8 width) {
    // The code's line and column parities are make_ecc_256word's (bits 2k:
    // the clear half, 2k + 1: the set half), uncomplemented.
    u16 w[256];
    for (u32 k = 0; k < 256; ++k)
        w[k] = width == 1 ? static_cast<u16>(data[2 * k] | data[2 * k + 1] << 8)
                          : static_cast<u16>(data[2 * k] << 8 | data[2 * k + 1]);
    const u32 v = ~make_ecc_256word(w) & 0xFFFFFF;
    auto L = [v](int i, bool set) { return (v >> (2 * i + set)) & 1; };
    auto C = [v](int n, bool set) { return (v >> (16 + 2 * n + set)) & 1; };
    u32 e0 = 0, e1 = 0, e2 = 0;
    for (int i = 3; i >= 0; --i) e0 = e0 << 1 | L(i, false), e1 = e1 << 1 | L(i, true);
    for (int n = 3; n >= 0; --n) e0 = e0 << 1 | C(n, false), e1 = e1 << 1 | C(n, true);
    for (int i = 7; i >= 4; --i) e2 = e2 << 1 | L(i, true);
    for (int i = 7; i >= 4; --i) e2 = e2 << 1 | L(i, false);
    ecc[0] = static_cast<u8>(e0), ecc[1] = static_cast<u8>(e1), ecc[2] = static_cast<u8>(e2);
}

BB_SCHEME_REGISTER(0xAE, "Motorola NAND", "..\\BBMgr_Motorola_NAND.cpp", BBMgr_Motorola_NAND::Construct);
