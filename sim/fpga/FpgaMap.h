// Where the simulated programmer's NAND FPGA answers on the processor bus.
// The host hands these addresses out (HWRegAddrGet and the address getters);
// the FPGA model decodes them. Offsets marked "fixed" are the ones the module
// itself derives from the register block base B.
#pragma once
#include <cstdint>

namespace sim::fpgamap {

constexpr std::uint32_t B = 0xFA400000u;  // register block (chip select base)

// Registers the host hands out.
constexpr std::uint32_t DUT_ADDR_0 = B + 0x00;    // 16-bit, lanes 0..3 at +0, +2, +4, +6
constexpr std::uint32_t SCOPE = B + 0x0C;         // fixed: socket register's block + 0x000C
constexpr std::uint32_t BUS_CTRL = B + 0x10;      // 32-bit
constexpr std::uint32_t BOARD_CTRL = B + 0x14;    // 16-bit
constexpr std::uint32_t SOCKET = B + 0x18;        // 16-bit
constexpr std::uint32_t DUT_ENABLE = B + 0x1A;    // 16-bit
constexpr std::uint32_t OSC_CTRL = B + 0x1C;      // 32-bit
constexpr std::uint32_t AUX = B + 0x20;           // 16-bit
constexpr std::uint32_t FPGA_VERSION = B + 0x24;  // 32-bit
constexpr std::uint32_t DUT_READ_0 = B + 0x28;    // 16-bit, lanes 0..3 at +0, +2, +4, +6
constexpr std::uint32_t PIN_SELECT =
    B + 0x30;  // 32-bit for the board services; a 16-bit access at the same address reaches its low 16 bits
constexpr std::uint32_t NAND_MODE = B + 0x34;      // 16-bit
constexpr std::uint32_t GANG_DATA = B + 0x40;      // 16-bit gang data port
constexpr std::uint32_t COMPARE_VALUE = B + 0x42;  // 16-bit
constexpr std::uint32_t COMPARE_MASK = B + 0x44;   // 16-bit
constexpr std::uint32_t SINGLE_READ = B + 0x46;    // 16-bit single-socket read data

// Fixed by the module (B-relative).
constexpr std::uint32_t SM_CTRL = B + 0x80;
constexpr std::uint32_t SM_COUNT = B + 0x84;
constexpr std::uint32_t SM_START_ADDR = B + 0x88;
constexpr std::uint32_t SM_COMP_Q = B + 0x8C;
constexpr std::uint32_t SM_SWITCH_0 = B + 0x90;  // +0x94, +0x98
constexpr std::uint32_t PIN_ROUTE = B + 0xA0;
constexpr std::uint32_t BITERR = B + 0xA4;
constexpr std::uint32_t EXT_PIN = B + 0xA8;
constexpr std::uint32_t SM_BUSYWAIT = B + 0xAC;
constexpr std::uint32_t VC_START = B + 0xB0;
constexpr std::uint32_t MS_BRAM_ADDR = B + 0x250;
constexpr std::uint32_t BRAM1 = B + 0x10000;    // first page buffer (Velocast: B + 0x18000)
constexpr std::uint32_t SM_ADDR = B + 0x12000;  // address slots (second at + 0x20)
constexpr std::uint32_t BRAM3 = B + 0x14000;    // second page buffer (Velocast: B + 0x1A400)

// The mass-storage loader and the streaming page RAM.
constexpr std::uint32_t MS_BLOCK = 0xFA800000u;
constexpr std::uint32_t MS_CTRL = 0xFA800218u;
constexpr std::uint32_t VC_PAGE_RAM = 0xFA824000u;

// What the host answers for each HW_REG_ID_E (index = id; 0 = none).
constexpr std::uint32_t hwRegAddr(unsigned id) {
    switch (id) {
    case 0:
    case 1:
    case 2:
    case 3: return DUT_ADDR_0 + 2 * id;
    case 4: return BUS_CTRL;
    case 5: return BOARD_CTRL;
    case 6: return SOCKET;
    case 7: return DUT_ENABLE;
    case 8: return OSC_CTRL;
    case 9: return AUX;
    case 12: return FPGA_VERSION;
    case 13:
    case 14:
    case 15:
    case 16: return DUT_READ_0 + 2 * (id - 13);
    case 21: return PIN_SELECT;
    case 26: return NAND_MODE;
    default: return 0;
    }
}

}  // namespace sim::fpgamap
