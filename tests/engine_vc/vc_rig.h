// Test support for the streaming path: a programmer of either FPGA kind
// with an image the host can stream, a skip scheme of the tests' own that
// can hand out pages the stream cannot carry, and what the sockets hold
// after a job.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/stdnand.h"
#include "sim/host/Job.h"
#include "sim/host/Programmer.h"
#include "support/job_rig.h"

namespace vctest {

inline constexpr u32 PAGE_BYTES = 4224;
inline constexpr u32 PAGE_WORDS = PAGE_BYTES / 2;
inline constexpr u32 PAGES = 64;
inline constexpr u32 BLOCK_BYTES = PAGE_BYTES * PAGES;
inline constexpr u32 DEVICE_BLOCKS = 2048;

// "Bad block handling type" of the tests' scheme (a skip scheme).
inline constexpr u32 VC_SCHEME_ID = 0x7E08;
using PageKey = std::pair<u32, u32>;  // logical block, page
struct VcSchemeConfig {
    std::set<PageKey> foreign;             // shared pages from a buffer of the scheme's own
    std::set<PageKey> perSocket;           // pages handed out per socket
    bool perSocketFillsWindow = false;     // ... the scheme also writes them into the window it is given
    std::map<PageKey, u8> perSocketLanes;  // ... to these lanes only (bit i = lane i; absent: all)
    std::set<PageKey> partial;             // pages with fewer words than the page holds
    std::map<PageKey, u32> words;          // pages of this many words
    u32 blocks = 0;                        // non-zero: the blocks the scheme programs and reads
    u32 errorBitsPerBlock = 0xFFFFFFFFu;   // TotallyErrorBitsAllowedInBlock
};
VcSchemeConfig& vcConfig();

// An image of `blocks` blocks, seeded; the factory mark word of every page
// reads good.
using testsupport::randomImage;

// A programmer of one FPGA kind; the image streamable when the FPGA is the
// streaming one, its blocks selected for program and erase.
struct Rig {
    explicit Rig(sim::FpgaConfig fpga, u8 lanes = 0xF);
    ~Rig();
    void image(const std::vector<u8>& bytes, u32 blocks);
    std::vector<sim::StepResult> run(const std::vector<sim::Step>& steps, u32 windowBlocks = 16);
    StdNand* engine();

    std::unique_ptr<sim::Programmer> prog;
    std::shared_ptr<sim::MemoryImage> img;
};

using testsupport::Contents;
using testsupport::contentsDiff;
using testsupport::contentsOf;

// The first error of a job's steps, if any.
std::optional<sim::HostError> firstError(const std::vector<sim::StepResult>& steps);

}  // namespace vctest
