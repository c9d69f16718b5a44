// Shared set-up and reporting of the full-device benchmarks: the image
// (2,048 blocks of 64 pages of 4,224 bytes, computed on the fly so that only
// the four device models hold pages), one erase-program-verify job per
// iteration on a fresh programmer, the counters every job benchmark reports
// and the plain memory copy of the same bytes.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sim/fpga/Fpga.h"
#include "sim/host/Image.h"
#include "sim/nand/NandDevice.h"

namespace bench {

const sim::NandGeometry GEO = sim::NandGeometry::x16Default();
const std::uint64_t IMAGE_BYTES = static_cast<std::uint64_t>(GEO.blockBytes()) * GEO.blocks;
const std::uint64_t FLASH_BYTES = 4 * IMAGE_BYTES;

// How a benchmark's image looks: byte i of page p of every block is
// i * step + p; spare areas stay erased (the marks read good).
struct Pattern {
    unsigned step = 0;
    bool stampBlocks = false;  // first word of every page = its block number
    bool streamable = false;   // the host may stream the image
};

class PatternImage : public sim::ImageSource {
public:
    explicit PatternImage(const Pattern& pattern);
    std::uint64_t size() const override { return IMAGE_BYTES; }
    std::uint64_t read(std::uint64_t offset, std::uint8_t* dst, std::uint64_t len) override;

private:
    std::vector<std::uint8_t> m_block;
    bool m_stampBlocks;
};

// What the jobs of one benchmark add up to.
struct JobTotals {
    double modelSeconds = 0;  // programmer time as the models count it
    double accesses = 0;      // processor accesses to the FPGA
    double sectors = 0;       // sectors the mass-storage loader brought in
    bool ok = true;           // every step passed on every socket
};

// Runs erase, program and verify of the full image once per iteration, each
// on a fresh programmer with the given FPGA; only the job itself is timed.
// Answers false, the benchmark marked as failed, when the module does not
// answer.
bool runFullJobs(benchmark::State& state, sim::FpgaKind kind, const Pattern& pattern, JobTotals& totals);

// bytes/s (image bytes that reached the four sockets per second of real
// time) and device_bytes/s (the same per second of model time); marks the
// benchmark as failed if a job did not pass.
void reportJobs(benchmark::State& state, const JobTotals& totals);

// The process's peak memory in MiB.
double peakRssMB();

// Copies FLASH_BYTES through a 16 MiB buffer per iteration: the machine's
// plain ceiling.
void memcpyFlashBytes(benchmark::State& state);

}  // namespace bench
