/*
 * Runs complete erase, program and verify jobs on a simulated programmer and turns their sums into
 * benchmark figures. The image is served from one prepared block, repeated for whatever offset the
 * job reads. Each iteration adds its model time, access counts and outcome to the caller's totals,
 * which the reporting step then divides. Reporting therefore has to follow a run that answered
 * true.
 */
#include "full_job.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "sim/host/Job.h"
#include "sim/host/Programmer.h"

namespace bench {

PatternImage::PatternImage(const Pattern& pattern)
    : m_block(GEO.blockBytes(), 0xFF), m_stampBlocks(pattern.stampBlocks) {
    // Values wrap to one byte: with step 29, byte 10 of page 3 is 10 * 29 + 3 = 293, stored as 37.
    for (std::uint32_t p = 0; p < GEO.pagesPerBlock; ++p)
        for (std::uint32_t i = 0; i < GEO.mainUnits * 2; ++i)
            m_block[p * GEO.pageBytes() + i] = static_cast<std::uint8_t>(i * pattern.step + p);
    streamableSet(pattern.streamable);
}

std::uint64_t PatternImage::read(std::uint64_t offset, std::uint8_t* dst, std::uint64_t len) {
    const std::uint64_t bb = m_block.size(), pb = GEO.pageBytes();
    for (std::uint64_t done = 0; done < len;) {
        const std::uint64_t at = offset + done, in = at % bb;
        // A piece ends at the block's end, so a read across blocks starts again at the front of
        // m_block.
        const std::uint64_t n = std::min(len - done, bb - in);
        std::memcpy(dst + done, m_block.data() + in, n);
        if (m_stampBlocks) {
            const std::uint64_t blk = at / bb;
            // Rounds up to the first page start inside the piece; a read from byte 100 is first
            // stamped at byte 4,224. Block 300 is stamped high byte first, as 1 and 44.
            for (std::uint64_t pg = (in + pb - 1) / pb * pb; pg + 1 < in + n; pg += pb) {
                dst[done + pg - in] = static_cast<std::uint8_t>(blk >> 8);
                dst[done + pg - in + 1] = static_cast<std::uint8_t>(blk);
            }
        }
        done += n;
    }
    return len;
}

bool runFullJobs(benchmark::State& state, sim::FpgaKind kind, const Pattern& pattern, JobTotals& totals) {
    for (auto _ : state) {
        state.PauseTiming();
        sim::ProgrammerConfig cfg;
        cfg.fpga = sim::FpgaConfig::of(kind);
        auto prog = std::make_unique<sim::Programmer>(cfg);
        prog->host.imageSet(std::make_shared<PatternImage>(pattern), IMAGE_BYTES, 1);
        prog->host.blockSelectionReset(GEO.blocks, GEO.blocks);
        prog->host.setValue("Bad block handling type", 0);
        if (!prog->connect()) {
            state.SkipWithError("the module did not answer");
            return false;
        }
        sim::Job job = prog->job();
        job.windowBlocksSet(64);
        state.ResumeTiming();
        const auto results = job.runJob({sim::Step::Erase, sim::Step::Program, sim::Step::Verify});
        state.PauseTiming();
        // One failed step or socket keeps ok false for all later iterations.
        for (const auto& r : results) totals.ok = totals.ok && r.ok() && !r.lanesFailed;
        // Clock and counters are added whole, with no start value subtracted, which holds only
        // because every iteration builds a new programmer.
        totals.modelSeconds += static_cast<double>(prog->fpga.nowNs()) / 1e9;
        totals.accesses += static_cast<double>(prog->fpga.counters().reads + prog->fpga.counters().writes);
        totals.sectors += static_cast<double>(prog->fpga.counters().msSectors);
        // Freed while timing is paused, so tearing down the device models isn't measured.
        prog.reset();
        state.ResumeTiming();
    }
    return true;
}

void reportJobs(benchmark::State& state, const JobTotals& totals) {
    if (!totals.ok) state.SkipWithError("the job did not pass on every socket");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FLASH_BYTES));
    state.counters["device_bytes/s"] = static_cast<double>(state.iterations() * FLASH_BYTES) / totals.modelSeconds;
}

double peakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void memcpyFlashBytes(benchmark::State& state) {
    constexpr std::size_t CHUNK = 16u << 20;
    std::vector<std::uint8_t> src(CHUNK, 0x5A), dst(CHUNK);
    for (auto _ : state) {
        for (std::uint64_t done = 0; done < FLASH_BYTES; done += CHUNK) {
            // 2,214,592,512 bytes make exactly 132 chunks; the minimum matters only for a geometry
            // that doesn't divide evenly.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, FLASH_BYTES - done));
            std::memcpy(dst.data(), src.data(), n);
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FLASH_BYTES));
}

}  // namespace bench
