// The MediaTek layout schemes as jobs on four sockets with factory bad
// blocks (mtk_reference.h): the code partitions, the file-system blocks in
// their regions of 256 blocks, and the generated pages with their
// spare-area ECC, each socket's flash checked byte for byte against the
// reference; settings and images refused before any socket is touched.
// The fixed reserves of FDM 4.5 have their own file.
#include "schemes_e2e/mtk_reference.h"

using namespace mtkref;

// The reference itself follows the ECC's check value.
TEST(MtkReference, SectorEccMatchesTheCheckValue) {
    std::vector<u8> sector(512, 0);
    sector[300] = 0x10;
    EXPECT_EQ(eccV1(sector.data()), (std::array<u8, 4>{0x9B, 0x06, 0x64, 0x09}));
}

namespace {
struct Mode {
    const char* name;
    Fdm fdm;
};
void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }
class MtkJob : public ::testing::TestWithParam<Mode> {};
}  // namespace

// Both schemes, FDM 4.5 under either ECC version with its partition page
// or its fixed reserves: every socket's flash, what the host was told, the
// blocks the scheme selected.
TEST_P(MtkJob, EachSocketHoldsItsLayoutAndTheGeneratedPages) {
    const Fdm fdm = GetParam().fdm;
    EngineBench e(mtkScenario(BAD, fdm));
    strictDevices(e);
    e.run(JOB);
    expectJobPassed(e);
    expectReports(e, {});
    expectBadBlockSummaries(e);
    expectNoViolations(e);
    for (int lane = 0; lane < 4; ++lane) expectMtk(e, lane, Reference(BAD[lane], fdm), programmedBlocks());
    for (u32 b = 0; b <= TABLE; ++b)
        EXPECT_EQ(e.host().blockSelected(BLOCK_OP_PROGRAM, b), b < CODE_END || (b >= FS && b < TABLE)) << b;
}

INSTANTIATE_TEST_SUITE_P(Modes, MtkJob,
                         ::testing::Values(Mode{"file_trans", {}}, Mode{"fdm45_reserves_v2", {true, 2, 0}},
                                           // only bit 0 of the feature set counts
                                           Mode{"fdm45_reserves_v1", {true, 1, 2}},
                                           Mode{"fdm45_partition_page_v2", {true, 2, 1}},
                                           Mode{"fdm45_partition_page_v1", {true, 0, 1}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

namespace {
class MtkBadBlockSweep : public ::testing::TestWithParam<u32> {};
}

// One bad block on socket 2 (lane 2) at each block the layout depends on,
// the other sockets keeping theirs.
TEST_P(MtkBadBlockSweep, TheSocketSkipsItWhereverItLies) {
    const u32 pos = GetParam();
    std::array<std::vector<u32>, 4> bad = BAD;
    bad[2] = {pos};
    EngineBench e(mtkScenario(bad));
    e.run(JOB);
    if (pos == 0) {
        expectJobPassed(e, 0x4);
        expectReports(e, {laneFailed(2)});
        EXPECT_EQ(logCount(e, "Block 0 is bad on Skt2"), 1);
        expectLayout(e, 2, {});
    } else {
        expectJobPassed(e);
        expectReports(e, {});
        expectMtk(e, 2, Reference(bad[2]), programmedBlocks());
    }
    for (int lane : {0, 1, 3}) expectMtk(e, lane, Reference(bad[lane]), programmedBlocks());
}

INSTANTIATE_TEST_SUITE_P(Positions, MtkBadBlockSweep,
                         ::testing::Values(0u, 1u, 3u, 4u, 10u, 18u, 19u, 20u, 23u, 24u, 25u, 44u, 279u, 280u, 281u,
                                           535u, 536u));

// Five bad blocks in the code area where its room holds four: the last code
// block would be region 0's first. That socket fails alone.
TEST(MtkEndToEnd, CodeBlocksRunningIntoRegionZeroFailOnlyThatSocket) {
    std::array<std::vector<u32>, 4> bad = BAD;
    bad[1] = {1, 2, 3, 6, 7};
    EngineBench e(mtkScenario(bad));
    e.run(JOB);
    expectJobPassed(e, 0x2);
    expectReports(e, {laneFailed(1)});
    EXPECT_EQ(logCount(e, "Too many bad blocks in the code area on DUT3: it runs into the file-system area \n"), 1);
    expectLayout(e, 1, {});
    for (int lane : {0, 2, 3}) expectMtk(e, lane, Reference(bad[lane]), programmedBlocks());
}

// Every file-system block in region 1: region 0 holds no data and gets no
// pattern page on any socket (nothing reaches the device's last block).
TEST(MtkEndToEnd, ARegionWithoutDataGetsNoPatternPage) {
    Scenario s = mtkScenario(BAD);
    auto slot = [](u32 k) { return 244 + k / 2; };
    s.image = imageWith(slot);
    EngineBench e(s);
    e.run(JOB);
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) {
        Reference ref(BAD[lane], {}, slot, false);
        expectMtk(e, lane, ref, programmedBlocks(false));
    }
}

// More bad blocks in the regions than their reserve leaves (480 file-system
// blocks leave 8): that socket fails alone with the scheme's line.
TEST(MtkEndToEnd, TooManyBadBlocksInTheRegionsFailOnlyThatSocket) {
    Scenario s = mtkScenario(BAD);
    std::vector<Part> parts = PARTS;
    parts[4].flag = 480;
    s.settings = [parts](sim::Host& h) { setParts(h, parts); };
    s.imageBlocks = FS + 480 + R + 1;
    s.image = imageWith([](u32 k) { return k; }, FS + 480 + R, 480);
    s.bad[3] = {30, 31, 32, 33, 34, 300, 301, 302, 303};
    EngineBench e(s);
    e.run(JOB);
    expectJobPassed(e, 0x8);
    expectReports(e, {laneFailed(3)});
    EXPECT_EQ(logCount(e, "Found too many bad blocks in FS area: 9, on DUT1, max allowed is 8 \n"), 1);
    expectLayout(e, 3, {});
}

namespace {
struct Refusal {
    const char* name;
    std::function<void(std::vector<Part>&)> change;
    std::function<u32(u32)> slot;  // null: the scenario's table
    const char* text;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
class MtkRefused : public ::testing::TestWithParam<Refusal> {};
}  // namespace

// Settings and tables that would put blocks over one another or off the
// device end the job when it starts, before any socket is touched.
TEST_P(MtkRefused, AtInitializeWithItsText) {
    const Refusal& c = GetParam();
    Scenario s = mtkScenario(BAD);
    std::vector<Part> parts = PARTS;
    if (c.change) c.change(parts);
    s.settings = [parts](sim::Host& h) { setParts(h, parts); };
    if (c.slot) s.image = imageWith(c.slot);
    EngineBench e(s);
    e.run(JOB);
    const auto err = e.step(sim::Step::Initialize).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>(c.text));
    EXPECT_NE(err->file.find("BBMgr_MTK.cpp"), std::string::npos) << err->file;
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u) << lane;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MtkRefused,
    ::testing::Values(Refusal{"start_beyond_device",
                              [](auto& p) { p[2].start = BLOCKS + 1; },
                              {},
                              "Partition Address exceeds device size."},
                      Refusal{"code_into_fs",
                              [](auto& p) { p[3].size = 7; },
                              {},
                              "MTK Partition 4 runs into the file-system area at block 24"},
                      Refusal{"code_without_start",
                              [](auto& p) { p[2].start = NONE; },
                              {},
                              "MTK Partition 3 is a code partition without a Start"},
                      Refusal{"no_code_partition",
                              [](auto& p) { p[0].code = 0; },
                              {},
                              "MTK Partition 1 is the file-system partition: no code partition before it"},
                      Refusal{"regions_past_device",
                              [](auto& p) { p[4].size = 768; },
                              {},
                              "MTK Partition 5: its 3 regions run past the device end"},
                      Refusal{"more_blocks_than_regions_hold",
                              [](auto& p) { p[4].flag = 489; },
                              {},
                              "MTK Partition 5: 489 file-system blocks exceed the 488 its regions hold"},
                      Refusal{"table_value_beyond_regions",
                              {},
                              [](u32 k) { return k == L - 1 ? 488u : slotOf(k); },
                              "The image's region table does not fit the file-system partition"},
                      Refusal{"table_out_of_order",
                              {},
                              [](u32 k) { return k == 10 ? 5u : slotOf(k); },
                              "The image's region table does not fit the file-system partition"}),
    [](const auto& tc) { return std::string(tc.param.name); });

namespace {
struct Missing {
    Fdm fdm;
    const char* name;
};
class MtkMissing : public ::testing::TestWithParam<Missing> {};
}  // namespace

// Every setting is required: a missing one is named, in the scheme's file.
TEST_P(MtkMissing, SettingIsNamed) {
    const Missing& c = GetParam();
    Scenario s = mtkScenario(BAD, c.fdm);
    s.settings = [c](sim::Host& h) { setParts(h, PARTS, c.fdm, c.name); };
    EngineBench e(s);
    e.run(JOB);
    const auto err = e.step(sim::Step::Initialize).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, std::optional<std::string>(std::string("Missing parameter: ") + c.name));
    EXPECT_NE(err->file.find(c.fdm.on ? "BBMgr_MTK_FDM45.cpp" : "BBMgr_MTK.cpp"), std::string::npos) << err->file;
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u) << lane;
}

INSTANTIATE_TEST_SUITE_P(Settings, MtkMissing,
                         ::testing::Values(Missing{{}, "MTK Partition 7 MFlag"}, Missing{{}, "MTK Partition 16 Start"},
                                           Missing{{true, 2, 0}, "MTK Partition 3 Max blocks"},
                                           Missing{{true, 2, 0}, "MTK Partition 9 MRFlag"},
                                           Missing{{true, 2, 0}, "Version"}, Missing{{true, 2, 0}, "Feature set"}));

namespace {
struct Registered {
    u32 id;
    const char* name;
    const char* file;
    const char* cls;
    Fdm fdm;
};
void PrintTo(const Registered& r, std::ostream* os) { *os << r.name; }
class MtkRegistration : public ::testing::TestWithParam<Registered> {};
}  // namespace

// The registry's entry, and the class chain's lines.
TEST_P(MtkRegistration, FoundByNumberWithItsNameAndFile) {
    const Registered& r = GetParam();
    ASSERT_TRUE(registeredAs(r.id, r.name, r.file));
    SchemeBench b(Geometry{BLOCKS, TABLE + 1, PAGES, 2048, 64, 16, 40});
    setParts(b.host, PARTS, r.fdm);
    b.image(imageWith(slotOf));
    b.build(r.id);
    EXPECT_TRUE(b.logged(std::string("Bad blocking scheme = ") + r.name, true));
    const auto lines = b.debug.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(r.cls) + ": ctor\n"), lines.end());
    EXPECT_EQ(b.destroyedLines(), (std::vector<std::string>{std::string(r.cls) + ": dtor\n", "BBMgr_Qualcomm: dtor\n",
                                                            "BBMgr_Skip: dtor\n", "BadBlockMgr: dtor\n"}));
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, MtkRegistration,
    ::testing::Values(Registered{MTK, "MTK File Trans format", "..\\BBMgr_MTK.cpp", "BBMgr_MTK", {}},
                      Registered{FDM45, "MTK NAND FDM 4.5", "..\\BBMgr_MTK_FDM45.cpp", "BBMgr_MTK_FDM45", {true, 2, 0}}),
    [](const auto& tc) { return schemeCaseName(tc.param.id); });
