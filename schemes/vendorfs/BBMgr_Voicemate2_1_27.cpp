// "Voicemate2" (0x41), the later release of the region layout of
// Voicemate2Layout.h: "Voicemate2 - language cnt" (4 or 5) groups at the
// very top of the device; from block 65 a one-block window, seven of two
// blocks and two of four; logical 88 to 128 on block 128. Table 1:
//   0          the first good block from 1
//   1, 2       65, the one-block window
//   3 + 2k     window k + 1 (k = 0 .. 6), 4 + 2k: two blocks on
//   17, 18     the first four-block window, four blocks on
//   19 .. 21   the second, four blocks on, twice
//   22 .. 26   129, the first good block from it, 385, the same, 449
// Image blocks 80, 81 and 84, 85 (the first two blocks of each four-block
// window) are address tables pointing into the window's third block, and
// their ECCs.
#include "schemes/vendorfs/Voicemate2Layout.h"

namespace {
constexpr vm2::Release kRelease = {
    .className = "BBMgr_Voicemate2_1",
    .topBlocks = 0,
    .windows = {1, 2, 2, 2, 2, 2, 2, 2, 4, 4},
    .windowCount = 10,
    .stretchFirst = 88,
    .stretchLast = 128,
    .regions = {129, 385, 449},
    .regionCount = 3,
    .tables = {{.window = 8, .into = 2, .slot = 0}, {.window = 9, .into = 2, .slot = 10}},
    .tableCount = 2,
    .groupSlot = 20,
};
constexpr char kLangCnt[] = "Voicemate2 - language cnt";
}  // namespace

class BBMgr_Voicemate2_1 : public vm2::Layout {
public:
    explicit BBMgr_Voicemate2_1(BB_CTOR_ARGS) : Layout(BB_CTOR_PASS, kRelease) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Voicemate2_1, p); }

protected:
    u32 Groups() override {
        u32 n = 0;
        SFValueGetPrivate(kLangCnt, &n, static_cast<u16>(__LINE__), __FILE__);
        if (n != 4 && n != 5)
            kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "Parameter out of range: Voicemate2 - language cnt ");
        return n;
    }
    void Table1(int lane) override {
        Entry(lane, 0, FirstGood(lane, 1));
        Entry(lane, 1, 65);
        Entry(lane, 2, Window(lane, 0));
        for (u32 k = 1; k <= 7; ++k) {
            Entry(lane, 3 + 2 * (k - 1), Window(lane, k));
            Entry(lane, 4 + 2 * (k - 1), Window(lane, k) + 2);
        }
        Entry(lane, 17, Window(lane, 8));
        Entry(lane, 18, Window(lane, 8) + 4);
        Entry(lane, 19, Window(lane, 9));
        Entry(lane, 20, Window(lane, 9) + 4);
        Entry(lane, 21, Window(lane, 9) + 4);
        Entry(lane, 22, 129);
        Entry(lane, 23, FirstGood(lane, 129));
        Entry(lane, 24, 385);
        Entry(lane, 25, FirstGood(lane, 385));
        Entry(lane, 26, 449);
    }
};

BB_SCHEME_REGISTER(0x41, "Voicemate2", "..\\BBMgr_Voicemate2_1_27.cpp", BBMgr_Voicemate2_1::Construct);
