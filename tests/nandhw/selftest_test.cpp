// The register and block-RAM self tests that Initialize runs on sequencer
// FPGAs: what they write, and that they find an injected fault.
#include "rig.h"

namespace nandhwtest {
namespace {

using sim::FpgaConfig;
using sim::FpgaKind;
namespace fm = sim::fpgamap;

// The seven registers under test, in test order.
const u32 kRegs[7] = {fm::COMPARE_VALUE, fm::DUT_ADDR_0, fm::DUT_ADDR_0 + 2, fm::DUT_ADDR_0 + 4, fm::DUT_ADDR_0 + 6,
                      fm::DUT_ENABLE,    fm::AUX};

TEST(SelfTest, PatternsDriftAndRegistersAreRestored) {
    Rig rig(FpgaConfig::of(FpgaKind::Accelerated, 3));
    const u16 before[7] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x000F, 0x0033};
    for (int r = 0; r < 7; ++r) hw::Reg16{kRegs[r]} = before[r];

    std::vector<u32> first;
    {
        SpyBus spy(hw::busGet());
        spy.lo = fm::DUT_ADDR_0;
        spy.hi = fm::GANG_DATA + 4;
        rig.init();
        for (const auto& a : spy.log)
            if (a.write && first.size() < 8) first.push_back(a.value);
        // Round 1, window 0 then the start of window 1; round 2 starts one up.
        const std::vector<u32> expect = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA, 0x00FF, 0x0000};
        EXPECT_EQ(first, expect);
        const std::vector<u32> cmp = spy.writesTo(fm::COMPARE_VALUE);
        ASSERT_GE(cmp.size(), 5u);
        EXPECT_EQ(cmp[4], 0x1235u);
    }
    for (int r = 0; r < 7; ++r) EXPECT_EQ(rig.fpga.registerValue(kRegs[r]), before[r]) << r;

    // The table keeps its place for the module's life: the next test starts
    // 1000 steps on.
    rig.drv->DeleteObj();
    SpyBus spy(hw::busGet());
    spy.lo = fm::COMPARE_VALUE;
    spy.hi = fm::COMPARE_VALUE + 2;
    rig.init();
    ASSERT_FALSE(spy.log.empty());
    EXPECT_EQ(spy.writesTo(fm::COMPARE_VALUE).at(0), 0x1234u + 1000);
}

// A stuck bit in any of the seven registers fails the test with the
// register's number, before the block-RAM test runs.
TEST(SelfTest, StuckRegisterBitIsFound) {
    Rig rig(FpgaConfig::of(FpgaKind::Accelerated, 6));
    for (int r = 0; r < 7; ++r) {
        SCOPED_TRACE(r + 1);
        rig.fpga.faults().registerBits = {{kRegs[r], r == 6 ? 0x01u : 0x0100u, 0}};
        rig.drv = NANDHardwareAPI::CreateObj();
        const sim::HostError e = raised([&] { rig.drv->Initialize(&rig.host, false); });
        EXPECT_EQ(e.code, static_cast<u32>(ERR_ASSERT));
        EXPECT_EQ(e.text.value_or(""), "FPGARegisterTest failed - code " + std::to_string(r + 1) + "\n");
        EXPECT_FALSE(rig.dbg.contains("FPGATest_BRAM\n"));
        rig.fpga.faults().registerBits.clear();
        rig.drv->DeleteObj();
        rig.drv = nullptr;
    }
    // A high-byte fault in the auxiliary register, which holds its low byte
    // only, is no failure.
    rig.fpga.faults().registerBits = {{fm::AUX, 0x0100, 0}};
    rig.init();
}

// The failure code is never cleared: with faults in two registers it names
// the later one in test order, not the first.
TEST(SelfTest, FailureCodeIsTheLastMismatchingRegister) {
    Rig rig(FpgaConfig::of(FpgaKind::Accelerated, 6));
    rig.fpga.faults().registerBits = {{kRegs[1], 0x0100u, 0}, {kRegs[4], 0x0100u, 0}};
    rig.drv = NANDHardwareAPI::CreateObj();
    const sim::HostError e = raised([&] { rig.drv->Initialize(&rig.host, false); });
    EXPECT_EQ(e.text.value_or(""), "FPGARegisterTest failed - code 5\n");
}

struct BramCase {
    const char* name;
    FpgaConfig cfg;
    u32 addr;  // block-RAM word with a stuck bit
    u32 code;  // 0: the test passes
};
void PrintTo(const BramCase& c, std::ostream* os) { *os << c.name; }

class BadBramWord : public ::testing::TestWithParam<BramCase> {};

TEST_P(BadBramWord, IsFoundAndTheRamIsLeftClear) {
    const BramCase& c = GetParam();
    Rig rig(c.cfg);
    rig.fpga.faults().bramWords = {{c.addr, 0x80000000u, 0}};
    SpyBus spy(hw::busGet());
    spy.lo = fm::BRAM3;
    spy.hi = fm::BRAM3 + 0x4000;
    rig.drv = NANDHardwareAPI::CreateObj();
    const sim::HostError e = raised([&] { rig.drv->Initialize(&rig.host, false); });
    EXPECT_EQ(e.code, c.code ? static_cast<u32>(ERR_ASSERT) : 0u);
    if (c.code) {
        EXPECT_EQ(e.text.value_or(""), "Reset to solve: BRAM failed - code " + std::to_string(c.code));
    }
    EXPECT_EQ(rig.host.buffersOutstanding(), 0u);
    // Revision 3 has no second buffer: the test leaves that space alone.
    if (c.cfg.revision == 3) {
        EXPECT_TRUE(spy.log.empty());
    }
    const u32 first = rig.drv->m_FPGA_BRAM_p.addr() - (fm::B + 0x10000);
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(rig.fpga.bramByte(first + i), 0) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadBramWord,
    ::testing::Values(BramCase{"FirstBuffer", FpgaConfig::of(FpgaKind::Accelerated, 6), fm::BRAM1 + 0x400, 1},
                      BramCase{"SecondBuffer", FpgaConfig::of(FpgaKind::Accelerated, 4), fm::BRAM3 + 0x40, 2},
                      BramCase{"AddressSlot", FpgaConfig::of(FpgaKind::Accelerated, 6), fm::SM_ADDR + 12, 51},
                      BramCase{"PageRam", FpgaConfig::of(FpgaKind::Streaming, 2), fm::B + 0x18000 + 0x4000, 2},
                      BramCase{"NoSecondBufferBeforeRev4", FpgaConfig::of(FpgaKind::Accelerated, 3), fm::BRAM3 + 0x40,
                               0}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace nandhwtest
