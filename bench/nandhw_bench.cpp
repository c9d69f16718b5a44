// The NAND driver's page paths through the FPGA model and four device
// models: the processor-driven data port (program and compare of one page,
// words per second) and the page sequencer (one page program).
//
// Counters: words/s is real time of the simulation; model_us/page is what
// the FPGA model's clock says the page took on the programmer.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ose/ose.h"
#include "sim/fpga/Fpga.h"
#include "sim/host/Host.h"
#include "sim/nand/NandDevice.h"

namespace {

constexpr u32 PAGE_WORDS = 2112;
constexpr u32 PAGE_BYTES = 2 * PAGE_WORDS;
constexpr u32 PAGES = 64;  // one block, reused: the device models stay small

struct Bench {
    explicit Bench(sim::FpgaKind kind) : fpga(sim::FpgaConfig::of(kind)) {
        ose::moduleStateReset();
        hw::ProcessorConfig cpu;
        cpu.br3 = 0xFA400001u;
        cpu.or3 = 0xFFFF0050u;
        hw::processorReset(cpu);
        fpga.install();
        for (unsigned i = 0; i < 4; ++i) fpga.attach(i, &dev[i]);
        host.pinHookSet([this](PIN_NAME_E p, u32 level) { fpga.pinLevelSet(p, level); });
        theLM_Phapi.LMRegisterAPI(&host);
        drv = NANDHardwareAPI::CreateObj();
        drv->Initialize(&host, false);
        drv->InitPins(8, 6, 187, 188, 189);
        if (drv->SpeedUpInstalled()) {
            const NAND_API_PARMS p{PAGE_WORDS, 5, 16, 0, 1, 0};
            drv->SetFPGADefaults();
            drv->SM_InitNandParameters(&p);
        }
        drv->PinSet(8, PIN_LOW);
        for (u32 i = 0; i < PAGE_BYTES; ++i) page[i] = static_cast<u8>(i * 13 + 7);
    }
    ~Bench() {
        drv->DeleteObj();
        ose::moduleStateReset();
    }

    void cmd(u16 c) {
        drv->SetCLE(true);
        drv->m_DATA_REG = c;
        drv->SetCLE(false);
    }
    void pageAddr(u32 row) {
        const u16 a[5] = {0, 0, static_cast<u16>(row & 0xFF), static_cast<u16>((row >> 8) & 0xFF),
                          static_cast<u16>(row >> 16)};
        for (u16 v : a) {
            const u16 lanes[4] = {v, v, v, v};
            drv->AddrWriteSet(lanes);
        }
    }
    void waitReady() {
        drv->m_COMPARE_REG = 0x40;
        hw::Reg16(sim::fpgamap::COMPARE_MASK) = static_cast<u16>(~0x40);
        cmd(0x70);
        for (int n = 0; n < 1000 && drv->m_DATA_REG != 0; ++n) {
        }
        hw::Reg16(sim::fpgamap::COMPARE_MASK) = 0;
    }

    sim::Host host;
    sim::Fpga fpga;
    std::array<sim::NandDevice, 4> dev;
    NANDHardwareAPI* drv = nullptr;
    std::vector<u8> page = std::vector<u8>(PAGE_BYTES);
};

// words/s and model_us/page of a run that moved one page per iteration.
void pageCounters(benchmark::State& state, const Bench& b, std::uint64_t startNs) {
    state.counters["words/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * PAGE_WORDS, benchmark::Counter::kIsRate);
    state.counters["model_us/page"] = benchmark::Counter(static_cast<double>(b.fpga.nowNs() - startNs) / 1000.0 /
                                                         static_cast<double>(state.iterations()));
}

// One page programmed through the gang data port: command, address, 2,112
// data words, confirm, status poll.
void BM_DataPortProgram(benchmark::State& state) {
    Bench b(sim::FpgaKind::Standard);
    const std::uint64_t t0 = b.fpga.nowNs();
    u32 row = 0;
    for (auto _ : state) {
        b.cmd(0x80);
        b.pageAddr(row++ % PAGES);
        b.drv->DataWriteBuff16(b.page.data(), PAGE_WORDS);
        b.cmd(0x10);
        b.waitReady();
    }
    pageCounters(state, b, t0);
}
BENCHMARK(BM_DataPortProgram);

// One page read and compared through the gang data port.
void BM_DataPortCompare(benchmark::State& state) {
    Bench b(sim::FpgaKind::Standard);
    u32 row = 0;
    const std::uint64_t t0 = b.fpga.nowNs();
    for (auto _ : state) {
        b.cmd(0x00);
        b.pageAddr(row++ % PAGES);
        b.cmd(0x30);
        b.waitReady();
        b.cmd(0x00);
        benchmark::DoNotOptimize(b.drv->DataCompareBuff16(b.page.data(), PAGE_WORDS));
    }
    pageCounters(state, b, t0);
}
BENCHMARK(BM_DataPortCompare);

// One page through the sequencer: address slot, copy into the page buffer,
// start, collect the result.
void BM_SequencerProgram(benchmark::State& state) {
    Bench b(sim::FpgaKind::Accelerated);
    b.drv->SM_Clear();
    b.drv->SM_SetSwitchMask(2, 1);
    u32 row = 0;
    bool second = false;
    const std::uint64_t t0 = b.fpga.nowNs();
    for (auto _ : state) {
        const u32 r = row++ % PAGES;
        const u32 a[5] = {0, 0, (r & 0xFF) * 0x01010101u, ((r >> 8) & 0xFF) * 0x01010101u, 0};
        b.drv->SM_SetNandAddr(a, second);
        b.drv->CopyData2BRAM(b.page.data(), second, PAGE_BYTES);
        benchmark::DoNotOptimize(b.drv->SM_ProgData_GetResult());
        b.drv->SM_DataWriteBuff8(PAGE_WORDS, second);
        second = !second;
    }
    benchmark::DoNotOptimize(b.drv->SM_ProgData_GetResult());
    b.drv->SM_ResetSwitchMask();
    pageCounters(state, b, t0);
}
BENCHMARK(BM_SequencerProgram);

}  // namespace

BENCHMARK_MAIN();
