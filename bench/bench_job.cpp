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
#include "full_job.h"

namespace {

void BM_JobEraseProgramVerify(benchmark::State& state) {
    // The image's pages are stamped with their block numbers.
    bench::JobTotals totals;
    if (!bench::runFullJobs(state, sim::FpgaKind::Standard, {31, true, false}, totals)) return;
    bench::reportJobs(state, totals);
    state.counters["peak_rss_MB"] = bench::peakRssMB();
}
BENCHMARK(BM_JobEraseProgramVerify)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Memcpy(benchmark::State& state) { bench::memcpyFlashBytes(state); }
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
