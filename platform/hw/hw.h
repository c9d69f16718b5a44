// The processor's view of hardware.
//
// A register is a bus address. Every read and write of a Reg16 or Reg32 is one
// access on the processor's external bus, in program order: the devices
// behind the bus (the NAND FPGA) give accesses side effects, so the page loops
// must cost exactly the accesses they make. The bus itself is installed by
// whoever owns the hardware.
#pragma once
#include <cstdint>

namespace hw {

class Bus {
public:
    virtual ~Bus() = default;
    virtual std::uint16_t read16(std::uint32_t addr) = 0;
    virtual void write16(std::uint32_t addr, std::uint16_t value) = 0;
    virtual std::uint32_t read32(std::uint32_t addr) = 0;
    virtual void write32(std::uint32_t addr, std::uint32_t value) = 0;
};

// The bus the process's register accesses go to (null: no hardware; an
// access then reads all ones and writes nothing).
Bus* busGet();
void busSet(Bus* bus);

namespace detail {
extern Bus* g_bus;
std::uint16_t openRead16(std::uint32_t addr);
std::uint32_t openRead32(std::uint32_t addr);
}

class Reg16 {
public:
    constexpr Reg16() : m_addr(0) {}
    constexpr explicit Reg16(std::uint32_t addr) : m_addr(addr) {}

    std::uint16_t read() const { return detail::g_bus ? detail::g_bus->read16(m_addr) : detail::openRead16(m_addr); }
    void write(std::uint16_t v) const {
        if (detail::g_bus) detail::g_bus->write16(m_addr, v);
    }
    operator std::uint16_t() const { return read(); }
    const Reg16& operator=(std::uint16_t v) const {
        write(v);
        return *this;
    }
    Reg16& operator=(const Reg16&) = default;
    const Reg16& operator|=(std::uint16_t v) const {
        write(static_cast<std::uint16_t>(read() | v));
        return *this;
    }
    const Reg16& operator&=(std::uint16_t v) const {
        write(static_cast<std::uint16_t>(read() & v));
        return *this;
    }
    const Reg16& operator^=(std::uint16_t v) const {
        write(static_cast<std::uint16_t>(read() ^ v));
        return *this;
    }

    constexpr std::uint32_t addr() const { return m_addr; }
    constexpr bool valid() const { return m_addr != 0; }
    // The register `words` 16-bit words further on.
    constexpr Reg16 at(std::uint32_t words) const { return Reg16(m_addr + 2 * words); }

private:
    std::uint32_t m_addr;
};

class Reg32 {
public:
    constexpr Reg32() : m_addr(0) {}
    constexpr explicit Reg32(std::uint32_t addr) : m_addr(addr) {}

    std::uint32_t read() const { return detail::g_bus ? detail::g_bus->read32(m_addr) : detail::openRead32(m_addr); }
    void write(std::uint32_t v) const {
        if (detail::g_bus) detail::g_bus->write32(m_addr, v);
    }
    operator std::uint32_t() const { return read(); }
    const Reg32& operator=(std::uint32_t v) const {
        write(v);
        return *this;
    }
    Reg32& operator=(const Reg32&) = default;
    const Reg32& operator|=(std::uint32_t v) const {
        write(read() | v);
        return *this;
    }
    const Reg32& operator&=(std::uint32_t v) const {
        write(read() & v);
        return *this;
    }
    const Reg32& operator^=(std::uint32_t v) const {
        write(read() ^ v);
        return *this;
    }

    constexpr std::uint32_t addr() const { return m_addr; }
    constexpr bool valid() const { return m_addr != 0; }
    // The register `words` 32-bit words further on.
    constexpr Reg32 at(std::uint32_t words) const { return Reg32(m_addr + 4 * words); }

private:
    std::uint32_t m_addr;
};

// The processor's internal register block (MPC8xx): the IMMR special
// register and the memory controller's chip-select registers.
enum : std::uint32_t {
    MEMC_BR0 = 0x100,
    MEMC_OR0 = 0x104,
    MEMC_BR3 = 0x118,
    MEMC_OR3 = 0x11C,
};

// mfspr IMMR: the upper 16 bits locate the internal register block.
std::uint32_t immrRead();
// Accesses inside the internal register block (address = block base + offset).
std::uint32_t internalRead32(std::uint32_t addr);
void internalWrite32(std::uint32_t addr, std::uint32_t value);

// What the board starts with; set by whoever models the board.
struct ProcessorConfig {
    std::uint32_t immr = 0xFF000000u;
    std::uint32_t br0 = 0;
    std::uint32_t or0 = 0;
    std::uint32_t br3 = 0;
    std::uint32_t or3 = 0;
};
void processorReset(const ProcessorConfig& cfg);

// The free-running CPM timer 1 counter (one count per microsecond). The bus
// owner may drive it from its model time; otherwise it follows the host clock.
std::uint32_t cpmTimer1Get();
void cpmTimer1SourceSet(std::uint32_t (*source)());

// Interrupt masking around timing-critical bus sequences.
std::uint32_t interruptsDisable();
void interruptsRestore(std::uint32_t state);

// A busy delay loop of n iterations that the compiler cannot remove.
void busyLoop(std::uint32_t n);

}  // namespace hw
