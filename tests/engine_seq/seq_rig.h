// Test support for the first-program preparation and the sequencer paths:
// the probe scheme (blocks to mark bad, zero fill, pre-program blocks,
// per-socket pages), an image of random pages, and a programmer of either
// FPGA kind that runs a job and gives back what the sockets hold.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/stdnand.h"
#include "sim/host/Job.h"
#include "sim/host/Programmer.h"
#include "support/job_rig.h"
#include "support/probe_scheme.h"

namespace seqtest {

// "Bad block handling type" of the tests' scheme: the probe scheme.
inline constexpr u32 SEQ_SCHEME_ID = testsupport::PROBE_SCHEME_ID;
using PreProgBlock = testsupport::ProbePreProg;
using SeqSchemeConfig = testsupport::ProbeConfig;

inline SeqSchemeConfig& seqConfig() { return testsupport::probe(); }
// The probe's defaults, the page data to mark with holding 0x00 in the
// factory mark word.
inline void seqReset() {
    testsupport::probeReset();
    testsupport::probe().markByte = 0x00;
}

// An image of `blocks` blocks of this device, seeded; the factory mark word
// of every page reads good.
using testsupport::randomImage;

inline constexpr u32 PAGE_BYTES = 4224;
inline constexpr u32 PAGES = 64;
inline constexpr u32 BLOCK_BYTES = PAGE_BYTES * PAGES;

// A programmer of one FPGA kind with the tests' scheme; the image's blocks
// are selected for program and erase (and streamed to a streaming FPGA).
struct Rig {
    explicit Rig(sim::FpgaConfig fpga);
    ~Rig();
    void image(const std::vector<u8>& bytes, u32 blocks);
    std::vector<sim::StepResult> run(const std::vector<sim::Step>& steps);
    // The engine of the connected algorithm (connects when needed).
    StdNand* engine();

    std::unique_ptr<sim::Programmer> prog;
};

// What the four devices hold: per lane, every page that is not erased; and
// every difference between two snapshots, as text (empty: the same).
using testsupport::Contents;
using testsupport::contentsDiff;
using testsupport::contentsOf;

}  // namespace seqtest
