// "Multiple Partition Uboot" (0xB8): "Generic Multiple Partition"'s layout
// below the device's two highest blocks, and in page 0 of those the target
// boot loader's two-bit bad-block table of each socket: "Bbt0" in the last
// block, "1tbB" in the one below; their other pages are programmed erased
// (0xFF) whatever the image holds there. A bad block among the four highest
// blocks fails its socket. The power-up scan checks page 0 of every block
// rather than the factory marks alone.
//
// Table page, as the target's controller sees it: the page (main area,
// then spare area) as sectors of 512 data bytes and 16 spare bytes, sector
// s at byte 528s, spare chunk s of the page behind data bytes 512s to
// 512s + 511 of the main area:
//   sector bytes 0-511    two bits per device block, blocks 2048s on
//                         (11b good, 00b bad; block b in byte b / 4 of the
//                         data bytes taken in order, bits 2(b % 4) up)
//   sector bytes 512-518  sector 0: "Bbt0" (42 62 74 30) or "1tbB"
//                         (31 74 62 42), 01, FF, FF; the others FF
//   sector bytes 519-527  the 9-bit Reed-Solomon parity of sector bytes
//                         0-518 (RsNfcSector)
// On a 16-bit bus the target reads each bus word low byte first: table
// byte i lies at page byte i ^ 1.
//
// Page check (the scan the setting "bad block detection" asks for, on
// devices a target wrote before): a block is bad on a lane when page 0
// reads other than erased at all three of bus units 512, 517 and the first
// spare unit (on an 8-bit device the tag's first byte, the byte after the
// table's version and the factory's mark), so that a block the target
// wrote over is not taken for bad.
#include <array>
#include <cstdio>
#include <cstring>

#include "schemes/mpf/BBMgr_GenericMPF.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kGeneric;
    r.origin = KIT_ORIGIN;
    return r;
}();

constexpr const char* kNoMemory = "Not Enough Available memory.";
constexpr u32 kTableBlocks = 2;  // the highest blocks: the tables
constexpr u32 kGoodBlocks = 4;   // the highest blocks that must be good
constexpr u32 kChunk = Bbt0Table::SECTOR_SPARE;
}  // namespace

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
public:
    explicit BBMgr_MPF_Uboot(BB_CTOR_ARGS) : BBMgr_GenericMPF(BB_CTOR_PASS, kRules), m_lane_page(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MPF_Uboot, p); }
    ~BBMgr_MPF_Uboot() override {
        if (m_blank_page) m_prog_api_p->BufferFree(m_blank_page);
        if (m_block_bad) m_prog_api_p->BufferFree(m_block_bad);
        kit::Debug("BBMgr_MPF_Uboot: dtor\n");
    }

    int Initialize() override {
        BBMgr_GenericMPF::Initialize();
        LayoutCheck();
        for (u32 b = m_dev_blocks - kTableBlocks; b < m_dev_blocks; ++b) {
            m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
            m_prog_api_p->BlockEnableCommit();
        }
        m_lane_page.Allocate(PageBytes(), kRules.origin, kNoMemory);
        if (!m_blank_page) m_blank_page = static_cast<u8*>(m_prog_api_p->BufferAlloc(PageBytes()));
        if (!m_block_bad) m_block_bad = static_cast<u8*>(m_prog_api_p->BufferAlloc(m_dev_blocks));
        if (!m_blank_page || !m_block_bad) kit::Raise(*this, ERR_SETUP, kRules.origin, kNoMemory);
        std::memset(m_blank_page, 0xFF, PageBytes());
        return 0;
    }

    // ----- Page check of page 0 of every block ----------------------------
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override {
        if (m_block_bad) std::memset(m_block_bad, 0, m_dev_blocks);
        return 1;
    }
    int BB_MarkGetNumPages(int) override { return 1; }
    int BB_MarkQueryPage(int j, int, int& page, u16* data, u16* mask) override {
        page = j;
        const u32 words = m_page_size + m_spare_size;
        const u16 erased = m_bus_width == 16 ? 0xFFFF : 0x00FF;
        kit::BusWords d(data), m(mask);
        d.Fill(0, words, erased);
        m.Fill(0, words, 0xFFFF);  // every bit ignored, but at the words checked
        for (u32 k : Checked())
            if (k < words) m.Put(k, 0);
        return 1;
    }
    u16 BB_MarkAnalyzePageResult(int, int blk, u16* result) override {
        const kit::BusWords r(result);
        const u32 words = m_page_size + m_spare_size;
        u16 v = 0xF;
        for (u32 k : Checked())
            if (k < words) v &= r.Get(k);
        if (v && m_block_bad && static_cast<u32>(blk) < m_dev_blocks) m_block_bad[blk] = static_cast<u8>(v & 0xF);
        return 0;
    }
    bool BB_GetBadBlockInfo(u8* info) override {
        if (!info || !m_block_bad) return false;
        std::memcpy(info, m_block_bad, m_dev_blocks);
        return true;
    }

    bool BadBlocksReadNotify() override {
        if (BBMgr_GenericMPF::BadBlocksReadNotify()) return true;
        const u16 active = kit::ActiveLanes();
        for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) {
            if (!(active & (1u << lane))) continue;
            for (const BadBlkTable& t : kit::Listed(*this, lane)) {
                if (t.bad_blk < m_dev_blocks - kGoodBlocks || t.bad_blk >= m_dev_blocks) continue;
                char text[96];
                std::snprintf(text, sizeof text, "Device failed due to bad block in table area: skt:%d blkNum:%d",
                              kit::LaneNumber(kit::LABEL_SOCKET, lane), static_cast<int>(t.bad_blk));
                m_prog_api_p->EvtLogPost(text);
                if (!m_prog_api_p->SocketFailReport(AlgorithmTypes::BADBLOCK_CHECK, static_cast<u8>(1u << lane), 0, 0))
                    return true;
                break;
            }
        }
        return false;
    }

    int BlockNumTranslate(u32 log, u32 phys[4]) override {
        if (log < m_dev_blocks - kTableBlocks) return BBMgr_GenericMPF::BlockNumTranslate(log, phys);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = log < m_dev_blocks ? log : kit::kNoBlock;
        return 0;
    }
    using BBMgr_GenericMPF::BlockNumTranslate;

    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        if (blk < m_dev_blocks - kTableBlocks) return BBMgr_GenericMPF::PageDataGet(blk, page, mode, data, info);
        if (page != 0) {
            mode = DATA_MODE_SHARED;
            data[0] = m_blank_page;
            return 0;
        }
        const Bbt0Table::Copy copy = blk == m_dev_blocks - 1 ? Bbt0Table::COPY_MAIN : Bbt0Table::COPY_MIRROR;
        for (int lane = 0; lane < MAX_SOCKET_NUM; ++lane) TableBuild(lane, copy);
        m_lane_page.Serve(mode, data);
        return 0;
    }

private:
    u32 PageBytes() const { return (m_page_size + m_spare_size) * m_dev_word_size; }
    u32 Sectors() const { return m_page_size * m_dev_word_size / Bbt0Table::SECTOR_DATA; }

    // The bus units the page check looks at.
    std::array<u32, 3> Checked() const { return {512, 517, m_page_size}; }

    // The table must fit one page of whole sectors, and no partition may
    // reach the table blocks (its data would be lost under the tables).
    void LayoutCheck() {
        const u32 mainBytes = m_page_size * m_dev_word_size;
        if (mainBytes < m_dev_blocks / 4)
            kit::Raise(*this, ERR_SETUP, kRules.origin,
                       "Bad block manager does not support creating tables larger than 1 page.");
        if (m_dev_blocks < kGoodBlocks || mainBytes % Bbt0Table::SECTOR_DATA ||
            m_spare_size * m_dev_word_size != Sectors() * kChunk)
            kit::Raisef(*this, ERR_SETUP, kRules.origin,
                        "The bad block table needs %u-byte sectors of 512 data and 16 spare bytes; pages of %u + %u "
                        "bytes have none.",
                        static_cast<unsigned>(Bbt0Table::SECTOR_BYTES), static_cast<unsigned>(mainBytes),
                        static_cast<unsigned>(m_spare_size * m_dev_word_size));
        for (u32 j = 0; j < m_parts.Count(); ++j)
            if (m_parts.Used(j) && !m_parts.Empty(j) && m_parts.end[j] >= m_dev_blocks - kTableBlocks)
                kit::Raisef(*this, ERR_SETUP, kRules.origin,
                            "QMP Partition %u reaches block %u; blocks %u and %u hold the bad block tables.",
                            static_cast<unsigned>(j + 1), static_cast<unsigned>(m_parts.end[j]),
                            static_cast<unsigned>(m_dev_blocks - 2), static_cast<unsigned>(m_dev_blocks - 1));
    }

    void TableBuild(int lane, Bbt0Table::Copy copy) {
        u8* p = m_lane_page.Lane(lane);
        const u32 bytes = m_lane_page.Bytes();
        std::memset(p, 0xFF, bytes);
        Bbt0Table table(p, bytes, Bbt0Table::SECTORS);
        const kit::LaneList bad = kit::Listed(*this, lane);
        table.Build(bad.entries, bad.count);
        Bbt0Table::PutTag(p + Bbt0Table::SECTOR_DATA, copy, true);
        for (u32 s = 0; s < Sectors(); ++s) {
            u8* sector = p + s * Bbt0Table::SECTOR_BYTES;
            RsNfcSector(sector, sector + 519);
        }
        if (m_bus_width == 16) Bbt0Table::Exchange16(p, bytes);
    }

    kit::LanePages m_lane_page;
    u8* m_blank_page = nullptr;
    u8* m_block_bad = nullptr;  // per block the lanes the page check found bad
};

BB_SCHEME_REGISTER(0xB8, "Multiple Partition Uboot", "..\\BBMgr_MPF_Uboot.cpp", BBMgr_MPF_Uboot::Construct);
