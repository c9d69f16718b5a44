// What the driver's source files share: the file name its errors carry and
// the register bits they all use.
#pragma once
#include "types.h"

namespace nandapi {

// The driver's source file as the build names it; every error of the
// driver carries it, whichever of its files raises the error.
extern const char* const kSourceFile;

// Sequencer control and status.
constexpr u32 SM_BUSY = 0x1;
constexpr u32 SM_DUT_TIMEOUT = 0xF0;
constexpr u32 SM_START_PROGRAM = 0x100;
constexpr u32 SM_START_COMPARE2 = 0x200;
constexpr u32 SM_START_COMPARE = 0x400;
constexpr u32 SM_RESET = 0x10000;
constexpr u32 SM_VC_INPUT = 0x20000;
// Sequencer configuration word.
constexpr u32 SM_CFG_TWO_BYTE_READ = 0x10;
constexpr u32 SM_CFG_INTERLEAVED_VERIFY = 0x20;
// Transfer length register: data from the second page buffer.
constexpr u32 SM_START_SECOND = 0x20000000;

// Page buffers as the processor addresses them (offsets from B).
constexpr u32 OFF_BRAM1 = 0x10000;
constexpr u32 OFF_SM_ADDR = 0x12000;
constexpr u32 OFF_BRAM3 = 0x14000;
constexpr u32 OFF_VC_BRAM1 = 0x18000;
constexpr u32 OFF_VC_BRAM3 = 0x1A400;
// Before revision 4 the second buffer follows the first at this distance.
constexpr u32 OLD_BRAM2_BYTES = 0x1000;
// The second address slot, in 32-bit words after the first.
constexpr u32 SM_SLOT2_WORDS = 8;

// Mass-storage loader control.
constexpr u32 MS_MUX_MASK = 0xC0000000u;
constexpr u32 MS_MUX_2 = 0x80000000u;
constexpr u32 MS_PAGES_MASK = 0x3F000000u;
constexpr u32 MS_PAGES_SHIFT = 24;
constexpr u32 MS_ADDR_WRAP = 0x800000;
constexpr u32 MS_START = 0x20000;
constexpr u32 MS_HALF = 0x4000;
constexpr u32 MS_ERR_A = 0x800;
constexpr u32 MS_ERR_B = 0x1000;
constexpr u32 MS_ERR_C = 0x2000;
constexpr u32 MS_BUSY = 0x400;

}  // namespace nandapi
