// The two-copy BBT table that "Skip_SG_BBT" and "Skip_SG_BBT_MPF" write on
// every socket for the target's boot code: copy 0 in logical block D - 1,
// on the socket's highest good block, copy 1 in logical block D - 2, on the
// next good block below it (D the device's blocks); each copy a header page
// (page 0) and a map page (page 1); pages 2 and up of the two blocks carry
// the image's own. Structure bytes, as an 8-bit device holds them (u32
// values little-endian):
//   header page  0-3 42 42 54 00 ("BBT"); 4-7 0; 8-11 the copy (0, 1);
//                12-15 00 02 00 00; 16-19 the socket's listed bad blocks;
//                20-30 00; the main area's other bytes FF
//   map page     two bits a block, block b in byte b / 4, bits 2(b % 4) and
//                2(b % 4) + 1: 00 bad, 11 good; both copies alike
//   spare area   both pages: bytes 2m, 2m + 1 the Hamming code (low byte
//                first, BbtHamming256) of the first 256 bytes of the m-th
//                eighth of the main area, m = 0 to 7; the other bytes FF
// On a 16-bit bus the page is built in that order, coded, then the two
// bytes of every bus word exchanged. The pages live in the host's work
// space, four slots per lane (header 0, map 0, header 1, map 1).
//
// The target marks a bad block in spare word 48 (its code fills words 0 to
// 7 of its pages), the factory in spare word 0; the engine's own mark
// position is word 48. The factory-mark scan takes a block marked in
// either word for bad. With "bad block detection" on (re-programming), the
// scan checks pages 0 and 1 of every block: a block is bad when either page
// has word 48 marked, or word 0 marked while page 0 does not begin with
// the header's tag (a table copy an earlier job wrote, whose code lies in
// word 0); so a second job finds the same blocks bad as the first.
//
// Data never reaches the table blocks: a socket whose data the rules put on
// one fails alone ("The BB-Table blocks %u and %u are needed for data on
// DUT%d \n"); a logical block without data that lands there is given none.
#pragma once
#include <cstring>

#include "bbm/kit/kit.h"

namespace sgbbt {

inline constexpr u32 kMainWords = 2048;  // the only page size served
inline constexpr u32 kTargetMark = 48;   // spare word of the target's marks
inline constexpr u32 kCopyPages = 2;     // header, map
inline constexpr u32 kSlotsPerLane = 4;  // both copies
inline constexpr u8 kTag[4] = {0x42, 0x42, 0x54, 0x00};
// The factory-mark scan: a block marked in either word is bad.
inline constexpr kit::MarkShape kMarks = {.source = kit::MARKS_FIXED,
                                          .x8 = {2, {0, kTargetMark}, kTargetMark + 1},
                                          .x16 = {2, {0, kTargetMark}, kTargetMark + 1},
                                          .rule = kit::MARK_ANY};
static_assert(kit::MarkShapeFault(kMarks) == nullptr);

// Base: a scheme on BBMgr_Skip whose translation is its lane maps
// (kit::MappedScheme or kit::PartitionScheme).
template <class Base>
class Scheme : public Base {
public:
    using Base::Base;
    ~Scheme() override {
        if (m_found) this->m_prog_api_p->BufferFree(m_found);
    }

    u32 NumBlocksProgGet() override { return this->m_dev_blocks; }
    u32 NumBlocksReadGet() override { return this->m_dev_blocks; }

    bool HasSpecialBBmark() override { return m_marks.HandedOut(); }
    u16* GetSpecialBBmark() override { return m_marks.Table(); }
    // With "bad block detection" on (a device written before), the pages
    // are checked as the header says.
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override {
        if (m_found) std::memset(m_found, 0, this->m_dev_blocks);
        return 1;
    }
    int BB_MarkGetNumPages(int) override { return this->m_pages_per_blk < kCopyPages ? 1 : kCopyPages; }
    // Every word ignored but the tag (page 0) and the two mark words.
    int BB_MarkQueryPage(int j, int, int& page, u16* data, u16* mask) override {
        page = j;
        const u32 words = this->m_page_size + this->m_spare_size;
        kit::BusWords expect(data), care(mask);
        expect.Fill(0, words, 0xFFFF);
        care.Fill(0, words, 0xFFFF);
        const u16 unit = this->m_bus_width == 16 ? 0x0000 : 0xFF00;
        care.Put(this->m_page_size, unit);
        care.Put(this->m_page_size + kTargetMark, unit);
        if (j == 0) {
            const u32 tagWords = this->m_bus_width == 16 ? 2 : 4;
            for (u32 k = 0; k < tagWords; ++k) {
                care.Put(k, unit);
                expect.Put(k, this->m_bus_width == 16 ? static_cast<u16>(kTag[2 * k + 1] << 8 | kTag[2 * k])
                                                      : static_cast<u16>(0xFF00 | kTag[k]));
            }
        }
        return 1;
    }
    u16 BB_MarkAnalyzePageResult(int j, int blk, u16* result) override {
        const kit::BusWords differ(result);
        const u8 factory = differ.Get(this->m_page_size) & 0xF;
        const u8 target = differ.Get(this->m_page_size + kTargetMark) & 0xF;
        if (j == 0) {
            u8 untagged = 0;
            for (u32 k = 0; k < (this->m_bus_width == 16 ? 2u : 4u); ++k) untagged |= differ.Get(k) & 0xF;
            m_untagged = untagged;
            m_marked = 0;
        }
        m_marked |= static_cast<u8>(target | (factory & m_untagged));
        if (m_found && static_cast<u32>(blk) < this->m_dev_blocks) m_found[blk] = m_marked;
        return m_marked;
    }
    bool BB_GetBadBlockInfo(u8* info) override {
        if (!m_found || !info) return false;
        std::memcpy(info, m_found, this->m_dev_blocks);
        return true;
    }

    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        kit::LaneMaps& maps = TableMaps();
        bool noneLeft = MapData();
        const u32 d = this->m_dev_blocks;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            const kit::LaneList list = kit::Listed(*this, i);
            u32* map = maps.Lane(i);
            const u32 top = kit::TopDown(list, d, 1), next = kit::TopDown(list, d, 2);
            map[d - 1] = top < d ? top : kit::kNoBlock;
            map[d - 2] = next < d ? next : kit::kNoBlock;
            bool clash = false;
            for (u32 log = 0; log + 2 < d; ++log) {
                if (map[log] == kit::kNoBlock || (map[log] != map[d - 1] && map[log] != map[d - 2])) continue;
                if (IsData(log)) clash = true;
                map[log] = kit::kNoBlock;
            }
            if (clash && kit::LaneFailf(*this, i, "The BB-Table blocks %u and %u are needed for data on DUT%d \n",
                                        static_cast<unsigned>(map[d - 1]), static_cast<unsigned>(map[d - 2]),
                                        kit::LaneNumber(kit::LABEL_SOCKET, i)))
                noneLeft = true;
            for (u32 copy = 0; copy < 2; ++copy) {
                Header(i, copy);
                MapPage(i, copy);
            }
        }
        return noneLeft;
    }

    int PageDataGet(u32 blk, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        const u32 d = this->m_dev_blocks;
        if (blk + 2 < d || page >= kCopyPages) return Base::PageDataGet(blk, page, mode, data, info);
        mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        const u32 copy = d - 1 - blk;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = Slot(i, copy, page);
        TableMaps().Restrict(blk, mode, data);
        return 0;
    }

protected:
    // Initialize's own part, after the base's: the page size, the mark's
    // spare word, the two table blocks selected and committed, the work
    // space.
    void TablesBegin(kit::Origin at) {
        if (this->m_page_size != kMainWords) kit::Raise(*this, ERR_SETUP, at, "Not supported NAND GEOMETRY ");
        // The target's mark word, the codes and the map must fit the page.
        if (this->m_spare_size <= kTargetMark || this->m_dev_blocks > 4 * kMainWords * this->m_dev_word_size)
            kit::Raisef(*this, ERR_SETUP, at, "BB-Table: %u spare words and %u blocks do not fit its pages.",
                        static_cast<unsigned>(this->m_spare_size), static_cast<unsigned>(this->m_dev_blocks));
        this->m_bb_mark_offset = kTargetMark;
        m_main = this->m_page_size * this->m_dev_word_size;
        m_page = m_main + this->m_spare_size * this->m_dev_word_size;
        for (u32 k = 1; k <= 2; ++k) this->m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, this->m_dev_blocks - k, true);
        this->m_prog_api_p->BlockEnableCommit();
        m_ws.Take(kSlotsPerLane * MAX_SOCKET_NUM, m_page, at);
        if (!m_found) m_found = static_cast<u8*>(this->m_prog_api_p->BufferAlloc(this->m_dev_blocks));
        if (!m_found) kit::Raise(*this, ERR_SETUP, at, "Not Enough Available Memory., NULL == m_block_map");
        std::memset(m_found, 0, this->m_dev_blocks);
        m_marks.Build(kMarks, at);
    }
    // The image's blocks on the lanes (after the base checks passed): true
    // when a failure left the host no socket.
    virtual bool MapData() = 0;
    // Whether a logical block carries image data the host programs.
    virtual bool IsData(u32 log) const = 0;
    virtual kit::LaneMaps& TableMaps() = 0;
    const kit::LaneMaps& Maps() const override { return const_cast<Scheme*>(this)->TableMaps(); }

private:
    u8* Slot(int lane, u32 copy, u32 page) const { return m_ws.Slot(kSlotsPerLane * lane + 2 * copy + page); }
    void Header(int lane, u32 copy) {
        u8* page = Slot(lane, copy, 0);
        kit::PageWriter p(page, m_page, 8);
        p.Fill(0, m_page, 0xFF);
        p.Bytes(0, kTag, 4);
        p.Fill(4, 27, 0x00);
        p.Le32(8, copy);
        p.Byte(13, 0x02);
        p.Le32(16, kit::Listed(*this, lane).count);
        Seal(page);
    }
    void MapPage(int lane, u32 copy) {
        u8* page = Slot(lane, copy, 1);
        std::memset(page, 0xFF, m_page);
        const kit::LaneList list = kit::Listed(*this, lane);
        Bbt0Table(page, m_main).Build(list.entries, list.count);
        Seal(page);
    }
    // The Hamming codes, then the bus's byte order.
    void Seal(u8* page) const {
        const u32 part = m_main / 8;
        for (u32 m = 0; m < 8; ++m) {
            const u16 code = BbtHamming256(page + part * m);
            page[m_main + 2 * m] = static_cast<u8>(code);
            page[m_main + 2 * m + 1] = static_cast<u8>(code >> 8);
        }
        if (this->m_bus_width == 16) PairsExchange(page, m_page);
    }

    kit::WorkSpace m_ws{*this};
    kit::MarkTable m_marks{*this};
    u32 m_main = 0, m_page = 0;
    u8* m_found = nullptr;  // per block, the lanes on which the scan found it bad
    u8 m_untagged = 0, m_marked = 0;
};

}  // namespace sgbbt
