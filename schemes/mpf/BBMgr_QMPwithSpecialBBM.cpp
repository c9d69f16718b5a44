// "QMP with Special BB Mark": "Qualcomm Multiple Partition style" whose
// power-up scan (with bad-block detection on) finds bad blocks by a mark in
// the main area: a block is bad on a socket when any byte of the mark, in
// any of the pages checked, does not read 0xFF. The mark is `bytes` bytes
// from main-area bus word `location` (an 8-bit bus: one byte per word; a
// 16-bit bus: whole words, the low-order byte of the last word alone when
// the byte count is odd), in `pages` pages from `first page` of each block.
#include <cstdio>
#include <cstring>
#include <new>

#include "schemes/mpf/BBMgr_QualcommMPF.h"

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
public:
    explicit BBMgr_QMP_spBBM(BB_CTOR_ARGS) : BBMgr_QualcommMPF(BB_CTOR_PASS) {
        kit::Debug("BBMgr_QMP_spBBM construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_QMP_spBBM, p); }
    ~BBMgr_QMP_spBBM() override {
        kit::Debug("BBMgr_QMP_spBBM Destruct()\n");
        delete[] m_BBTable;
    }

    int Initialize() override {
        kit::Debug("BBMgr_QMP_spBBM Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
        if (!m_BBTable) m_BBTable = new (std::nothrow) u8[m_dev_blocks];
        if (!m_BBTable) kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "Not Enough Available Memory., NULL == m_BBTable\n");
        std::memset(m_BBTable, 0, m_dev_blocks);

        // Each setting is taken only within its range; otherwise its default stays.
        m_bbm_first_page = 0;
        m_bbm_pages = 2;
        m_bbm_location = 0;
        m_bbm_bytes = static_cast<u16>(m_dev_word_size);
        u32 v = 0;
        if (m_prog_api_p->SFValueGet("BBM location Page within Block", &v) && v < m_pages_per_blk)
            m_bbm_first_page = static_cast<u16>(v);
        if (m_prog_api_p->SFValueGet("BBM location Pages", &v) && v <= m_pages_per_blk - m_bbm_first_page)
            m_bbm_pages = static_cast<u16>(v);
        if (m_prog_api_p->SFValueGet("BBM location in Main Area", &v) && v < m_page_size)
            m_bbm_location = static_cast<u16>(v);
        if (m_prog_api_p->SFValueGet("BBM bytes in Main Area", &v) &&
            v <= m_dev_word_size * (m_page_size - m_bbm_location))
            m_bbm_bytes = static_cast<u16>(v);

        char line[160];
        m_prog_api_p->EvtLogPost("If use the BBM specified BBM detection, then:\n");
        std::snprintf(line, sizeof line,
                      "BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n",
                      m_bbm_location, m_bbm_bytes);
        m_prog_api_p->EvtLogPost(line);
        std::snprintf(line, sizeof line, "In page #%d to #%d, (0 based) of each block\n", m_bbm_first_page,
                      m_bbm_first_page + m_bbm_pages - 1);
        m_prog_api_p->EvtLogPost(line);
        m_prog_api_p->EvtLogPost("----------------------------------------------\n");
        return 0;
    }

    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override {
        if (m_BBTable) std::memset(m_BBTable, 0, m_dev_blocks);
        return 1;
    }
    int BB_MarkGetNumPages(int) override { return m_bbm_pages; }

    // Expected data all ones; every bit ignored but those of the mark.
    int BB_MarkQueryPage(int j, int, int& page, u16* data, u16* mask) override {
        page = m_bbm_first_page + j;
        for (u32 k = 0; k < m_page_size + m_spare_size; ++k) {
            Put(data, k, 0xFFFF);
            Put(mask, k, 0xFFFF);
        }
        if (m_bus_width == 8) {
            for (u32 k = 0; k < m_bbm_bytes; ++k) Put(mask, m_bbm_location + k, kLowByte);
        } else if (m_bus_width == 16) {
            for (u32 k = 0; k < m_bbm_bytes; k += 2)
                Put(mask, m_bbm_location + k / 2, k + 1 < m_bbm_bytes ? 0 : kLowByte);
        } else {
            kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "DEVICE WIDTH not supported!\n");
        }
        return 1;
    }

    // The lanes that differ in any word of the mark; none is final, so
    // every page is checked.
    u16 BB_MarkAnalyzePageResult(int, int blk, u16* result) override {
        if (m_bus_width != 8 && m_bus_width != 16)
            kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "DEVICE WIDTH not supported!\n");
        const u32 words = m_bus_width == 8 ? m_bbm_bytes : (m_bbm_bytes + 1u) / 2;
        u16 lanes = 0;
        for (u32 k = 0; k < words; ++k) lanes |= Get(result, m_bbm_location + k);
        lanes &= 0xF;
        m_BBTable[blk] |= static_cast<u8>(lanes);
        return lanes;
    }

    bool BB_GetBadBlockInfo(u8* info) override {
        std::memcpy(info, m_BBTable, m_dev_blocks);
        return true;
    }

private:
    static constexpr u16 kLowByte = 0xFF00;  // mask: only the low-order byte compared

    // The engine's word buffers hold word k in bytes 2k (high) and 2k + 1 (low).
    static void Put(u16* buf, u32 k, u16 v) {
        u8* b = reinterpret_cast<u8*>(buf);
        b[2 * k] = static_cast<u8>(v >> 8);
        b[2 * k + 1] = static_cast<u8>(v);
    }
    static u16 Get(const u16* buf, u32 k) {
        const u8* b = reinterpret_cast<const u8*>(buf);
        return static_cast<u16>(b[2 * k] << 8 | b[2 * k + 1]);
    }

    u8* m_BBTable = nullptr;
    u16 m_bbm_first_page = 0;
    u16 m_bbm_pages = 2;
    u16 m_bbm_location = 0;
    u16 m_bbm_bytes = 0;
};

BB_SCHEME_REGISTER(0xDB, "QMP with Special BB Mark", "..\\BBMgr_QMPwithSpecialBBM.cpp", BBMgr_QMP_spBBM::Construct);
