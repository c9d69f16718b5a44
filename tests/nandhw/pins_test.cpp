// Control-pin routing, legacy mode and the external per-lane pins.
#include "rig.h"

namespace nandhwtest {
namespace {

using sim::FpgaConfig;
using sim::FpgaKind;
namespace fm = sim::fpgamap;

TEST(Pins, StandardFpgaRoutesThroughTheAddressRegisterBits) {
    Rig rig(FpgaConfig::of(FpgaKind::Standard));
    NANDHardwareAPI& d = rig.init();
    hw::Reg16{fm::PIN_SELECT} = 0xABCD;
    d.InitPins(PIN_CE, 186, 187, 188, 189);
    EXPECT_EQ(d.m_AleMask, 1u << 28);
    EXPECT_EQ(d.m_CleMask, 1u << 29);
    EXPECT_EQ(rig.fpga.register32Value(fm::PIN_SELECT) & 0xFFFF, 0xA900u);
    // Pin modes: ALE, CLE, CE as levels, WE and OE as strobes.
    std::vector<std::pair<PIN_NAME_E, u32>> modes;
    for (const auto& e : rig.host.pinEvents())
        if (e.kind == 1) modes.emplace_back(e.pin, e.value);
    const std::vector<std::pair<PIN_NAME_E, u32>> expect = {{188, 1}, {189, 1}, {PIN_CE, 1}, {186, 4}, {187, 4}};
    EXPECT_EQ(modes, expect);
    // The masks frame a command cycle the devices see as one.
    rig.cmd(0xFF);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.dev[i].counters().commands, 1u);
}

struct BadPin {
    const char* name;
    bool legacy;
    PIN_NAME_E we, oe, ale, cle;
    u32 code;
    const char* text;
};
void PrintTo(const BadPin& c, std::ostream* os) { *os << c.name; }

class UnsupportedPins : public ::testing::TestWithParam<BadPin> {};

TEST_P(UnsupportedPins, AreRefused) {
    const BadPin& c = GetParam();
    Rig rig(FpgaConfig::of(FpgaKind::Standard));
    NANDHardwareAPI& d = rig.init(c.legacy);
    const sim::HostError e = raised([&] { d.InitPins(PIN_CE, c.we, c.oe, c.ale, c.cle); });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.text, c.text ? std::optional<std::string>(c.text) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Pins, UnsupportedPins,
    ::testing::Values(BadPin{"Oe", false, 6, 7, 188, 189, ERR_NOT_SUPPORTED, "unsupported setting for OE pin"},
                      BadPin{"We", false, 7, 187, 188, 189, ERR_NOT_SUPPORTED, "unsupported setting for WE pin"},
                      BadPin{"Ale", false, 6, 187, 150, 189, ERR_NOT_SUPPORTED, "unsupported setting for ALE pin"},
                      BadPin{"Cle", false, 6, 187, 188, 192, ERR_NOT_SUPPORTED, "unsupported setting for CLE pin"},
                      BadPin{"Legacy", true, 166, 167, 165, 189, ERR_ASSERT, nullptr}),
    [](const auto& tc) { return std::string(tc.param.name); });

// With the sequencer only its own ALE and CLE routes exist, and they are
// also the sequencer's switch bits.
TEST(Pins, SequencerRoutes) {
    Rig rig(FpgaConfig::of(FpgaKind::Accelerated, 6));
    NANDHardwareAPI& d = rig.init();
    d.InitPins(PIN_CE, PIN_WE, PIN_OE, 178, 177);
    EXPECT_EQ(d.m_AleMask, 0x40000u);
    EXPECT_EQ(d.m_CleMask, 0x20000u);
    EXPECT_EQ(d.m_SwitchBits, 0x8000000u | 0x40000u | 0x20000u);
    EXPECT_EQ(d.m_PinSelBits, 2u);
    d.InitPins(PIN_CE, PIN_WE, PIN_OE, 190, 189);
    EXPECT_EQ(rig.fpga.register32Value(fm::PIN_ROUTE), 0x400000u | 0x20000000u | 0xC000000u);
    EXPECT_EQ(raised([&] { d.InitPins(PIN_CE, PIN_WE, PIN_OE, 188 + 100, 189); }).text.value_or(""),
              "unsupported setting for ALE pin");
}

// Legacy adapters: chip enable, CLE and ALE are bits of the bus control
// register; an ID read goes through them to the active lanes.
TEST(Pins, LegacyModeDrivesTheDevices) {
    Rig rig(FpgaConfig::of(FpgaKind::Standard));
    NANDHardwareAPI& d = rig.init(true);
    d.InitPins(PIN_CE, 166, 167, 165, 164);
    EXPECT_EQ(d.m_CleMask, 0x10u);
    EXPECT_EQ(d.m_AleMask, 0x20u);
    EXPECT_EQ(d.m_SwitchBits, 0xF0u);
    EXPECT_EQ(rig.fpga.register32Value(fm::OSC_CTRL) & 0xFF, 0x3Fu);
    d.PinSet(PIN_CE, PIN_HIGH);
    rig.host.lanesUsedSet(0x5);
    d.PinSet(PIN_CE, PIN_LOW);
    EXPECT_EQ(rig.fpga.register32Value(fm::BUS_CTRL) & 0xF, 0xAu);  // lanes 1 and 3 stay deselected
    rig.fpga.activeLanesSet(0xF);
    rig.cmd(0x90);
    rig.addr(0);
    const u8 id[] = {0x00, 0xAD, 0x00, 0xBC};
    EXPECT_EQ(d.DataCompareBuff16(id, 2), 0xA);  // the deselected lanes float
    EXPECT_EQ(rig.dev[1].counters().commands, 0u);
    EXPECT_EQ(raised([&] { d.PinSet(PIN_CE, static_cast<PIN_LEVEL_E>(2)); }).code, static_cast<u32>(ERR_SETUP));
}

// External per-lane pins exist on accelerated FPGAs from revision 5.
TEST(Pins, ExternalPinsFromRevisionFive) {
    Rig rig(FpgaConfig::of(FpgaKind::Accelerated, 5));
    NANDHardwareAPI& d = rig.ready();
    hw::Reg16{fm::BOARD_CTRL} = 0x000C;
    d.ExtPinEnable(true);
    EXPECT_EQ(rig.fpga.register32Value(fm::EXT_PIN), 0xF000Fu);
    EXPECT_EQ(rig.fpga.registerValue(fm::BOARD_CTRL), 0x400C);
    d.ExtPinSet(226, PIN_LOW, 0xF);
    d.ExtPinSet(226, PIN_HIGH, 0x5);
    EXPECT_EQ(rig.fpga.register32Value(fm::EXT_PIN), 0xF005Fu);
    EXPECT_EQ(raised([&] { d.ExtPinSet(229, PIN_HIGH, 1); }).code, static_cast<u32>(ERR_PARAM_RANGE));
    EXPECT_EQ(raised([&] { d.ExtPinSet(8, static_cast<PIN_LEVEL_E>(3), 1); }).code, static_cast<u32>(ERR_PARAM_RANGE));
    d.SetFPGADefaults();  // switches them off again
    EXPECT_EQ(rig.fpga.registerValue(fm::BOARD_CTRL), 0x000C);
}

// Each external pin's group of four bits, up to pin 26 at the top group;
// each pin reaches its own group only.
struct ExtPinCase {
    PIN_NAME_E pin;
    u32 shift;
};
class ExternalPinGroup : public ::testing::TestWithParam<ExtPinCase> {};

TEST_P(ExternalPinGroup, SetsAndClearsItsOwnBits) {
    Rig rig(FpgaConfig::of(FpgaKind::Accelerated, 5));
    NANDHardwareAPI& d = rig.ready();
    d.ExtPinSet(GetParam().pin, PIN_HIGH, 0xF);
    EXPECT_EQ(rig.fpga.register32Value(fm::EXT_PIN), 0xFu << GetParam().shift);
    d.ExtPinSet(GetParam().pin, PIN_LOW, 0x6);
    EXPECT_EQ(rig.fpga.register32Value(fm::EXT_PIN), 0x9u << GetParam().shift);
}

INSTANTIATE_TEST_SUITE_P(Pins, ExternalPinGroup,
                         ::testing::Values(ExtPinCase{225, 0}, ExtPinCase{228, 12}, ExtPinCase{4, 16},
                                           ExtPinCase{8, 16}, ExtPinCase{26, 20}),
                         [](const auto& tc) { return "pin" + std::to_string(tc.param.pin); });

// Control pins 160 to 191 are bits 0 to 31 of the bus control register;
// any other pin has none.
TEST(Pins, AddressRegisterBitsCoverPins160To191) {
    EXPECT_EQ(GetAdxRegValue(159), 0u);
    EXPECT_EQ(GetAdxRegValue(160), 1u);
    EXPECT_EQ(GetAdxRegValue(191), 0x80000000u);
    EXPECT_EQ(GetAdxRegValue(192), 0u);
    EXPECT_EQ(GetAdxRegValue(0), 0u);
}

// The bus the driver announces and the idle level of each control pin; its
// deletion puts the bus timing back to the default.
TEST(Pins, BusAndIdleLevelsAnnouncedAndTimingRestored) {
    Rig rig(FpgaConfig::of(FpgaKind::Standard));
    NANDHardwareAPI& d = rig.init();
    d.InitPins(PIN_CE, PIN_WE, PIN_OE, PIN_ALE, PIN_CLE);
    ASSERT_EQ(rig.host.busPinsEvents().size(), 1u);
    const auto& b = rig.host.busPinsEvents()[0];
    EXPECT_EQ(b.width, 16u);
    EXPECT_EQ(std::vector<PIN_NAME_E>({b.we, b.oe, b.ale, b.cle}),
              std::vector<PIN_NAME_E>({PIN_WE, PIN_OE, PIN_ALE, PIN_CLE}));
    std::vector<std::pair<PIN_NAME_E, u32>> idle;
    for (const auto& e : rig.host.pinEvents())
        if (e.kind == 1) idle.emplace_back(e.pin, e.idle);
    const std::vector<std::pair<PIN_NAME_E, u32>> expect = {
        {PIN_ALE, PIN_LOW}, {PIN_CLE, PIN_LOW}, {PIN_CE, PIN_HIGH}, {PIN_WE, PIN_HIGH}, {PIN_OE, PIN_HIGH}};
    EXPECT_EQ(idle, expect);
    EXPECT_TRUE(rig.host.busTimings().empty());
    d.DeleteObj();
    rig.drv = nullptr;
    EXPECT_EQ(rig.host.busTimings(), std::vector<u32>({0}));
}

TEST(Pins, NoExternalPinsWithoutTheirFpga) {
    Rig rig(FpgaConfig::of(FpgaKind::Standard));
    NANDHardwareAPI& d = rig.init();
    EXPECT_EQ(raised([&] { d.ExtPinEnable(true); }).text.value_or(""),
              "assert failed: IsDUTSpecificCESupported()==true");
    EXPECT_EQ(raised([&] { d.ExtPinSet(226, PIN_HIGH, 1); }).code, static_cast<u32>(ERR_ASSERT));
}

}  // namespace
}  // namespace nandhwtest
