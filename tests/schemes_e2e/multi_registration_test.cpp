// The multi-bad-block-scheme partitions and the per-socket table schemes in
// the registry: number, display name and source file exactly (0xF3 and 0xF9
// share their name), each built by its number on its contract's device and
// settings, and the debug lines of its destruction, most derived first.
#include <gtest/gtest.h>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
struct Registered {
    u32 id;
    const char* name;
    const char* file;
    std::vector<std::string> destroyed;
};
void PrintTo(const Registered& r, std::ostream* os) { *os << r.file; }
std::vector<std::string> chain(const char* cls, bool qualcomm) {
    std::vector<std::string> v = {std::string(cls) + ": dtor\n"};
    if (qualcomm) v.push_back("BBMgr_Qualcomm: dtor\n");
    v.push_back("BBMgr_Skip: dtor\n");
    v.push_back("BadBlockMgr: dtor\n");
    return v;
}
class MultiRegistration : public ::testing::TestWithParam<Registered> {};
}  // namespace

TEST_P(MultiRegistration, FoundByNumberWithItsNameAndFile) {
    const Registered& r = GetParam();
    ASSERT_TRUE(registeredAs(r.id, r.name, r.file));
    const ContractSetup* setup = ContractSetup::find(r.id);
    ASSERT_TRUE(setup);
    SchemeBench b(setup->geo.resized(256));
    setup->prepare(b);
    b.build(r.id);
    EXPECT_TRUE(b.logged(std::string("Bad blocking scheme = ") + r.name, true));
    EXPECT_EQ(b.destroyedLines(), r.destroyed);
}

INSTANTIATE_TEST_SUITE_P(
    Mpf, MultiRegistration,
    ::testing::Values(Registered{0xF3, "Multi bad block scheme multi partition style", "..\\BBMgr_MBBS_MPF.cpp",
                                 chain("BBMgr_MBBS_MPF", true)},
                      Registered{0xF9, "Multi bad block scheme multi partition style", "..\\BBMgr_MBBS_MPF_BCH4.cpp",
                                 chain("BBMgr_MBBS_MPF_BCH4", true)},
                      Registered{0xE3, "Skip_SG_BBT", "..\\BBMgr_Skip_SG_BBT.cpp", chain("BBMgr_SG_BBT", false)},
                      Registered{0xF4, "Skip_SG_BBT_MPF", "..\\BBMgr_Skip_SG_BBT_MPF.cpp",
                                 chain("BBMgr_SG_BBT_MPF", false)},
                      Registered{0xED, "Skip MPF BTSS", "..\\BBMgr_Skip_MPF_BTSS.cpp", chain("BBMgr_MPF_BTTS", true)}),
    [](const auto& tc) { return "id" + std::to_string(tc.param.id); });
