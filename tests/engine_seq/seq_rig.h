// Test support for the first-program preparation and the sequencer paths: a
// skip scheme of the tests' own (blocks to mark bad, zero fill, pre-program
// blocks, per-socket pages), an image of random pages, and a programmer of
// either FPGA kind that runs a job and gives back what the sockets hold.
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

namespace seqtest {

// "Bad block handling type" of the tests' scheme.
inline constexpr u32 SEQ_SCHEME_ID = 0x7E07;

struct PreProgBlock {
    int logical;                 // image block (at or above the image: erased data)
    std::array<u32, 4> phys;     // where it goes on each lane
};

struct SeqSchemeConfig {
    int markResult = 2;                   // GetBlocksToMarkBad
    std::array<std::vector<u32>, 4> markLists;
    int markPages = 0;
    u8 markByte = 0x00;                   // the page data the scheme asks for
    int fillZeros = 0;                    // FillBadBlocksWithZeros
    int eraseBeforeFill = 0;              // EraseBadBlockBeforeFillWithZeros
    std::vector<PreProgBlock> preProg;
    // Pages handed out per socket: (block, page) -> lanes that get a buffer
    // (each lane's page is the image page with its first byte set to the lane).
    std::map<std::pair<u32, u32>, u8> perSocket;
    // Logical block 2047 (an out-of-image pre-program block's number) gets
    // a page of this byte from the scheme instead of the window's data.
    std::optional<u8> lastBlockByte;
    u32 errorBitsPerSector = 0xFFFFFFFFu;
};

SeqSchemeConfig& seqConfig();
void seqReset();

// An image of `blocks` blocks of this device, seeded; the factory mark word
// of every page reads good.
using testsupport::randomImage;

inline constexpr u32 PAGE_BYTES = 4224;
inline constexpr u32 PAGES = 64;
inline constexpr u32 BLOCK_BYTES = PAGE_BYTES * PAGES;

// A programmer of one FPGA kind with the tests' scheme; the image's blocks
// are selected for program and erase.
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

} // namespace seqtest
