// Engine internals shared by the engine's source files.
#pragma once
#include "AlgorithmTypes.h"
#include "bbm/kit/words.h"

namespace stdnand {

// Socket adapters that single out behaviour of the engine, by the device
// record's adapter number.
bool IsLegacyAdapter(u32 adapter);             // wired for the controller's legacy NAND pin mode
inline constexpr u32 ADAPTER_J731 = 731;       // its SE pin must be 0xA9
inline constexpr u32 ADAPTER_NO_PIN179 = 745;  // pin 179 is left alone at power-up
inline constexpr u32 PIN_SE_J731 = 0xA9;
inline constexpr PIN_NAME_E PIN_POWER_GATE = 12;
inline constexpr PIN_NAME_E PIN_179 = 179;

// NAND commands.
inline constexpr u8 CMD_READ = 0x00;
inline constexpr u8 CMD_READ_CONFIRM = 0x30;
inline constexpr u8 CMD_READ_SPARE = 0x50;
inline constexpr u8 CMD_ERASE = 0x60;
inline constexpr u8 CMD_STATUS = 0x70;
inline constexpr u8 CMD_PROGRAM = 0x80;
inline constexpr u8 CMD_PROGRAM_CONFIRM = 0x10;
inline constexpr u8 CMD_READ_ID = 0x90;
inline constexpr u8 CMD_ERASE_CONFIRM = 0xD0;
inline constexpr u8 CMD_RESET = 0xFF;

// The status byte (command 0x70). A program or erase passed when the
// device is ready, not write protected and its fail bit is clear.
inline constexpr u16 STATUS_FAIL = 0x01;
inline constexpr u16 STATUS_READY = 0x40;  // unless the device record names another bit
inline constexpr u16 STATUS_NOT_PROTECTED = 0x80;

// A scheme's block allowance of bit errors below this asks for the FPGA's
// count per block.
inline constexpr u32 BLOCK_ALLOWANCE_NONE = 0x0FFFFFFFu;

// Device record option bits the engine reads.
inline constexpr u32 OPT_READ_CONFIRM = 0x11;              // Options: page reads need 0x30
inline constexpr u32 OPT_READ_CONFIRM_AGAIN = 0x10;        // Options: 0x30 again after the status poll
inline constexpr u32 OPT_DATA_NO_IRQ = 0x10;               // Options: 8-bit data writes with interrupts masked
inline constexpr u32 OPT_ADDR_NO_IRQ = 0x100;              // Options: address cycles with interrupts masked
inline constexpr u32 OPT_STATUS_AFTER_EACH_PAGE = 0x1000;  // Options: a page's status right after its program
inline constexpr u32 OPT_CE_PULSE_CMD = 0x10000;           // Options: chip enable pulsed after addressed commands
inline constexpr u32 OPT_CE_PULSE_PAGECHECK = 0x20000;
inline constexpr u32 OPT_READY_BIT = 0x800000;
inline constexpr u32 OPT2_RESET_BEFORE_PROG = 0x1;
inline constexpr u32 OPT2_RESET_AFTER_ID = 0x2;
inline constexpr u32 OPT2_RESET_BEFORE_READ = 0x4;
inline constexpr u32 OPT2_NO_DIE_RESET_AFTER_ERASE = 0x8;   // the device is reset once, after the erase
inline constexpr u32 OPT2_RESET_AFTER_VERIFY_BLOCK = 0x10;  // standard path
inline constexpr u32 OPT2_FF_BEFORE_SWITCH = 0x20;
inline constexpr u32 OPT2_RESET_BEFORE_MARK_READ = 0x40;
inline constexpr u32 OPT3_ERASE_BY_SCHEME = 0x1;
inline constexpr u32 OPT3_REPEAT_STATUS = 0x2;  // also: ID sequence twice, safety check skipped once
inline constexpr u32 OPT3_FORCE_STD = 0x4;
inline constexpr u32 OPT3_MARK_LAST = 0x10;
inline constexpr u32 OPT3_MARK_SECOND_LAST = 0x20;
inline constexpr u32 OPT3_MARK_FIRST = 0x40;
inline constexpr u32 OPT3_SUBTRACT_STARTBLK = 0x1000;
inline constexpr u32 OPT3_READ_SETUP_NO_IRQ = 0x40000000u;  // a verify's page read set-up
inline constexpr u32 OPT3_SUPPLY3_FIRST = 0x80000000u;

// A buffer of bus words handed to a scheme: word k in bytes 2k (high) and
// 2k + 1 (low), on every host.
inline u16 WordGet(const u16* buf, u32 k) { return kit::BusWords(buf).Get(k); }
inline void WordPut(u16* buf, u32 k, u16 v) { kit::BusWords(buf).Put(k, v); }

// The lanes of a mask as the operator names their sockets ("1, " for lane 3
// first, "4, " for lane 0 last).
void SocketListAppend(char* text, unsigned size, u32 laneMask);

}  // namespace stdnand
