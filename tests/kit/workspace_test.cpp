// Work-space copies: the host's work space laid out as a scheme's slots,
// its size checked before anything is written into it, the image's pages
// fetched into a slot, and no access outside the slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/kit/kit.h"
#include "support/scheme_bench.h"

using namespace testsupport;

struct SpaceCase {
    const char* name;
    u32 hostBytes;
    bool taken;
};

class KitWorkSpace : public ::testing::TestWithParam<SpaceCase> {};

// Five slots of two pages: 5 x 8448 bytes, no fewer.
TEST_P(KitWorkSpace, IsTakenOnlyWhenItHoldsEverySlot) {
    const SpaceCase& c = GetParam();
    SchemeBench b;
    b.host.workSpaceSizeSet(c.hostBytes);
    BadBlockMgr& s = b.build(0x1);
    kit::WorkSpace ws(s);
    const auto e = errorOf([&] { ws.Take(5, 2 * 4224, {"schemes/x.cpp", 12}); });
    EXPECT_EQ(ws.Ready(), c.taken);
    if (c.taken) {
        EXPECT_FALSE(e);
        return;
    }
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 545u);
    EXPECT_EQ(e->text.value_or(""), "Work Space not large enough, check Database !!!");
    EXPECT_EQ(e->file, "schemes/x.cpp");
    EXPECT_EQ(e->line, 12u);
}

INSTANTIATE_TEST_SUITE_P(Kit, KitWorkSpace,
                         ::testing::Values(SpaceCase{"Exact", 5 * 8448, true}, SpaceCase{"Larger", 6 * 8448, true},
                                           SpaceCase{"OneByteShort", 5 * 8448 - 1, false}, SpaceCase{"None", 0, false}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Slot 0 gets the image's two pages of block 7 as the host has them; a
// copy goes to slot 3 only; a slot beyond the layout is refused.
TEST(KitWorkSpace, FetchesTheImagesPagesIntoASlotAndStaysInsideTheSlots) {
    SchemeBench b(Geometry::thisDevice().image(10));
    b.host.workSpaceSizeSet(5 * 8448 + 100);
    BadBlockMgr& s = b.build(0x1);
    kit::WorkSpace ws(s);
    ws.Take(5, 2 * 4224, {"schemes/x.cpp", 20});
    for (u32 k = 0; k < 5; ++k) ws.Fill(k, 0x5A);
    const u8* slot = ws.Fetch(0, 7ull * 64 * 4224, {"schemes/x.cpp", 21});
    EXPECT_EQ(slot, ws.Slot(0));
    for (u32 pg = 0; pg < 2; ++pg) {
        std::vector<u8> want(4224);
        b.imagePage(7, pg, want.data());
        EXPECT_EQ(std::vector<u8>(slot + pg * 4224, slot + (pg + 1) * 4224), want) << "page " << pg;
    }
    ws.Copy(3, 0);
    EXPECT_EQ(std::vector<u8>(ws.Slot(3), ws.Slot(3) + 8448), std::vector<u8>(slot, slot + 8448));
    EXPECT_EQ(ws.Slot(2)[0], 0x5A);
    EXPECT_EQ(ws.Slot(4)[8447], 0x5A) << "the next slot untouched";
    const auto e = errorOf([&] { ws.Slot(5); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
}
