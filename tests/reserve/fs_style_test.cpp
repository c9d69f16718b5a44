// "File System style" on the scheme bench: registration, its reserve and
// pairs on this device, the map page's entries in either word order, what
// Initialize tells the operator.
#include <gtest/gtest.h>

#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
constexpr u32 FS = 0x0B;

// The bench on this device with an image that fits the user area (2008
// blocks), the host's word order as given.
void fitImage(SchemeBench& b, u32 order) {
    auto image = std::make_shared<BenchImage>(b.geo.image(2008),
                                              [&b](u32 blk, u32 p, u8* bytes) { b.imagePage(blk, p, bytes); });
    b.host.imageSet(image, static_cast<u64>(b.geo.blocks) * b.geo.pagesPerBlock * b.geo.pageBytes(), order);
}
}  // namespace

TEST(FsRegistry, RegisteredByItsNumber) { EXPECT_TRUE(registeredAs(FS, "File System style", "..\\BBMgr_FS.cpp")); }

namespace {
struct Pairs {
    const char* name;
    std::vector<u32> bad;
    std::map<u32, u32> moved;
};
void PrintTo(const Pairs& c, std::ostream* os) { *os << c.name; }
class FsPairs : public ::testing::TestWithParam<Pairs> {};
}  // namespace

TEST_P(FsPairs, EachBadBlockTakesTheNextGoodReserveBlock) {
    const Pairs& c = GetParam();
    SchemeBench b;
    fitImage(b, 1);
    b.bad(2, c.bad);
    b.build(FS);
    b.powerUp();
    EXPECT_EQ(b.blocksProg(), 2008u);
    for (u32 log : {0u, 99u, 100u, 101u, 300u, 2007u}) {
        const auto it = c.moved.find(log);
        EXPECT_EQ(b.phys(log)[2], it == c.moved.end() ? log : it->second) << log;
    }
    EXPECT_TRUE(b.logged("m_usRBAStartNo=2008, m_usRBABlkAmount=40", true));
    EXPECT_TRUE(b.logged("m_usUBAStartNo=0", true));
    EXPECT_TRUE(b.logged("No image page get.\n", true));
    EXPECT_TRUE(b.logged("Max user data size = 542834688 bytes", true));
}

INSTANTIATE_TEST_SUITE_P(Cases, FsPairs,
                         ::testing::Values(Pairs{"two_user_blocks", {100, 300}, {{100, 2008}, {300, 2009}}},
                                           Pairs{"a_reserve_block", {100, 2008}, {{100, 2009}}}, Pairs{"none", {}, {}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Bad block 0x0123 replaced by 0x07D8: high byte first when the image's
// words come low byte first (word order 0), so that the bus word carries
// the value; else low byte first. The rest of the page is 0xFF.
TEST(FsMapPage, EntriesInTheBusWordsOrder) {
    for (const auto& [order, bytes] :
         {std::pair<u32, std::vector<u8>>{0, {0x01, 0x23, 0x07, 0xD8}}, {1, {0x23, 0x01, 0xD8, 0x07}}}) {
        SCOPED_TRACE(order);
        SchemeBench b;
        fitImage(b, order);
        b.bad(0, {0x0123});
        b.build(FS);
        b.powerUp();
        const PageData d = b.page(0, 0);
        ASSERT_EQ(d.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        std::vector<u8> image(b.geo.pageBytes());
        b.imagePage(0, 0, image.data());
        std::vector<u8> want(b.geo.pageBytes(), 0xFF);
        std::copy(image.begin(), image.begin() + 8, want.begin());
        std::copy(bytes.begin(), bytes.end(), want.begin() + 8);
        EXPECT_EQ(std::vector<u8>(d.lane(0), d.lane(0) + want.size()), want);
        want.assign(b.geo.pageBytes(), 0xFF);
        std::copy(image.begin(), image.begin() + 8, want.begin());
        EXPECT_EQ(std::vector<u8>(d.lane(1), d.lane(1) + want.size()), want) << "no bad blocks: no entry";
        EXPECT_EQ(b.page(0, 1).mode, BadBlockMgr::DATA_MODE_SHARED);
    }
}

TEST(FsLifecycle, TheDestructorSaysSo) {
    SchemeBench b;
    fitImage(b, 1);
    b.build(FS);
    const auto lines = b.destroyedLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "BBMgrFS: dtor\n"), lines.end());
}
