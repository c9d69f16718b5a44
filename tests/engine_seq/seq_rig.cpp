/*
 * Wraps one simulated programmer for the sequencer tests: the constructor builds it, image() loads
 * data into its host, and run() and engine() reach it through the shared connection helpers.
 */
#include "seq_rig.h"

namespace seqtest {

Rig::Rig(sim::FpgaConfig fpga) {
    sim::ProgrammerConfig cfg;
    cfg.fpga = fpga;
    prog = std::make_unique<sim::Programmer>(cfg);
}

Rig::~Rig() { prog->disconnect(); }

void Rig::image(const std::vector<u8>& bytes, u32 blocks) {
    auto img = std::make_shared<sim::MemoryImage>(bytes);
    // Only a Streaming FPGA gets a streamable image.
    img->streamableSet(prog->fpga.kind() == sim::FpgaKind::Streaming);
    prog->host.imageSet(img, static_cast<u64>(BLOCK_BYTES) * 2048, 1);
    prog->host.blockSelectionReset(blocks, blocks);
}

StdNand* Rig::engine() { return testsupport::connectedEngine(*prog); }

std::vector<sim::StepResult> Rig::run(const std::vector<sim::Step>& steps) {
    return testsupport::runConnected(*prog, steps);
}

}  // namespace seqtest
