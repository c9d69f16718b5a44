// The power-up scans on small schemes that use them: the scheme's table
// style, its page check, and blocks a scheme asks to have marked bad.
#include <gtest/gtest.h>

#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "bbm/kit/words.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
// The engine hands pages over as the board's memory holds them: each
// 16-bit word high byte first.
u16 wordAt(const u16* buf, u32 k) { return kit::BusWords(buf).Get(k); }

// Keeps its bad blocks in page 0 of the last block: word 0 the count, then
// the blocks. Asks for block 9 to be treated as bad on every lane.
class TableScheme : public BBMgr_Skip {
public:
    explicit TableScheme(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(TableScheme, p); }
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_TableGetNumPages() override { return 1; }
    int BB_TableQueryPage(int, int& blk, int& page) override {
        blk = static_cast<int>(m_dev_blocks - 1);
        page = 0;
        return 0;
    }
    int BB_TableAnalyzeResult(int, u16** data) override {
        for (int lane = 0; lane < 4; ++lane) {
            m_lane[lane].clear();
            for (u32 k = 0; k < 8; ++k) m_lane[lane].push_back(wordAt(data[lane], k));
        }
        return 0;
    }
    bool BB_GetBadBlockInfo(u8* info) override {
        bool any = false;
        for (int lane = 0; lane < 4; ++lane) {
            if (m_lane[lane].empty() || m_lane[lane][0] == 0xFFFF) continue;
            any = true;
            for (u16 k = 0; k < m_lane[lane][0]; ++k) info[m_lane[lane][1 + k]] |= static_cast<u8>(1u << lane);
        }
        return any;
    }
    int GetBlocksToMarkBad(int* count, u32** list, u8*, int*) override {
        for (int lane = 0; lane < 4; ++lane) {
            count[lane] = 1;
            list[lane] = &m_mark;
        }
        return 1;
    }
    std::vector<u16> m_lane[4];
    u32 m_mark = 9;
};

// Finds bad blocks by checking the mark word of page 0 against erased.
class PageCheckScheme : public BBMgr_Skip {
public:
    explicit PageCheckScheme(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(PageCheckScheme, p); }
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_MarkGetNumPages(int) override { return 1; }
    int BB_MarkQueryPage(int, int, int& page, u16* data, u16* mask) override {
        page = 0;
        for (u32 k = 0; k < m_full_page_size; ++k) mask[k] = 0xFFFF;  // look at the mark word only
        mask[m_page_size] = 0;
        data[m_page_size] = 0xFFFF;
        return 0;
    }
    u16 BB_MarkAnalyzePageResult(int, int blk, u16* result) override {
        m_info.resize(m_dev_blocks);
        const u16 lanes = wordAt(result, m_page_size);
        m_info[static_cast<u32>(blk)] = static_cast<u8>(lanes);
        return static_cast<u16>(lanes & 0xFF);
    }
    bool BB_GetBadBlockInfo(u8* info) override {
        std::memcpy(info, m_info.data(), m_info.size());
        return true;
    }
    std::vector<u8> m_info;
};
}
// One registration per file is the rule for scheme files; a test file with
// two puts each in a namespace of its own.
namespace table {
BB_SCHEME_REGISTER(0x7FFF0002, "Bench table scheme", "..\\bench_test.cpp", TableScheme::Construct);
}
namespace pagecheck {
BB_SCHEME_REGISTER(0x7FFF0003, "Bench page-check scheme", "..\\bench_test.cpp", PageCheckScheme::Construct);
}

TEST(BenchScan, TheSchemesTableReplacesTheFactoryMarks) {
    SchemeBench b;
    b.bad(0, {100});  // a factory mark the table style does not look at
    b.host.setValue("bad block detection", 1);
    std::vector<u8> table(b.geo.pageBytes(), 0xFF);
    const u8 lane2[] = {0x00, 0x02, 0x00, 0x05, 0x01, 0x00};  // two blocks: 5 and 256
    std::memcpy(table.data(), lane2, sizeof lane2);
    b.flash(2).write(2047, 0, table.data(), 2112);
    b.build(0x7FFF0002);
    b.powerUp();
    EXPECT_TRUE(b.logged("Skt2 bad blocks= < 3> 5, 9, 256,", true));
    EXPECT_TRUE(b.logged("Skt4 bad blocks= < 1> 9,", true)) << "the table leaves lane 0 with only the marked block";
    EXPECT_EQ(b.phys(5), lanes(5, 5, 6, 5));
    // Treated as bad (1), not marked: the first program leaves block 9 as it was.
    b.program(0, 12);
    for (int lane = 0; lane < 4; ++lane) EXPECT_FALSE(b.flash(lane).written(9, 0)) << "lane " << lane;
}

TEST(BenchScan, WithoutATableDetection1FailsEverySocketAnd2FallsBack) {
    for (u32 detection : {1u, 2u}) {
        SchemeBench b;
        b.bad(0, {100});
        b.host.setValue("bad block detection", detection);
        b.build(0x7FFF0002);
        const auto e = errorOf([&] { b.powerUp(); });
        if (detection == 1) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            ASSERT_EQ(b.host.failReports().size(), 1u);
            EXPECT_EQ(b.host.failReports()[0].op, AlgorithmTypes::BADBLOCK_CHECK);
            EXPECT_EQ(b.host.failReports()[0].lanes, 0xF);
        } else {
            ASSERT_FALSE(e) << e->what();
            EXPECT_TRUE(b.logged("Use BBMARK_DEFAULT BB mark style As error met\n", true));
            EXPECT_TRUE(b.logged("Skt4 bad blocks= < 2> 9, 100,", true));
        }
    }
}

TEST(BenchScan, APageCheckFindsTheFactoryMarks) {
    SchemeBench b;
    b.bad(1, {3, 2000});
    b.bad(3, {3});
    b.host.setValue("bad block detection", 1);
    b.build(0x7FFF0003);
    b.powerUp();
    EXPECT_TRUE(b.logged("Skt1 bad blocks= < 1> 3,", true));
    EXPECT_TRUE(b.logged("Skt3 bad blocks= < 2> 3, 2000,", true));
    EXPECT_EQ(b.phys(3), lanes(3, 4, 3, 4));
}

TEST(BenchScan, WithoutDetectionTheFactoryMarksAreUsed) {
    SchemeBench b;
    b.bad(1, {3});
    b.build(0x7FFF0003);
    b.powerUp();
    EXPECT_TRUE(b.logged("Skt3 bad blocks= < 1> 3,", true));
    EXPECT_EQ(b.phys(3), lanes(3, 4, 3, 3));
}

TEST(MinimalScheme, GetsTheContractsDefaults) {
    SchemeBench b;
    BadBlockMgr& s = b.build(0x7FFF0001);
    b.powerUp();
    EXPECT_EQ(s.NumWordsProgPerPageGet(0, 0), 2112u);
    EXPECT_EQ(b.page(1, 1).mode, BadBlockMgr::DATA_MODE_SHARED);
    EXPECT_EQ(s.BB_QueryStyle(), BBMARK_DEFAULT);
    EXPECT_FALSE(s.HasSpecialBBmark());
    EXPECT_EQ(s.GetNumBlocksPreProg(), 0u);
    int count[4] = {};
    u32* list[4] = {};
    int pages = 0;
    std::vector<u8> pageData(b.geo.pageBytes(), 0xFF);
    EXPECT_EQ(s.GetBlocksToMarkBad(count, list, pageData.data(), &pages), 2);
    EXPECT_EQ(s.ErrorBitsAllowedPerSector(0), 0xFFFFFFFFu);
    EXPECT_EQ(s.TotallyErrorBitsAllowedInBlock(0), 0xFFFFFFFFu);
}

namespace {
// Marks block 20 bad with a page of its own and writes image block 3 into
// the device's eighth block from the end (2040 on this device) before the
// main pass.
class PrepScheme : public BBMgr_Skip {
public:
    explicit PrepScheme(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(PrepScheme, p); }
    int GetBlocksToMarkBad(int* count, u32** list, u8* pageData, int* nPages) override {
        for (int lane = 0; lane < 4; ++lane) {
            count[lane] = 1;
            list[lane] = &m_mark;
        }
        std::memset(pageData, 0, 4);
        *nPages = 1;
        return 0;
    }
    u32 GetNumBlocksPreProg() override { return 1; }
    int GetPreProgBlock(u32, u32 phys[4]) override {
        for (int lane = 0; lane < 4; ++lane) phys[lane] = m_dev_blocks - 8;
        return 3;
    }
    u32 m_mark = 20;
};
}
namespace prep {
BB_SCHEME_REGISTER(0x7FFF0004, "Bench preparation scheme", "..\\bench_test.cpp", PrepScheme::Construct);
}

TEST(BenchFirstProgram, MarksBlocksAndWritesPreProgramBlocksFirst) {
    SchemeBench b;
    b.bad(1, {20});  // already bad on lane 1: not marked again there
    b.build(0x7FFF0004);
    b.powerUp();
    EXPECT_TRUE(b.logged("Skt4 bad blocks= < 1> 20,", true));
    b.program();
    EXPECT_EQ(b.flash(0).read(20, 0)[0], 0x00);
    EXPECT_EQ(b.flash(0).read(20, 0)[4], 0xFF);
    EXPECT_FALSE(b.flash(1).written(20, 0));
    EXPECT_EQ(b.flash(0).blockAt(2040), 3u);
    EXPECT_FALSE(b.flash(0).written(3, 0)) << "the main pass leaves the pre-programmed block out";
    EXPECT_EQ(b.flash(0).blockAt(21), 20u);
    EXPECT_FALSE(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, 3));
    b.powerDown();
    b.powerUp();
    EXPECT_TRUE(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, 3)) << "the next power-up gives the block back";
}
