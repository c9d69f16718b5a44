// "Skip with Specail Bad Block Mark": Skip Bad Blocks whose bad-block marks
// are tested in spare words 0, 5 and the word "Bad Block Marker Offset"
// names. The mark table, 32 codes, one per spare-area bus word, built at
// the first Initialize and kept (with the settings it was built from) for
// the object's life:
//   8-bit bus:  words 0, 5 and P: 3 (the byte reads 0xFF on a good block)
//   16-bit bus: words 0, 5 and P: by "Bad Block Mark Masks" 0 (or missing)
//               1 (the whole word reads 0xFFFF), 1: 3 (the low byte),
//               2: 5 (the high byte); any other value is refused (553)
//   word 31:    15, the end (so a P of 31 tests words 0 and 5 only).
// A block is bad when every tested word (or byte) is marked.
#include "bbm/kit/kit.h"

class BBMgr_Skip_BBMark : public kit::SkipWithMarks {
public:
    explicit BBMgr_Skip_BBMark(BB_CTOR_ARGS) : SkipWithMarks(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_BBMark, p); }

    int Initialize() override;
    ~BBMgr_Skip_BBMark() override { kit::Debug("BBMgr_Skip_BBMark: dtor\n"); }
};

namespace {
constexpr u16 kEntries = 32;
}

int BBMgr_Skip_BBMark::Initialize() {
    BadBlockMgr::Initialize();
    if (m_marks.Built()) return 0;

    u32 offset = 0;
    SFValueGetPrivate("Bad Block Marker Offset", &offset, __LINE__, __FILE__);
    // Only a 16-bit bus reads the masks; a value that names no part of the
    // word would leave no word tested, every block good.
    const u32 masks = m_bus_width == 16 ? kit::SettingIn(*this, {"Bad Block Mark Masks", 0, 2, 0}, KIT_ORIGIN) : 0;
    // The offset indexes the table: a word outside it, or outside the
    // spare area, is refused rather than written past the table.
    const u32 limit = m_spare_size < kEntries ? m_spare_size : kEntries;
    if (offset >= limit)
        kit::Raisef(*this, ERR_SETUP, KIT_ORIGIN,
                    "Bad Block Marker Offset %u lies outside the spare area's mark table (0 to %u).",
                    static_cast<unsigned>(offset), static_cast<unsigned>(limit - 1));

    kit::MarkShape shape{.source = kit::MARKS_FIXED, .entries = kEntries};
    const u16 word = static_cast<u16>(offset);
    shape.x8 = {3, {0, 5, word}, kEntries - 1};
    shape.x16 = shape.x8;
    if (masks == 1) shape.part16 = kit::PART_LOW;
    if (masks == 2) shape.part16 = kit::PART_HIGH;
    m_marks.Build(shape, KIT_ORIGIN);
    return 0;
}

BB_SCHEME_REGISTER(0x3C, "Skip with Specail Bad Block Mark", "..\\BBMgr_Skip_BBMark.cpp", BBMgr_Skip_BBMark::Construct);
