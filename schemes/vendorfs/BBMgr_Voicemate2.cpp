// "Voicemate2": the region layout of Voicemate2Layout.h with three groups
// below a top region of 330 blocks, seven two-block windows and one of
// three blocks from block 65, logical 82 to 192 on block 192. Table 1:
//   0          the first good block from 1
//   1          65
//   2 + 2k     window k (k = 0 .. 6), 3 + 2k: two blocks on
//   16 .. 18   the three-block window, then three blocks on, twice
//   19 .. 22   193, the first good block from it, 449, the same from it
//   23 .. 25   513, D - 330, D (D the device's blocks)
// Image blocks 79 and 80 (the three-block window's first two) are an
// address table pointing into the window's third block, and its ECCs.
#include "schemes/vendorfs/Voicemate2Layout.h"

namespace {
constexpr vm2::Release kRelease = {
    .className = "BBMgr_Voicemate2",
    .topBlocks = 330,
    .windows = {2, 2, 2, 2, 2, 2, 2, 3},
    .windowCount = 8,
    .stretchFirst = 82,
    .stretchLast = 192,
    .regions = {193, 449, 513},
    .regionCount = 3,
    .tables = {{.window = 7, .into = 2, .slot = 90}},
    .tableCount = 1,
    .groupSlot = 0,
};
}  // namespace

class BBMgr_Voicemate2 : public vm2::Layout {
public:
    explicit BBMgr_Voicemate2(BB_CTOR_ARGS) : Layout(BB_CTOR_PASS, kRelease) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Voicemate2, p); }

protected:
    u32 Groups() override { return 3; }
    void Table1(int lane) override {
        Entry(lane, 0, FirstGood(lane, 1));
        Entry(lane, 1, 65);
        for (u32 k = 0; k < 7; ++k) {
            Entry(lane, 2 + 2 * k, Window(lane, k));
            Entry(lane, 3 + 2 * k, Window(lane, k) + 2);
        }
        Entry(lane, 16, Window(lane, 7));
        Entry(lane, 17, Window(lane, 7) + 3);
        Entry(lane, 18, Window(lane, 7) + 3);
        Entry(lane, 19, 193);
        Entry(lane, 20, FirstGood(lane, 193));
        Entry(lane, 21, 449);
        Entry(lane, 22, FirstGood(lane, 449));
        Entry(lane, 23, 513);
        Entry(lane, 24, DevBlocks() - 330);
        Entry(lane, 25, DevBlocks());
    }
};

BB_SCHEME_REGISTER(0x33, "Voicemate2", "..\\BBMgr_Voicemate2.cpp", BBMgr_Voicemate2::Construct);
