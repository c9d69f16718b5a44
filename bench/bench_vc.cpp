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
#include "full_job.h"

namespace {

void BM_FullJob(benchmark::State& state) {
    const bool streaming = state.range(0) != 0;
    bench::JobTotals totals;
    if (!bench::runFullJobs(state, streaming ? sim::FpgaKind::Streaming : sim::FpgaKind::Accelerated,
                            {37, false, streaming}, totals))
        return;
    bench::reportJobs(state, totals);
    const double n = static_cast<double>(state.iterations());
    state.SetLabel(streaming ? "streaming" : "sequencer");
    state.counters["model_s"] = totals.modelSeconds / n;
    state.counters["bus_accesses"] = totals.accesses / n;
    state.counters["loader_sectors"] = totals.sectors / n;
}
BENCHMARK(BM_FullJob)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
