/*
 * Wires a complete simulated programmer together: four NAND devices hang on the FPGA, and the
 * host's hooks carry pin levels, delays, supplies and stream reads between them. The constructor
 * makes every connection, and connect() then drops any earlier algorithm before it gets a new one,
 * from the module or from device records. The destructor disconnects first, then uninstalls the
 * FPGA and reports violations.
 */
#include "sim/host/Programmer.h"

#include <utility>

#include "platform/hw/hw.h"
#include "sim/host/DeviceFile.h"

namespace sim {

namespace {
// One sink shared by all programmers, built on first use and empty until set.
Programmer::ViolationSink& sink() {
    static Programmer::ViolationSink s;
    return s;
}
}

Programmer::Programmer(const ProgrammerConfig& cfg)
    : fpga(cfg.fpga), devices{NandDevice(cfg.geometry, cfg.timing), NandDevice(cfg.geometry, cfg.timing),
                              NandDevice(cfg.geometry, cfg.timing), NandDevice(cfg.geometry, cfg.timing)} {
    hw::ProcessorConfig cpu;
    cpu.br3 = fpgamap::B | 0x1;  // the FPGA on chip select 3, valid
    // With waitStates 5 this gives 0xFFFF0050; only the low four bits of the setting count.
    cpu.or3 = 0xFFFF0000u | ((cfg.waitStates & 0xF) << 4);
    hw::processorReset(cpu);
    for (NandDevice& d : devices) d.strictSet(cfg.strict);
    // A lane left out gets null: lanes 0x5 attaches devices 0 and 2 only.
    for (unsigned i = 0; i < 4; ++i) fpga.attach(i, (cfg.lanes >> i) & 1 ? &devices[i] : nullptr);
    fpga.install();
    host.pinHookSet([this](PIN_NAME_E pin, u32 level) { fpga.pinLevelSet(pin, level); });
    host.delayHookSet([this](u64 ns) { fpga.wait(ns); });
    host.failRowHookSet([this](int lane) { return devices[static_cast<std::size_t>(lane)].pageRegisterRow(); });
    host.supplyHookSet([this](int supply, u16 level) {
        m_supply[supply] = level;
        // The devices are powered while any of supplies 1 to 3 is non-zero; supply 0 is recorded
        // but does not count.
        fpga.powerSet(m_supply[1] || m_supply[2] || m_supply[3]);
    });
    host.lanesUsedSet(cfg.lanes);
    fpga.streamSourceCheckedSet([this](std::uint8_t* dst, std::uint32_t n) { return host.streamRead(dst, n); });
    const u64 deviceBytes = static_cast<u64>(cfg.geometry.blockBytes()) * cfg.geometry.blocks;
    host.imageSet(nullptr, deviceBytes, 1);
}

Programmer::~Programmer() {
    disconnect();
    fpga.uninstall();
    if (!sink()) return;
    const std::vector<std::string> v = violations();
    if (!v.empty()) sink()(v);
}

std::vector<std::string> Programmer::violations() const {
    std::vector<std::string> out;
    for (int lane = 0; lane < 4; ++lane)
        for (const std::string& v : devices[static_cast<std::size_t>(lane)].violations())
            out.push_back("socket " + std::to_string(4 - lane) + ": " + v);
    return out;
}

Programmer::ViolationSink Programmer::violationSinkSet(ViolationSink s) {
    ViolationSink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

SpindrelAlgorithm* Programmer::connect() {
    disconnect();
    m_session = std::make_unique<ModuleSession>();
    m_alg = m_session->connect(&host);
    return m_alg;
}

SpindrelAlgorithm* Programmer::connect(DeviceFile& records) {
    disconnect();
    m_own = engineCreate(records, &host);
    m_alg = m_own;
    return m_alg;
}

void Programmer::disconnect() {
    // m_own is cleared as it is handed over, so a second disconnect() destroys nothing.
    if (m_own) SpindrelAlgorithm::AlgorithmDestruct(std::exchange(m_own, nullptr));
    m_session.reset();
    m_alg = nullptr;
}

Job Programmer::job() { return Job(host, m_alg); }

}  // namespace sim
