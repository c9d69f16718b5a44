// The registry: every scheme file's registration, selection by number, the
// texts of a failed selection, and the debug listing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
struct Entry {
    u32 id;
    std::string name, file;
};

std::vector<Entry> registered() {
    std::vector<Entry> out;
    for (int i = 0; i < BadBlockMgr::BBSchemeCountGet(); ++i) {
        BadBlockMgr::BB_QUERY_FN f = BadBlockMgr::BBSchemeAt(i);
        void *name = nullptr, *id = nullptr, *file = nullptr, *ctor = nullptr;
        EXPECT_TRUE(f(BadBlockMgr::BB_QUERY_NAME, &name) && f(BadBlockMgr::BB_QUERY_ID, &id) &&
                    f(BadBlockMgr::BB_QUERY_FILE_NAME, &file) && f(BadBlockMgr::BB_QUERY_CONSTRUCT, &ctor))
            << "entry " << i;
        EXPECT_NE(ctor, nullptr) << "entry " << i;
        out.push_back({static_cast<u32>(reinterpret_cast<std::uintptr_t>(id)), static_cast<const char*>(name),
                       static_cast<const char*>(file)});
    }
    return out;
}
}

TEST(Registry, NumbersAreUniqueAndEachIsFoundByItsNumber) {
    std::set<u32> seen;
    for (const Entry& e : registered()) {
        EXPECT_TRUE(seen.insert(e.id).second) << "number 0x" << std::hex << e.id << " registered twice";
        BadBlockMgr::BB_QUERY_FN f = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(e.id), &f)) << e.name;
        const char* name = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(f, &name));
        EXPECT_EQ(name, e.name);
    }
    BadBlockMgr::BB_QUERY_FN none = reinterpret_cast<BadBlockMgr::BB_QUERY_FN>(1);
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(2, &none));
    EXPECT_EQ(none, nullptr);
}

struct BaseScheme {
    u32 id;
    const char* name;
    const char* file;
    std::vector<std::string> dtorLines;
};

class BaseSchemes : public ::testing::TestWithParam<BaseScheme> {};

TEST_P(BaseSchemes, RegisteredBuiltByNumberAndTornDownInOrder) {
    const BaseScheme& s = GetParam();
    bool found = false;
    for (const Entry& e : registered())
        if (e.id == s.id) {
            found = true;
            EXPECT_EQ(e.name, s.name);
            EXPECT_EQ(e.file, s.file);
        }
    ASSERT_TRUE(found);

    SchemeBench b;
    b.build(s.id);
    EXPECT_TRUE(b.logged(std::string("Bad blocking scheme = ") + s.name, true));
    EXPECT_EQ(b.destroyedLines(), s.dtorLines);
}

INSTANTIATE_TEST_SUITE_P(
    Framework, BaseSchemes,
    ::testing::Values(
        BaseScheme{0x0, "None", "..\\BBMgr_None.cpp", {"BBMgr_None: dtor\n", "BadBlockMgr: dtor\n"}},
        BaseScheme{0x1, "Skip Bad Blocks", "..\\BBMgr_Skip.cpp", {"BBMgr_Skip: dtor\n", "BadBlockMgr: dtor\n"}},
        BaseScheme{0x6,
                   "Qualcomm MSM6100 style",
                   "..\\BBMgr_Qualcomm.cpp",
                   {"BBMgr_Qualcomm: dtor\n", "BBMgr_Skip: dtor\n", "BadBlockMgr: dtor\n"}},
        BaseScheme{0xB5,
                   "Skip with Atmel BBM Largepage",
                   "..\\BBMgr_Skip_Atmel_Largepage.cpp",
                   {"BBMgr_Skip: dtor\n", "BadBlockMgr: dtor\n"}}),
    [](const auto& tc) { return "id" + std::to_string(tc.param.id); });

struct SelectionError {
    const char* setting;  // setting name passed to Construct (null: the default)
    std::optional<u32> value;
    const char* text;
};

class Selection : public ::testing::TestWithParam<SelectionError> {};

TEST_P(Selection, FailsWith553AndBuildsNothing) {
    const SelectionError& c = GetParam();
    SchemeBench b;
    const std::string name = c.setting ? c.setting : "Bad block handling type";
    if (c.value) b.host.setValue(name, *c.value);
    auto p = b.params();
    const auto e = errorOf([&] { BadBlockMgr::Construct(&p, c.setting); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text.value_or(""), c.text);
    EXPECT_EQ(e->file, "bbm/BadBlockMgr.cpp");
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Framework, Selection,
    ::testing::Values(SelectionError{nullptr, std::nullopt, "Missing parameter: Bad block handling type"},
                      SelectionError{nullptr, 2u, "Unsupported Bad block handling type ID=0x 2"},
                      SelectionError{nullptr, 0x1F3u, "Unsupported Bad block handling type ID=0x1F3"},
                      SelectionError{"Engine BB type", std::nullopt, "Missing parameter: Engine BB type"},
                      SelectionError{"Engine BB type", 0xFFFFFFFEu, "Unsupported Engine BB type ID=0xFFFFFFFE"}));

TEST(Selection, TheEnginesOwnSettingNameSelects) {
    SchemeBench b;
    b.host.setValue("Bad block handling type", 0);
    b.host.setValue("Engine BB type", 1);
    auto p = b.params();
    BadBlockMgr* s = BadBlockMgr::Construct(&p, "Engine BB type");
    EXPECT_TRUE(b.logged("Bad blocking scheme = Skip Bad Blocks", true));
    EXPECT_EQ(s->NumBlocksProgGet(), 2008u);
    s->DeleteObj();
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
}

TEST(Listing, NamesEverySchemeInPiecesOfAtLeast1024Characters) {
    DebugCapture dbg;
    const int n = BadBlockMgr::GetAllBBSchemes();
    EXPECT_EQ(n, BadBlockMgr::BBSchemeCountGet());
    const auto pieces = dbg.lines();
    ASSERT_FALSE(pieces.empty());
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_GE(pieces[i].size(), 1024u);
    const std::string all = dbg.all();
    EXPECT_EQ(all.rfind("Registered Bad Blocking schemes are:\n", 0), 0u);
    EXPECT_NE(all.find("    Skip Bad Blocks               \tID=0x 1  FileName=..\\BBMgr_Skip.cpp   \n"),
              std::string::npos)
        << all;
    std::size_t lines = 0;
    for (char c : all) lines += c == '\n';
    EXPECT_EQ(lines, static_cast<std::size_t>(n) + 1);
}
