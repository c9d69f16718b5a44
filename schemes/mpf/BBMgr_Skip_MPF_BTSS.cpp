// "Skip MPF BTSS": the QMP partitions, all blocks deselected but each used
// partition's data and block 0, where every socket gets a record its boot
// code reads: pages 0, 1 and 2 a bad-block list page, page 3 a status page
// (pages 4 and up of block 0 are the image's). Page formats, structure
// byte by byte (16-bit numbers big-endian unless said):
//   list page    0-3 BA DD B1 0C; 4-5 n, the socket's listed bad blocks;
//                6.. the n blocks, ascending, 16 bits each; then the CRC of
//                everything before it, low byte first; the main area's
//                other bytes FF
//   status page  0-3 "STAT"; 4-5 n; 6-9 00 01 00 01; 10-15 00; 16-1265 FF;
//                1266-1269 00; 1270-2019 FF; 2020-2021 the CRC of bytes
//                0-2019, low byte first; the main area's other bytes FF
//   spare area   both pages: bytes 4 + 14s .. 16 + 14s the BCH parity of
//                main bytes 512s .. 512s + 511 (s = 0 to 3), the rest FF
// CRC16_BTSS and BchBtssSector are the codes. On a 16-bit bus the page is
// built as an 8-bit device holds it, coded, then the two bytes of every
// bus word exchanged. The pages live in the host's work space, two slots
// per lane (list, status). Block 0 goes to device block 0 on each socket
// when no partition covers it.
#include "schemes/mpf/QmpRules.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kDataOnly;
    r.origin = KIT_ORIGIN;
    return r;
}();
constexpr u8 kListTag[4] = {0xBA, 0xDD, 0xB1, 0x0C};
constexpr u32 kCoded = 2048;  // main-area bytes the parity covers
constexpr u32 kSectors = kCoded / 512;
constexpr u32 kSpareUsed = 4 + 14 * kSectors;  // spare bytes the parity reaches
constexpr u32 kListPages = 3;
}

class BBMgr_MPF_BTTS : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    explicit BBMgr_MPF_BTTS(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules), m_ws(*this) {
        m_main_bytes = m_page_size * m_dev_word_size;
        m_spare_bytes = m_spare_size * m_dev_word_size;
        m_page_bytes = m_main_bytes + m_spare_bytes;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MPF_BTTS, p); }
    ~BBMgr_MPF_BTTS() override { kit::Debug("BBMgr_MPF_BTTS: dtor\n"); }

    int Initialize() override {
        const kit::Origin at = KIT_ORIGIN;
        // The pages hold the list, the status fields and the parity.
        if (m_main_bytes < kCoded || m_spare_bytes < kSpareUsed || 8 + 2 * m_blk_bad_max > m_main_bytes)
            kit::Raisef(*this, ERR_SETUP, at,
                        "Skip MPF BTSS needs pages of at least %u + %u bytes holding %u bad blocks (%u + %u).",
                        static_cast<unsigned>(kCoded), static_cast<unsigned>(kSpareUsed),
                        static_cast<unsigned>(m_blk_bad_max), static_cast<unsigned>(m_main_bytes),
                        static_cast<unsigned>(m_spare_bytes));
        PartitionScheme::Initialize();
        m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, 0, true);
        m_prog_api_p->BlockEnableCommit();
        m_ws.Take(2 * MAX_SOCKET_NUM, m_page_bytes, at);
        return 0;
    }

    bool BadBlocksReadNotify() override {
        const bool noneLeft = BadBlockMgr::BadBlocksReadNotify() || m_parts.Map();
        bool covered = false;
        for (u32 j = 0; j < m_parts.Count(); ++j)
            covered |= m_parts.Used(j) && !m_parts.Empty(j) && m_parts.start[j] == 0;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (!covered && !kit::Listed(*this, i).Has(0)) m_parts.maps.Lane(i)[0] = 0;
            ListPage(i);
            StatusPage(i);
        }
        return noneLeft;
    }

    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        if (blk != 0 || page > kListPages) return PartitionScheme::PageDataGet(blk, page, mode, data, info);
        mode = DATA_MODE_PER_SOCKET;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_ws.Slot(2 * i + (page == kListPages ? 1 : 0));
        m_parts.maps.Restrict(0, mode, data);
        return 0;
    }

protected:
    void PartitionsRead() override {
        m_parts.Read();
        qmp::AttributesRead(*this, m_parts.Count(), m_part_attribute, KIT_ORIGIN);
    }

private:
    void ListPage(int lane) {
        kit::PageWriter p(m_ws.Slot(2 * lane), m_page_bytes, 8);
        p.Fill(0, m_page_bytes, 0xFF);
        const kit::LaneList list = kit::Listed(*this, lane);
        p.Bytes(0, kListTag, 4);
        p.Be16(4, static_cast<u16>(list.count));
        for (u32 k = 0; k < list.count; ++k) p.Be16(6 + 2 * k, static_cast<u16>(list[k]));
        const u32 end = 6 + 2 * list.count;
        p.Le16(end, static_cast<u16>(CRC16_BTSS.Compute(m_ws.Slot(2 * lane), end)));
        Seal(m_ws.Slot(2 * lane));
    }
    void StatusPage(int lane) {
        u8* page = m_ws.Slot(2 * lane + 1);
        kit::PageWriter p(page, m_page_bytes, 8);
        p.Fill(0, m_page_bytes, 0xFF);
        p.Bytes(0, "STAT", 4);
        p.Be16(4, static_cast<u16>(kit::Listed(*this, lane).count));
        p.Be32(6, 0x00010001);
        p.Fill(10, 6, 0x00);
        p.Fill(1266, 4, 0x00);
        p.Le16(2020, static_cast<u16>(CRC16_BTSS.Compute(page, 2020)));
        Seal(page);
    }
    // The parity of the first four sectors, then the bus's byte order.
    void Seal(u8* page) const {
        for (u32 s = 0; s < kSectors; ++s) BchBtssSector(page + 512 * s, page + m_main_bytes + 4 + 14 * s);
        if (m_bus_width == 16) PairsExchange(page, m_page_bytes);
    }

    u32 m_main_bytes, m_spare_bytes, m_page_bytes;
    u32 m_part_attribute[16] = {};
    kit::WorkSpace m_ws;
};

BB_SCHEME_REGISTER(0xED, "Skip MPF BTSS", "..\\BBMgr_Skip_MPF_BTSS.cpp", BBMgr_MPF_BTTS::Construct);
