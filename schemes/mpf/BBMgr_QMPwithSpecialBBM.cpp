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
        const kit::Origin at = KIT_ORIGIN;
        auto setting = [&](const char* name, u32 hi, u32 fallback) {
            return static_cast<u16>(kit::SettingIn(*this, {name, 0, hi, fallback, kit::RANGE_DEFAULTS}, at));
        };
        m_bbm_first_page = setting("BBM location Page within Block", m_pages_per_blk - 1, 0);
        m_bbm_pages = setting("BBM location Pages", m_pages_per_blk - m_bbm_first_page, 2);
        m_bbm_location = setting("BBM location in Main Area", m_page_size - 1, 0);
        m_bbm_bytes =
            setting("BBM bytes in Main Area", m_dev_word_size * (m_page_size - m_bbm_location), m_dev_word_size);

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
        kit::BusWords expect(data), care(mask);
        expect.Fill(0, m_page_size + m_spare_size, 0xFFFF);
        care.Fill(0, m_page_size + m_spare_size, 0xFFFF);
        if (m_bus_width == 8) {
            care.Fill(m_bbm_location, m_bbm_bytes, kLowByte);
        } else if (m_bus_width == 16) {
            for (u32 k = 0; k < m_bbm_bytes; k += 2)
                care.Put(m_bbm_location + k / 2, k + 1 < m_bbm_bytes ? 0 : kLowByte);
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
        const kit::BusWords differ(result);
        for (u32 k = 0; k < words; ++k) lanes |= differ.Get(m_bbm_location + k);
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

    u8* m_BBTable = nullptr;
    u16 m_bbm_first_page = 0;
    u16 m_bbm_pages = 2;
    u16 m_bbm_location = 0;
    u16 m_bbm_bytes = 0;
};

BB_SCHEME_REGISTER(0xDB, "QMP with Special BB Mark", "..\\BBMgr_QMPwithSpecialBBM.cpp", BBMgr_QMP_spBBM::Construct);
