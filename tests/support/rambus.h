// Test support: a bus of plain memory, for code that only needs registers
// to hold what was written (no device behind them).
#pragma once
#include <cstdint>
#include <map>

#include "platform/hw/hw.h"

namespace testsupport {

class RamBus : public hw::Bus {
public:
    RamBus() {
        m_prev = hw::busGet();
        hw::busSet(this);
    }
    ~RamBus() override { hw::busSet(m_prev); }
    std::uint16_t read16(std::uint32_t a) override { return m_mem16[a]; }
    void write16(std::uint32_t a, std::uint16_t v) override { m_mem16[a] = v; }
    std::uint32_t read32(std::uint32_t a) override { return m_mem32[a]; }
    void write32(std::uint32_t a, std::uint32_t v) override { m_mem32[a] = v; }

    std::map<std::uint32_t, std::uint16_t> m_mem16;
    std::map<std::uint32_t, std::uint32_t> m_mem32;

private:
    hw::Bus* m_prev;
};

// The processor's chip selects as on a board whose FPGA sits on chip select
// 3 with the given wait states.
void boardCs3(std::uint32_t waitStates = 5);

}  // namespace testsupport
