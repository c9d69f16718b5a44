// A whole job on the standard path: erase, program and verify of a full
// image (2,048 blocks of 64 pages of 4,224 bytes) on four sockets, through
// the host, the module, the FPGA model and four device models.
//
// Reported: bytes/s = image bytes that reached the four sockets' flash per
// second of real time (program; verify reads them back in the same run);
// device_bytes/s = the same bytes per second of the programmer's time as
// the models count it; peak_rss_MB = the process's peak memory after the
// job (the four devices hold every page by then). BM_Memcpy copies the same
// number of bytes through a 16 MiB buffer, as the machine's plain ceiling.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/host/Job.h"
#include "sim/host/Programmer.h"

namespace {

const sim::NandGeometry GEO = sim::NandGeometry::x16Default();
const std::uint64_t IMAGE_BYTES = static_cast<std::uint64_t>(GEO.blockBytes()) * GEO.blocks;
const std::uint64_t FLASH_BYTES = 4 * IMAGE_BYTES;

// The image computed on the fly, so that only the devices hold pages: one
// block's pattern, each page stamped with its block number.
class PatternImage : public sim::ImageSource {
public:
    PatternImage() : m_block(GEO.blockBytes(), 0xFF) {
        for (std::uint32_t p = 0; p < GEO.pagesPerBlock; ++p)
            for (std::uint32_t i = 0; i < GEO.mainUnits * 2; ++i)   // spare areas stay erased
                m_block[p * GEO.pageBytes() + i] = static_cast<std::uint8_t>(i * 31 + p);
    }
    std::uint64_t size() const override { return IMAGE_BYTES; }
    std::uint64_t read(std::uint64_t offset, std::uint8_t* dst, std::uint64_t len) override {
        const std::uint64_t bb = m_block.size(), pb = GEO.pageBytes();
        for (std::uint64_t done = 0; done < len;) {
            const std::uint64_t at = offset + done, in = at % bb;
            const std::uint64_t n = std::min(len - done, bb - in);
            std::memcpy(dst + done, m_block.data() + in, n);
            const std::uint64_t blk = at / bb;
            for (std::uint64_t pg = (in + pb - 1) / pb * pb; pg + 1 < in + n; pg += pb) {
                dst[done + pg - in] = static_cast<std::uint8_t>(blk >> 8);
                dst[done + pg - in + 1] = static_cast<std::uint8_t>(blk);
            }
            done += n;
        }
        return len;
    }

private:
    std::vector<std::uint8_t> m_block;
};

double peakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;   // kilobytes on Linux
}

void BM_JobEraseProgramVerify(benchmark::State& state) {
    double modelSeconds = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto prog = std::make_unique<sim::Programmer>();   // standard FPGA
        prog->host.imageSet(std::make_shared<PatternImage>(), IMAGE_BYTES, 1);
        prog->host.blockSelectionReset(GEO.blocks, GEO.blocks);
        prog->host.setValue("Bad block handling type", 0);
        if (!prog->connect()) {
            state.SkipWithError("the module did not answer");
            return;
        }
        sim::Job job = prog->job();
        job.windowBlocksSet(64);
        state.ResumeTiming();
        const auto results = job.runJob({sim::Step::Erase, sim::Step::Program, sim::Step::Verify});
        state.PauseTiming();
        for (const auto& r : results) ok = ok && r.ok() && !r.lanesFailed;
        modelSeconds += static_cast<double>(prog->fpga.nowNs()) / 1e9;
        prog.reset();
        state.ResumeTiming();
    }
    if (!ok) state.SkipWithError("the job did not pass on every socket");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FLASH_BYTES));
    state.counters["device_bytes/s"] = static_cast<double>(state.iterations() * FLASH_BYTES) / modelSeconds;
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_JobEraseProgramVerify)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Memcpy(benchmark::State& state) {
    constexpr std::size_t CHUNK = 16u << 20;
    std::vector<std::uint8_t> src(CHUNK, 0x5A), dst(CHUNK);
    for (auto _ : state) {
        for (std::uint64_t done = 0; done < FLASH_BYTES; done += CHUNK) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, FLASH_BYTES - done));
            std::memcpy(dst.data(), src.data(), n);
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FLASH_BYTES));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
