// The image reader: a test scheme whose Initialize reads a header from
// image block 0 (as the IM-file and region-layout families do) and selects
// the run of blocks it names; every value it reads is checked against the
// image and the device before it is used. The header, in structure bytes
// of page 0 (byte i at image byte i ^ 1 on this 16-bit device):
//   0..3     "TSTH"
//   4..7     offset of the run table (image bytes), little-endian
//   8..11    entries in the run table (at most 8)
// Each run table entry: first block, block count (u32 each, little-endian).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/kit/kit.h"
#include "kit/header_image.h"
#include "support/scheme_bench.h"

using namespace testsupport;
using namespace kittest;

namespace {

class BBMgr_ImageTest : public BBMgr_Skip {
public:
    explicit BBMgr_ImageTest(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_ImageTest, p); }

    int Initialize() override {
        BBMgr_Skip::Initialize();
        kit::ImageReader im(*this, KIT_ORIGIN, "IM File Error.\n");
        u8 tag[4];
        im.Read(0, tag, 4);
        im.Expect("header tag", tag[0] == 'T' && tag[1] == 'S' && tag[2] == 'T' && tag[3] == 'H', kit::Le32Get(tag));
        const u32 runs = im.Count("run count", im.Le32(8), 8);
        const u64 table = im.Offset("run table", im.Le32(4), 8ull * runs);
        for (u32 b = 0; b < m_dev_blocks; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
        for (u32 r = 0; r < runs; ++r) {
            const u32 first = im.Block("run start", im.Le32(table + 8 * r));
            const u32 count = im.Le32(table + 8 * r + 4);
            im.Blocks("run", first, count, m_img_blocks);
            for (u32 b = first; b < first + count; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
        }
        m_prog_api_p->BlockEnableCommit();
        return 0;
    }
};

}  // namespace

BB_SCHEME_REGISTER(kImageId, "Kit test image header", "..\\image_test.cpp", BBMgr_ImageTest::Construct);

namespace {}  // namespace

// The runs the header names are what the host selects; the job programs them.
TEST(KitImage, ASoundHeaderIsReadAndItsRunsSelected) {
    SchemeBench b(Geometry::thisDevice().image(10));
    b.image(headerImage(b.geo, {}));
    b.build(kImageId);
    for (u32 blk = 0; blk < 10; ++blk)
        EXPECT_EQ(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, blk), (blk >= 1 && blk < 3) || (blk >= 6 && blk < 9)) << blk;
    b.powerUp();
    b.program();
    EXPECT_EQ(b.flash(2).blockAt(7), 7u);
    EXPECT_FALSE(b.flash(2).written(0, 0));
}

struct BadHeader {
    const char* name;
    Header header;
    const char* line;  // the event-log line naming what is wrong
};

class KitImageRefuses : public ::testing::TestWithParam<BadHeader> {};

// Each value the header gives out of range: 553 "IM File Error.\n" at
// Initialize, one line saying which, and no device touched.
TEST_P(KitImageRefuses, ABadHeaderWithTheSchemesTextBeforeAnyDeviceIsWritten) {
    const BadHeader& c = GetParam();
    SchemeBench b(Geometry::thisDevice().image(10));
    b.image(headerImage(b.geo, c.header));
    const auto e = errorOf([&] { b.build(kImageId); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text.value_or(""), "IM File Error.\n");
    EXPECT_EQ(e->file, "tests/kit/image_test.cpp");
    EXPECT_TRUE(b.logged(c.line, true)) << c.line;
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(b.device(lane).counters().erases, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Kit, KitImageRefuses,
    ::testing::Values(
        BadHeader{"Tag", {.tag = "TSTX"}, "Image: header tag 0x58545354 not accepted\n"},
        BadHeader{"Count", {.runs = 9}, "Image: run count 0x9 out of range (limit 0x8)\n"},
        BadHeader{"TableBeyondTheImage",
                  {.tableAt = 10 * 64 * 4224 - 8},
                  "Image: run table 0x293FF8 out of range (limit 0x294000)\n"},
        BadHeader{"StartBeyondTheDevice",
                  {.table = {{1, 2}, {2048, 1}}},
                  "Image: run start 0x800 out of range (limit 0x800)\n"},
        BadHeader{"RunBeyondTheImage", {.table = {{1, 2}, {8, 3}}}, "Image: run 0xB out of range (limit 0xA)\n"},
        BadHeader{"RunWraps",
                  {.table = {{1, 2}, {6, 0xFFFFFFFFu}}},
                  "Image: run 0x100000005 out of range (limit 0xA)\n"}),
    [](const auto& tc) { return std::string(tc.param.name); });
