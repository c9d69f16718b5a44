// Composites through the engine: a test composite over this device whose
// blocks 0 to 3 are served by "Skip Bad Blocks" (block 3 its spare) and
// whose blocks from 4 on by the image-reader test scheme, which reads its
// header from its own image block 0 (the composite's image block 4) and
// selects the runs it names in its own numbering. Each socket's device
// shows that the member saw its range as a device of its own: its header,
// its selection, its bad blocks and its pages, all shifted by four blocks.
#include <gtest/gtest.h>

#include <string>

#include "bbm/kit/kit.h"
#include "kit/header_image.h"
#include "support/scheme_bench.h"

using namespace testsupport;
using namespace kittest;

namespace {

constexpr u32 kLow = 4;

class BBMgr_CompositeTest : public BadBlockMgr {
public:
    explicit BBMgr_CompositeTest(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_CompositeTest, p); }
    ~BBMgr_CompositeTest() override {
        m_high.Release();
        m_low.Release();
    }

    int Initialize() override {
        BadBlockMgr::Initialize();
        m_low.Build(*this, 0x1, 0, kLow, kLow, KIT_ORIGIN, "Error, BBM not contructed");
        m_high.Build(*this, kImageId, kLow, m_dev_blocks - kLow, m_img_blocks - kLow, KIT_ORIGIN,
                     "Error, BBM not contructed");
        m_low.Initialize(*this, KIT_ORIGIN, "Skip not contructed");
        m_high.Initialize(*this, KIT_ORIGIN, "Header scheme not contructed");
        m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, kLow - 1, false);
        m_prog_api_p->BlockEnableCommit();
        return 0;
    }
    int BlockNumTranslate(u32 log, u32 phys[4]) override {
        return log < kLow ? m_low.Translate(log, phys) : m_high.Translate(log, phys);
    }
    u32 NumBlocksProgGet() override { return kLow + m_high->NumBlocksProgGet(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        return blk < kLow ? m_low.PageData(blk, page, mode, data, info) : m_high.PageData(blk, page, mode, data, info);
    }
    int ReportBadBlock(u16 lanes, u32 blk) override {
        if (const int r = BadBlockMgr::ReportBadBlock(lanes, blk)) return r;
        if (const int r = m_low.Report(lanes, blk)) return r;
        return m_high.Report(lanes, blk);
    }
    void NewDevicesNotify() override {
        BadBlockMgr::NewDevicesNotify();
        m_low.NewDevices();
        m_high.NewDevices();
    }
    bool BadBlocksReadNotify() override {
        return BadBlockMgr::BadBlocksReadNotify() || m_low.BadBlocksRead() || m_high.BadBlocksRead();
    }

private:
    kit::RangeMember m_low, m_high;
};

constexpr u32 kCompositeId = 0x1007;
}  // namespace

BB_SCHEME_REGISTER(kCompositeId, "Kit test composite", "..\\composite_test.cpp", BBMgr_CompositeTest::Construct);

// The member's header names its blocks 1-2 and 6-8: the composite's 5-6
// and 10-12. Socket 3 (lane 1) has bad block 6, its member's block 2, and
// socket 4 (lane 0) bad block 1, in the low member's range.
TEST(KitComposite, AMemberServesItsRangeAsADeviceOfItsOwn) {
    SchemeBench b(Geometry::thisDevice().image(14));
    b.image(headerImage(b.geo, {}, kLow));
    b.bad(0, {1});
    b.bad(1, {6});
    b.build(kCompositeId);
    EXPECT_TRUE(b.logged("Bad blocking scheme = Skip Bad Blocks", true));
    EXPECT_TRUE(b.logged("Bad blocking scheme = Kit test image header", true));
    for (u32 blk = 0; blk < 14; ++blk) {
        const bool selected = blk < 3 || blk == 5 || blk == 6 || (blk >= 10 && blk <= 12);
        EXPECT_EQ(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, blk), selected) << "block " << blk;
    }
    b.powerUp();
    b.program();
    EXPECT_EQ(b.phys(6), lanes(6, 7, 6, 6)) << "the member skips its own bad block 2";
    EXPECT_EQ(b.phys(2), lanes(3, 2, 2, 2)) << "the low member skips block 1";
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        for (u32 img : {5u, 10u, 12u}) {
            const u32 at = lane == 1 && img >= 6 ? img + 1 : img;
            EXPECT_EQ(b.flash(lane).blockAt(at), std::optional<u32>(img)) << "image block " << img;
        }
        EXPECT_EQ(b.flash(lane).blockAt(lane == 1 ? 7 : 6), std::optional<u32>(6));
        EXPECT_FALSE(b.flash(lane).written(4, 0)) << "the member's header block is not selected";
        EXPECT_FALSE(b.flash(lane).written(9, 0));
    }
}
