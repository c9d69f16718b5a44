// NANDHardwareAPI: the driver of the programmer's NAND FPGA. It finds and
// checks the FPGA, routes the NAND control pins, drives command, address and
// data cycles on the four socket lanes through the gang data port, lets the
// FPGA compare what the lanes read, runs the page sequencer of the
// accelerated FPGAs and tests their registers and block RAM.
//
// Sources:
//   NANDAPI.cpp         object, identification, pins, defaults
//   NANDAPI_ports.cpp   data and compare ports
//   NANDAPI_sm.cpp      page sequencer and the page buffer copy
//   NANDAPI_vc.cpp      streaming page RAM and mass-storage loader
//   NANDAPI_test.cpp    register and block-RAM self tests
//
// Byte buffers: on an 8-bit bus bus unit k is byte k; on a 16-bit bus word k
// is (b[2k] << 8) | b[2k + 1] (on the big-endian board that is element k of
// a u16 array). Block-RAM words are 32 bits, big-endian: word k of a page
// buffer carries bytes 4k .. 4k + 3, most significant first.
//
// The engine reads and writes several registers itself through the public
// register fields below (bus control, data port, lane registers, enable,
// NAND mode); those fields are part of the driver's interface.
#pragma once
#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "NandApiParms.h"
#include "platform/hw/hw.h"

// 1 << (pin - 160) for the FPGA-switched pins 160..191, else 0.
u32 GetAdxRegValue(PIN_NAME_E pin);

class NANDHardwareAPI {
public:
    typedef AlgorithmTypes::DEV_OP_E DEV_OP_E;

    // The streaming page RAM: a ring of this many bytes.
    static constexpr u32 VC_PAGE_RAM_SIZE = 0x4800;

    NANDHardwareAPI();
    virtual ~NANDHardwareAPI();

    // Placed in the board services' static pool (released last-in first-out).
    static NANDHardwareAPI* CreateObj();
    void DeleteObj();
    static void* operator new(std::size_t, void* where) { return where; }
    static void operator delete(void*, void*) {}
    // delete on a driver returns its pool block, as DeleteObj does.
    static void operator delete(void* p);

    // --- Identification, pins, defaults -------------------------------------
    // 0 ok, 1 when api is null (nothing done); errors are raised.
    int Initialize(FlashProgAPI* api, bool legacyMode);
    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 lanes);
    void ExtPinEnable(bool on);
    void SetDataPins(u16 value, bool drive);
    void SetFPGADefaults();
    void RestoreHWDefaults();
    bool SpeedUpInstalled() const { return m_SpeedUp; }
    bool IsDUTSpecificCESupported() const { return m_SpeedUp && m_FpgaRevision >= 5; }
    bool IsVCSupported() const { return m_VcRevision >= 2; }
    [[noreturn]] void ExceptionThrow(u32 code, u16 line, const char* file, const char* text);

    // --- Data and compare ports (processor-driven bus) ---------------------
    void SetCLE(bool on);
    void SetALE(bool on);
    // One address cycle; lane i receives addr[i].
    void AddrWriteSet(const u16 addr[4]);
    void DataWriteBuff8(const u8* buf, u32 n);
    // n words of a byte buffer (word k = bytes 2k, 2k + 1, high first).
    void DataWriteBuff16(const u8* buf, u32 n);
    // n read cycles compared with buf; bit i = lane i mismatched.
    u16 DataCompareBuff8(const u8* buf, u32 n);
    u16 DataCompareBuff16(const u8* buf, u32 n);
    // Counting forms: bit i = lane i had more than maxBits differing bits;
    // first[i] (when given) = element index | (count << 24) where it went over.
    u16 DataCompareBuff8(const u8* buf, u32 n, int maxBits, u32 first[4]);
    u16 DataCompareBuff16(const u8* buf, u32 n, int maxBits, u32 first[4]);

    // --- Page sequencer ----------------------------------------------------
    void SM_InitNandParameters(const NAND_API_PARMS* p);
    void SM_Clear();
    void SM_SetSwitchMask(int mux, int inputSel);
    void SM_ResetSwitchMask();
    void SM_SetInterleavedVerify(bool on);
    void SM_SetNandAddr(const u32 addr[5], bool second);
    // nBytes rounded up to whole 32-bit words; a last partial word is
    // padded with 0xFF. Raises 552 when the page does not fit the buffer.
    void CopyData2BRAM(const u8* src, bool second, u32 nBytes);
    void SM_DataWriteBuff8(u32 count, bool second);
    u32 SM_DataCompareBuff8(u32 count, bool second, bool mode);
    u8 SM_ProgData_GetResult();
    // The failing lanes of the compare started last; 0 when none is pending.
    u8 SM_VerData_GetResult();
    // Bytes each of the two page buffers holds (0 without a sequencer).
    u32 SM_PageBufferBytesGet() const;
    // Whether the sequencer can take a page of nBytes: where not, the page
    // must go the standard path.
    bool SM_PageFits(u32 nBytes) const { return m_SpeedUp && nBytes <= SM_PageBufferBytesGet(); }

    // --- Streaming page RAM and mass-storage loader -------------------------
    void VC_DataInputSel(int sel);
    void VC_SetBRAM_Mux(int mux);
    void VC_MassStorageSetAddrWrapMode(int on);
    u32 VC_MassStorageGetCurrentBRAMBuffer();
    void VC_MassStorageSetBRAMAddr(u32 addr);
    void VC_StartOp(DEV_OP_E op, u32 count, u32 ramAddr, bool compareForm, bool setCount, bool second);
    void VC_CopyBRAMBuffer(u8* dst, u32 nBytes, u32 byteAddr, bool setCount);
    void VC_Reset();
    void SD_MassStorageLoad(int nPages);
    void SD_MassStorageLoad(bool variant);
    void SD_MassStorageSetNumPages(int n);
    void SD_MassStorageWaitDone();

    // --- Self tests ----------------------------------------------------------
    void FPGARegisterTest();
    void FPGATest_BRAM();

    // --- Registers (bus addresses) -------------------------------------------
    hw::Reg16 m_READ_DATA_REG;
    hw::Reg16 m_DATA_REG;
    hw::Reg16 m_COMPARE_REG;
    hw::Reg32 m_BUS_CTRL_REG;
    hw::Reg16 m_DUT_ADDR_REG[4];
    hw::Reg16 m_DUT_READ_REG[4];
    hw::Reg16 m_DUT_ENABLE_REG;
    hw::Reg16 m_NAND_MODE_REG;
    hw::Reg16 m_PIN_SELECT_REG;
    hw::Reg32 m_OSC_CTRL_REG;
    hw::Reg16 m_AUX_REG;
    hw::Reg16 m_BOARD_CTRL_REG;
    hw::Reg32 m_EXT_PIN_REG;
    hw::Reg32 m_FPGA_BRAM_p;
    hw::Reg32 m_SM_ADDR_p;
    hw::Reg32 m_FPGA_BRAM3_p;
    hw::Reg32 m_SM_CTRL_REG;
    hw::Reg32 m_SM_COUNT_REG;
    hw::Reg32 m_SM_START_ADDR_REG;
    hw::Reg32 m_SM_SWITCH_REG[3];
    hw::Reg32 m_PIN_ROUTE_REG;
    hw::Reg32 m_SM_COMP_Q_REG;
    hw::Reg32 m_BITERR_REG;
    hw::Reg32 m_SM_BUSYWAIT_REG;
    hw::Reg32 m_MS_CTRL_REG;
    hw::Reg32 m_MS_REG[8];
    hw::Reg32 m_MS_BRAM_ADDR_REG;
    hw::Reg32 m_VC_START_REG;

    // --- Derived values --------------------------------------------------------
    u32 m_VcHalfPage;
    u32 m_DataMask;
    u32 m_SwitchBits;
    u32 m_PinSelBits;
    u32 m_AleMask;
    u32 m_CleMask;
    u32 m_Bram2Start;
    FlashProgAPI* m_prog_api_p;
    PIN_NAME_E m_PinCE;
    PIN_NAME_E m_PinWE;
    PIN_NAME_E m_PinOE;
    PIN_NAME_E m_PinALE;
    PIN_NAME_E m_PinCLE;
    u16 m_FpgaVersion;
    u8 m_FpgaRevision;
    u8 m_VcRevision;
    u8 m_DataWidth;
    bool m_LegacyMode;
    bool m_SpeedUp;

private:
    bool IsAccelerated() const { return m_FpgaVersion == 0xF110 || m_FpgaVersion == 0xF111; }
    bool IsVelocast() const { return m_VcRevision > 0; }
    // The second page buffer as the processor addresses it.
    hw::Reg32 Bram2Get() const;
    u32 SmStartWord(u32 count, bool second) const;
    void SmBufferCheck(u32 bytes, const char* what);
    void SmResetPulse();
    u32 SmResultWait(u32 polls, const char* who, u32& status);
    [[noreturn]] void Raise(u32 code, u16 line, const char* text);
    [[noreturn]] void Raisef(u32 code, u16 line, const char* format, u32 value);

    // A compare was started and its result is not collected yet.
    bool m_SmComparePending;
};
