// The kit's small mechanisms on their own: the view of the engine's word
// buffers, settings with a range, marker offsets by page size, erased pages
// left unprogrammed, the 16-bit pair exchange. Each is used end to end by
// the schemes that stand on it.
#include <gtest/gtest.h>

#include <optional>

#include "bbm/codes/pairs.h"
#include "bbm/kit/kit.h"
#include "support/scheme_bench.h"

using namespace testsupport;

// Word k in bytes 2k (high) and 2k + 1 (low), whatever the host's order.
TEST(KitWords, WordKIsBytes2kHighAnd2kPlus1Low) {
    // Three words are enough to tell the calls apart: Put writes word 0 alone, Fill writes words 1
    // and 2 with one value.
    u16 buf[3] = {};
    kit::BusWords w(buf);
    w.Put(0, 0x1234);
    w.Fill(1, 2, 0xFF00);
    // The words are compared as bytes, because a comparison as u16 would depend on the host's
    // order: 0x1234 must show as 0x12, then 0x34.
    const u8* b = reinterpret_cast<const u8*>(buf);
    EXPECT_EQ(std::vector<u8>(b, b + 6), (std::vector<u8>{0x12, 0x34, 0xFF, 0x00, 0xFF, 0x00}));
    // Through a pointer to const the view is built for reading; Get must put the same bytes
    // together again, so bytes 4 and 5 (0xFF, 0x00) give 0xFF00.
    const u16* ro = buf;
    EXPECT_EQ(kit::BusWords(ro).Get(0), 0x1234);
    EXPECT_EQ(kit::BusWords(ro).Get(2), 0xFF00);
}

namespace {
// One setting and its expected outcome. An empty value and a value of 0 are different things,
// hence the optionals.
struct SettingCase {
    const char* name;
    std::optional<u32> value;  // the host's setting; none: missing
    kit::OutOfRange out;
    std::optional<u32> got;  // none: refused
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the object's raw bytes.
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }
class KitSettings : public ::testing::TestWithParam<SettingCase> {};
}  // namespace

// "Test Setting", 2 to 9, default 4.
TEST_P(KitSettings, ARangeAndADefault) {
    const SettingCase& c = GetParam();
    SchemeBench b;
    // With no value the host is told nothing, so the default is reached through a setting that is
    // really absent.
    if (c.value) b.host.setValue("Test Setting", *c.value);
    BadBlockMgr& s = b.build(0x1);
    u32 got = 0;
    // The result comes out through the captured variable, since errorOf hands back only the error;
    // after a refusal got keeps its 0 and is not looked at.
    const auto e = errorOf([&] { got = kit::SettingIn(s, {"Test Setting", 2, 9, 4, c.out}, {"schemes/x.cpp", 12}); });
    if (c.got) {
        ASSERT_FALSE(e) << e->text.value_or("");
        EXPECT_EQ(got, *c.got);
        return;
    }
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    // The case's value is dereferenced here, so a case that expects a refusal must have one. It is
    // printed unsigned: 0xFFFFFFFF appears as 4294967295, not as -1.
    EXPECT_EQ(e->text.value_or(""), "\"Test Setting\" " + std::to_string(*c.value) + " lies outside 2 to 9");
    EXPECT_EQ(e->file, "schemes/x.cpp");
    EXPECT_EQ(e->line, 12u);
}

// Both ends belong to the range: 2 and 9 pass, 1 and 10 are the nearest values outside. Under
// RANGE_DEFAULTS those two become 4, while 7 is kept, so the default replaces only what lies
// outside.
INSTANTIATE_TEST_SUITE_P(Cases, KitSettings,
                         ::testing::Values(SettingCase{"missing", {}, kit::RANGE_REFUSED, 4},
                                           SettingCase{"lowest", 2, kit::RANGE_REFUSED, 2},
                                           SettingCase{"highest", 9, kit::RANGE_REFUSED, 9},
                                           SettingCase{"below", 1, kit::RANGE_REFUSED, {}},
                                           SettingCase{"above", 10, kit::RANGE_REFUSED, {}},
                                           SettingCase{"wrapped", 0xFFFFFFFFu, kit::RANGE_REFUSED, {}},
                                           SettingCase{"below_defaults", 1, kit::RANGE_DEFAULTS, 4},
                                           SettingCase{"above_defaults", 10, kit::RANGE_DEFAULTS, 4},
                                           SettingCase{"inside_defaults", 7, kit::RANGE_DEFAULTS, 7}),
                         [](const auto& tc) { return std::string(tc.param.name); });

namespace {
// 0, 2 and 3 name spare words 0, 96 and 183 on pages of 4096 main-area words.
constexpr kit::MarkerOffsets k4k = {.count = 3, .at = {{4096, 0, 0}, {4096, 2, 96}, {4096, 3, 183}}};
// The 4096 equals the first number of every row in k4k, so the listed values take effect on this
// geometry.
const Geometry kPage4k{1024, 1024, 64, 4096, 224, 8, 20};

// Three outcomes share the offset field: a word number is the new mark, kNoBlock means the mark
// stays where it was, and an empty one means a refusal.
struct OffsetCase {
    const char* name;
    Geometry geo;
    std::optional<u32> value;
    std::optional<u32> offset;  // the engine's mark word afterwards; none: refused
};
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }
class KitMarkerOffsets : public ::testing::TestWithParam<OffsetCase> {};
}  // namespace

TEST_P(KitMarkerOffsets, AValueMovesTheMarkOnlyOnItsPageSize) {
    const OffsetCase& c = GetParam();
    SchemeBench b(c.geo);
    if (c.value) b.host.setValue("Bad Block Marker Offset", *c.value);
    BadBlockMgr& s = b.build(0x1);
    // Read before the call, because the cases that expect no change compare with whatever offset
    // the engine chose for this geometry.
    const u32 before = s.GetBadBlockMarkOffset();
    const auto e = errorOf([&] { kit::MarkerOffsetApply(s, k4k, {"schemes/x.cpp", 9}); });
    if (c.offset) {
        ASSERT_FALSE(e) << e->text.value_or("");
        EXPECT_EQ(s.GetBadBlockMarkOffset(), *c.offset == kit::kNoBlock ? before : *c.offset);
        return;
    }
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text.value_or(""), "Invalid setting for \"BB Marker Offset\"");
    EXPECT_EQ(e->file, "schemes/x.cpp");
}

// Value 2 matches the row {4096, 2, 96} and moves the mark to word 96. The same 2 on 2048 words is
// refused, as it is listed for another page size only, whereas 1 and 5, listed nowhere, change
// nothing on either size.
INSTANTIATE_TEST_SUITE_P(
    Cases, KitMarkerOffsets,
    ::testing::Values(OffsetCase{"zero", kPage4k, 0, 0}, OffsetCase{"two", kPage4k, 2, 96},
                      OffsetCase{"three", kPage4k, 3, 183}, OffsetCase{"unlisted", kPage4k, 1, kit::kNoBlock},
                      OffsetCase{"missing", kPage4k, {}, kit::kNoBlock},
                      OffsetCase{"listed_on_2048_words", Geometry::thisDevice(), 2, {}},
                      OffsetCase{"unlisted_on_2048_words", Geometry::thisDevice(), 5, kit::kNoBlock}),
    [](const auto& tc) { return std::string(tc.param.name); });

// While the host programs, a page of nothing but 0xFF (main and spare area)
// is handed to no lane; a single other byte, or any other operation, keeps
// the page.
TEST(KitErasedPages, LeftUnprogrammedOnlyWhileTheHostPrograms) {
    SchemeBench b;
    BadBlockMgr& s = b.build(0x1);
    std::vector<u8> page(b.geo.pageBytes(), 0xFF);
    struct Case {
        u32 op;
        int changed;  // a byte not 0xFF, or -1
        bool left;
    };
    // The changed bytes are the first and the very last of the page, so a check that stopped at
    // the end of the main area would fail the third case. The fourth has an erased page and
    // differs only in its operation.
    for (const Case& c :
         {Case{HOST_OP_PROGRAM, -1, true}, Case{HOST_OP_PROGRAM, 0, false},
          Case{HOST_OP_PROGRAM, static_cast<int>(page.size()) - 1, false}, Case{HOST_OP_PROG_VERIFY, -1, false}}) {
        SCOPED_TRACE(std::to_string(c.op) + " " + std::to_string(c.changed));
        // Each case changes a fresh copy; a byte changed in the shared page would carry over into
        // the next case.
        std::vector<u8> p = page;
        // 0xFE differs from 0xFF in a single bit, the least that makes a page worth programming.
        if (c.changed >= 0) p[static_cast<std::size_t>(c.changed)] = 0xFE;
        b.host.currentOpSet(c.op);
        u8* data[4] = {nullptr, p.data(), p.data(), nullptr};  // lane 0 takes no part
        // The array is changed in place: for a page left out, the lanes' pointers are set to null,
        // otherwise they must still point to the same buffer.
        EXPECT_EQ(kit::ErasedPageLeft(s, 3, 7, data), c.left);
        for (int i = 1; i < 3; ++i) EXPECT_EQ(data[i], c.left ? nullptr : p.data()) << i;
    }
}

TEST(KitPairs, EveryWholePairExchangedAnOddLastByteKept) {
    // Five bytes make two pairs, (1, 2) and (3, 4), and leave the 5 without a partner.
    std::vector<u8> v = {1, 2, 3, 4, 5};
    PairsExchange(v.data(), 5);
    EXPECT_EQ(v, (std::vector<u8>{2, 1, 4, 3, 5}));
    // A length of 0 must touch nothing; a further exchange would show, as it would restore 1, 2,
    // 3, 4.
    PairsExchange(v.data(), 0);
    EXPECT_EQ(v, (std::vector<u8>{2, 1, 4, 3, 5}));
}

// Rules records that cannot work are named by what makes them impossible;
// every registered partition scheme's record passes (the contract test
// initialises each), and a scheme with an impossible record is refused at
// Initialize, at the record's origin.
namespace {
// The sound record from which the faulty ones are derived. Its positions (2) lie before the end
// code (3), and that lies within the 8 entries. Its origin is the place a refusal reports.
constexpr kit::PartitionRules kPossible = {
    .origin = KIT_ORIGIN,
    .shortage = "short %d %d",
    .marks = {.source = kit::MARKS_FIXED, .entries = 8, .x8 = {1, {2}, 3}, .x16 = {1, {2}, 3}},
};
struct FaultCase {
    const char* name;
    kit::PartitionRules rules;
    const char* fault;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
// Takes a copy of kPossible, lets the caller change it and returns it, so a case spells out only
// its fault. Being constexpr, it can also build constants such as kImpossible.
template <class F>
constexpr kit::PartitionRules but(F change) {
    kit::PartitionRules r = kPossible;
    change(r);
    return r;
}
// Were the base record faulty itself, the cases below could report its fault instead of their own;
// this stops the build first.
static_assert(kit::RulesFault(kPossible) == nullptr);

// A commit per partition needs SELECT_GAPS, and this record selects SELECT_DATA. The origin is
// copied along with the rest, so it still names kPossible's line.
constexpr kit::PartitionRules kImpossible = but([](kit::PartitionRules& r) {
    r.selection = kit::SELECT_DATA;
    r.commit = kit::COMMIT_EACH;
});
// Construction accepts the impossible record; the refusal comes only when the engine initialises
// the scheme.
class BBMgr_Impossible : public kit::PartitionScheme<BBMgr_Skip> {
public:
    explicit BBMgr_Impossible(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kImpossible) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Impossible, p); }
    ~BBMgr_Impossible() override = default;
};
// The last test builds the scheme by this number, so the two must agree.
BB_SCHEME_REGISTER(0x1010, "Kit test impossible rules", "..\\mechanisms_test.cpp", BBMgr_Impossible::Construct);

class KitRulesFaults : public ::testing::TestWithParam<FaultCase> {};
}  // namespace

TEST_P(KitRulesFaults, NameWhatMakesTheRecordImpossible) {
    const char* f = kit::RulesFault(GetParam().rules);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f, GetParam().fault);
}

// Most cases change one thing in the sound record. Those that assign marks as a whole also clear
// its entries and positions. At the limits, an end code of 8 is already beyond 8 entries, which
// are numbered 0 to 7, and position 5 lies after the end code 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, KitRulesFaults,
    ::testing::Values(FaultCase{"no_origin", but([](auto& r) {
                                    r.origin = {nullptr, 0};
                                }),
                                "rules: no origin"},
                      FaultCase{"no_shortage_text", but([](auto& r) { r.shortage = nullptr; }),
                                "rules: a setting prefix, shortage or buffer text missing"},
                      FaultCase{"count_zero_text_without_count", but([](auto& r) { r.countZero = "zero"; }),
                                "rules: a text for a count of 0 without a count setting"},
                      FaultCase{"no_partitions", but([](auto& r) { r.partitions = 0; }), "rules: no partitions"},
                      FaultCase{"commit_each_outside_gaps", kImpossible,
                                "rules: a commit per partition or the last tail without SELECT_GAPS"},
                      FaultCase{"last_tail_outside_gaps", but([](auto& r) {
                                    // One rule covers both options: the text is the same as for
                                    // the commit per partition, reached here through the last tail
                                    // alone.
                                    r.selection = kit::SELECT_SPARES;
                                    r.deselectLastTail = true;
                                }),
                                "rules: a commit per partition or the last tail without SELECT_GAPS"},
                      FaultCase{"part_without_fixed_positions", but([](auto& r) {
                                    r.marks = {.source = kit::MARKS_FROM_SETTINGS, .part16 = kit::PART_LOW};
                                }),
                                "marks: a part of the word without fixed positions"},
                      FaultCase{"position_setting_elsewhere", but([](auto& r) {
                                    r.marks = {.source = kit::MARKS_FROM_SETTINGS, .positionSetting = "P"};
                                }),
                                "marks: a position setting without MARKS_POSITION"},
                      FaultCase{"end_beyond_table", but([](auto& r) { r.marks.x16.end = 8; }),
                                "marks: the end code beyond the table"},
                      FaultCase{"position_after_end", but([](auto& r) { r.marks.x8.at[0] = 5; }),
                                "marks: a fixed position at or after the end code"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The parameterised tests run under the name Cases/KitRulesFaults, so this plain test can share
// the suite's name.
TEST(KitRulesFaults, AnImpossibleRecordIsRefusedAtInitialize) {
    SchemeBench b;
    const auto e = errorOf([&] { b.build(0x1010); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text.value_or(""), "rules: a commit per partition or the last tail without SELECT_GAPS");
    EXPECT_EQ(e->file, "tests/kit/mechanisms_test.cpp");
    // Taken from the record instead of written as a number, so that edits above it do not break
    // the test.
    EXPECT_EQ(e->line, kPossible.origin.line);
}
