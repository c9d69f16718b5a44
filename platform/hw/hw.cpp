#include "platform/hw/hw.h"

#include <array>
#include <atomic>
#include <chrono>

namespace hw {

namespace detail {
Bus* g_bus = nullptr;
std::uint16_t openRead16(std::uint32_t) { return 0xFFFF; }
std::uint32_t openRead32(std::uint32_t) { return 0xFFFFFFFFu; }
}

Bus* busGet() { return detail::g_bus; }
void busSet(Bus* bus) { detail::g_bus = bus; }

namespace {
struct Processor {
    std::uint32_t immr = 0xFF000000u;
    std::array<std::uint32_t, 0x4000> internal{};  // 64 KiB block, 32-bit words
    std::uint32_t (*timer)() = nullptr;
    std::atomic<std::uint32_t> irqDepth{0};
};
Processor& cpu() {
    static Processor p;
    return p;
}
bool inBlock(std::uint32_t addr) { return (addr & 0xFFFF0000u) == (cpu().immr & 0xFFFF0000u); }
}

std::uint32_t immrRead() { return cpu().immr; }

std::uint32_t internalRead32(std::uint32_t addr) {
    if (!inBlock(addr)) return 0xFFFFFFFFu;
    return cpu().internal[(addr & 0xFFFFu) >> 2];
}

void internalWrite32(std::uint32_t addr, std::uint32_t value) {
    if (inBlock(addr)) cpu().internal[(addr & 0xFFFFu) >> 2] = value;
}

void processorReset(const ProcessorConfig& cfg) {
    Processor& p = cpu();
    p.immr = cfg.immr;
    p.internal.fill(0);
    const std::uint32_t base = cfg.immr & 0xFFFF0000u;
    internalWrite32(base + MEMC_BR0, cfg.br0);
    internalWrite32(base + MEMC_OR0, cfg.or0);
    internalWrite32(base + MEMC_BR3, cfg.br3);
    internalWrite32(base + MEMC_OR3, cfg.or3);
}

std::uint32_t cpmTimer1Get() {
    if (cpu().timer) return cpu().timer();
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void cpmTimer1SourceSet(std::uint32_t (*source)()) { cpu().timer = source; }

std::uint32_t interruptsDisable() { return cpu().irqDepth.fetch_add(1); }
void interruptsRestore(std::uint32_t state) { cpu().irqDepth.store(state); }

void busyLoop(std::uint32_t n) {
    volatile std::uint32_t i = 0;
    while (i < n) i = i + 1;
}

}  // namespace hw
