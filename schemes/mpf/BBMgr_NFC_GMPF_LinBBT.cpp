// "Multi-Partition w NFC an BBT" (0xA0): "NFC MPF"'s partition rules, marks
// and zero fill, and on every socket a two-bit bad-block table of its own
// in page 0 of each block of the last used partition (when more than one
// partition is used); the other pages of those blocks carry the image.
//
// Table page, byte by byte (the page as an 8-bit device holds it):
//   0-511     two bits per device block, blocks 0-2047: 11b good, 00b bad
//             (block b in byte b / 4, bits 2(b % 4) and 2(b % 4) + 1)
//   512-515   "Bbt0" (42 62 74 30)
//   516       0x01, the version
//   517-518   FF FF
//   519-527   the 9-bit Reed-Solomon parity of bytes 0-518 (RsNfcSector)
//   528-      FF
// On a 16-bit bus the tag and version are written with the two bytes of
// each bus word exchanged (512-517 = 62 42 30 74 FF 01); the table area
// stays in the page buffer's byte order, and the parity is taken over the
// page as stored.
#include <cstring>

#include "schemes/mpf/QmpRules.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kNfc;
    r.origin = KIT_ORIGIN;
    return r;
}();

constexpr u32 kTagAt = 512;
constexpr u32 kParityAt = 519;
constexpr u32 kTableBytes = 512;  // 2048 blocks
}  // namespace

class BBMgr_NFC_GMPF_LinBBT : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_NFC_GMPF_LinBBT(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules), m_pages(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_NFC_GMPF_LinBBT, p); }
    ~BBMgr_NFC_GMPF_LinBBT() override { kit::Debug("BBMgr_NFC_GMPF_LinBBT: dtor\n"); }

    int Initialize() override {
        PartitionScheme::Initialize();
        TablePartitionFind();
        m_pages.Allocate(PageBytes(), kRules.origin, "No Enough memory allocated\n");
        return 0;
    }

    bool BadBlocksReadNotify() override {
        kit::Debug("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        kit::Debug("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
        for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) TableBuild(lane);
        kit::Debug("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
        kit::Debug("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
        return m_parts.Map();
    }

    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk)
            kit::Raise(*this, ERR_ADDR_RANGE, KIT_ORIGIN, nullptr);
        PartitionScheme::PageDataGet(blk, page, mode, data, info);
        if (page != 0 || blk < m_table_first || blk > m_table_last) return 0;
        kit::Debug("\n Location of BBT is Block# %d; page %d\n", static_cast<int>(blk), static_cast<int>(page));
        m_pages.Serve(mode, data);
        Maps().Restrict(blk, mode, data);
        return 0;
    }

    int FillBadBlocksWithZeros() override { return 1; }

private:
    u32 PageBytes() const { return (m_page_size + m_spare_size) * m_dev_word_size; }

    // The table goes to the last used partition, when another is used
    // before it; its blocks only (a partition after it in the device keeps
    // its image pages).
    void TablePartitionFind() {
        m_table_first = kit::kNoBlock;
        m_table_last = 0;
        u32 used = 0, last = 0;
        for (u32 j = 0; j < m_parts.Count(); ++j)
            if (m_parts.Used(j)) ++used, last = j;
        if (used < 2 || m_parts.Empty(last)) return;
        // The table's 512 bytes and its sector's spare bytes must fit the
        // page and hold every block of the device.
        if (m_dev_blocks > kTableBytes * 4)
            kit::Raisef(*this, ERR_SETUP, kRules.origin, "The bad block table holds %u blocks; this device has %u.",
                        static_cast<unsigned>(kTableBytes * 4), static_cast<unsigned>(m_dev_blocks));
        if (PageBytes() < Bbt0Table::SECTOR_BYTES)
            kit::Raisef(*this, ERR_SETUP, kRules.origin, "The bad block table needs pages of %u bytes; these have %u.",
                        static_cast<unsigned>(Bbt0Table::SECTOR_BYTES), static_cast<unsigned>(PageBytes()));
        m_table_first = m_parts.start[last];
        m_table_last = m_parts.end[last];
    }

    void TableBuild(int lane) {
        u8* p = m_pages.Lane(lane);
        std::memset(p, 0xFF, m_pages.Bytes());
        if (m_table_first == kit::kNoBlock) return;
        Bbt0Table::PutTag(p + kTagAt, Bbt0Table::COPY_MAIN, true);
        if (m_bus_width == 16) Bbt0Table::Exchange16(p + kTagAt, 6);
        Bbt0Table table(p, m_pages.Bytes(), Bbt0Table::LINEAR, 0, kTableBytes);
        const kit::LaneList bad = kit::Listed(*this, lane);
        table.Build(bad.entries, bad.count);
        RsNfcSector(p, p + kParityAt);
        kit::Debug("\n ECC for Socket# %d: ", kit::LaneNumber(kit::LABEL_SOCKET, lane));
        for (u32 k = 0; k < 9; ++k) kit::Debug("%02X ", p[kParityAt + k]);
    }

    kit::LanePages m_pages;
    u32 m_table_first = kit::kNoBlock, m_table_last = 0;
};

BB_SCHEME_REGISTER(0xA0, "Multi-Partition w NFC an BBT", "..\\BBMgr_NFC_GMPF_LinBBT.cpp",
                   BBMgr_NFC_GMPF_LinBBT::Construct);
