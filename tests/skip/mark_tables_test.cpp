// The mark tables of the skip schemes that name their own bad-block mark
// positions, as the engine gets them: one code per spare-area bus word up to
// the end code, on each bus width and with each mask setting; built once
// per scheme object; the settings and buses each refuses.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {

constexpr u32 kBBMark = 0x3C, kMagellan = 0x96, kEmp = 0x92;

struct TableCase {
    const char* name;
    u32 id;
    Geometry geo;
    std::optional<u32> offset, masks;  // "Bad Block Marker Offset", "Bad Block Mark Masks"
    std::map<u32, u16> codes;          // the table's non-zero entries; the last is the end code
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

void settings(SchemeBench& b, std::optional<u32> offset, std::optional<u32> masks) {
    if (offset) b.host.setValue("Bad Block Marker Offset", *offset);
    if (masks) b.host.setValue("Bad Block Mark Masks", *masks);
}

const Geometry x8 = Geometry::x8LargePage();
const Geometry x16 = Geometry::thisDevice();

class MarkTables : public ::testing::TestWithParam<TableCase> {};

}  // namespace

TEST_P(MarkTables, TheEngineGetsTheseCodes) {
    const TableCase& c = GetParam();
    SchemeBench b(c.geo);
    settings(b, c.offset, c.masks);
    b.build(c.id);
    ASSERT_TRUE(b.scheme().HasSpecialBBmark());
    const u16* t = b.scheme().GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    const u32 end = c.codes.rbegin()->first;
    for (u32 k = 0; k <= end; ++k) {
        const auto it = c.codes.find(k);
        EXPECT_EQ(t[k], it == c.codes.end() ? 0u : it->second) << "entry " << k;
    }

    // A second Initialize keeps the table: no second buffer, the same codes.
    const std::size_t buffers = b.host.buffersOutstanding();
    b.host.setValue("Bad Block Marker Offset", 7);
    b.host.setValue("Bad Block Mark Masks", 2);
    b.scheme().Initialize();
    EXPECT_EQ(b.scheme().GetSpecialBBmark(), t);
    EXPECT_EQ(b.host.buffersOutstanding(), buffers);
    for (const auto& [k, code] : c.codes) EXPECT_EQ(t[k], code) << "entry " << k << " after a second Initialize";
    b.destroy();
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, MarkTables,
    ::testing::Values(TableCase{"BBMark_x8_offset2", kBBMark, x8, 2, {}, {{0, 3}, {2, 3}, {5, 3}, {31, 15}}},
                      TableCase{"BBMark_x8_masksUnused", kBBMark, x8, 2, 2, {{0, 3}, {2, 3}, {5, 3}, {31, 15}}},
                      TableCase{"BBMark_x16_masksMissing", kBBMark, x16, 2, {}, {{0, 1}, {2, 1}, {5, 1}, {31, 15}}},
                      TableCase{"BBMark_x16_masks0", kBBMark, x16, 2, 0, {{0, 1}, {2, 1}, {5, 1}, {31, 15}}},
                      TableCase{"BBMark_x16_masks1", kBBMark, x16, 2, 1, {{0, 3}, {2, 3}, {5, 3}, {31, 15}}},
                      TableCase{"BBMark_x16_masks2", kBBMark, x16, 2, 2, {{0, 5}, {2, 5}, {5, 5}, {31, 15}}},
                      TableCase{"BBMark_x16_offset3", kBBMark, x16, 3, {}, {{0, 1}, {3, 1}, {5, 1}, {31, 15}}},
                      TableCase{"BBMark_x16_offset31", kBBMark, x16, 31, {}, {{0, 1}, {5, 1}, {31, 15}}},
                      TableCase{"Magellan_x8", kMagellan, x8, {}, {}, {{5, 3}, {63, 15}}},
                      TableCase{"Magellan_x16", kMagellan, x16, {}, {}, {{5, 3}, {63, 15}}},
                      TableCase{"Emp_x8", kEmp, x8, {}, {}, {{0, 3}, {1, 3}, {5, 3}, {6, 15}}},
                      TableCase{"Emp_x16", kEmp, x16, {}, {}, {{0, 3}, {1, 3}, {5, 3}, {6, 15}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The marker offset indexes a table of 32 words: an offset at or beyond it
// is refused at Initialize, naming the setting, and no table is built; a
// missing offset is a missing setting.
TEST(MarkTablesRefused, TheMarkerOffsetOutsideTheTable) {
    struct Case {
        std::optional<u32> offset;
        const char* text;
    };
    for (const Case& c :
         {Case{32, "Bad Block Marker Offset 32 lies outside the spare area's mark table (0 to 31)."},
          Case{64, "Bad Block Marker Offset 64 lies outside the spare area's mark table (0 to 31)."},
          Case{0xFFFFFFFFu, "Bad Block Marker Offset 4294967295 lies outside the spare area's mark table (0 to 31)."},
          Case{std::nullopt, "Missing parameter: Bad Block Marker Offset"}}) {
        SCOPED_TRACE(c.text);
        SchemeBench b;
        settings(b, c.offset, {});
        const auto err = errorOf([&b] { b.build(kBBMark); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text.value_or(""), c.text);
        b.destroy();  // and every host buffer comes back
    }
}

// On a device with fewer spare words than the table has entries, the
// offset must name one of them.
TEST(MarkTablesRefused, TheMarkerOffsetOutsideASmallSpareArea) {
    SchemeBench b(Geometry::smallPage());
    settings(b, 16, {});
    const auto err = errorOf([&b] { b.build(kBBMark); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text.value_or(""), "Bad Block Marker Offset 16 lies outside the spare area's mark table (0 to 15).");
}

// Tables exist for 8- and 16-bit buses only.
TEST(MarkTablesRefused, OtherBusWidths) {
    const Geometry x32{2048, 2048, 64, 2048, 64, 32, 40};
    for (const auto& [id, text] :
         {std::pair<u32, const char*>{kBBMark, "device data width specified niether 16 nor 8!?"},
          {kMagellan, "device data width specified niether 16 nor 8!?"},
          {kEmp, "device\tdata width specified niether 16\tnor\t8!?"}}) {
        SCOPED_TRACE(id);
        SchemeBench b(x32);
        settings(b, 2, {});
        const auto err = errorOf([&b, id = id] { b.construct(id); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text.value_or(""), text);
    }
}

// A host without a buffer for the table: refused at Initialize rather than
// telling the engine of a table it cannot read.
TEST(MarkTablesRefused, NoBufferForTheTable) {
    for (const auto& [id, bytes] : {std::pair<u32, u32>{kBBMark, 64}, {kMagellan, 128}, {kEmp, 18}}) {
        SCOPED_TRACE(id);
        SchemeBench b;
        settings(b, 2, {});
        b.host.bufferRefuseSet(bytes);
        const auto err = errorOf([&b, id = id] { b.build(id); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text.value_or(""), "Not Enough Available Memory., NULL == m_mark_table");
    }
}
