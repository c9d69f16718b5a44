// Every error the framework raises names its source file together with a
// line of that file that raises: whichever of its parts (the base set-up,
// the registry, the per-socket lists) raised it. The line is looked up in
// the source the error names.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {

std::string sourceLine(const std::string& file, u32 line) {
    std::ifstream in(std::string(NANDGANG_SOURCE_DIR) + "/" + file);
    std::string text;
    for (u32 n = 1; std::getline(in, text); ++n)
        if (n == line) return text;
    return "(no line " + std::to_string(line) + " in " + file + ")";
}

struct FrameworkError {
    const char* name;
    std::function<void(SchemeBench&)> raise;
    u32 code;
};
void PrintTo(const FrameworkError& c, std::ostream* os) { *os << c.name; }

const FrameworkError kCases[] = {
    {"SetUp",
     [](SchemeBench& b) {
         b.host.setValue("Required good block area: Start block", 2000);
         b.host.setValue("Required good block area: Number of blocks", 100);
         b.build(0x1);
     },
     553},
    {"Registry", [](SchemeBench& b) { b.build(0x1F3); }, 553},
    {"Lists",
     [](SchemeBench& b) {
         b.bad(0, {5, 6});
         b.build(0x0);
         b.powerUp();
         Lanes p{};
         b.scheme().BlockNumTranslate_Skip(2046, p.data(), 0);
     },
     40},
};

class FrameworkErrorOrigin : public ::testing::TestWithParam<FrameworkError> {};

TEST_P(FrameworkErrorOrigin, NamesItsFileAtTheLineThatRaises) {
    SchemeBench b;
    const auto e = errorOf([&] { GetParam().raise(b); });
    ASSERT_TRUE(e) << "nothing raised";
    EXPECT_EQ(e->code, GetParam().code);
    ASSERT_EQ(e->file, "bbm/BadBlockMgr.cpp");
    const std::string line = sourceLine(e->file, e->line);
    EXPECT_NE(line.find("__LINE__"), std::string::npos) << "line " << e->line << ": " << line;
}

INSTANTIATE_TEST_SUITE_P(Framework, FrameworkErrorOrigin, ::testing::ValuesIn(kCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
