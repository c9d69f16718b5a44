// The XSR layout of the PIA and ADI targets (described in XsrScheme.h).
#include "schemes/vendorfs/XsrScheme.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace xsr {
namespace {
using gbbm::kUnitBytes;

// Each fold XORs the upper half onto the lower one, which keeps the parity, so after the shift by
// 1 bit 0 holds the parity of all 32 bits. For 0x07 the result is 1, for 0x03 it is 0.
u32 Parity(u32 v) {
    v ^= v >> 16, v ^= v >> 8, v ^= v >> 4, v ^= v >> 2, v ^= v >> 1;
    return v & 1u;
}
}  // namespace

void XsrEcc4(const u8* data, u8 out[4]) {
    // The code comes back through ecc_gen, which is neither a parameter nor a local, so it is
    // copied out before anything else can run another calculation.
    EccGen3(data, true);
    std::memcpy(out, ecc_gen, 3);
    // XORing the bytes together keeps the overall parity, so one Parity call at the end covers all
    // 512 bytes. With 0x01 and 0x03 as the only bytes not 0 the XOR is 0x02: an odd number of
    // ones, and out[3] becomes 0xA0.
    u32 ones = 0;
    for (u32 i = 0; i < kUnitBytes; ++i) ones ^= data[i];
    out[3] = Parity(ones) ? 0xA0 : 0xF0;
}

void XsrEcc3(const u8* data, u8 out[3]) {
    // p[x][v]: the parity of the data bits whose index bit x is v; x 0..8
    // the byte-index bits A0..A8, 9..11 the bit-index bits B0..B2.
    u32 p[12][2] = {};
    for (u32 i = 0; i < kUnitBytes; ++i)
        for (u32 k = 0; k < 8; ++k) {
            // Only set bits count, since a clear bit changes no parity. Each set bit flips exactly
            // one of the two parities of every index bit, twelve flips in all: bit 1 of byte 5
            // flips p[0][1], p[1][0], p[2][1], p[3..8][0], p[9][1], p[10][0] and p[11][0].
            if (!((data[i] >> k) & 1u)) continue;
            for (u32 x = 0; x < 9; ++x) p[x][(i >> x) & 1u] ^= 1u;
            for (u32 x = 0; x < 3; ++x) p[9 + x][(k >> x) & 1u] ^= 1u;
        }
    // Bit pairs from bit 7 down: X=1, then X=0.
    const u8 order[3][4] = {{6, 5, 4, 3}, {10, 9, 8, 7}, {2, 1, 0, 11}};
    for (u32 b = 0; b < 3; ++b) {
        // The first index bit in order[b] ends up in bits 7 and 6, because each later pair shifts
        // it up by two. If bit 1 of byte 5 is the only set bit, out[2] collects 01, 10, 01, 10 and
        // is 0x66. A unit of all 0xFF has even parity everywhere, so its code is FF FF FF.
        u8 v = 0;
        for (u32 q = 0; q < 4; ++q) {
            const u32 x = order[b][q];
            v = static_cast<u8>((v << 2) | ((p[x][1] ^ 1u) << 1) | (p[x][0] ^ 1u));
        }
        out[b] = v;
    }
}

// Entries that were never allocated are still null, and delete[] ignores null, so this also works
// when Initialize stopped early or when unit 5 has just its first entry. m_rules is a reference
// read here too, so the Rules object must outlive the scheme.
XsrScheme::~XsrScheme() {
    for (auto& unit : m_units)
        for (u8* p : unit) delete[] p;
    delete[] m_erased;
    for (u8* p : m_page) delete[] p;
    kit::Debug("%s: dtor\n", m_rules.className);
}

// The bus width matters for 512-word pages alone; large pages share one geometry. A page size
// without a layout ends in an error, so callers can rely on getting one of the three values.
XsrScheme::Geometry XsrScheme::GeometryOf() const {
    const kit::Origin at = KIT_ORIGIN;
    if (m_page_size == 1024 || m_page_size == 2048) return LARGE;
    if (m_page_size == 512 && m_bus_width == 8) return SMALL_X8;
    if (m_page_size == 512 && m_bus_width == 16) return SMALL_X16;
    if (m_page_size == 256) kit::Raise(*this, ERR_UNSUPPORTED, at, "Under development.");
    kit::Debug("m_page_size = %d\n", static_cast<int>(m_page_size));
    kit::Raise(*this, ERR_UNSUPPORTED, at, "Not defined spare area.");
}

// The partition settings, in order, up to the first one missing: the host
// raises its error for it, which ends the scan here and only here.
void XsrScheme::PartitionsRead() {
    const kit::Origin at = KIT_ORIGIN;
    static const char* const kFields[4] = {"ID", "Attribute", "Start", "Length"};
    u32 count = 0;
    bool ended = false;
    for (u32 i = 1; i <= gbbm::kMaxPartitions && !ended; ++i) {
        gbbm::Partition& p = m_read[i - 1];
        u32* values[4] = {&p.id, &p.attribute, &p.start, &p.length};
        try {
            for (u32 f = 0; f < 4; ++f) {
                char name[40];
                std::snprintf(name, sizeof name, "Partition %u %s", static_cast<unsigned>(i), kFields[f]);
                SFValueGetPrivate(name, values[f], at.line, at.file);
            }
            // An entry counts once all four of its fields have been read. If entry 3 has an ID but
            // no Start, count stays 2, although m_read[2] already holds that ID.
            count = i;
        } catch (const std::exception&) {
            ended = true;
        }
    }
    if (ended) {
        char text[200];
        std::snprintf(text, sizeof text, "Partition info number is %d \n", static_cast<int>(count));
        m_prog_api_p->EvtLogPost(text);
        // With no complete entry there is no m_read[count - 1] to log, so a zero entry stands in
        // for it.
        const gbbm::Partition last = count ? m_read[count - 1] : gbbm::Partition{0, 0, 0, 0};
        std::snprintf(text, sizeof text,
                      "Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
                      static_cast<int>(count), static_cast<unsigned>(last.id), static_cast<unsigned>(last.attribute),
                      static_cast<unsigned>(last.start), static_cast<unsigned>(last.length));
        m_prog_api_p->EvtLogPost(text);
    }
    u32 n = count;
    // The count here follows the Start values rather than the entries read: Starts of 0, 16 and 32
    // give 1 + 2 = 3.
    if (m_rules.countNonZeroStarts) {
        n = 1;
        for (u32 k = 0; k < count; ++k) n += m_read[k].start != 0;
        // The table holds 31 entries.
        if (n > gbbm::kMaxPartitions) n = gbbm::kMaxPartitions;
        // n is 1 even when nothing was read, so entry 0 goes into the partition page. It is
        // cleared because a scan that broke off inside the first entry may have left some of its
        // fields set.
        if (count == 0) m_read[0] = {0, 0, 0, 0};
    }
    m_partition_num = static_cast<u8>(n);
    kit::Debug("m_partition_num = %d\n", static_cast<int>(n));
}

void XsrScheme::Allocate() {
    const kit::Origin at = KIT_ORIGIN;
    // Takes the pointer by reference so that the member itself is set. A buffer is allocated once
    // and refilled with 0xFF on each call, so a repeated Initialize neither leaks nor keeps old
    // contents. If an allocation fails, the buffers obtained before it remain in the members for
    // the destructor.
    auto fresh = [&](u8*& p) {
        if (!p) p = new (std::nothrow) u8[m_page_sz_bytes];
        if (!p) kit::Raise(*this, ERR_SETUP, at, "Unable to allocate the control page memory");
        std::memset(p, 0xFF, m_page_sz_bytes);
    };
    for (u32 k = 0; k < 5; ++k)
        for (u8*& p : m_units[k]) fresh(p);
    // Unit 5 is the same for every lane, so just its entry 0 gets a buffer; its users must index
    // it with 0, not with the lane.
    if (m_rules.bootArea) fresh(m_units[5][0]);
    fresh(m_erased);
    for (u8*& p : m_page) fresh(p);
}

int XsrScheme::Initialize() {
    const kit::Origin at = KIT_ORIGIN;
    if (m_rules.bootArea) kit::Debug("%s::Initialize\n", m_rules.className);
    PartitionsRead();
    auto required = [&](const char* name) {
        u32 v = 0;
        SFValueGetPrivate(name, &v, at.line, at.file);
        return v;
    };
    m_UnlockedAreaStartBlk = required("Unlocked area: Start block");
    const u32 rn = required("RBA area: Number of blocks");
    // The six special blocks come out of the RBA.
    gbbm::RbaBlocksRefuse(*this, at, rn, kSpecialBlocks, m_dev_blocks);
    // What the special blocks leave is the limit on bad blocks per socket: an RBA of 40 blocks
    // allows 34. The subtraction is unsigned and would wrap for fewer than six, so the check on rn
    // has to stay ahead of it.
    m_blk_bad_max = rn - kSpecialBlocks;
    BadBlockMgr::Initialize();
    // Called for its error alone: an unsupported page size stops here, before any buffer is
    // allocated.
    GeometryOf();
    Allocate();
    m_usRBAStartNo = required("RBA area: Start block");
    m_usRBABlkAmount = required("RBA area: Number of blocks");
    char text[160];
    const u32 D = m_dev_blocks, RS = m_usRBAStartNo, RN = m_usRBABlkAmount, L = m_UnlockedAreaStartBlk;
    if (m_rules.bootArea) {
        m_dwBootLoaderBlks = required("BootCode SizeBlock");
        std::snprintf(text, sizeof text, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d",
                      static_cast<int>(RS), static_cast<int>(RN), static_cast<int>(m_dwBootLoaderBlks));
        m_prog_api_p->EvtLogPost(text);
    } else {
        std::snprintf(text, sizeof text, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(RS),
                      static_cast<int>(RN));
        m_prog_api_p->EvtLogPost(text);
        m_usUBAStartNo = required("UBA area: Start block");
        std::snprintf(text, sizeof text, "m_usUBAStartNo=%d", static_cast<int>(m_usUBAStartNo));
        m_prog_api_p->EvtLogPost(text);
    }
    std::snprintf(text, sizeof text, "m_UnlockedAreaStartBlk=%d", static_cast<int>(L));
    m_prog_api_p->EvtLogPost(text);

    const u32 U = m_usUBAStartNo;
    auto refuse = [&](bool bad, const char* why) {
        if (bad) kit::Raise(*this, ERR_SETUP, at, why);
    };
    if (!m_rules.bootArea) {
        gbbm::AreasRefuse(*this, at, m_img_blocks, U, RN, gbbm::Areas{L, RS, D});
        // The user area's image blocks: those past the UBA start, less the RBA.
        const u64 skipped = U < RS ? u64(RN) + U : U;
        // skipped is 64 bits wide, so RN + U cannot wrap, and this test keeps the subtraction
        // below from going under zero. With U = 10, RS = 900, RN = 100 and an image of 1000
        // blocks, 110 are skipped and m_logical is 890.
        if (m_img_blocks < skipped + kSpecialBlocks)
            kit::Raisef(*this, ERR_SETUP, at, "The image of %u blocks leaves no blocks for the user area",
                        static_cast<unsigned>(m_img_blocks));
        m_logical = m_img_blocks - static_cast<u32>(skipped);
    } else {
        refuse(m_img_blocks > D, "Image blks exceed device blks");
        refuse(u64(RS) + RN > D, "RBA area exceeds device size.");
        refuse(L < kBootBlocks, "Start of second partition is below UBA start");
        refuse(L >= RS, "Start of second partition overlaps with RBA area");
        refuse(m_dwBootLoaderBlks >= kBootBlocks, "bootloader block size overlaps with XSR area");
        // The special blocks are served at the RBA's own block numbers: the
        // image must end where the RBA begins, or control pages would land
        // on user blocks and image blocks on the control blocks.
        if (m_img_blocks < RN || m_img_blocks - RN != RS)
            kit::Raisef(*this, ERR_SETUP, at,
                        "The image of %u blocks less the RBA's %u does not end at the RBA start %u",
                        static_cast<unsigned>(m_img_blocks), static_cast<unsigned>(RN), static_cast<unsigned>(RS));
        // The check above makes this equal to RS, and BlockNumTranslate and PageDataGet depend on
        // it: one finds the special blocks from RS, the other from m_logical. An image of 1024
        // blocks with an RBA of 24 at block 1000 gives 1000.
        m_logical = m_img_blocks - RN;
    }

    // The blocks the scheme writes beside the image's.
    if (m_rules.bootArea)
        for (u32 b = m_dwBootLoaderBlks; b < kBootBlocks; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    // These are logical numbers, the same ones that BlockNumTranslate later turns into each lane's
    // special blocks. They follow directly after the user blocks.
    for (u32 d = 0; d < kSpecialBlocks; ++d) {
        m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, m_logical + d, true);
        if (!m_rules.bootArea) m_prog_api_p->BlockEnableSet(BLOCK_OP_ERASE, m_logical + d, true);
    }
    // The rest of the RBA has no logical number, so its program enable is cleared up to the
    // device's end: with RS = 1000 and D = 1024, blocks 1006 to 1023.
    if (m_rules.bootArea)
        for (u32 b = RS + kSpecialBlocks; b < D; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    m_prog_api_p->BlockEnableCommit();
    return 0;
}

bool XsrScheme::LaneFailed(int lane, const char* fmt, u32 a, u32 b, u32 c) {
    // The bit makes the later passes leave this lane out until BadBlocksReadNotify clears it. The
    // return value is the host's answer whether no socket is left, which callers pass up to stop
    // the whole run.
    m_failed |= static_cast<u8>(1u << lane);
    return kit::LaneFailf(*this, lane, fmt, static_cast<int>(a), static_cast<int>(b), static_cast<int>(c));
}

bool XsrScheme::CalculateReplacementBlks() {
    bool noneLeft = false;
    const u16 active = kit::ActiveLanes();
    const u32 D = m_dev_blocks, RS = m_usRBAStartNo, L = m_UnlockedAreaStartBlk;
    for (int lane = 0; lane < MAX_SOCKET_NUM && !noneLeft; ++lane) {
        // A lane that fails has no special blocks.
        for (u32& b : m_special[lane]) b = kit::kNoBlock;
        if (!(active & (1u << lane)) || (m_failed & (1u << lane))) continue;
        const kit::LaneList bad = kit::Listed(*this, lane);
        if (bad.count > m_blk_bad_max) {
            noneLeft = LaneFailed(lane, "Reserved block array too small, need:%d blocks on DUT%d \n", bad.count,
                                  static_cast<u32>(lane + 1));
            continue;
        }
        // The special blocks and the replacements share the RBA's two ends.
        kit::TwoEndedReserve rba(bad, RS, D);
        u32* s = m_special[lane];
        // The special blocks are drawn before any replacement so that they get the outermost good
        // blocks. With RS = 1000, D = 1024, L = 100 and bad blocks 20, 500, 1001 and 1023, s[4]
        // and s[5] are 1022 and 1021, and s[0..3] are 1000, 1002, 1003 and 1004. Block 20 is then
        // replaced by 1020 and block 500 by 1005.
        s[4] = rba.Down(), s[5] = rba.Down();
        for (u32 d = 0; d < 4; ++d) s[d] = rba.Up();
        BadBlkTable* list = m_bb_list_p[lane];
        for (u32 k = 0; k < bad.count && !rba.Overflowed(); ++k) {
            // Replacements are handed out in list order, so the same list gives the same result
            // again. Bad boot-area blocks take nothing from the reserve, since BlockNumTranslate
            // walks past them instead, and a bad block of the RBA is entered as its own
            // replacement.
            const u32 b = list[k].bad_blk;
            if (m_rules.bootArea && b < kBootBlocks)
                list[k].repl_blk = 0;
            else if (b < L)
                list[k].repl_blk = rba.Down();
            else if (b < RS)
                list[k].repl_blk = rba.Up();
            else
                list[k].repl_blk = b;
        }
        // Tested after the loop because drawing the special blocks can exhaust the reserve as
        // well, even with nothing to replace.
        if (rba.Overflowed()) {
            noneLeft = kit::LaneFail(*this, lane, "RBA table overflow");
            m_failed |= static_cast<u8>(1u << lane);
            continue;
        }
        kit::Debug(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", lane, static_cast<int>(s[2]), lane,
                   static_cast<int>(s[4]));
    }
    return noneLeft;
}

void XsrScheme::UnitFinish(u8* unit, u8 unitNo) {
    u8* spare = unit + m_mainarea_sz_bytes;
    switch (GeometryOf()) {
    case SMALL_X8: {
        gbbm::Areas a{m_UnlockedAreaStartBlk, m_usRBAStartNo, m_dev_blocks};
        gbbm::SmallSpare(unit, spare, unitNo == 5 ? static_cast<u8>(gbbm::UNIT_LOCKED_MAP) : unitNo,
                         gbbm::SmallSparePage(unitNo, a, m_pages_per_blk));
        break;
    }
    case SMALL_X16:
        std::memset(spare, 0xFF, 32);
        // One mark for each 16-byte half of the spare area: 5 + 16 = 21.
        spare[5] = spare[21] = 0xFE;
        break;
    case LARGE:
        std::memset(spare, 0xFF, gbbm::kSpareEntry);
        gbbm::LargeSpare(spare);
        if (m_rules.bootArea)
            XsrEcc3(unit, spare + 8);
        else
            XsrEcc4(unit, spare + 8);
        break;
    }
    // The swap must come last. The ECC is taken over the unit in its unswapped order, and the
    // spare bytes, ECC included, are exchanged along with the data. The unit's contents must
    // therefore be complete before this method is called, and it may run just once per fill.
    if (m_dev_word_size == 2 && m_prog_api_p->InfoValueGet(HOST_INFO_WORD_ORDER) == 0)
        gbbm::SwapPairs(unit, m_page_sz_bytes);
}

bool XsrScheme::PCBBufferGenerate() {
    // The partition entries, Start and Length in blocks where the table is
    // kept so.
    gbbm::Partition parts[gbbm::kMaxPartitions] = {};
    // Pages x words x bytes per word: 64 x 1024 x 2 is 131072, so a Start of 0x40000 becomes block
    // 2. The division drops any remainder.
    const u32 blockBytes = m_pages_per_blk * m_page_size * m_dev_word_size;
    for (u32 k = 0; k < m_partition_num; ++k) {
        u32 inBlocks = 0;
        SFValueGetPrivate("Partition Table Format start size", &inBlocks, __LINE__, __FILE__);
        // The division works on a copy. This method runs at every bad-block read, and dividing
        // m_read itself would shrink the values again each time.
        parts[k] = m_read[k];
        if (inBlocks) parts[k].start /= blockBytes, parts[k].length /= blockBytes;
    }
    // Has to run before the units are built: the headers name blocks from m_special and the maps
    // are made from the bad-block lists it completes. It can also fail lanes, which is why the
    // loop below tests m_failed again.
    if (CalculateReplacementBlks()) return true;
    bool noneLeft = false;
    const u16 active = kit::ActiveLanes();
    gbbm::Areas a{m_UnlockedAreaStartBlk, m_usRBAStartNo, m_dev_blocks, m_rules.bootArea ? kBootBlocks : 0};
    for (int lane = 0; lane < MAX_SOCKET_NUM && !noneLeft; ++lane) {
        if (!(active & (1u << lane)) || (m_failed & (1u << lane))) continue;
        for (u32 k = 0; k < 5; ++k) std::memset(m_units[k][lane], 0xFF, m_page_sz_bytes);
        const kit::LaneList bad = kit::Listed(*this, lane);
        // Each map is a single sector, so a lane can fail here even though its RBA had room for
        // all the replacements.
        if (bad.count > gbbm::kSectorEntries) {
            noneLeft = LaneFailed(lane, "Map table is too small for %d blocks on DUT%d \n", bad.count,
                                  static_cast<u32>(lane + 1));
            continue;
        }
        const u32* s = m_special[lane];
        gbbm::PcbHeader(m_units[0][lane], "ULOCKPCH", s[3]);
        gbbm::PartitionPage(m_units[1][lane], m_rules.version, parts, m_partition_num);
        gbbm::PcbHeader(m_units[2][lane], "LOCKPCHD", m_rules.lpcbNamesSecond ? s[5] : s[4]);
        gbbm::MapSectors(m_units[3][lane], 1, bad, a, false);
        gbbm::MapSectors(m_units[4][lane], 1, bad, a, true);
        for (u8 k = 0; k < 5; ++k) UnitFinish(m_units[k][lane], k);
        if (m_rules.bootArea) {
            // Rebuilt for every good lane with identical contents, which is harmless and saves a
            // separate pass. The fill with 0xFF is needed each time because UnitFinish may have
            // swapped the bytes.
            u8* empty = m_units[5][0];
            std::memset(empty, 0xFF, m_page_sz_bytes);
            gbbm::MapSectors(empty, 1, kit::LaneList{}, a, true);
            UnitFinish(empty, 5);
        }
    }
    return noneLeft;
}

bool XsrScheme::BadBlocksReadNotify() {
    if (m_rules.bootArea) kit::Debug("%s::Initialize\n", m_rules.className);
    // Every bad-block read starts with all lanes eligible again, so a failure from the previous
    // devices does not carry over.
    m_failed = 0;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (m_rules.bootArea) {
        const u16 active = kit::ActiveLanes();
        for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
            if (!(active & (1u << lane))) continue;
            const kit::LaneList bad = kit::Listed(*this, lane);
            const u32 label = SocketNumChange(static_cast<u32>(lane) + 1);
            // The boot area has room for as many bad blocks as the boot loader leaves free: with a
            // loader of 6 blocks, 2 bad ones among blocks 0 to 7 pass and 3 fail the lane. A
            // failed lane is then left out by PCBBufferGenerate, while the others go on.
            bool noneLeft = false;
            if (bad.count > m_blk_bad_max)
                noneLeft = LaneFailed(lane, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", bad.count,
                                      label, m_blk_bad_max);
            else if (bad.BadIn(0, kBootBlocks - 1) > kBootBlocks - m_dwBootLoaderBlks)
                noneLeft = LaneFailed(lane,
                                      "There are too many bad blocks in BootLoader Area on the device need:%d blocks "
                                      "of padding on DUT%d \n",
                                      2, label);
            if (noneLeft) return true;
        }
    }
    return PCBBufferGenerate();
}

int XsrScheme::BlockNumTranslate(u32 log, u32 phys[4]) {
    const kit::Origin at = KIT_ORIGIN;
    if (log >= NumBlocksProgGet()) kit::Raise(*this, ERR_ADDR_RANGE, at, nullptr);
    const u32 RS = m_usRBAStartNo, D = m_dev_blocks;
    if (m_rules.bootArea && log < kBootBlocks) {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = SkipWalk(i, log, 0);
        return 0;
    }
    const bool special = m_rules.bootArea ? log >= RS : log >= m_logical;
    if (special) {
        const u32 d = log - (m_rules.bootArea ? RS : m_logical);
        if (d >= kSpecialBlocks) kit::Raise(*this, ERR_ADDR_RANGE, at, nullptr);
        // Lanes that CalculateReplacementBlks passed over yield kNoBlock here, so the caller must
        // be ready for that value.
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = m_special[i][d];
        return 0;
    }
    u32 p = log;
    if (!m_rules.bootArea) {
        // The user area starts at U and jumps over the RBA when it reaches it. With U = 10, RS =
        // 900 and RN = 100, logical block 889 is block 899, while 890 would be 900 and moves on to
        // 1000, provided the device goes that far. A user area that starts above the RBA is not
        // shifted.
        p = log + m_usUBAStartNo;
        if (m_usUBAStartNo <= RS && RS <= p) p += m_usRBABlkAmount;
    }
    if (p >= D) kit::Raise(*this, ERR_SETUP, at, "effective block number exceeds device size");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = kit::Listed(*this, i).Replacement(p);
    return 0;
}

u32 XsrScheme::NumWordsProgPerPageGet(u32 blk, u32) {
    // The special blocks are programmed with their spare area whatever m_spare_prog says, because
    // the control units keep their marks and ECC there.
    return m_spare_prog || blk >= m_logical ? m_page_size + m_spare_size : m_page_size;
}

u32 XsrScheme::NumWordsReadPerPageGet(u32, u32) { return m_page_size + (m_spare_prog == 1 ? m_spare_size : 0); }

const u8* XsrScheme::LargePageOf(int lane, u32 d, u32 page) {
    if ((d != 2 && d != 4) || page > 1) return m_erased;
    const u32 sp = m_mainarea_sz_bytes;
    auto unit = [&](u32 k) { return gbbm::Half{m_units[k][lane], m_units[k][lane] + sp, false}; };
    gbbm::Half a = unit(page == 0 ? (d == 2 ? 0 : 2) : (d == 2 ? 3 : 4));
    gbbm::Half b{m_erased, m_erased + sp, false};
    if (page == 0 && d == 4) b = unit(1);
    if (page == 1) {
        if (m_rules.bootArea) {
            b = {m_units[5][0], m_units[5][0] + sp, false};
        } else {
            // The tail is kept in a member of the lane because b holds just pointers to it, which
            // LargePage follows later. The four bytes come from the finished unit, so they are
            // already in the host's word order.
            std::memset(m_tail[lane], 0xFF, kUnitBytes);
            std::memcpy(m_tail[lane], a.main, 4);
            b = {m_tail[lane], a.spare, false};
        }
    }
    // The page is put together in the lane's own buffer, so the returned pointer is good until the
    // next page is built for that lane.
    u8* out = m_page[lane];
    std::memset(out, 0xFF, m_page_sz_bytes);
    gbbm::LargePage(out, sp, a, b);
    return out;
}

int XsrScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const kit::Origin at = KIT_ORIGIN;
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) kit::Raise(*this, ERR_ADDR_RANGE, at, nullptr);
    // Image blocks take the base class's path; below this line blk is a special block and d is 0
    // to 5.
    if (blk < m_logical) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    const u32 d = blk - m_logical;
    if (blk == 511) kit::Debug("block_num = 511, blk_num = %d\n", static_cast<int>(d));
    const Geometry g = GeometryOf();
    mode = DATA_MODE_PER_SOCKET;
    for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
        // The unit a small page carries (-1: erased).
        int k = -1;
        // Only d = 2 and d = 4 carry units; for the others k stays -1 and the erased page is
        // served. The last map range has no upper bound on an 8-bit bus, so page 31 of d = 4 still
        // carries unit 4, while on a 16-bit bus page 4 is erased again.
        if (g == SMALL_X8) {
            if (d == 2) k = page < 2 ? 0 : page < 4 ? -1 : 3;
            if (d == 4) k = page < 2 ? 2 : page < 4 ? 1 : 4;
        } else if (g == SMALL_X16) {
            if (d == 2) k = page == 0 ? 0 : page == 1 ? -1 : page < 4 ? 3 : -1;
            if (d == 4) k = page == 0 ? 2 : page == 1 ? 1 : page < 4 ? 4 : -1;
        }
        const u8* out = m_erased;
        if (g == LARGE) {
            out = LargePageOf(lane, d, page);
        } else if (k >= 0 && g == SMALL_X8) {
            out = m_units[k][lane];
        } else if (k >= 0) {
            u8* p = m_page[lane];
            // The first copy brings the spare bytes, which sit behind the main area; the second
            // repeats the 512-byte unit in the upper half of the 1024-byte main area.
            std::memcpy(p, m_units[k][lane], m_page_sz_bytes);
            std::memcpy(p + kUnitBytes, m_units[k][lane], kUnitBytes);
            out = p;
        }
        // The caller gets the scheme's own buffers, not copies. m_erased may be handed to several
        // lanes at once and the units are served again for other pages, so writing through these
        // pointers would corrupt later pages.
        data[lane] = const_cast<u8*>(out);
    }
    return 0;
}

}  // namespace xsr
