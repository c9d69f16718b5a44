// The page codes the schemes compute inside the programming loop.
//
// BootRomEcc/Compare runs the boot-ROM BCH both ways on the same 2080-byte
// blocks in one run: CalBootRomEcc, and a plain division of one int per
// codeword bit, one shift of the 240-coefficient remainder per bit (the
// form of BCH::findRemainderGF2). It fails if any parity differs;
// counter `speedup` is how many times faster CalBootRomEcc is (the codes
// must not slow a job: at least 300). BootRomEcc/Table and /BitSerial give
// each one's bytes per second alone.
//
// Every Reed-Solomon and GF(2^13) BCH configuration: bytes of input encoded
// per second, beside a memcpy of the same bytes timed in the same
// iterations (and Memcpy alone, of the same sizes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "bbm/codes/codes.h"
#include "bch/Monahans_BCH.h"

namespace {

constexpr u32 BLOCK = 2080;
constexpr u32 BLOCKS = 32;

std::vector<u8> randomBytes(size_t n, u32 seed) {
    std::mt19937 rng(seed);
    std::vector<u8> b(n);
    for (u8& x : b) x = static_cast<u8>(rng());
    return b;
}

const BCH& codec() {
    static const BCH* b = new BCH();
    return *b;
}

// The boot-ROM parity one coefficient at a time: the message spread into
// one int per bit (in[0] bit 0 = x^16879), the top 240 coefficients loaded
// into the remainder, then for every lower coefficient a feedback from the
// top stage and a shift of all 240 stages.
void bitSerialBootRomEcc(const u8* in, u8* out) {
    static int message[BCH::CODE_BITS];
    static int rem[BCH::PARITY_BITS];
    const int* g = codec().generatorPoly;
    for (int j = 0; j < 2080; ++j)
        for (int k = 0; k < 8; ++k) message[16879 - (8 * j + k)] = (in[j] >> k) & 1;
    for (int i = 0; i < BCH::PARITY_BITS; ++i) message[i] = 0;
    const int degA = BCH::CODE_BITS - 1, degG = BCH::PARITY_BITS;
    for (int i = 0; i < degG; ++i) rem[i] = message[degA - degG + 1 + i];
    for (int j = degA - degG; j >= 0; --j) {
        const int fb = rem[degG - 1];
        for (int i = degG - 1; i >= 1; --i) rem[i] = g[i] != 0 ? (fb + rem[i - 1]) % 2 : rem[i - 1];
        rem[0] = (fb + message[j]) % 2;
    }
    for (int j = 0; j < 30; ++j) {
        out[j] = 0;
        for (int t = 0; t < 8; ++t) out[j] = static_cast<u8>(out[j] | rem[8 * j + t] << (7 - t));
    }
}

void BootRomEcc_Compare(benchmark::State& state) {
    const std::vector<u8> in = randomBytes(BLOCK * BLOCKS, 1);
    std::vector<u8> fast(30 * BLOCKS), slow(30 * BLOCKS);
    CalBootRomEcc(in.data(), fast.data());  // builds the codec outside the timing
    double fastSeconds = 0, slowSeconds = 0;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = clock::now();
        for (u32 b = 0; b < BLOCKS; ++b) CalBootRomEcc(&in[BLOCK * b], &fast[30 * b]);
        auto t1 = clock::now();
        for (u32 b = 0; b < BLOCKS; ++b) bitSerialBootRomEcc(&in[BLOCK * b], &slow[30 * b]);
        auto t2 = clock::now();
        fastSeconds += std::chrono::duration<double>(t1 - t0).count();
        slowSeconds += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(fast.data());
        benchmark::DoNotOptimize(slow.data());
        if (fast != slow) {
            state.SkipWithError("CalBootRomEcc and the bit-serial division differ");
            return;
        }
    }
    state.counters["speedup"] = slowSeconds / fastSeconds;
    state.counters["table_MB/s"] = BLOCK * BLOCKS * state.iterations() / fastSeconds / 1e6;
    state.counters["serial_MB/s"] = BLOCK * BLOCKS * state.iterations() / slowSeconds / 1e6;
}
BENCHMARK(BootRomEcc_Compare)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BootRomEcc_Table(benchmark::State& state) {
    const std::vector<u8> in = randomBytes(BLOCK * BLOCKS, 2);
    u8 out[30];
    for (auto _ : state)
        for (u32 b = 0; b < BLOCKS; ++b) {
            CalBootRomEcc(&in[BLOCK * b], out);
            benchmark::DoNotOptimize(out);
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BLOCK * BLOCKS);
}
BENCHMARK(BootRomEcc_Table);

void BootRomEcc_BitSerial(benchmark::State& state) {
    const std::vector<u8> in = randomBytes(BLOCK, 3);
    u8 out[30];
    for (auto _ : state) {
        bitSerialBootRomEcc(in.data(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BLOCK);
}
BENCHMARK(BootRomEcc_BitSerial)->Unit(benchmark::kMillisecond);

// One page worth of sectors per iteration: the configuration's input size
// times COUNT, encoded, then the same bytes copied with memcpy (COPIES
// times, the time divided by COPIES), each timed apart in the same
// iteration. Counters: code_MB/s, memcpy_MB/s, and
// memcpy_ratio, how many times longer the encoding takes than the copy.
template <typename F>
void runCode(benchmark::State& state, size_t in, size_t out, F encode) {
    constexpr size_t COUNT = 8;
    constexpr int COPIES = 16;  // a copy takes about as long as reading the clock
    const std::vector<u8> data = randomBytes(in * COUNT, 4);
    std::vector<u8> parity(out * COUNT);
    std::vector<u8> sector(in);
    std::vector<u8> copy(in * COUNT);
    double codeSeconds = 0, copySeconds = 0;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = clock::now();
        for (size_t s = 0; s < COUNT; ++s) encode(&data[in * s], &parity[out * s], sector.data());
        benchmark::DoNotOptimize(parity.data());
        auto t1 = clock::now();
        for (int c = 0; c < COPIES; ++c) {
            std::memcpy(copy.data(), data.data(), copy.size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
        auto t2 = clock::now();
        codeSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count() / COPIES;
    }
    const double bytes = static_cast<double>(in * COUNT) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["code_MB/s"] = bytes / codeSeconds / 1e6;
    state.counters["memcpy_MB/s"] = bytes / copySeconds / 1e6;
    state.counters["memcpy_ratio"] = codeSeconds / copySeconds;
}

void Memcpy(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0)) * 8;
    const std::vector<u8> src = randomBytes(n, 5);
    std::vector<u8> dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(Memcpy)->Arg(512)->Arg(515)->Arg(519)->Arg(520)->Arg(524)->Arg(528);

void Rs9_NfcSector(benchmark::State& s) {
    runCode(s, 519, 9, [](const u8* d, u8* p, u8*) { RsNfcSector(d, p); });
}
void Rs10_MixedSector(benchmark::State& s) {
    runCode(s, 512, 10, [](const u8* d, u8* p, u8*) { RsMixedSector(d, p); });
}
void Rs10_PantechChunk(benchmark::State& s) {
    runCode(s, 520, 8, [](const u8* d, u8* p, u8*) { RsPantechChunk(d, p); });
}
void Bch13_Mx51Chunk(benchmark::State& s) {
    runCode(s, 524, 14, [](const u8* d, u8* p, u8*) { ECC_Skip_MX51_14BYTE(d, p); });
}
void Bch13_Imx51Table(benchmark::State& s) {
    runCode(s, 520, 8, [](const u8* d, u8* p, u8*) { ECC_Skip_iMX51_8BYTE(d, p); });
}
void Bch13_MbbsSector(benchmark::State& s) {
    runCode(s, 512, 8, [](const u8* d, u8* p, u8*) { BCH_4bits_m13(d, p, 512, 8); });
}
void Bch13_PairSkipSector(benchmark::State& s) {
    runCode(s, 515, 13, [](const u8* d, u8* p, u8*) { BchPairSkipSector(d, d + 512, p); });
}
void Bch13_BtssSector(benchmark::State& s) {
    runCode(s, 512, 13, [](const u8* d, u8* p, u8*) { BchBtssSector(d, p); });
}
void Bch13_MtkSector(benchmark::State& s) {
    runCode(s, 528, 8, [](const u8* d, u8* p, u8* sector) {
        std::memcpy(sector, d, 528);
        BchMtkSector(sector);
        std::memcpy(p, sector + 520, 8);
    });
}
void Bch13_IceraFragment(benchmark::State& s) {
    runCode(s, 528, 8, [](const u8* d, u8* p, u8*) { BchIceraFragment(d, 528, p); });
}
void Bch13_PocketMory(benchmark::State& s) {
    runCode(s, 512, 7, [](const u8* d, u8* p, u8*) { BchPocketMoryCode(d, 512, p); });
}
BENCHMARK(Rs9_NfcSector);
BENCHMARK(Rs10_MixedSector);
BENCHMARK(Rs10_PantechChunk);
BENCHMARK(Bch13_Mx51Chunk);
BENCHMARK(Bch13_Imx51Table);
BENCHMARK(Bch13_MbbsSector);
BENCHMARK(Bch13_PairSkipSector);
BENCHMARK(Bch13_BtssSector);
BENCHMARK(Bch13_MtkSector);
BENCHMARK(Bch13_IceraFragment);
BENCHMARK(Bch13_PocketMory);

}  // namespace

BENCHMARK_MAIN();
