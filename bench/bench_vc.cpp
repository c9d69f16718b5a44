// The full-device job on the streaming path beside the sequencer path:
// erase, program and verify of a 2,048-block image on four sockets. On the
// streaming FPGA the image reaches the FPGA through the mass-storage loader
// in 512-byte sectors and never passes through the processor; on the
// accelerated FPGA the processor copies every page into the sequencer's
// buffers.
//
// Reported per path: bytes/s = image bytes that reached the four sockets
// per second of real time; device_bytes/s = the same per second of the
// programmer's time as the models count it (program and verify together);
// model_s = that time; bus_accesses = processor accesses to the FPGA;
// loader_sectors = sectors the loader brought in.
#include <benchmark/benchmark.h>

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

// One block's pattern, repeated; spare areas erased (the marks read good).
class PatternImage : public sim::ImageSource {
public:
    PatternImage() : m_block(GEO.blockBytes(), 0xFF) {
        for (std::uint32_t p = 0; p < GEO.pagesPerBlock; ++p)
            for (std::uint32_t i = 0; i < GEO.mainUnits * 2; ++i)
                m_block[p * GEO.pageBytes() + i] = static_cast<std::uint8_t>(i * 37 + p);
    }
    std::uint64_t size() const override { return IMAGE_BYTES; }
    std::uint64_t read(std::uint64_t offset, std::uint8_t* dst, std::uint64_t len) override {
        const std::uint64_t bb = m_block.size();
        for (std::uint64_t done = 0; done < len;) {
            const std::uint64_t in = (offset + done) % bb;
            const std::uint64_t n = std::min(len - done, bb - in);
            std::memcpy(dst + done, m_block.data() + in, n);
            done += n;
        }
        return len;
    }

private:
    std::vector<std::uint8_t> m_block;
};

void BM_FullJob(benchmark::State& state) {
    const bool streaming = state.range(0) != 0;
    double modelSeconds = 0, accesses = 0, sectors = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        sim::ProgrammerConfig cfg;
        cfg.fpga = sim::FpgaConfig::of(streaming ? sim::FpgaKind::Streaming : sim::FpgaKind::Accelerated);
        auto prog = std::make_unique<sim::Programmer>(cfg);
        auto image = std::make_shared<PatternImage>();
        image->streamableSet(streaming);
        prog->host.imageSet(image, IMAGE_BYTES, 1);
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
        accesses += static_cast<double>(prog->fpga.counters().reads + prog->fpga.counters().writes);
        sectors += static_cast<double>(prog->fpga.counters().msSectors);
        prog.reset();
        state.ResumeTiming();
    }
    if (!ok) state.SkipWithError("the job did not pass on every socket");
    const double n = static_cast<double>(state.iterations());
    state.SetLabel(streaming ? "streaming" : "sequencer");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FLASH_BYTES));
    state.counters["device_bytes/s"] = static_cast<double>(state.iterations() * FLASH_BYTES) / modelSeconds;
    state.counters["model_s"] = modelSeconds / n;
    state.counters["bus_accesses"] = accesses / n;
    state.counters["loader_sectors"] = sectors / n;
}
BENCHMARK(BM_FullJob)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
