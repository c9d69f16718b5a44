// The skip-style schemes in the registry: number, display name and source
// file name exactly, the scheme built by its number, and the debug lines of
// its construction and destruction (the class chain, most derived first).
#include <gtest/gtest.h>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {

// One row for each scheme. built holds lines that have to appear during construction, while
// destroyed is the complete list. settings runs before the build, for schemes whose rows need host
// settings, and stays empty elsewhere.
struct Registered {
    u32 id;
    const char* name;
    const char* file;
    std::vector<std::string> built;      // debug lines of the construction
    std::vector<std::string> destroyed;  // debug lines of the destruction
    std::function<void(SchemeBench&)> settings;
};
// GoogleTest picks this up by argument-dependent lookup, so a failing case is shown by its display
// name and not as a dump of bytes.
void PrintTo(const Registered& r, std::ostream* os) { *os << r.name; }

// Derived from Skip Bad Blocks.
std::vector<std::string> skipChain(const char* cls) {
    // The order is that of C++ destruction, derived class first and base last, so giving a scheme
    // another base class changes the list its row needs.
    return {std::string(cls) + ": dtor\n", "BBMgr_Skip: dtor\n", "BadBlockMgr: dtor\n"};
}
// Standing on the framework's base itself.
std::vector<std::string> baseChain(const char* cls) { return {std::string(cls) + ": dtor\n", "BadBlockMgr: dtor\n"}; }

class SkipRegistration : public ::testing::TestWithParam<Registered> {};

}  // namespace

TEST_P(SkipRegistration, FoundByNumberWithItsNameAndFile) {
    const Registered& r = GetParam();
    // A registry mismatch ends the case here, before a scheme is built by that number.
    ASSERT_TRUE(registeredAs(r.id, r.name, r.file));

    SchemeBench b;
    // Rows without settings are passed over, because calling an empty std::function throws. The
    // settings have to be in place before build(), which constructs the scheme.
    if (r.settings) r.settings(b);
    // Remembers how many debug lines exist before the build, so a matching line written earlier
    // cannot satisfy the search below.
    const std::size_t start = b.debug.lines().size();
    b.build(r.id);
    EXPECT_TRUE(b.logged(std::string("Bad blocking scheme = ") + r.name, true));
    // The lines are copied once, after the build: the iterators given to find and the end they are
    // compared with have to come from the same container.
    auto lines = b.debug.lines();
    // Looks for whole lines, line break included, in any order and among others. A row with an
    // empty list asks for nothing here.
    for (const std::string& l : r.built)
        EXPECT_NE(std::find(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end(), l), lines.end()) << l;
    // Compares the whole list in order, so an extra, lost or reordered destructor line fails the
    // case.
    EXPECT_EQ(b.destroyedLines(), r.destroyed);
}

// Names and files are compared to the letter, spelling included, and a class name can differ from
// its file: BBMgr_Skip_PrivateArea.cpp goes with BBMgr_Skip_PRA. The test name uses the number in
// decimal, so 0x17 runs as id23; the display names hold spaces, which GoogleTest does not accept
// in a test name. Two rows with the same number would clash.
INSTANTIATE_TEST_SUITE_P(
    Skip, SkipRegistration,
    ::testing::Values(
        Registered{
            0x17, "Thales Navigation Skip", "..\\BBMgr_Thales_Nav_Skip.cpp", {}, baseChain("BBMgr_Thales_Nav_Skip"), {}},
        Registered{0xC0,
                   "Skip With Monahans ECC",
                   "..\\BBMgr_Skip_Monahans_ECC.cpp",
                   {},
                   baseChain("BBMgr_Skip_Monahans_ECC"),
                   {}},
        Registered{0xFB, "Skip BCH24-EC", "..\\BBMgr_Skip_BCH24EC.cpp", {}, skipChain("BBMgr_Skip_BCH24EC"), {}},
        Registered{0x62, "Skip Bad Blocks for MLC", "..\\BBMgr_Skip_MLC.cpp", {}, baseChain("BBMgr_Skip_MLC"), {}},
        Registered{0x8A, "Skip bad blocks MLC2", "..\\BBMgr_Skip_MLC2.cpp", {}, baseChain("BBMgr_Skip_MLC2"), {}},
        Registered{0x8B, "Skip bad blocks MLC3", "..\\BBMgr_Skip_MLC3.cpp", {}, baseChain("BBMgr_Skip_MLC3"), {}},
        Registered{0xB0, "Skip bad blocks MLC4", "..\\BBMgr_Skip_MLC4.cpp", {}, baseChain("BBMgr_Skip_MLC4"), {}},
        Registered{0xBA, "Skip bad blocks MLC5", "..\\BBMgr_Skip_MLC5.cpp", {}, baseChain("BBMgr_Skip_MLC5"), {}},
        Registered{0xD1,
                   "Block 0 Only",
                   "..\\BBMgr_Block0Only.cpp",
                   {"BBMgr_Block0OnlyType: construct\n"},
                   skipChain("BBMgr_Block0OnlyType"),
                   {}},
        Registered{0xFE,
                   "Skip with Check image ECC",
                   "..\\BBMgr_Skip_with_Check_image_ECC.cpp",
                   {},
                   skipChain("BBMgr_Skip_with_Check_image_ECC"),
                   {}},
        Registered{0x58, "Skip_Inventec", "..\\BBMgr_Skip_Inventec.cpp", {}, baseChain("BBMgr_Skip_Inventec"), {}},
        Registered{0x5E,
                   "Skip with Required Good Blocks",
                   "..\\BBMgr_Skip_RGB.cpp",
                   {"RequiredGood Block start=#12, Number of Required good block=#3\n"},
                   baseChain("BBMgr_Skip_RGB"),
                   [](SchemeBench& b) {
                       // These two values come back in the expected debug line above, as start #12
                       // and number #3.
                       b.host.setValue("Required good block area: Start block", 12);
                       b.host.setValue("Required good block area: Number of blocks", 3);
                   }},
        Registered{0x6B,
                   "Skip Bad Blocks within PrivateArea",
                   "..\\BBMgr_Skip_PrivateArea.cpp",
                   {"Blocks of Private Area=#100\n"},
                   baseChain("BBMgr_Skip_PRA"),
                   [](SchemeBench& b) { b.host.setValue("Blocks of Private Area", 100); }},
        Registered{0x3C,
                   "Skip with Specail Bad Block Mark",
                   "..\\BBMgr_Skip_BBMark.cpp",
                   {},
                   baseChain("BBMgr_Skip_BBMark"),
                   [](SchemeBench& b) { b.host.setValue("Bad Block Marker Offset", 2); }},
        Registered{0x96,
                   "Magellan Navigation large blocks",
                   "..\\BBMgr_Magellan_Nav_Skip.cpp",
                   {},
                   baseChain("BBMgr_Magellan_Nav_Skip"),
                   {}},
        Registered{
            0x92, "EMP File System for SDKR2A", "..\\BBMgr_EMP_SDKR2A.cpp", {}, baseChain("BBMgr_EMP_SDKR2A"), {}},
        Registered{0x35, "Techsonic Mode4 style", "..\\BBMgr_MODE4.cpp", {}, skipChain("BBMgr_MODE4"), {}},
        Registered{0x48, "Techsonic Mode5 style", "..\\BBMgr_MODE5.cpp", {}, skipChain("BBMgr_MODE5"), {}},
        Registered{0xF7, "Skip BBT", "..\\BBMgr_Skip_BBT.cpp", {}, skipChain("BBMgr_Skip_BBT"), {}},
        Registered{0xEE,
                   "MTK Android Nand Writer 6516",
                   "..\\BBMgr_MTK_Android_NAND_6516.cpp",
                   {"BBMgr_MTK6516::Initialize\n"},
                   skipChain("BBMgr_MTK6516"),
                   {}},
        Registered{0xF2,
                   "Skip With ReedSolomonECC",
                   "..\\BBMgr_Skip_With_ReedSolomonECC.cpp",
                   {},
                   skipChain("BBMgr_Skip_With_ReedSolomonECC"),
                   {}},
        Registered{0x27,
                   "Skip PalmOne",
                   "..\\BBMgr_Skip_PalmOne.cpp",
                   {},
                   {"BBMgr_Skip_PalmOne: dtor\n", "BadBlockMgr: dtor\n"},
                   {}},
        Registered{0xA6, "Skip HCC EFFS", "..\\BBMgr_Skip_HCC_EFFS.cpp", {}, skipChain("BBMgr_Skip_HCC_EFFS"), {}}),
    [](const auto& tc) { return "id" + std::to_string(tc.param.id); });
