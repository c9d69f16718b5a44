// The default page data: straight from the image window, one buffer for all
// sockets, and error 40 for any page the window or the image does not hold.
#include <gtest/gtest.h>

#include "bbm/BBMgr_Skip.h"
#include "support/scheme_bench.h"

using namespace testsupport;

struct WindowCase {
    const char* what;
    // Signed, because a window that begins before the page has a negative start.
    s64 start;  // window start relative to the page's image offset, in bytes
    u32 length;
    bool admitted;
};

class PageWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(PageWindow, AdmitsOnlyAPageItHoldsWhole) {
    const WindowCase& c = GetParam();
    SchemeBench b;
    b.build(0x0);
    const u32 pb = b.geo.pageBytes();
    // Block 7, page 3 is page 451 of the image, at byte 451 * 4224 = 1905024.
    const u64 pageOffset = (7ull * 64 + 3) * pb;
    std::vector<u8> mem(c.length);
    ImagePageInfo w{};
    w.beg_data_p = mem.data();
    // The end pointer is inclusive: it addresses the last byte of the window, not the one after
    // it.
    w.end_data_p = mem.data() + c.length - 1;
    w.img_offset = static_cast<u32>(pageOffset + c.start);
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    const auto e = errorOf([&] { b.scheme().PageDataGet(7, 3, mode, data, w); });
    if (c.admitted) {
        ASSERT_FALSE(e) << e->what();
        // The page lies -start bytes into the buffer. With start -4224 the pointer must be
        // mem.data() + 4224, the second page of the window.
        EXPECT_EQ(data[0], mem.data() - c.start);
    } else {
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 40u);
        // The line number tells this window check from the block and page range check, which
        // raises the same code at 993.
        EXPECT_EQ(e->line, 1003);
        EXPECT_FALSE(e->text);
    }
}

// Must equal the default geometry's pageBytes(), 2112 words of two bytes, because the window cases
// are sized with it.
constexpr u32 PB = 4224;
// The refused cases miss by one byte at either end, or lie wholly to one side. In the last one the
// window starts 4224000 bytes after the page, so an unsigned difference of the offsets would wrap
// to a huge value.
INSTANTIATE_TEST_SUITE_P(
    Framework, PageWindow,
    ::testing::Values(WindowCase{"exactly the page", 0, PB, true}, WindowCase{"one byte short", 0, PB - 1, false},
                      WindowCase{"page at the window end", -static_cast<s64>(PB), 2 * PB, true},
                      WindowCase{"page past the window end", -2 * static_cast<s64>(PB), 2 * PB, false},
                      WindowCase{"page before the window", PB, 2 * PB, false},
                      WindowCase{"window starts inside the page", 1, 2 * PB, false},
                      WindowCase{"page far before the window", 1000 * PB, PB, false}),
    [](const auto& tc) {
        // Test names may not contain spaces, so these become underscores.
        std::string s = tc.param.what;
        for (char& ch : s) ch = ch == ' ' ? '_' : ch;
        return s;
    });

TEST(PageData, OneSharedImagePageForAllSockets) {
    SchemeBench b;
    b.build(0x0);
    const PageData d = b.page(3, 5);
    EXPECT_EQ(d.mode, BadBlockMgr::DATA_MODE_SHARED);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.data[i], d.data[0]);
        EXPECT_EQ(d.image[i], (ImagePage{3, 5}));
    }
    EXPECT_EQ(SchemeBench::stampOf(d.data[0]), (ImagePage{3, 5}));
    EXPECT_EQ(d.words, 2112u);
}

struct RangeCase {
    u32 scheme, blk, page;
    bool admitted;
};

class PageRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(PageRange, BlocksAndPagesOutsideRaise40) {
    const RangeCase& c = GetParam();
    SchemeBench b;
    // Two blocks are kept in the window so that page 64 of block 5, which would be block 6's first
    // page, is present there. Only the range check can then refuse it.
    b.windowBlocks(2);
    b.build(c.scheme);
    // Clamped to 2046 so that the two-block window ends with block 2047, the last of the device,
    // even when block 2048 is asked for.
    b.window(c.blk < 2047 ? c.blk : 2046);  // the window holds the next block too
    const auto e = errorOf([&] {
        const PageData d = b.page(c.blk, c.page);
        EXPECT_EQ(d.image[0], (ImagePage{c.blk, c.page}));
    });
    if (c.admitted) {
        EXPECT_FALSE(e) << e->what();
    } else {
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 40u);
        EXPECT_EQ(e->line, 993);
    }
}

// The block limit depends on the scheme: 0x0 serves blocks up to 2047, while 0x1 stops after 2008.
INSTANTIATE_TEST_SUITE_P(Framework, PageRange,
                         ::testing::Values(RangeCase{0x0, 5, 63, true},
                                           RangeCase{0x0, 5, 64, false},  // would be block 6's page 0
                                           RangeCase{0x0, 2047, 63, true}, RangeCase{0x0, 2048, 0, false},
                                           RangeCase{0x1, 2008, 0, true}, RangeCase{0x1, 2009, 0, false}));

struct GeometryCase {
    const char* what;
    Geometry geo;
    u32 pageBytes, words;
};

class PageGeometry : public ::testing::TestWithParam<GeometryCase> {};

// For x16, block 3 starts at 3 * 64 * 4224 = 811008 and page 5 lies 21120 bytes further. Words are
// two bytes there and one byte on the x8 parts, so pageBytes and words differ only for x16.
TEST_P(PageGeometry, PagesLieWhereTheImageLayoutPutsThem) {
    const GeometryCase& c = GetParam();
    SchemeBench b(c.geo);
    b.build(0x1);
    const PageData d = b.page(3, 5);
    EXPECT_EQ(d.words, c.words);
    EXPECT_EQ(d.image[0], (ImagePage{3, 5}));
    const ImagePageInfo& w = b.window(3);
    EXPECT_EQ(w.img_offset, 3u * c.geo.pagesPerBlock * c.pageBytes);
    EXPECT_EQ(b.page(3, 5).data[0], w.beg_data_p + 5 * c.pageBytes);
}

INSTANTIATE_TEST_SUITE_P(Framework, PageGeometry,
                         ::testing::Values(GeometryCase{"x16", Geometry::thisDevice(), 4224, 2112},
                                           GeometryCase{"x8_large", Geometry::x8LargePage(), 2112, 2112},
                                           GeometryCase{"x8_small", Geometry::smallPage(), 528, 528}),
                         [](const auto& tc) { return std::string(tc.param.what); });

namespace {
// A scheme that hands out pages of its own, per socket.
class OwnPages : public BBMgr_Skip {
public:
    explicit OwnPages(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(OwnPages, p); }
    u32 NumWordsProgPerPageGet(u32, u32) override { return 100; }
    int PageDataGet(u32, u32, DATA_MODE_E& mode, u8* data[4], ImagePageInfo&) override {
        mode = DATA_MODE_PER_SOCKET;
        // Slot 1 is null and the others share one buffer, so a per-socket result may leave a
        // socket without data.
        for (int i = 0; i < 4; ++i) data[i] = i == 1 ? nullptr : m_page;
        return 0;
    }
    u8 m_page[8] = {};
};
}

TEST(PageData, ReadPagesAndReadWordsFollowTheBaseAndTheOverride) {
    SchemeBench b;
    auto p = b.params();
    BadBlockMgr* s = OwnPages::Construct(&p);
    // Only the programming count is overridden; the read count still gives 100, so the base
    // derives it from the virtual call.
    EXPECT_EQ(s->NumWordsReadPerPageGet(0, 0), 100u);
    u8* out = nullptr;
    ImagePageInfo& w = b.window(2);
    s->PageDataGetRead(2, 1, out, w);
    // Reading does not go through the overridden PageDataGet: the result carries the image stamp
    // of block 2, page 1, not the scheme's own m_page.
    EXPECT_EQ(SchemeBench::stampOf(out), (ImagePage{2, 1}));
    s->DeleteObj();

    b.host.setValue("Bad block handling type", 0);
    BadBlockMgr* none = BadBlockMgr::Construct(&p);
    // Before Initialize the count covers the 2048 main words; afterwards the 64 spare words are
    // added, giving 2112.
    EXPECT_EQ(none->NumWordsProgPerPageGet(0, 0), 2048u) << "spare is programmed only after Initialize";
    none->Initialize();
    EXPECT_EQ(none->NumWordsProgPerPageGet(0, 0), 2112u);
    none->DeleteObj();
}
