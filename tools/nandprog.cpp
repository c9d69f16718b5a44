// nandprog: runs the load module against the simulated programmer.
// For now it shows the module's start and its handshake with the host.
#include <cstdio>

#include "platform/hw/hw.h"
#include "platform/ose/ose.h"
#include "sim/host/Handshake.h"
#include "sim/host/Host.h"

int main() {
    ose::dbgSinkSet([](const char* text) { std::printf("  [module] %s", text); });
    hw::ProcessorConfig cpu;
    cpu.br3 = 0xFA400001u;   // the FPGA on chip select 3
    cpu.or3 = 0xFFFF0050u;   // 5 wait states
    hw::processorReset(cpu);

    sim::Host host;
    std::printf("loading the module\n");
    sim::ModuleSession session;
    std::printf("signal 3: handing the host interface to the module\n");
    SpindrelAlgorithm* alg = session.connect(&host);
    if (!alg) {
        std::printf("the module did not answer signal 3\n");
        return 1;
    }
    std::printf("the module answered with its algorithm (type %u)\n", static_cast<unsigned>(alg->AlgoTypeGet()));
    std::printf("signal 4: destroying the algorithm\n");
    if (!session.destroy()) {
        std::printf("the module did not acknowledge signal 4\n");
        return 1;
    }
    std::printf("done\n");
    return 0;
}
