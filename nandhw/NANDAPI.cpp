// NANDHardwareAPI: the object, FPGA identification, pin set-up and defaults.
#include "nandhw/NANDAPI.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI_internal.h"
#include "platform/ose/ose.h"

namespace nandapi {
// Fixed to this file's path. Raise passes it on, so its errors carry this name whichever file made
// the call.
const char* const kSourceFile = __FILE__;
}

using namespace nandapi;

namespace {
// Bus control register, legacy mode.
constexpr u32 LEG_CE_ALL = 0xF;
// InitPins copies this and LEG_ALE into m_CleMask and m_AleMask in legacy mode.
constexpr u32 LEG_CLE = 0x10;
constexpr u32 LEG_ALE = 0x20;
// SetDataPins uses the same bit in the oscillator control register as well as here.
constexpr u32 LEG_DATA_DRIVE = 0x40;
// NAND mode register.
constexpr u16 NM_LEGACY_BUS = 0x100;
// Board control register.
constexpr u16 BRD_EXT_PINS = 0x4000;

// Legacy adapters have their control pins hard-wired.
constexpr PIN_NAME_E LEG_PIN_WE = 166, LEG_PIN_OE = 167, LEG_PIN_ALE = 165, LEG_PIN_CLE = 164;
constexpr PIN_NAME_E PIN_CE = 8;

// Velocast FPGA: the version whose revision lives in m_VcRevision.
constexpr u16 VER_VELOCAST = 0xF112;
constexpr u16 VER_TSOP16 = 0xF019;
}

// Maps pins 160 to 191 onto bits 0 to 31: pin 178 gives 1 << 18, or 0x40000. Zero means the pin
// has no bit, and InitPins turns that into an error.
u32 GetAdxRegValue(PIN_NAME_E pin) { return pin >= 160 && pin <= 191 ? 1u << (pin - 160) : 0; }

NANDHardwareAPI::NANDHardwareAPI()
    : m_VcHalfPage(0), m_DataMask(0), m_SwitchBits(0), m_PinSelBits(0), m_AleMask(0), m_CleMask(0), m_Bram2Start(0),
      m_prog_api_p(nullptr), m_PinCE(0), m_PinWE(0), m_PinOE(0), m_PinALE(0), m_PinCLE(0), m_FpgaVersion(12),
      m_FpgaRevision(0), m_VcRevision(0), m_DataWidth(8), m_LegacyMode(false), m_SpeedUp(false),
      m_SmComparePending(false) {}

// The null check covers an object that was never given a host: RestoreHWDefaults uses m_prog_api_p
// without testing it.
NANDHardwareAPI::~NANDHardwareAPI() {
    // Teardown goes on whatever the hardware answers: an error raised here
    // has already been reported to the host, which is all that can be done.
    if (!m_prog_api_p) return;
    // A destructor is noexcept by default, so an exception leaving it would end the process.
    try {
        RestoreHWDefaults();
    } catch (...) {
    }
}

// The object is built by placement new in a block from theLM_Phapi, so it must go back through
// DeleteObj or the class's own operator delete, not the global one.
NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
    void* block = theLM_Phapi.AlignedBufGet(sizeof(NANDHardwareAPI));
    return new (block) NANDHardwareAPI();
}

void NANDHardwareAPI::operator delete(void* p) { theLM_Phapi.AlignedBufFree(p); }

// The destructor runs first because it still needs the members to reset the hardware; the block is
// freed after that. The pointer is dead once this returns.
void NANDHardwareAPI::DeleteObj() {
    this->~NANDHardwareAPI();
    theLM_Phapi.AlignedBufFree(this);
}

// ErrorThrow never returns, so ExcErrorMsg is reached only while no host interface is set.
void NANDHardwareAPI::ExceptionThrow(u32 code, u16 line, const char* file, const char* text) {
    if (m_prog_api_p) m_prog_api_p->ErrorThrow(code, line, file, text);
    ExcErrorMsg(code, line, file, text);
}

void NANDHardwareAPI::Raise(u32 code, u16 line, const char* text) { ExceptionThrow(code, line, kSourceFile, text); }

// The format must take exactly one unsigned value. Text beyond 127 characters is cut off.
void NANDHardwareAPI::Raisef(u32 code, u16 line, const char* format, u32 value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    Raise(code, line, text);
}

// Answers 1 when there is no host interface and 0 on success; a rejected FPGA raises an error
// instead. It must run before InitPins, which relies on the registers mapped here and on
// m_SpeedUp. The interface is stored first so that Raise can already report through it.
int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacyMode) {
    m_LegacyMode = legacyMode;
    m_prog_api_p = api;
    if (!api) return 1;

    m_READ_DATA_REG = hw::Reg16(api->SingleSktAddrGet());
    m_DATA_REG = hw::Reg16(api->GangSktAddrGet());
    m_COMPARE_REG = hw::Reg16(api->CompareValueAddrGet());
    m_BUS_CTRL_REG = hw::Reg32(api->HWRegAddrGet(HW_REG_BUS_CTRL));
    // Works because the four DUT address identifiers are consecutive, 0 to 3; the read identifiers
    // below run from 13 to 16 in the same way.
    for (int i = 0; i < 4; ++i)
        m_DUT_ADDR_REG[i] = hw::Reg16(api->HWRegAddrGet(static_cast<HW_REG_ID_E>(HW_REG_DUT_ADDR_0 + i)));
    for (int i = 0; i < 4; ++i)
        m_DUT_READ_REG[i] = hw::Reg16(api->HWRegAddrGet(static_cast<HW_REG_ID_E>(HW_REG_DUT_READ_0 + i)));
    m_DUT_ENABLE_REG = hw::Reg16(api->HWRegAddrGet(HW_REG_DUT_ENABLE));
    m_NAND_MODE_REG = hw::Reg16(api->HWRegAddrGet(HW_REG_NAND_MODE));
    m_PIN_SELECT_REG = hw::Reg16(api->HWRegAddrGet(HW_REG_PIN_SELECT));
    m_OSC_CTRL_REG = hw::Reg32(api->HWRegAddrGet(HW_REG_OSC_CTRL));
    m_AUX_REG = hw::Reg16(api->HWRegAddrGet(HW_REG_AUX));
    m_BOARD_CTRL_REG = hw::Reg16(api->HWRegAddrGet(HW_REG_BOARD_CTRL));

    // Keeps the upper 16 bits of the bus control register's address as the base for registers the
    // host has no identifier for. An address of 0x12345678 would give 0x12340000.
    const u32 b = m_BUS_CTRL_REG.addr() & 0xFFFF0000u;
    m_EXT_PIN_REG = hw::Reg32(b + 0xA8);
    m_FPGA_BRAM_p = hw::Reg32(b + OFF_BRAM1);
    m_SM_ADDR_p = hw::Reg32(b + OFF_SM_ADDR);
    m_FPGA_BRAM3_p = hw::Reg32(b + OFF_BRAM3);
    m_SM_CTRL_REG = hw::Reg32(b + 0x80);
    m_SM_COUNT_REG = hw::Reg32(b + 0x84);
    m_SM_START_ADDR_REG = hw::Reg32(b + 0x88);
    m_SM_COMP_Q_REG = hw::Reg32(b + 0x8C);
    for (u32 i = 0; i < 3; ++i) m_SM_SWITCH_REG[i] = hw::Reg32(b + 0x90 + 4 * i);
    m_PIN_ROUTE_REG = hw::Reg32(b + 0xA0);
    m_BITERR_REG = hw::Reg32(b + 0xA4);
    m_SM_BUSYWAIT_REG = hw::Reg32(b + 0xAC);
    m_VC_START_REG = hw::Reg32(b + 0xB0);
    m_MS_BRAM_ADDR_REG = hw::Reg32(b + 0x250);
    // This register and the eight below sit at absolute addresses, independent of the base b.
    m_MS_CTRL_REG = hw::Reg32(0xFA800218u);
    static const u32 msRegs[8] = {0xFA800224u, 0xFA800228u, 0xFA800230u, 0xFA800234u,
                                  0xFA80023Cu, 0xFA800240u, 0xFA800248u, 0xFA80024Cu};
    for (int i = 0; i < 8; ++i) m_MS_REG[i] = hw::Reg32(msRegs[i]);

    // The low 16 bits are the version and the top byte the revision; bits 16 to 23 are dropped. A
    // word of 0x0500F112 gives version 0xF112, revision 5.
    const u32 ver = hw::Reg32(api->HWRegAddrGet(HW_REG_FPGA_VERSION)).read();
    m_FpgaVersion = static_cast<u16>(ver);
    m_FpgaRevision = static_cast<u8>(ver >> 24);
    char line[128];
    std::snprintf(line, sizeof line, "FPGA version (0x%X; revision %d)\n", m_FpgaVersion, m_FpgaRevision);
    dbgprintf("%s", line);
    api->EvtLogPost(line);

    // A zero top digit marks the standard FPGA: version 7 is refused, 8 is accepted. A version
    // that matches none of the branches continues without a further log line and leaves m_SpeedUp
    // as it was.
    if ((m_FpgaVersion & 0xF000) == 0) {
        if (m_FpgaVersion < 8) {
            std::snprintf(line, sizeof line,
                          "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n",
                          m_FpgaVersion);
            api->EvtLogPost(line);
            Raise(ERR_SETUP, __LINE__, "wrong FPGA version");
        }
        std::snprintf(line, sizeof line, "Using standard FPGA (0x%X)\n", m_FpgaVersion);
        api->EvtLogPost(line);
    } else if (m_FpgaVersion == VER_TSOP16) {
        std::snprintf(line, sizeof line, "Using Nandx16 TSOP FPGA (0x%X)\n", m_FpgaVersion);
        api->EvtLogPost(line);
    } else if (IsAccelerated()) {
        std::snprintf(line, sizeof line, "Using Nand accelerated FPGA (0x%X; revision %d)\n", m_FpgaVersion,
                      m_FpgaRevision);
        api->EvtLogPost(line);
        m_SpeedUp = true;
        if (m_FpgaRevision < 3) {
            std::snprintf(line, sizeof line, "obsolete FPGA revision 0x%X", m_FpgaRevision);
            dbgprintf("%s", line);
            // Cleared before Raise unwinds, so that a later RestoreHWDefaults leaves the sequencer
            // alone on this FPGA.
            m_SpeedUp = false;
            Raise(ERR_ASSERT, __LINE__, line);
        }
    } else if (m_FpgaVersion == VER_VELOCAST) {
        // The revision moves to its own field and m_FpgaRevision becomes 0, so tests such as the
        // revision 5 check in SetFPGADefaults do not pass on this FPGA.
        m_VcRevision = m_FpgaRevision;
        m_FpgaRevision = 0;
        std::snprintf(line, sizeof line, "Using Nand-VC FPGA (0x%X; revision %d)\n", m_FpgaVersion, m_VcRevision);
        api->EvtLogPost(line);
        m_SpeedUp = true;
        if (m_VcRevision < 2) {
            std::snprintf(line, sizeof line, "obsolete FPGA revision 0x%X", m_VcRevision);
            dbgprintf("%s", line);
            Raise(ERR_ASSERT, __LINE__, line);
        }
        // Replaces the two windows mapped above, so this has to come after the general mapping.
        m_FPGA_BRAM_p = hw::Reg32(b + OFF_VC_BRAM1);
        m_FPGA_BRAM3_p = hw::Reg32(b + OFF_VC_BRAM3);
    }

    // theLM_Phapi is shared, so it is set up only once. If it already holds a host interface it
    // just initializes; otherwise it is given this one.
    if (!LM_Phapi::m_initialized) {
        if (LM_Phapi::m_flashapi_p)
            theLM_Phapi.Initialize();
        else
            theLM_Phapi.LMRegisterAPI(api);
    }
    theLM_Phapi.SetFPGAAccessWS(-1);

    if (m_SpeedUp) FPGARegisterTest();
    return 0;
}

// Turns the pin choice into the masks and route bits used later. The fields and the route register
// are cleared first, so a repeated call does not inherit earlier choices. An unsupported pin
// raises an error midway, leaving the settings made up to that point in place.
void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) {
    m_PinCE = ce;
    m_PinWE = we;
    m_PinOE = oe;
    m_PinALE = ale;
    m_PinCLE = cle;
    m_SwitchBits = 0;
    m_PinSelBits = 0;
    m_PIN_ROUTE_REG = 0;
    m_prog_api_p->BusPinsSet(16, we, oe, ale, cle);

    if (m_LegacyMode) {
        theLM_Phapi.SetNandLegacyMode(true);
        // The three steps leave bits 0 to 5 set and bits 6 and 7 clear: a low byte of 0x80 becomes
        // 0x8F, then 0xBF, then 0x3F. Bit 6 is the one SetDataPins raises for each access.
        m_OSC_CTRL_REG |= 0xF;
        m_OSC_CTRL_REG |= 0x30;
        m_OSC_CTRL_REG &= ~0xC0u;
        m_AUX_REG &= static_cast<u16>(~3u);
        m_CleMask = LEG_CLE;
        m_AleMask = LEG_ALE;
        m_NAND_MODE_REG |= NM_LEGACY_BUS;
        m_SwitchBits = 0xF0;
        m_PinSelBits = 0;
        // Other pins cannot be routed in this mode, so they are refused. The legacy settings above
        // are already in the registers by then.
        if (we != LEG_PIN_WE || oe != LEG_PIN_OE || ale != LEG_PIN_ALE || cle != LEG_PIN_CLE)
            Raise(ERR_ASSERT, __LINE__, nullptr);
    } else {
        // Pins 5 and 9 need only a select bit, while 187 also needs a route and a switch bit.
        if (oe == 5 || oe == 9) {
            m_PinSelBits |= 1;
        } else if (oe == 187) {
            m_PIN_SELECT_REG = static_cast<u16>((m_PIN_SELECT_REG & ~0x0FFFu) | 0x800);
            m_SwitchBits |= 0x8000000;
            m_PIN_ROUTE_REG |= 0x400000;
        } else {
            Raise(ERR_NOT_SUPPORTED, __LINE__, "unsupported setting for OE pin");
        }
        if (we == 6 || we == 10) {
            m_PinSelBits |= 2;
        } else if (we == 186) {
            // Must follow the OE step. This clears only bits 0 to 9, so the 0x800 from OE pin 187
            // survives and both together give 0x900; in the opposite order, OE's 12-bit clear
            // would wipe the 0x100.
            m_PIN_SELECT_REG = static_cast<u16>((m_PIN_SELECT_REG & ~0x03FFu) | 0x100);
            m_SwitchBits |= 0x4000000;
            m_PIN_ROUTE_REG |= 0;
        } else {
            Raise(ERR_NOT_SUPPORTED, __LINE__, "unsupported setting for WE pin");
        }
        // Without the sequencer, ALE and CLE may be any pin that GetAdxRegValue maps.
        if (!m_SpeedUp) {
            m_AleMask = GetAdxRegValue(ale);
            if (!m_AleMask) Raise(ERR_NOT_SUPPORTED, __LINE__, "unsupported setting for ALE pin");
            m_CleMask = GetAdxRegValue(cle);
            if (!m_CleMask) Raise(ERR_NOT_SUPPORTED, __LINE__, "unsupported setting for CLE pin");
        } else {
            // The sequencer switches ALE and CLE itself: only these routes exist.
            if (ale == 178) {
                // The same value GetAdxRegValue would give; pin 178 needs no route bit.
                m_AleMask = 0x40000;
            } else if (ale == 188) {
                m_AleMask = 0x10000000;
                m_PIN_ROUTE_REG |= 0x2000000;
            } else if (ale == 190) {
                m_AleMask = 0x40000000;
                m_PIN_ROUTE_REG |= 0x20000000;
            } else {
                Raise(ERR_NOT_SUPPORTED, __LINE__, "unsupported setting for ALE pin");
            }
            m_SwitchBits |= m_AleMask;
            if (cle == 177) {
                m_CleMask = 0x20000;
            } else if (cle == 189) {
                m_CleMask = 0x20000000;
                m_PIN_ROUTE_REG |= 0xC000000;
            } else {
                Raise(ERR_NOT_SUPPORTED, __LINE__, "unsupported setting for CLE pin");
            }
            m_SwitchBits |= m_CleMask;
        }
        // Sets the idle levels: ALE and CLE low, and CE, WE and OE high.
        m_prog_api_p->PinModeSet(ale, PIN_MODE_LEVEL, PIN_LOW);
        m_prog_api_p->PinModeSet(cle, PIN_MODE_LEVEL, PIN_LOW);
        m_prog_api_p->PinModeSet(ce, PIN_MODE_LEVEL, PIN_HIGH);
        m_prog_api_p->PinModeSet(we, PIN_MODE_STROBE, PIN_HIGH);
        m_prog_api_p->PinModeSet(oe, PIN_MODE_STROBE, PIN_HIGH);
    }
    // Both modes end with ALE and CLE low, whatever the register held before.
    m_BUS_CTRL_REG &= ~m_CleMask;
    m_BUS_CTRL_REG &= ~m_AleMask;
}

// In legacy mode, CE is driven by four bits of the bus control register. Low clears only the bits
// of active sockets, while high sets all four: an active mask of 0x5 clears bits 0 and 2 and
// leaves 1 and 3 unchanged.
void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level) {
    if (m_LegacyMode && pin == PIN_CE) {
        if (level == PIN_LOW)
            m_BUS_CTRL_REG &= ~static_cast<u32>(ActiveDUTMaskGet() & 0xF);
        else if (level == PIN_HIGH)
            m_BUS_CTRL_REG |= LEG_CE_ALL;
        else
            Raise(ERR_SETUP, __LINE__, nullptr);
        return;
    }
    m_prog_api_p->PinLevelSet(pin, level, 0, 0);
}

// Each pin owns four adjacent bits, one per lane: pin 226 with lanes 0x3 changes 0x30. Lanes must
// stay within 0xF, or the shift reaches into the next pin's group. Pins 4 and 8 share a group.
void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 lanes) {
    if (!IsDUTSpecificCESupported()) Raise(ERR_ASSERT, __LINE__, "assert failed: IsDUTSpecificCESupported()==true");
    u32 shift;
    switch (pin) {
    case 225: shift = 0; break;
    case 226: shift = 4; break;
    case 227: shift = 8; break;
    case 228: shift = 12; break;
    case 8:
    case 4: shift = 16; break;
    case 26: shift = 20; break;
    default: Raise(ERR_PARAM_RANGE, __LINE__, nullptr);
    }
    const u32 bits = static_cast<u32>(lanes) << shift;
    if (level == PIN_HIGH)
        m_EXT_PIN_REG |= bits;
    else if (level == PIN_LOW)
        m_EXT_PIN_REG &= ~bits;
    else
        Raise(ERR_PARAM_RANGE, __LINE__, nullptr);
}

void NANDHardwareAPI::ExtPinEnable(bool on) {
    if (!IsDUTSpecificCESupported()) Raise(ERR_ASSERT, __LINE__, "assert failed: IsDUTSpecificCESupported()==true");
    if (!on) {
        m_BOARD_CTRL_REG &= static_cast<u16>(~BRD_EXT_PINS);
        return;
    }
    // Each enabled group starts with all its lanes high, the rest low: group bits 0x0C give
    // 0xF000F.
    const u16 groups = m_BOARD_CTRL_REG;
    u32 pins = 0;
    if (groups & 0x4) pins |= 0xF0000;
    if (groups & 0x8) pins |= 0xF;
    if (groups & 0x10) pins |= 0xF0;
    if (groups & 0x20) pins |= 0xF00;
    if (groups & 0x40) pins |= 0xF000;
    if (groups & 0x8000) pins |= 0xF00000;
    m_EXT_PIN_REG = pins;
    // Set last, so the levels are already loaded when the pins are enabled.
    m_BOARD_CTRL_REG |= BRD_EXT_PINS;
}

// Does nothing outside legacy mode. With drive false, value is ignored and the register is read
// for the access alone.
void NANDHardwareAPI::SetDataPins(u16 value, bool drive) {
    if (!m_LegacyMode) return;
    m_BUS_CTRL_REG |= LEG_DATA_DRIVE;
    m_OSC_CTRL_REG |= LEG_DATA_DRIVE;
    if (drive)
        m_DATA_REG = value;
    else
        (void)m_DATA_REG.read();
    // Only the oscillator control bit is taken back; the one in the bus control register stays
    // set.
    m_OSC_CTRL_REG &= ~LEG_DATA_DRIVE;
}

// Clears the sequencer and route registers, then reads them back, so a register that does not hold
// zero is reported here rather than during a later operation.
void NANDHardwareAPI::SetFPGADefaults() {
    m_SM_COUNT_REG = 0;
    m_SM_START_ADDR_REG = 0;
    for (const auto& r : m_SM_SWITCH_REG) r = 0;
    m_SM_START_ADDR_REG = 0;
    m_PIN_ROUTE_REG = 0;
    SM_Clear();
    if (IsAccelerated() && m_FpgaRevision >= 5) ExtPinEnable(false);
    bool clean = m_SM_COUNT_REG == 0 && m_SM_START_ADDR_REG == 0;
    // Once one register has failed, the short-circuit skips the remaining reads.
    for (const auto& r : m_SM_SWITCH_REG) clean = clean && r == 0;
    clean = clean && m_PIN_ROUTE_REG == 0;
    if (!clean) Raise(ERR_ASSERT, __LINE__, "SetFPGADefaults: Register reset fail");
}

// Needs a host interface. It is harmless if legacy mode was never on, since clearing a clear bit
// changes nothing.
void NANDHardwareAPI::RestoreHWDefaults() {
    theLM_Phapi.SetNandLegacyMode(false);
    theLM_Phapi.SetFPGAAccessWS(-1);
    m_prog_api_p->BusTimingSet(0);
    m_NAND_MODE_REG &= static_cast<u16>(~NM_LEGACY_BUS);
    // The sequencer is reset only where Initialize found an FPGA that has one in use.
    if (m_SpeedUp) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}
