// "Samsung PocketMory Filesystem": devices for the PocketMory flash file
// system, whose virtual flash layer (VFL) keeps its own bad-block record.
// Seven partitions from the settings "PocketMory p Start/End/Length/Option"
// (blocks; p = 1 to 7): 2 the TOC, 3 good block pairs, 4 and 7 data whose
// bad blocks the reserve (6) replaces, 5 the VFL context blocks. The blocks
// between one partition's data and the next partition, and after partition
// 7's data, are left unprogrammed; block 0 and partition 5's first block
// always programmed. Option 1 gives the banks (bits 24-27, 28-31: twice as
// many each) and the pairs (bits 16-19: a = 2, else 1); bank b is the
// device's b-th part, its logical blocks from b x (E7 + 1).
//
// Per lane and bank, on the bank's blocks (block numbers within the bank):
//   TOC           the TOC's data on its good blocks from S2 on
//   partition 3   its data, two blocks at a time, on its good pairs
//   partition 4,7 a bad data block y on S6 + k, k its place in the list
//   partition 5   the context page on S5 + 2k, k the first good slot
// and every other block on itself, but for a bad block, which is never
// touched; a reserve block that holds a bad block's data takes no image
// data of its own. A lane whose map would put two blocks the host programs
// on one, or image data (not all 0xFF: blank pages are left unprogrammed)
// nowhere, fails at power-up.
//
// The VFL context page (page 0 of partition 5's first block), the main area
// 0x00 but for the record, little-endian:
//   0     u32 bank            4   u16 x 10: S7 / a + 0 .. 9
//   24    110 bytes 0xFF      134 u16 0
//   136   u32 0xFFFFFFFF      140 u32 current slot, (k + 3) mod 4
//   144   u16 bad blocks      146 u16 0, 148 u16 0
//   150   u16 usable: bad - bad / 2 with a = 2, else bad
//   152   u16 x 800: the reserve's flags (0xFFFF bad, 0 good), then over
//         them the list of bad blocks of partition 4 and from S7 on
//   1752  256 bytes: a bit per 8 blocks (bit 7 - (x / 8) % 8 of byte
//         x / 64), 0 where one is bad
//   2008  4 bytes: the slots' flags, 1 bad, 0 good (slot k: blocks S5 + 2k
//         and, with a = 1, S5 + 2k + 1)
// The flag page (the second-to-last page of the bank's first block): 0xFF,
// bytes 0-3 the slots' flags. Both pages' spare areas: FF 00 FF FF, then
// a 512-byte block W (0xFF; W[4] 0x00 on the context page) holding each
// 512-byte sector's 7-byte code and a 0x00 (W[12 + 8 s] on 2048-byte main
// areas, W[20 + 8 s] on 4096-byte ones), W's first 44 (84) bytes from spare
// byte 4, then W's own code and 0x00, twice (BchPocketMoryCode).
#include <cstdio>
#include <cstring>

#include "bbm/kit/kit.h"

namespace {
constexpr u32 kParts = 7;
constexpr u32 kRecordBytes = 2012;
constexpr u32 kListOff = 152;
constexpr u32 kListEntries = 800;
constexpr u32 kBitmapOff = 1752;
constexpr u32 kBitmapBlocks = 256 * 64;
constexpr u32 kSlotsOff = 2008;
constexpr u32 kSlots = 4;
constexpr u32 kBanksMost = 4;

constexpr kit::PartitionRules kRules = {
    .origin = KIT_ORIGIN,
    .prefix = "PocketMory",
    .partitions = kParts,
    .noMapBuffer = "Not Enough Available Memory., NULL == m_block_map",
};

// Where a spare area's structures lie, by main-area size.
struct SpareShape {
    u32 mainBytes, sectors, codeAt, wBytes, spareBytes;
};
constexpr SpareShape kSpares[2] = {{2048, 4, 12, 44, 64}, {4096, 8, 20, 84, 104}};

void le16(u8* p, u32 v) { p[0] = static_cast<u8>(v), p[1] = static_cast<u8>(v >> 8); }
}  // namespace

class BBMgr_SAMSUNG_Pocketmory : public kit::MappedScheme<BadBlockMgr> {
public:
    explicit BBMgr_SAMSUNG_Pocketmory(BB_CTOR_ARGS)
        : MappedScheme(BB_CTOR_PASS), m_parts(*this, kRules), m_room(*this), m_pages(*this), m_cxt(*this) {
        kit::Debug("BBMgr_SAMSUNG_Pocketmory: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_SAMSUNG_Pocketmory, p); }

    int Initialize() override;
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    u32 NumBlocksReadGet() override { return m_img_blocks; }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_SAMSUNG_Pocketmory() override { kit::Debug("BBMgr_SAMSUNG_Pocketmory: dtor\n"); }

protected:
    const kit::LaneMaps& Maps() const override { return m_parts.maps; }

private:
    u32 S(u32 p) const { return m_parts.start[p - 1]; }
    u32 E(u32 p) const { return m_parts.end[p - 1]; }
    u32 N(u32 p) const { return m_parts.length[p - 1]; }
    void SettingsRead();
    void SettingsCheck() const;
    void Select();
    // Block x of bank b is listed bad on the lane.
    bool Bad(int lane, u32 bank, u32 x) const { return kit::Listed(*this, lane).Has(m_phys_base[bank] + x); }
    u8* Cxt(int lane, u32 bank) const { return m_cxt.Lane(lane) + bank * kRecordBytes; }
    void MakeVFLCxtLs();
    bool MapBlocks();
    void ReplaceBad(int lane, u32 bank, u32 first, u32 count);
    void MakeSpareData(u8* page, u8* spare, u8 kind) const;

    u32 m_option[kParts] = {};
    u32 m_dwPad[kParts] = {};
    u32 m_dwTotBankNum = 1;
    u32 m_pairs = 1;  // a
    u32 m_phys_base[kBanksMost] = {}, m_log_base[kBanksMost] = {};
    u32 m_listed[MAX_SOCKET_NUM][kBanksMost] = {};  // list entries in each context
    kit::Partitions m_parts;
    kit::LaneRoom m_room;
    kit::LanePages m_pages;
    kit::LanePages m_cxt;  // per lane: the banks' records, one after the other
};

int BBMgr_SAMSUNG_Pocketmory::Initialize() {
    kit::Debug("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
    BadBlockMgr::Initialize();
    SettingsRead();
    const u32 o = m_option[0];
    m_dwTotBankNum = ((o & 0x0F000000u) ? 2 : 1) * ((o & 0xF0000000u) ? 2 : 1);
    m_pairs = (o & 0x000F0000u) ? 2 : 1;
    kit::Debug("m_dwTotBankNum = %d\n", static_cast<int>(m_dwTotBankNum));
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
        m_phys_base[b] = b * (m_dev_blocks / m_dwTotBankNum);
        m_log_base[b] = b * (E(7) + 1);
    }
    SettingsCheck();
    for (const SpareShape& sh : kSpares)
        if (m_mainarea_sz_bytes == sh.mainBytes && m_spare_sz_bytes < sh.spareBytes)
            kit::Raisef(*this, ERR_UNSUPPORTED, KIT_ORIGIN,
                        "PocketMory needs a spare area of %u bytes on %u-byte pages (this device: %u).",
                        static_cast<unsigned>(sh.spareBytes), static_cast<unsigned>(sh.mainBytes),
                        static_cast<unsigned>(m_spare_sz_bytes));
    Select();

    m_parts.MapsAllocate();
    const bool fresh = !m_pages.Ready();
    m_pages.Allocate(m_page_sz_bytes, KIT_ORIGIN, "Not Enough Available Memory., NULL == m_page_buf");
    m_cxt.Allocate(kBanksMost * kRecordBytes, KIT_ORIGIN, "Not Enough Available Memory., NULL == m_vfl_cxt");
    if (fresh)
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            std::memset(m_pages.Lane(i), 0xFF, m_page_sz_bytes);
            std::memset(m_cxt.Lane(i), 0xFF, kBanksMost * kRecordBytes);
        }
    return 0;
}

void BBMgr_SAMSUNG_Pocketmory::SettingsRead() {
    const kit::Origin at = KIT_ORIGIN;
    static const char* const kinds[4] = {"Start", "End", "Length", "Option"};
    m_parts.Resize(kParts);
    for (u32 j = 0; j < kParts; ++j) {
        u32 value[4] = {};
        for (int k = 0; k < 4; ++k) {
            char name[48];
            std::snprintf(name, sizeof name, "PocketMory %u %s", static_cast<unsigned>(j + 1), kinds[k]);
            SFValueGetPrivate(name, &value[k], at.line, at.file);
        }
        m_parts.Set(j, value[0], value[1], value[2]);
        m_option[j] = value[3];
    }
}

// The partitions index the maps, the pads count blocks and the record's
// tables have room for 4 slots and 800 flags: each partition lies inside
// the bank, after the one before it, its data inside it.
void BBMgr_SAMSUNG_Pocketmory::SettingsCheck() const {
    const u32 bankBlocks = m_dev_blocks / m_dwTotBankNum;
    for (u32 p = 1; p <= kParts; ++p) {
        if (E(p) >= bankBlocks)
            kit::Raisef(*this, ERR_SETUP, kRules.origin,
                        "PocketMory %u End %u lies beyond the %u blocks of a bank (banks: %u).",
                        static_cast<unsigned>(p), static_cast<unsigned>(E(p)), static_cast<unsigned>(bankBlocks),
                        static_cast<unsigned>(m_dwTotBankNum));
        if (E(p) < S(p))
            kit::Raisef(*this, ERR_SETUP, kRules.origin, "PocketMory %u End %u lies before its Start %u.",
                        static_cast<unsigned>(p), static_cast<unsigned>(E(p)), static_cast<unsigned>(S(p)));
        if (N(p) > E(p) - S(p) + 1)
            kit::Raisef(*this, ERR_SETUP, kRules.origin, "PocketMory %u Length %u exceeds the partition's %u blocks.",
                        static_cast<unsigned>(p), static_cast<unsigned>(N(p)), static_cast<unsigned>(E(p) - S(p) + 1));
        if (p > 1 && S(p) <= E(p - 1))
            kit::Raisef(*this, ERR_SETUP, kRules.origin,
                        "PocketMory %u Start %u lies inside partition %u (blocks %u to %u).", static_cast<unsigned>(p),
                        static_cast<unsigned>(S(p)), static_cast<unsigned>(p - 1), static_cast<unsigned>(S(p - 1)),
                        static_cast<unsigned>(E(p - 1)));
    }
    if (S(6) - S(5) > 2 * kSlots)
        kit::Raisef(*this, ERR_SETUP, kRules.origin,
                    "PocketMory 5: %u blocks before partition 6; the context has flags for 8.",
                    static_cast<unsigned>(S(6) - S(5)));
    if (S(7) - S(6) > kListEntries)
        kit::Raisef(*this, ERR_SETUP, kRules.origin,
                    "PocketMory 6: %u blocks before partition 7; the context has flags for 800.",
                    static_cast<unsigned>(S(7) - S(6)));
}

// Per bank, from partition 7 down: the blocks after each partition's data
// up to the next partition (before partition 1: from block 0; after
// partition 7's data: to its end) off; partition 5's first block and block
// 0 on.
void BBMgr_SAMSUNG_Pocketmory::Select() {
    FlashProgAPI* api = m_prog_api_p;
    for (u32 i = kParts; i-- > 0;) {
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            const u32 base = m_log_base[b];
            m_dwPad[i] = i == 0 ? S(1) : i < 6 ? S(i + 1) - (S(i) + N(i)) : E(7) - (S(7) + N(7)) + 1;
            kit::Debug("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", static_cast<int>(b), static_cast<int>(base),
                       static_cast<int>(i), static_cast<int>(m_dwPad[i]));
            const u32 top = i < 6 ? S(i + 1) : E(7) + 1;  // the pad ends below it
            for (u32 j = 1; j <= m_dwPad[i]; ++j) api->BlockEnableSet(BLOCK_OP_PROGRAM, base + top - j, false);
            api->BlockEnableSet(BLOCK_OP_PROGRAM, base + S(5), true);
        }
        api->BlockEnableSet(BLOCK_OP_PROGRAM, 0, true);
    }
    api->BlockEnableCommit();
}

bool BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    m_room.Reset();
    const u16 active = kit::ActiveLanes();
    bool noneLeft = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 b = 0; b < m_dwTotBankNum && (active & (1u << i)) && !m_room.Out(i); ++b)
            if (kit::Listed(*this, i).Has(m_phys_base[b]))
                noneLeft = m_room.Fail(i, "System block is bad, %d bad block in socket %d \n",
                                       static_cast<int>(m_phys_base[b]), kit::LaneNumber(kit::LABEL_SOCKET, i)) ||
                           noneLeft;
    if (noneLeft) return true;
    return MapBlocks();
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs() {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            u8* c = Cxt(i, b);
            kit::Le32Put(c, b);
            for (u32 k = 0; k < 10; ++k) le16(c + 4 + 2 * k, S(7) / m_pairs + k);
            std::memset(c + 24, 0xFF, 110);
            le16(c + 134, 0);
            kit::Le32Put(c + 136, 0xFFFFFFFFu);
            kit::Le32Put(c + 140, 3);
            le16(c + 146, 0);
            le16(c + 148, 0);
            std::memset(c + kListOff, 0, 2 * kListEntries);
            std::memset(c + kBitmapOff, 0xFF, kBitmapBlocks / 64);
            u32 count = 0, j = 0;
            for (u32 x = S(6); x < S(7); ++x) {
                const bool bad = Bad(i, b, x);
                le16(c + kListOff + 2 * (x - S(6)), bad ? 0xFFFF : 0);
                count += bad;
            }
            auto list = [&](u32 x) {
                if (j < kListEntries) le16(c + kListOff + 2 * j, x);
                if (x < kBitmapBlocks) c[kBitmapOff + x / 64] &= static_cast<u8>(~(0x80u >> ((x / 8) % 8)));
                ++j, ++count;
            };
            for (u32 x = S(4); x < S(5); ++x)
                if (Bad(i, b, x)) list(x);
            // A slot is bad when a block of it is; a slot the partition does
            // not reach stays 0xFF (never good).
            std::memset(c + kSlotsOff, 0xFF, kSlots);
            for (u32 x = S(5); x < S(6); x += m_pairs) {
                u8& flag = c[kSlotsOff + (x - S(5)) / 2];
                if ((x - S(5)) % 2 == 0) flag = 0;
                if (Bad(i, b, x)) {
                    flag = 1;
                    ++count;
                }
            }
            // The bank's own blocks from S7 on (one bank: to the device's end).
            for (u32 x = S(7); x < m_dev_blocks / m_dwTotBankNum; ++x)
                if (Bad(i, b, x)) list(x);
            le16(c + 144, count);
            le16(c + 150, m_pairs == 2 ? count - count / 2 : count);
            m_listed[i][b] = j;
        }
}

// A bad data block y of the bank goes to the reserve's block S6 + k, k its
// place in the lane's list.
void BBMgr_SAMSUNG_Pocketmory::ReplaceBad(int lane, u32 bank, u32 first, u32 count) {
    u32* map = m_parts.maps.Lane(lane);
    const u8* c = Cxt(lane, bank);
    const u32 listed = m_listed[lane][bank] < kListEntries ? m_listed[lane][bank] : kListEntries;
    for (u32 y = first; y < first + count; ++y) {
        if (!Bad(lane, bank, y)) continue;
        for (u32 k = 0; k < listed; ++k)
            if (c[kListOff + 2 * k] == (y & 0xFF) && c[kListOff + 2 * k + 1] == ((y >> 8) & 0xFF)) {
                map[m_log_base[bank] + y] = S(6) + m_phys_base[bank] + k;
                // That reserve block holds the bad block's data: the image's
                // own block there has no place on this lane.
                map[m_log_base[bank] + S(6) + k] = kit::kNoBlock;
                break;
            }
    }
}

bool BBMgr_SAMSUNG_Pocketmory::MapBlocks() {
    MakeVFLCxtLs();
    const u32 bankBlocks = m_dev_blocks / m_dwTotBankNum;
    const u16 active = kit::ActiveLanes();
    bool noneLeft = false;
    auto fail = [&](int lane, const char* text) {
        if ((active & (1u << lane)) && !m_room.Out(lane))
            noneLeft = m_room.Fail(lane, text, kit::LaneNumber(kit::LABEL_SOCKET, lane)) || noneLeft;
    };
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_parts.maps.Clear(i);
        u32* map = m_parts.maps.Lane(i);
        for (u32 b = 0; b < m_dwTotBankNum; ++b)
            for (u32 k = 0; k < bankBlocks; ++k) map[m_log_base[b] + k] = m_phys_base[b] + k;
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            const u32 lb = m_log_base[b], pb = m_phys_base[b];
            auto badIn = [&](u32 lo, u32 hi) { return kit::Listed(*this, i).BadIn(pb + lo, pb + hi); };
            if (badIn(S(2), E(2)) > E(2) - S(2) - N(2) + 1) fail(i, "Not enough blocks in TOC on DUT%d \n");
            if (badIn(S(4), E(4)) + badIn(S(7), E(7)) > E(6) - S(6))
                fail(i, "Not enough blocks in VFS reserved area on DUT%d \n");
            if (m_listed[i][b] > kListEntries) fail(i, "Too many bad blocks for the VFL context on DUT%d \n");
            if (N(2)) kit::MapRange(m_parts.maps, *this, i, lb + S(2), lb + S(2) + N(2) - 1, pb + S(2), false);
            if (N(3)) {
                const u32 last =
                    kit::MapRange(m_parts.maps, *this, i, lb + S(3), lb + S(3) + N(3) - 1, pb + S(3), true);
                if (last == kit::kNoBlock || last > pb + E(3)) fail(i, "Not enough blocks in partition 3 on DUT%d \n");
            }
            ReplaceBad(i, b, S(4), N(4));
            u8* c = Cxt(i, b);
            for (u32 k = 0; k < kSlots; ++k)
                if (c[kSlotsOff + k] == 0) {
                    kit::Le32Put(c + 140, (k + 3) % 4);
                    map[lb + S(5)] = pb + S(5) + 2 * k;
                    break;
                }
            ReplaceBad(i, b, S(7), N(7));
        }
        // A bad block is never touched: a logical block still on one has no
        // block on this lane (its data, if any, fails the lane as it comes).
        const kit::LaneList bad = kit::Listed(*this, i);
        for (u32 log = 0; log < m_dev_blocks; ++log)
            if (map[log] != kit::kNoBlock && bad.Has(map[log])) map[log] = kit::kNoBlock;
        for (u32 b = 0; b < m_dwTotBankNum; ++b)
            if (map[m_log_base[b] + S(5)] == kit::kNoBlock) fail(i, "No good VFL context block on DUT%d \n");
    }
    noneLeft = kit::MapsCheck(m_room, m_parts.maps, *this, m_img_blocks) || noneLeft;
    return kit::DataPlaced(m_room, m_parts.maps, *this, m_img_blocks) || noneLeft;
}

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(u8* page, u8* spare, u8 kind) const {
    spare[0] = 0xFF, spare[1] = 0x00, spare[2] = 0xFF, spare[3] = 0xFF;
    const SpareShape* sh = nullptr;
    for (const SpareShape& s : kSpares)
        if (s.mainBytes == m_mainarea_sz_bytes) sh = &s;
    if (!sh) return;
    u8 w[512];
    std::memset(w, 0xFF, sizeof w);
    w[4] = kind ? 0x00 : 0xFF;
    for (u32 s = 0; s < sh->sectors; ++s) {
        BchPocketMoryCode(page + 512 * s, 512, w + sh->codeAt + 8 * s);
        w[sh->codeAt + 8 * s + 7] = 0x00;
    }
    std::memcpy(spare + 4, w, sh->wBytes);
    u8* code = spare + 4 + sh->wBytes;
    BchPocketMoryCode(w, sizeof w, code);
    code[7] = 0x00;
    std::memcpy(code + 8, code, 8);
}

int BBMgr_SAMSUNG_Pocketmory::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    // The target reads the flags from its bank's first block, in the page
    // before the last.
    const u32 flagPage = m_pages_per_blk - 2;
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
        const bool flags = blk == m_log_base[b] && page == flagPage;
        const bool context = blk == m_log_base[b] + S(5) && page == 0;
        if (!flags && !context) continue;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            u8* p = m_pages.Lane(i);
            std::memset(p, 0xFF, m_page_sz_bytes);
            if (flags) {
                std::memcpy(p, Cxt(i, b) + kSlotsOff, kSlots);
            } else {
                std::memset(p, 0x00, m_mainarea_sz_bytes);
                std::memcpy(p, Cxt(i, b), kRecordBytes < m_mainarea_sz_bytes ? kRecordBytes : m_mainarea_sz_bytes);
            }
            MakeSpareData(p, p + m_mainarea_sz_bytes, context ? 1 : 0);
        }
        m_pages.Serve(mode, data);
        m_parts.maps.Restrict(blk, mode, data);
        return 0;
    }
    // Blank pages are left unprogrammed.
    if (mode == DATA_MODE_SHARED) kit::ErasedPageLeft(*this, blk, page, data);
    m_parts.maps.Restrict(blk, mode, data);
    return 0;
}

BB_SCHEME_REGISTER(0x6F, "Samsung PocketMory Filesystem", "..\\BBMgr_SAM_PocketMory.cpp",
                   BBMgr_SAMSUNG_Pocketmory::Construct);
