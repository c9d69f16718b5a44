// The PAN boot-area schemes and the file-system style as jobs on four
// sockets with factory bad blocks: each socket's flash against the layout's
// rule (reserve_reference.h), the map page of the file-system style byte
// for byte, what the host was told; single bad blocks swept over the blocks
// the layouts depend on; a second job on the devices the first one wrote.
#include "schemes_e2e/reserve_reference.h"

using namespace reserveref;

namespace {

// --- PAN ------------------------------------------------------------------------
// This device's pages (boot area 512 blocks, reserve 480 to 511) on a record
// of 520 blocks; the image holds 6 blocks.
constexpr u32 PAN = 0x7F, PAN_CONFIG = 0xA9, B = 512, R = 32, PAN_BLOCKS = 520, PAN_IMAGE = 6;

Scenario panScenario(u32 id, const std::array<std::vector<u32>, 4>& bad) {
    Scenario s;
    s.scheme = id;
    s.imageBlocks = PAN_IMAGE;
    s.device = smallDevice(PAN_BLOCKS, 64);
    s.bad = bad;
    return s;
}

const std::array<std::vector<u32>, 4> PAN_BAD = {{{2}, {1, 4, 511}, {}, {5, 100, 480, 515}}};

void expectPan(const EngineBench& e, int lane) {
    expectLayout(e, lane, placed(PAN_IMAGE, panMoves(e.scenario.bad[lane], B, R)));
}

struct Variant {
    const char* name;
    u32 id;
};
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }
const Variant kPanVariants[] = {{"no_map", PAN}, {"config", PAN_CONFIG}};

class PanJob : public ::testing::TestWithParam<Variant> {};

}  // namespace

// Bad blocks of the data part go to the top of the boot area, the reserve's
// own bad blocks stepped over; a second job on the same devices finds the
// same bad blocks and puts every block where the first one did.
TEST_P(PanJob, EachSocketsBadBlocksGoToTheTopOfTheBootArea) {
    EngineBench e(panScenario(GetParam().id, PAN_BAD));
    expectTwoJobs(e, [&e](int lane) { expectPan(e, lane); });
    // Lane 1: block 1 -> 510 (511 is bad), block 4 -> 509.
    EXPECT_EQ(e.blockAt(1, 510), std::optional<u32>(1));
    EXPECT_EQ(e.blockAt(1, 509), std::optional<u32>(4));
    for (u32 b = 0; b < PAN_BLOCKS; ++b) EXPECT_EQ(e.host().blockSelected(BLOCK_OP_PROGRAM, b), b < PAN_IMAGE) << b;
}

INSTANTIATE_TEST_SUITE_P(Variants, PanJob, ::testing::ValuesIn(kPanVariants),
                         [](const auto& tc) { return std::string(tc.param.name); });

namespace {
class PanSweep : public ::testing::TestWithParam<std::tuple<Variant, u32>> {};
}

// One bad block on socket 2 at each block the layout depends on, the other
// sockets keeping theirs.
TEST_P(PanSweep, TheSocketPlacesItByTheTargetsRule) {
    const auto [variant, pos] = GetParam();
    std::array<std::vector<u32>, 4> bad = PAN_BAD;
    bad[2] = {pos};
    EngineBench e(panScenario(variant.id, bad));
    e.run(jobSteps());
    expectSweep(e, pos, [&e](int lane) { expectPan(e, lane); });
}

INSTANTIATE_TEST_SUITE_P(Positions, PanSweep,
                         ::testing::Combine(::testing::ValuesIn(kPanVariants),
                                            ::testing::Values(0u, 1u, 5u, 6u, 479u, 480u, 481u, 510u, 511u, 512u,
                                                              519u)),
                         [](const auto& tc) {
                             return std::string(std::get<0>(tc.param).name) + "_" +
                                    std::to_string(std::get<1>(tc.param));
                         });

namespace {
std::vector<u32> join(std::vector<u32> a, const std::vector<u32>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct PanLimit {
    const char* name;
    u32 id;
    std::vector<u32> bad;  // socket 3's (lane 1)
    u32 allowance;         // "# of Allowable Bad Blocks in Boot Area" (0: not set)
    const char* line;      // null: the socket passes
};
void PrintTo(const PanLimit& c, std::ostream* os) { *os << c.name; }
class PanLimits : public ::testing::TestWithParam<PanLimit> {};
}  // namespace

// A socket over the scheme's limit, or whose reserve runs short, fails
// alone with its line; the others are programmed.
TEST_P(PanLimits, ASocketOverTheLimitFailsAlone) {
    const PanLimit& c = GetParam();
    std::array<std::vector<u32>, 4> bad = PAN_BAD;
    bad[1] = c.bad;
    Scenario s = panScenario(c.id, bad);
    if (c.allowance)
        s.settings = [a = c.allowance](sim::Host& h) { h.setValue("# of Allowable Bad Blocks in Boot Area", a); };
    EngineBench e(s);
    e.run(jobSteps());
    expectFailedAloneOrServed(e, 1, c.line, [&e](int lane) { expectPan(e, lane); });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PanLimits,
    ::testing::Values(PanLimit{"thirty_three_anywhere", PAN, join(blockRun(1, 3), blockRun(490, 30)), 0,
                               "Too many bad blocks in SKT3 (33 bad blks)"},
                      PanLimit{"thirty_two", PAN, join(blockRun(1, 3), blockRun(490, 29)), 0, nullptr},
                      // Only the boot area's bad blocks count with the allowance.
                      PanLimit{"config_above_the_boot_area", PAN_CONFIG, join(blockRun(1, 3), blockRun(490, 30)), 0,
                               nullptr},
                      PanLimit{"config_thirty_three_in_the_area", PAN_CONFIG, join(blockRun(1, 3), blockRun(482, 30)),
                               0, "Too many bad blocks in Boot Storage Area of SKT3 (33 bad blks)"},
                      PanLimit{"config_allowance_three",
                               PAN_CONFIG,
                               {1, 2, 3, 4},
                               3,
                               "Too many bad blocks in Boot Storage Area of SKT3 (4 bad blks)"},
                      // Within an allowance above the reserve, the reserve runs short.
                      PanLimit{"config_allowance_above_the_reserve", PAN_CONFIG, blockRun(1, 35), 40,
                               "Too many bad blocks in Device"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Another page geometry: the boot area of pages of 4096 words is 256 blocks
// with 16 in reserve; one the table does not list is refused.
TEST(PanGeometry, TheBootAreaFollowsThePageGeometry) {
    {
        Scenario s = panScenario(PAN, {{{1}, {}, {}, {}}});
        s.device->mainUnits = 4096;
        s.device->spareUnits = 128;
        s.device->blocks = 260;
        s.imageBlocks = 2;
        EngineBench e(s);
        e.run(jobSteps());
        expectJobPassed(e);
        expectLayout(e, 0, {{0, 0, 1}, {1, 255, 1}});
        for (u32 b : {239u, 240u, 259u}) EXPECT_EQ(e.host().blockSelected(BLOCK_OP_PROGRAM, b), false) << b;
    }
    Scenario s = panScenario(PAN_CONFIG, {});
    s.device->pagesPerBlock = 128;
    EngineBench e(s);
    e.run(jobSteps());
    const auto err = e.step(sim::Step::Initialize).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 40u);
    EXPECT_EQ(err->text, std::optional<std::string>("Device with these parameters is not found in table"));
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u);
}

// --- File System style ----------------------------------------------------------
// This device's pages on 64 blocks of 4 pages, 8 bad blocks allowed: the
// reserve is blocks 56 to 63, the image fills the user area.
namespace {
constexpr u32 FS = 0x0B, FS_BLOCKS = 64, FS_R = 8, FS_USER = 56, FS_PAGES = 4;

Scenario fsScenario(const std::array<std::vector<u32>, 4>& bad) {
    Scenario s;
    s.scheme = FS;
    s.imageBlocks = FS_USER;
    s.device = smallDevice(FS_BLOCKS, FS_PAGES);
    s.deviceBadMax = FS_R;
    s.bad = bad;
    return s;
}

const std::array<std::vector<u32>, 4> FS_BAD = {{{3}, {1, 30, 56}, {}, {55, 57, 63}}};

// Page 0 of block 0 as the target reads it: the image's first 8 bytes, then
// per listed bad block (ascending) its u16 number and its replacement's, in
// the bus words' byte order; 0xFF to the end.
std::vector<u8> fsMapPage(const EngineBench& e, const std::vector<u32>& bad, bool valueInWord) {
    std::vector<u8> page(e.geo.pageBytes(), 0xFF);
    std::vector<u8> image(e.geo.pageBytes());
    e.imagePage(0, 0, image.data());
    std::copy(image.begin(), image.begin() + 8, page.begin());
    u32 at = 8;
    for (const auto& [b, r] : fsMoves(bad, FS_BLOCKS, FS_R))
        for (u32 v : {b, r}) {
            page[at + (valueInWord ? 0 : 1)] = static_cast<u8>(v >> 8);
            page[at + (valueInWord ? 1 : 0)] = static_cast<u8>(v);
            at += 2;
        }
    return page;
}

void expectFs(const EngineBench& e, int lane, bool valueInWord = false) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    const std::vector<u32>& bad = e.scenario.bad[lane];
    expectLayout(e, lane, placed(FS_USER, fsMoves(bad, FS_BLOCKS, FS_R)), {}, {0});
    EXPECT_EQ(e.pageRead(lane, 0, 0), fsMapPage(e, bad, valueInWord));
    for (u32 pg = 1; pg < FS_PAGES; ++pg) EXPECT_EQ(e.imageAt(lane, 0, pg), (ImagePage{0, pg}));
}

class FsJob : public ::testing::TestWithParam<u32> {};
}  // namespace

// Under either word order of the image: every socket's blocks in place or
// on its reserve, the map page naming each pair; devices holding garbage in
// the map page, and a second job on the devices the first one wrote, end
// the same.
TEST_P(FsJob, EachSocketHoldsItsReplacementsAndItsMapPage) {
    const u32 order = GetParam();
    EngineBench e(fsScenario(FS_BAD));
    strictDevices(e);
    auto image = std::make_shared<BenchImage>(e.geo, [&e](u32 b, u32 p, u8* bytes) { e.imagePage(b, p, bytes); });
    e.host().imageSet(image, static_cast<u64>(e.lane(0).geometry().blockBytes()) * FS_BLOCKS, order);
    std::vector<u8> garbage(e.geo.pageBytes() - 128, 0x3C);
    for (int lane = 0; lane < 4; ++lane) e.lane(lane).pageWriteRaw(0, 0, garbage);
    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE("job " + std::to_string(job + 1));
        e.run(jobSteps());
        expectJobPassed(e);
        expectReports(e, {});
        expectNoViolations(e);
        for (int lane = 0; lane < 4; ++lane) expectFs(e, lane, order == 0);
    }
    EXPECT_TRUE(e.logged("m_usRBAStartNo=56, m_usRBABlkAmount=8", true));
    // Lane 3: 55 -> 56, 57 -> 58, 63 -> 59.
    EXPECT_EQ(e.blockAt(3, 56), std::optional<u32>(55));
}

INSTANTIATE_TEST_SUITE_P(WordOrders, FsJob, ::testing::Values(0u, 1u),
                         [](const auto& tc) { return "word_order_" + std::to_string(tc.param); });

namespace {
class FsSweep : public ::testing::TestWithParam<u32> {};
}

TEST_P(FsSweep, TheSocketReplacesItFromTheReserve) {
    const u32 pos = GetParam();
    std::array<std::vector<u32>, 4> bad = FS_BAD;
    bad[2] = {pos};
    Scenario s = fsScenario(bad);
    EngineBench e(s);
    e.run(jobSteps());
    if (pos == 0) {
        // The framework's test of block 0 and the map's own.
        expectJobPassed(e, 0x4);
        sim::Host::FailReport again = laneFailed(2);
        again.data = 0;
        expectReports(e, {laneFailed(2), again});
        EXPECT_EQ(logCount(e, "Block 0 is bad on Skt2"), 1);
        EXPECT_EQ(logCount(e, "Block 0 for map table is bad on DUT3."), 1);
        EXPECT_EQ(e.dataPages(2), 0u);
    } else {
        expectJobPassed(e);
        expectReports(e, {});
        expectFs(e, 2);
    }
    for (int lane : {0, 1, 3}) expectFs(e, lane);
}

INSTANTIATE_TEST_SUITE_P(Positions, FsSweep, ::testing::Values(0u, 1u, 55u, 56u, 57u, 62u, 63u));

namespace {
struct FsLimit {
    const char* name;
    std::vector<u32> bad;  // lane 0's (socket 4, DUT1)
    const char* line;
};
void PrintTo(const FsLimit& c, std::ostream* os) { *os << c.name; }
class FsLimits : public ::testing::TestWithParam<FsLimit> {};
}  // namespace

// More bad blocks than allowed, and a reserve whose own bad blocks leave
// too few replacements: that socket fails alone.
TEST_P(FsLimits, ASocketTheReserveCannotServeFailsAlone) {
    const FsLimit& c = GetParam();
    std::array<std::vector<u32>, 4> bad = FS_BAD;
    bad[0] = c.bad;
    EngineBench e(fsScenario(bad));
    e.run(jobSteps());
    expectFailedAlone(e, 0, c.line);
    for (int lane : {1, 2, 3}) expectFs(e, lane);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FsLimits,
    ::testing::Values(
        FsLimit{"nine_bad_blocks", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "To many bad blocks on Skt4, need:10 blocks"},
        FsLimit{"bad_reserve_blocks",
                {1, 2, 3, 4, 5, 6, 60, 61},
                "Not enough good blocks in the reserved area for 8 bad blocks on DUT1 (8 reserved "
                "blocks)\n"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// An image larger than the user area is refused before any socket is
// touched.
TEST(FsImage, LargerThanTheUserAreaIsRefused) {
    EngineBench e(fsScenario(FS_BAD));
    auto image = std::make_shared<BenchImage>(e.geo, [&e](u32 b, u32 p, u8* bytes) { e.imagePage(b, p, bytes); });
    image->m_size += 1;
    e.host().imageSet(image, static_cast<u64>(e.lane(0).geometry().blockBytes()) * FS_BLOCKS, 1);
    e.run(jobSteps());
    const auto err = e.step(sim::Step::Initialize).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 41u);
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u);
}
