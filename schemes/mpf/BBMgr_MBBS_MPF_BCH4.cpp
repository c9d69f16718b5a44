// "Multi bad block scheme multi partition style" (0xF9): the family's
// partitions in two runs, "ALG_MBBS: BBS 0 partition" the last of a
// one-to-one run walked in groups of "MBBS BCH4: Blocks Group for U-Boot"
// blocks (the target's redundant boot-loader copies; a group without a
// good block fails the socket), the skip run the rest; and a two-bit
// bad-block table, read back at power-up and written again by every job
// with its version one higher, in page 0 of the first two good blocks of
// the candidates "BB-Table location", one below, ... ("BB-Table reserved
// block number" of them): main copy (logical block D - 1, D the device's
// blocks) first, mirror (D - 2) next.
//
// Table page on a page of 2048 + 64 bytes, structure bytes (as an 8-bit
// device holds them; on a 16-bit bus the two bytes of every bus word are
// exchanged after coding):
//   as the target reads it (logical)
//     0-2047     two bits a block, block b in byte b / 4, bits 2(b % 4) and
//                2(b % 4) + 1: 00 bad, 11 good
//     2048 + 8s  BCH_4bits_m13 parity (8 bytes) of bytes 512s .. 512s + 511
//     2104-2107  "Bbt0" (main copy) or "1tbB" (mirror)
//     2108       version
//     the other spare bytes FF
//   as programmed: for s = 0 to 3 the 512 bytes of sector s, then its 8
//   parity bytes (520 bytes a sector), then spare bytes 32 to 63 (so the
//   tag and the version lie at 2104 and 2108 in both).
// A copy read back counts only with its tag and every sector's parity
// sound; a new table starts all good (version 0), and every bad block the
// socket lists is cleared in it, also in a table read back.
// Data never reaches a table block: a socket whose partition data lands on
// one fails alone ("The BB-Table blocks %u and %u are needed for data on
// SKT %d \n"); a logical block without data that lands there is given none.
#include <cstdio>
#include <cstring>

#include "schemes/mpf/MbbsPartitions.h"

namespace {
constexpr u32 kMain = 2048;  // the only main-area size served, in bytes
constexpr u32 kSectors = kMain / 512;
constexpr u32 kSector = 520;  // a sector as programmed: data and parity
constexpr u32 kTagAt = kMain + 56, kVersionAt = kMain + 60;
constexpr u32 kMovedSpare = 8 * kSectors;  // spare bytes after the sectors as programmed start here
constexpr const char* kTags[2] = {"Bbt0", "1tbB"};

constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = mbbs::kRules;
    r.origin = KIT_ORIGIN;
    return r;
}();

// Where logical byte i of a table page lies as programmed.
u32 Programmed(u32 i) {
    if (i < kMain) return kSector * (i / 512) + i % 512;
    if (i < kMain + kMovedSpare) return kSector * ((i - kMain) / 8) + 512 + (i - kMain) % 8;
    return kSector * kSectors + (i - kMain - kMovedSpare);
}

// The table as read back: its candidates, its parity, its entries.
class Bch4Table : public kit::TableCodec {
public:
    u32 location = 0, reserved = 0, blocks = 0;
    u32 Places() const override { return reserved; }
    kit::TablePlace Place(u32 k) const override { return {location - k, 0}; }
    const char* Check(const kit::TablePage& p) const override {
        u8 data[512], parity[8], stored[8];
        for (u32 s = 0; s < kSectors; ++s) {
            p.Bytes(kSector * s, data, 512);
            p.Bytes(kSector * s + 512, stored, 8);
            BCH_4bits_m13(data, parity, 512, 8);
            if (std::memcmp(parity, stored, 8)) return "BCH parity";
        }
        return nullptr;
    }
    void Decode(const kit::TablePage& p, kit::TableEntries& out) const override {
        for (u32 b = 0; b < blocks; ++b)
            if (((p.Byte(Programmed(b / 4)) >> (2 * (b % 4))) & 3) == 0 && !out.Bad(b)) return;
    }
};

constexpr kit::TableRules kTableRules = {
    .origin = KIT_ORIGIN, .name = "BB-Table", .tags = {kTags[0], kTags[1]}, .tagAt = kTagAt, .tagBytes = 4};
}  // namespace

class BBMgr_MBBS_MPF_BCH4 : public kit::ReadBackScheme<mbbs::Scheme> {
public:
    explicit BBMgr_MBBS_MPF_BCH4(BB_CTOR_ARGS)
        : ReadBackScheme(BB_CTOR_PASS, kTableRules, m_codec, kRules), m_logical(*this), m_programmed(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MBBS_MPF_BCH4, p); }
    ~BBMgr_MBBS_MPF_BCH4() override { kit::Debug("BBMgr_MBBS_MPF_BCH4: dtor\n"); }

    int Initialize() override {
        ReadBackScheme::Initialize();
        const kit::Origin at = KIT_ORIGIN;
        const u32 d = m_dev_blocks;
        m_location = kit::SettingIn(*this, {"BB-Table location", 0, 0xFFFFFFFFu, d - 1}, at);
        m_reserved = kit::SettingIn(*this, {"BB-Table reserved block number", 0, 0xFFFFFFFFu, 4}, at);
        kit::Debug("BB-Table location %d\n", static_cast<int>(m_location));
        kit::Debug("BB-Table reserved block number %d\n", static_cast<int>(m_reserved));
        if (!(m_location < d && m_reserved - 1 <= m_location && m_reserved >= 2))
            kit::Raise(*this, ERR_SETUP, at, "BB-Table location or reserved block number error.");
        for (u32 k = 0; k < 2; ++k) {
            const u32 b = d - 1 - k;
            if (m_prog_api_p->BlockEnableGet(BLOCK_OP_PROGRAM, b)) {
                char line[96];
                std::snprintf(line, sizeof line,
                              "Warning: BBT reserved block %d may be replaced with BBT information!\n",
                              static_cast<int>(b));
                m_prog_api_p->EvtLogPost(line);
            }
            m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
        }
        m_prog_api_p->BlockEnableCommit();
        m_codec.location = m_location;
        m_codec.reserved = m_reserved;
        m_codec.blocks = d;
        m_logical.Allocate(m_page_sz_bytes, at, "Not Enough Available Memory., NULL == m_bbt_page");
        m_programmed.Allocate(2 * m_page_sz_bytes, at, "Not Enough Available Memory., NULL == m_bbt_phys_page");
        m_table.Begin();
        return 0;
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        bool noneLeft = false;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            m_parts.maps.Clear(i);
            noneLeft |= MapRun(i, 0, m_last, mbbs::RUN_ONE_TO_ONE, m_group);
            noneLeft |= MapRun(i, m_last + 1, 15, mbbs::RUN_SKIP);
            noneLeft |= TablesPlace(i);
            CreateBBT(i);
        }
        return noneLeft;
    }

    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        const u32 d = m_dev_blocks;
        if (blk + 2 < d) return ReadBackScheme::PageDataGet(blk, page, mode, data, info);
        mode = page ? DATA_MODE_SHARED : DATA_MODE_PER_SOCKET;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            data[i] = page ? nullptr : m_programmed.Lane(i) + (d - 1 - blk) * m_page_sz_bytes;
        if (!page) m_parts.maps.Restrict(blk, mode, data);
        return 0;
    }

protected:
    void PartitionsRead() override {
        const kit::Origin at = KIT_ORIGIN;
        if (m_page_size * m_dev_word_size != kMain)
            kit::Raise(*this, ERR_SETUP, at, "This BBM only support large page device.");
        if (m_dev_blocks > 4 * 2048) kit::Raise(*this, ERR_SETUP, at, "BBTable format is wrong.");
        // The tag and the version lie in the spare area.
        if (m_spare_sz_bytes < kVersionAt + 1 - kMain)
            kit::Raisef(*this, ERR_SETUP, at, "BB-Table needs a spare area of %u bytes at least (%u).",
                        static_cast<unsigned>(kVersionAt + 1 - kMain), static_cast<unsigned>(m_spare_sz_bytes));
        Scheme::PartitionsRead();
        for (u32 j = 0; j < 16; ++j)
            if (m_parts.Used(j))
                kit::Debug("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", static_cast<int>(j), m_parts.start[j],
                           m_parts.length[j], m_parts.size[j]);
        m_last = kit::SettingIn(*this, {"ALG_MBBS: BBS 0 partition", 0, 15, 0}, at);
        kit::Debug("BBS %d End block 0x%X\n", 0, m_last);
        m_group = kit::SettingIn(*this, {"MBBS BCH4: Blocks Group for U-Boot", 1, m_dev_blocks, 3}, at);
        kit::Debug("MBBS BCH4: Blocks Group for U-Boot %d\n", static_cast<int>(m_group));
        if (m_parts.Used(m_last) && m_parts.length[m_last] % m_group)
            kit::Raise(*this, ERR_SETUP, at, "U-Boot Size must be multiple of Blocks Group.");
        m_init_version = kit::SettingIn(*this, {"MBBS BCH4: BB-Table Init Version", 0, 0xFF, 0}, at);
        m_version_reset = m_init_version != 0;
        kit::Debug("MBBS BCH4: BB-Table Init Version %d\n", static_cast<int>(m_init_version));
        kit::Debug("MBBS BCH4: Reset BB-Table Version %d\n", m_version_reset ? 1 : 0);
    }

private:
    // Copies on the lane's first two good candidates; true when a failure
    // left the host no socket.
    bool TablesPlace(int lane) {
        const kit::LaneList list = kit::Listed(*this, lane);
        u32* map = m_parts.maps.Lane(lane);
        const u32 d = m_dev_blocks;
        u32 found[2] = {kit::kNoBlock, kit::kNoBlock};
        for (u32 k = 0, n = 0; k < m_reserved && n < 2; ++k)
            if (!list.Has(m_location - k)) found[n++] = m_location - k;
        map[d - 1] = found[0];
        map[d - 2] = found[1];
        if (found[0] == kit::kNoBlock)
            return kit::LaneFailf(*this, lane, "Not enough blocks to store BBTable on SKT %d \n",
                                  kit::LaneNumber(kit::LABEL_SOCKET, lane));
        bool clash = false;
        for (u32 log = 0; log + 2 < d; ++log) {
            if (map[log] == kit::kNoBlock || (map[log] != found[0] && map[log] != found[1])) continue;
            clash |= IsData(log);
            map[log] = kit::kNoBlock;
        }
        return clash && kit::LaneFailf(*this, lane, "The BB-Table blocks %u and %u are needed for data on SKT %d \n",
                                       static_cast<unsigned>(found[0]), static_cast<unsigned>(found[1]),
                                       kit::LaneNumber(kit::LABEL_SOCKET, lane));
    }
    bool IsData(u32 log) const {
        for (u32 j = 0; j < m_parts.Count(); ++j)
            if (m_parts.Used(j) && log >= m_parts.start[j] && log - m_parts.start[j] < m_parts.length[j]) return true;
        return false;
    }

    // The lane's table: the copy read back (or all good), the version one
    // higher (or the setting's), every listed bad block cleared; then both
    // copies as programmed.
    void CreateBBT(int lane) {
        const u32 bytes = m_page_sz_bytes;
        u8* logical = m_logical.Lane(lane);
        std::memset(logical, 0xFF, bytes);
        if (m_table.Found(lane)) {
            const kit::TablePage kept = m_table.Kept(lane);
            for (u32 i = 0; i < bytes; ++i) logical[i] = kept.Byte(Programmed(i));
        }
        u8 version = static_cast<u8>(logical[kVersionAt] + 1);
        kit::Debug("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d BB-Table version %d\n", lane, version);
        if (!m_table.Found(lane)) kit::Debug("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d Update BB-Table\n", lane);
        Bbt0Table map(logical, kMain);
        for (const kit::BadBlkTable& e : kit::Listed(*this, lane)) map.MarkBad(e.bad_blk);
        if (m_version_reset) version = static_cast<u8>(m_init_version);
        logical[kVersionAt] = version;
        for (u32 copy = 0; copy < 2; ++copy) {
            std::memcpy(logical + kTagAt, kTags[copy], 4);
            for (u32 s = 0; s < kSectors; ++s) BCH_4bits_m13(logical + 512 * s, logical + kMain + 8 * s, 512, 8);
            kit::PageWriter page(m_programmed.Lane(lane) + copy * bytes, bytes, m_bus_width);
            for (u32 i = 0; i < bytes; ++i) page.Byte(Programmed(i), logical[i]);
        }
    }

    Bch4Table m_codec;
    kit::LanePages m_logical, m_programmed;
    u32 m_location = 0, m_reserved = 4, m_last = 0, m_group = 3, m_init_version = 0;
    bool m_version_reset = false;
};

BB_SCHEME_REGISTER(0xF9, "Multi bad block scheme multi partition style", "..\\BBMgr_MBBS_MPF_BCH4.cpp",
                   BBMgr_MBBS_MPF_BCH4::Construct);
