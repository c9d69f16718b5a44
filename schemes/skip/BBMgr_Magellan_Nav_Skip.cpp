// "Magellan Navigation large blocks": Skip Bad Blocks whose bad-block mark
// is spare byte 5. The mark table, 64 codes, one per spare-area bus word,
// built at the first Initialize:
//   word 5:  3 (its low byte reads 0xFF on a good block), on an 8-bit and
//            a 16-bit bus alike (on a 16-bit bus, the low byte of word 5)
//   word 63: 15, the end.
#include "bbm/kit/kit.h"

namespace {
constexpr kit::MarkShape kMarks{
    .source = kit::MARKS_FIXED,
    .entries = 64,
    .x8 = {1, {5}, 63},
    .x16 = {1, {5}, 63},
    .part16 = kit::PART_LOW,
};
}

class BBMgr_Magellan_Nav_Skip : public kit::SkipWithMarks {
public:
    explicit BBMgr_Magellan_Nav_Skip(BB_CTOR_ARGS) : SkipWithMarks(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Magellan_Nav_Skip, p); }

    // The table before the framework's set-up.
    int Initialize() override {
        m_marks.Build(kMarks, KIT_ORIGIN);
        return BadBlockMgr::Initialize();
    }
    ~BBMgr_Magellan_Nav_Skip() override { kit::Debug("BBMgr_Magellan_Nav_Skip: dtor\n"); }
};

BB_SCHEME_REGISTER(0x96, "Magellan Navigation large blocks", "..\\BBMgr_Magellan_Nav_Skip.cpp",
                   BBMgr_Magellan_Nav_Skip::Construct);
