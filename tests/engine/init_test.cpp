// Initialize: the settings the engine reads, the errors it raises for bad
// ones, the scheme it builds, and what the module keeps for its life.
#include <gtest/gtest.h>

#include "FlashAlg64.h"
#include "engine/stdnand.h"
#include "frame/LM_Phapi.h"
#include "rig.h"
#include "support/capture.h"

using namespace enginetest;
using sim::Step;

namespace {

struct SettingCase {
    const char* name;
    std::vector<std::pair<const char*, u32>> settings;
    u32 jobType;
    u32 code;          // 0 = no error
    const char* text;  // error text
};
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

class SettingTest : public ::testing::TestWithParam<SettingCase> {
protected:
    void TearDown() override {
        prog.disconnect();
        EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
        EXPECT_EQ(prog.host.buffersOutstanding(), 0u);
    }
    testsupport::DebugCapture dbg;
    sim::Programmer prog;
};

TEST_P(SettingTest, InitializeAnswers) {
    const SettingCase& c = GetParam();
    schemeReset();
    prog.host.setValue("Bad block handling type", TEST_SCHEME_ID);
    for (const auto& [name, value] : c.settings) prog.host.setValue(name, value);
    ASSERT_NE(prog.connect(), nullptr);
    prog.host.jobTypeSet(c.jobType);
    const auto r = prog.job().run(Step::Initialize);
    if (!c.code) {
        EXPECT_FALSE(r.error) << r.error->what();
        return;
    }
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, c.code);
    EXPECT_EQ(r.error->text.value_or("(null)"), c.text);
    EXPECT_EQ(r.error->file, "engine/stdnand.cpp");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingTest,
    ::testing::Values(
        SettingCase{"ErrorBits14", {{"Error bits allowed in one page", 14}}, 1, 0, nullptr},
        SettingCase{"ErrorBits15",
                    {{"Error bits allowed in one page", 15}},
                    1,
                    553,
                    "Error bits allowed in one page exceeds maximum of 16"},
        SettingCase{"VerifyLevel25", {{"Verify Level", 25}}, 1, 0, nullptr},
        SettingCase{"VerifyLevel30", {{"Verify Level", 30}}, 1, 553, "Unexpected setting for Verify Level"},
        SettingCase{"VerifyAfterProg2",
                    {{"Verify After Programming", 2}},
                    1,
                    553,
                    "Unexpected setting for Verify After Programming"},
        SettingCase{"Fill00InProgramJob", {{"Fill00 to Initial BB", 1}}, 1, 0, nullptr},
        SettingCase{"Fill00OutsideProgramJob",
                    {{"Fill00 to Initial BB", 1}},
                    0,
                    553,
                    "\"Fill00 to Initial BB\" can only be used in Program Job"},
        SettingCase{
            "UnknownStyle", {{"bad block detection", 1}, {"test: style", 7}}, 1, 553, "Error: Unknown BB MARK STYLE"}),
    [](const auto& tc) { return std::string(tc.param.name); });

class InitTest : public ::testing::Test {
protected:
    void SetUp() override { schemeReset(); }
    void TearDown() override {
        prog.disconnect();
        EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
        EXPECT_EQ(prog.host.buffersOutstanding(), 0u);
    }
    sim::StepResult initialize() {
        EXPECT_NE(prog.connect(), nullptr);
        return prog.job().run(Step::Initialize);
    }
    testsupport::DebugCapture dbg;
    sim::Programmer prog;
};

TEST_F(InitTest, SchemeGetsTheDeviceGeometryAndTheAllowedBadBlocks) {
    prog.host.setValue("Bad block handling type", TEST_SCHEME_ID);
    for (u32 maxBad : {2048u, 20u}) {
        prog.host.setValue("BB: max allowed", maxBad);
        ASSERT_FALSE(initialize().error);
        const auto& p = schemeLog().params;
        EXPECT_EQ(p.dev_blocks, 2048u);
        EXPECT_EQ(p.img_blocks, 2048u);
        EXPECT_EQ(p.pages_per_blk, 64u);
        EXPECT_EQ(p.blk_bad_max, maxBad == 2048 ? 40u : 20u);  // the device's block count is no limit
        EXPECT_EQ(p.page_size, 2048u);
        EXPECT_EQ(p.spare_size, 64u);
        EXPECT_EQ(p.bus_width, 16);
        EXPECT_EQ(p.prog_api_p, &prog.host);
        EXPECT_EQ(p.die_area_start | p.die_user_start | p.die_area_end | p.die_user_end | p.whole_area_size, 0u);
        prog.disconnect();
    }
}

TEST_F(InitTest, UnknownSchemeNumberIsRefused) {
    prog.host.setValue("Bad block handling type", 2);
    const auto r = initialize();
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text.value_or(""), "Unsupported Bad block handling type ID=0x 2");
}

TEST_F(InitTest, AlgorithmTypeAndRecords) {
    SpindrelAlgorithm* alg = prog.connect();
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(alg->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH64);
    auto* flash = dynamic_cast<FlashAlg*>(alg);
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->GetNumSectors(), 2048u);
    auto* a64 = dynamic_cast<Alg64*>(alg);
    ASSERT_NE(a64, nullptr);
    EXPECT_EQ(a64->GetDevParms64(), nullptr);
    const DEVSECTORGROUPS* g = a64->GetDevSectorGroups();
    EXPECT_EQ(g[0].GroupSectorSize, 0x21000u);
    EXPECT_EQ(g[0].GroupSectorCount, 2048u);
    EXPECT_EQ(g[1].GroupSectorCount, 0u);
    const DEVPARMS* d = alg->GetDevParms();
    EXPECT_EQ(d->MakerId, 0xAD);
    EXPECT_EQ(d->DeviceId, 0xBC);
    EXPECT_EQ(d->DeviceSize, 0x10800000u);
    EXPECT_EQ(alg->GetDevPins()->Pins[2].PinName, 187u);
    EXPECT_EQ(alg->GetDevPins()->Pins[0].PinName, static_cast<u32>(DEV_PIN_UNUSED));
}

// Once a job rules the streaming path out, it stays out until the module
// is loaded again.
TEST_F(InitTest, StreamingRuledOutForTheModulesLife) {
    sim::ProgrammerConfig cfg;
    cfg.fpga = sim::FpgaConfig::of(sim::FpgaKind::Streaming);
    sim::Programmer streaming(cfg);
    streaming.host.setValue("Bad block handling type", 1);
    SpindrelAlgorithm* alg = streaming.connect();
    ASSERT_NE(alg, nullptr);
    auto* paging = dynamic_cast<AlgImagePaging*>(alg);
    sim::Job job = streaming.job();
    ASSERT_FALSE(job.run(Step::Initialize).error);
    EXPECT_TRUE(paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_VC, nullptr));

    streaming.host.setValue("Skip Free Pages", 1);
    const auto r = job.run(Step::Initialize);
    ASSERT_FALSE(r.error);
    EXPECT_TRUE(logHas(r, "Disable VC as Skip Free Pages enabled.\n"));
    EXPECT_FALSE(paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_VC, nullptr));
    streaming.host.clearSetting("Skip Free Pages");
    ASSERT_FALSE(job.run(Step::Initialize).error);
    EXPECT_FALSE(paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_VC, nullptr));

    alg = streaming.connect();  // the module loaded again
    paging = dynamic_cast<AlgImagePaging*>(alg);
    ASSERT_FALSE(streaming.job().run(Step::Initialize).error);
    EXPECT_TRUE(paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_VC, nullptr));
    streaming.disconnect();
    EXPECT_EQ(streaming.host.buffersOutstanding(), 0u);
}

TEST_F(InitTest, PowerUpAfterAFailedInitializeRaisesAndPowerDownSwitchesOff) {
    prog.host.setValue("Bad block handling type", 2);
    ASSERT_TRUE(initialize().error);
    sim::Job j = prog.job();
    const auto up = j.run(Step::PowerUp);
    ASSERT_TRUE(up.error);
    EXPECT_EQ(up.error->code, 553u);
    EXPECT_EQ(up.error->text.value_or(""), "Initialization failed");
    EXPECT_TRUE(j.run(Step::PowerDown).ok());
    ASSERT_FALSE(prog.host.supplyEvents().empty());
    EXPECT_EQ(prog.host.supplyEvents().back().level, 0);
}

}  // namespace
