// The simulated programmer as a whole: the board's processor set-up, the
// NAND FPGA, a device in each of the four sockets, the host, and the module
// loaded and connected through the handshake. Lane n holds socket 4 - n.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/fpga/Fpga.h"
#include "sim/host/Handshake.h"
#include "sim/host/Host.h"
#include "sim/host/Job.h"
#include "sim/nand/NandDevice.h"

namespace sim {

struct DeviceFile;

struct ProgrammerConfig {
    FpgaConfig fpga = FpgaConfig::of(FpgaKind::Standard);
    NandGeometry geometry = NandGeometry::x16Default();
    NandTiming timing{};
    u8 lanes = 0xF;      // lanes (sockets) in use
    u32 waitStates = 5;  // FPGA chip-select wait states the board starts with
    // The devices record what a real device would refuse (NandDevice's
    // strict mode).
    bool strict = true;
};

class Programmer {
public:
    explicit Programmer(const ProgrammerConfig& cfg = {});
    ~Programmer();
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    Host host;
    Fpga fpga;
    std::array<NandDevice, 4> devices;  // index = lane

    NandDevice& lane(int n) { return devices[n]; }
    NandDevice& socket(int s) { return devices[4 - s]; }

    // Loads the module and hands it the host; the algorithm, or null when
    // the module did not answer.
    SpindrelAlgorithm* connect();
    // Builds the engine from device records instead (a device of another
    // geometry than the module's own) and hands it the host; null when it
    // could not be built. The records must outlive the connection.
    SpindrelAlgorithm* connect(DeviceFile& records);
    SpindrelAlgorithm* algorithm() const { return m_alg; }
    // Destroys the algorithm (signal 4, or the engine built from records)
    // and unloads the module.
    void disconnect();

    // A job on the connected algorithm.
    Job job();

    // What the devices refused so far, one line each, socket first.
    std::vector<std::string> violations() const;
    // Where a programmer's violations go when it is destroyed (a test
    // fails on them); unset: they stay with the devices.
    using ViolationSink = std::function<void(const std::vector<std::string>&)>;
    // Answers the sink it replaces.
    static ViolationSink violationSinkSet(ViolationSink sink);

private:
    std::unique_ptr<ModuleSession> m_session;
    SpindrelAlgorithm* m_alg = nullptr;
    SpindrelAlgorithm* m_own = nullptr;  // built from records
    u16 m_supply[4] = {0, 0, 0, 0};
};

}  // namespace sim
