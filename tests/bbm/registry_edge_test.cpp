// Registry entries that cannot be used, the full registry, and the skip
// family's device end on a socket that is no longer active.
//
// A program of its own: the broken and duplicate entries registered here
// must not reach the registry-driven contract test, and filling the
// registry to its end changes it for the rest of the process.
#include <gtest/gtest.h>

#include <string>

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
class Named : public BadBlockMgr {
public:
    explicit Named(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS) {}
    int BlockNumTranslate(u32 log, u32 phys[4]) override { return BlockNumTranslate_Skip(log, phys, 0); }
    u32 NumBlocksProgGet() override { return m_img_blocks - m_blk_bad_max; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
};
BadBlockMgr* buildNamed(BadBlockMgr::BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(Named, p); }

constexpr u32 ID_DUPLICATE = 0x7FFE0001;
constexpr u32 ID_NO_NAME = 0x7FFE0002;
constexpr u32 ID_NULL_NAME = 0x7FFE0003;
constexpr u32 ID_NO_CTOR = 0x7FFE0004;
constexpr u32 ID_REFUSED = 0x7FFE0005;

using Q = BadBlockMgr::BB_SUPPORT_QUERY_E;

bool firstOfTwo(Q q, void** out) {
    return BadBlockMgr::QueryAnswer(q, out, "First of two", ID_DUPLICATE, "..\\first.cpp", buildNamed);
}
bool secondOfTwo(Q q, void** out) {
    return BadBlockMgr::QueryAnswer(q, out, "Second of two", ID_DUPLICATE, "..\\second.cpp", buildNamed);
}
// Answers its number but not its name.
bool noName(Q q, void** out) {
    if (q == BadBlockMgr::BB_QUERY_NAME) return false;
    return BadBlockMgr::QueryAnswer(q, out, "No name", ID_NO_NAME, "..\\noname.cpp", buildNamed);
}
bool nullName(Q q, void** out) {
    return BadBlockMgr::QueryAnswer(q, out, nullptr, ID_NULL_NAME, "..\\nullname.cpp", buildNamed);
}
bool noCtor(Q q, void** out) {
    return BadBlockMgr::QueryAnswer(q, out, "No construction", ID_NO_CTOR, "..\\noctor.cpp", nullptr);
}
bool refused(Q q, void** out) {
    return BadBlockMgr::QueryAnswer(q, out, "Registered too late", ID_REFUSED, "..\\late.cpp", buildNamed);
}

[[maybe_unused]] const int reg[] = {BadBlockMgr::AddBBScheme(&firstOfTwo), BadBlockMgr::AddBBScheme(&secondOfTwo),
                                    BadBlockMgr::AddBBScheme(&noName), BadBlockMgr::AddBBScheme(&nullName),
                                    BadBlockMgr::AddBBScheme(&noCtor)};

std::optional<sim::HostError> constructById(SchemeBench& b, u32 id, BadBlockMgr** built = nullptr) {
    b.host.setValue("Bad block handling type", id);
    auto p = b.params();
    return errorOf([&] {
        BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
        if (built) *built = s;
    });
}
}

TEST(RegistryReview, OfTwoEntriesWithOneNumberTheFirstRegisteredIsBuilt) {
    SchemeBench b;
    BadBlockMgr* s = nullptr;
    ASSERT_FALSE(constructById(b, ID_DUPLICATE, &s));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(b.logged("Bad blocking scheme = First of two", true));
    EXPECT_FALSE(b.logged("Second of two"));
    s->DeleteObj();
    BadBlockMgr::BB_QUERY_FN f = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(ID_DUPLICATE), &f));
    EXPECT_EQ(f, &firstOfTwo);
}

struct Unusable {
    const char* name;
    u32 id;
    const char* text;
    bool namePosted;  // the scheme's line reached the event log first
};
void PrintTo(const Unusable& c, std::ostream* os) { *os << c.name; }

class UnusableEntry : public ::testing::TestWithParam<Unusable> {};

TEST_P(UnusableEntry, FailsWith553AndBuildsNothing) {
    const Unusable& c = GetParam();
    SchemeBench b;
    const auto e = constructById(b, c.id);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text.value_or(""), c.text);
    EXPECT_EQ(e->file, "bbm/BadBlockMgr.cpp");
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
    EXPECT_EQ(b.logged("Bad blocking scheme = ", false), c.namePosted);
}

INSTANTIATE_TEST_SUITE_P(
    Review, UnusableEntry,
    ::testing::Values(Unusable{"NameRefused", ID_NO_NAME, "Error querying BadBlocking Scheme", false},
                      Unusable{"NullName", ID_NULL_NAME, "Error querying BadBlocking Scheme", false},
                      Unusable{"NoConstruction", ID_NO_CTOR, "Error constructing BadBlocking Scheme", true}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(RegistryReview, UnusableEntriesAreListedAsSuchAndNotBuiltByTheService) {
    DebugCapture dbg;
    BadBlockMgr::GetAllBBSchemes();
    const std::string all = dbg.all();
    EXPECT_NE(all.find("Error querying BadBlocking Scheme\n"), std::string::npos);
    EXPECT_NE(all.find("First of two"), std::string::npos);

    SchemeBench b;
    auto p = b.params();
    BadBlockMgr* out = reinterpret_cast<BadBlockMgr*>(&b);  // must stay as it is
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&noCtor, &p, &out));
    EXPECT_EQ(out, reinterpret_cast<BadBlockMgr*>(&b));
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
}

// Fills the registry for the rest of this process: run last.
TEST(RegistryReview, ZFullRegistryRefusesTheNextSchemeWhichCannotBeSelected) {
    while (BadBlockMgr::BBSchemeCountGet() < 256) ASSERT_GT(BadBlockMgr::AddBBScheme(&firstOfTwo), 0);
    DebugCapture dbg;
    EXPECT_EQ(BadBlockMgr::AddBBScheme(&refused), -1);
    EXPECT_TRUE(dbg.contains("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n"));
    EXPECT_EQ(BadBlockMgr::BBSchemeCountGet(), 256);
    SchemeBench b;
    const auto e = constructById(b, ID_REFUSED);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text.value_or(""), "Unsupported Bad block handling type ID=0x7FFE0005");
}

// The skip family refuses the device end on every lane, the failed socket's
// included: a socket failed at power-up must not be written past its end.
class SkipFamilyEnd : public ::testing::TestWithParam<u32> {};

TEST_P(SkipFamilyEnd, PastTheDeviceEndRaises40OnAnInactiveLane) {
    SchemeBench b;
    b.bad(1, {0, 5});  // lane 1 fails at power-up (block 0)
    b.build(GetParam());
    b.powerUp();
    ASSERT_EQ(b.host.lanesActive(), 0xD);
    EXPECT_EQ(b.phys(2045), lanes(2045, 2047, 2045, 2045));
    const auto e = errorOf([&] { b.phys(2046); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_FALSE(e->text);
}

INSTANTIATE_TEST_SUITE_P(Review, SkipFamilyEnd, ::testing::Values(0x6u, 0xB5u),
                         [](const auto& tc) { return "id" + std::to_string(tc.param); });
