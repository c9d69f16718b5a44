// The full-device job on both paths, side by side: erase, program and verify
// of a 2,048-block image on four sockets, on the standard FPGA (the
// processor drives every bus cycle) and on the accelerated FPGA (the page
// sequencer programs and compares while the processor copies the next page
// into the other buffer), beside a plain memory copy of the same bytes.
//
// Reported per path: bytes/s = image bytes that reached the four sockets
// per second of real time; device_bytes/s = the same per second of the
// programmer's time as the models count it (program and verify together);
// model_s = that time; bus_accesses = processor accesses to the FPGA.
#include "full_job.h"

namespace {

void BM_FullJob(benchmark::State& state) {
    const bool sequencer = state.range(0) != 0;
    bench::JobTotals totals;
    if (!bench::runFullJobs(state, sequencer ? sim::FpgaKind::Accelerated : sim::FpgaKind::Standard, {29, false, false},
                            totals))
        return;
    bench::reportJobs(state, totals);
    state.SetLabel(sequencer ? "sequencer" : "standard");
    state.counters["model_s"] = totals.modelSeconds / static_cast<double>(state.iterations());
    state.counters["bus_accesses"] = totals.accesses / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FullJob)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Memcpy(benchmark::State& state) { bench::memcpyFlashBytes(state); }
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
