// The driver finds and classifies the FPGA, logs what it found, and refuses
// FPGAs it cannot use.
#include <algorithm>

#include "rig.h"

namespace nandhwtest {
namespace {

using sim::FpgaConfig;
using sim::FpgaKind;

bool logged(const sim::Host& h, const std::string& line) {
    const auto& l = h.eventLog();
    return std::find(l.begin(), l.end(), line) != l.end();
}

struct KindCase {
    const char* name;
    FpgaConfig cfg;
    const char* line;  // the classification line in the event log
    bool speedUp;
    bool dutCe;
    bool vc;
    u32 bram1, bram3;  // page buffers (offsets from B)
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class InitializeOnKind : public ::testing::TestWithParam<KindCase> {};

// Initialize completes on every kind the programmer can carry, and on the
// sequencer kinds the sequencer can then be configured and reset.
TEST_P(InitializeOnKind, CompletesAndClassifies) {
    const KindCase& c = GetParam();
    Rig rig(c.cfg);
    NANDHardwareAPI& d = rig.ready();
    EXPECT_TRUE(logged(rig.host, c.line)) << c.line;
    EXPECT_EQ(d.SpeedUpInstalled(), c.speedUp);
    EXPECT_EQ(d.IsDUTSpecificCESupported(), c.dutCe);
    EXPECT_EQ(d.IsVCSupported(), c.vc);
    EXPECT_EQ(d.m_FPGA_BRAM_p.addr(), sim::fpgamap::B + c.bram1);
    EXPECT_EQ(d.m_FPGA_BRAM3_p.addr(), sim::fpgamap::B + c.bram3);
    EXPECT_EQ(rig.dbg.contains("FPGARegisterTest\n"), c.speedUp);
    EXPECT_EQ(rig.host.buffersOutstanding(), 0u);
    // The board's wait states are put back as the board services found them.
    EXPECT_EQ((hw::internalRead32((hw::immrRead() & 0xFFFF0000u) + hw::MEMC_OR3) >> 4) & 0xF, 5u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, InitializeOnKind,
    ::testing::Values(KindCase{"Standard", FpgaConfig::of(FpgaKind::Standard), "Using standard FPGA (0x20)\n", false,
                               false, false, 0x10000, 0x14000},
                      KindCase{"Tsop16", FpgaConfig::of(FpgaKind::Tsop16), "Using Nandx16 TSOP FPGA (0xF019)\n", false,
                               false, false, 0x10000, 0x14000},
                      KindCase{"AccelRev3", FpgaConfig::of(FpgaKind::Accelerated, 3),
                               "Using Nand accelerated FPGA (0xF111; revision 3)\n", true, false, false, 0x10000,
                               0x14000},
                      KindCase{"AccelRev6", FpgaConfig::of(FpgaKind::Accelerated, 6),
                               "Using Nand accelerated FPGA (0xF111; revision 6)\n", true, true, false, 0x10000,
                               0x14000},
                      KindCase{"Streaming", FpgaConfig::of(FpgaKind::Streaming, 2),
                               "Using Nand-VC FPGA (0xF112; revision 2)\n", true, false, true, 0x18000, 0x1A400}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct VersionCase {
    const char* name;
    FpgaKind kind;
    u16 version;
    int revision;
    u32 code;          // 0: accepted
    const char* text;  // error text
    const char* line;  // event-log line expected (or null)
    bool speedUp;      // what SpeedUpInstalled says after a refusal
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionCheck : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionCheck, AcceptsOrRefuses) {
    const VersionCase& c = GetParam();
    FpgaConfig cfg = FpgaConfig::of(c.kind, c.revision);
    cfg.version = c.version;
    Rig rig(cfg);
    rig.drv = NANDHardwareAPI::CreateObj();
    const sim::HostError e = raised([&] { rig.drv->Initialize(&rig.host, false); });
    EXPECT_EQ(e.code, c.code);
    if (c.code) {
        EXPECT_EQ(e.text.value_or(""), c.text);
        EXPECT_EQ(e.file, "nandhw/NANDAPI.cpp");
        EXPECT_EQ(rig.drv->SpeedUpInstalled(), c.speedUp);
    }
    if (c.line) {
        EXPECT_TRUE(logged(rig.host, c.line)) << c.line;
    }
    if (c.text && c.code == ERR_ASSERT) {
        EXPECT_TRUE(rig.dbg.contains(c.text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionCheck,
    ::testing::Values(
        VersionCase{"TooOld", FpgaKind::Standard, 0x0007, -1, ERR_SETUP, "wrong FPGA version",
                    "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n", false},
        VersionCase{"OldestStandard", FpgaKind::Standard, 0x0008, -1, 0, nullptr, "Using standard FPGA (0x8)\n", false},
        // The accelerated FPGA withdraws its speed-up before refusing; the
        // streaming one keeps it set.
        VersionCase{"AccelRev2", FpgaKind::Accelerated, 0xF110, 2, ERR_ASSERT, "obsolete FPGA revision 0x2",
                    "Using Nand accelerated FPGA (0xF110; revision 2)\n", false},
        VersionCase{"VcRev1", FpgaKind::Streaming, 0xF112, 1, ERR_ASSERT, "obsolete FPGA revision 0x1",
                    "Using Nand-VC FPGA (0xF112; revision 1)\n", true},
        VersionCase{"Unknown", FpgaKind::Standard, 0xF200, -1, 0, nullptr, "FPGA version (0xF200; revision 0)\n",
                    false}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(DriverObject, UnknownVersionIsUsedSilentlyAsStandard) {
    FpgaConfig cfg = FpgaConfig::of(FpgaKind::Standard);
    cfg.version = 0xF200;
    Rig rig(cfg);
    rig.init();
    EXPECT_FALSE(rig.drv->SpeedUpInstalled());
    EXPECT_EQ(rig.host.eventLog().size(), 1u);  // the version line only
}

TEST(DriverObject, NullHostIsTheOnlyReturnedFailure) {
    Rig rig;
    rig.drv = NANDHardwareAPI::CreateObj();
    EXPECT_EQ(rig.drv->Initialize(nullptr, false), 1);
    EXPECT_TRUE(rig.host.eventLog().empty());
}

// The driver lives in the static pool and gives its block back; deleting it
// restores the hardware defaults.
TEST(DriverObject, PoolPlacementAndRestore) {
    Rig rig;
    const u32 before = LM_Phapi::PoolCountGet();
    rig.init(true);
    EXPECT_EQ(LM_Phapi::PoolCountGet(), before + 1);
    rig.drv->InitPins(PIN_CE, 166, 167, 165, 164);
    EXPECT_EQ(rig.fpga.registerValue(sim::fpgamap::NAND_MODE) & 0x110, 0x110);
    rig.drv->DeleteObj();
    rig.drv = nullptr;
    EXPECT_EQ(LM_Phapi::PoolCountGet(), before);
    EXPECT_EQ(rig.fpga.registerValue(sim::fpgamap::NAND_MODE) & 0x110, 0u);
}

}  // namespace
}  // namespace nandhwtest
