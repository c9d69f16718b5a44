// Test support: scheme scenarios run end to end through the real engine.
//
// A Scenario says what a scheme test says on the bench (scheme, settings,
// factory bad blocks per lane, the image, which image blocks the operator
// selects); an EngineBench runs it through the engine on the simulated
// programmer: the module loaded through the handshake (or built from a
// device file of the test's geometry), the host's job (Initialize, PowerUp,
// ID check, erase, program, verify, PowerDown) on four NAND devices behind
// the FPGA. The test then says what each lane's device must hold and what
// the host must have been told (schemes_e2e/layout_check.h).
//
//   Scenario s{0x1A, 100};
//   s.settings = [](sim::Host& h) { mpftest::setPartitions(h, {{0, 9, 8}}); };
//   s.bad[3] = {1, 2, 4};
//   EngineBench e(s);
//   e.run();
//   expectJobPassed(e, 0x8);                     // lane 3 (socket 1) failed
//   EXPECT_EQ(e.blockAt(0, 4), 3u);              // lane 0 (socket 4)
//
// The bench shares the process's board services with every other bench:
// one at a time.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/host/Job.h"
#include "sim/host/Programmer.h"
#include "support/capture.h"
#include "support/device_file.h"
#include "support/scheme_bench.h"

namespace testsupport {

struct Scenario {
    u32 scheme = 0;
    // Image blocks; the host selects [0, imageBlocks) for programming.
    u32 imageBlocks = 0;
    std::array<std::vector<u32>, 4> bad;       // factory bad blocks, lane 0 first
    std::function<void(sim::Host&)> settings;  // the job's settings
    // Non-empty: of the image blocks only these ranges [first, last] stay
    // selected (before the scheme's own selection).
    std::vector<std::pair<u32, u32>> selected;
    // Image content; null: the bench's layout (the page's name, 0xA5 in the
    // main area, 0xFF in the spare area).
    std::function<void(u32 blk, u32 page, u8* bytes)> image;
    // The spare units (16-bit words, or bytes on an 8-bit device) the factory
    // marked in pages 0 and 1 of each factory-bad block, and only these; the
    // device's own convention is unit 0.
    std::vector<u32> markWords = {0};
    u16 markValue = 0x0000;  // what each marked word holds (0xFF00: its low byte alone marked)
    // The devices' geometry when they are not the module's own device (x16,
    // 2048 x 64 x (2048 + 64) words): the engine is then built from a device
    // file of the test's own for that geometry (deviceFile, deviceBadMax bad blocks
    // allowed) instead of coming through the module's handshake. Large-page
    // geometries have two column and three row cycles, small-page ones one
    // and two.
    std::optional<sim::NandGeometry> device;
    u32 deviceBadMax = 40;  // the bad blocks that device file allows
    // What the factory (or an earlier job) left on a lane's device beyond
    // the marks above, written before the job: called with each lane and
    // its device.
    std::function<void(int lane, sim::NandDevice& dev)> factory;
    // What the host answers for its word order (InfoValueGet(8)): 1, the
    // module's own; 0, the image's words low byte first.
    u32 wordOrder = 1;
};

// The steps of the job an operator runs by default (the job runner's
// default operations): erase, blank check, program, verify.
inline std::vector<sim::Step> userSteps() {
    return {sim::Step::Erase, sim::Step::BlankCheck, sim::Step::Program, sim::Step::Verify};
}

// Applies a scenario's image selection to a host.
void applySelection(sim::Host& host, const Scenario& s, u32 deviceBlocks);

class EngineBench {
public:
    explicit EngineBench(const Scenario& s, const sim::ProgrammerConfig& cfg = {});
    ~EngineBench();
    EngineBench(const EngineBench&) = delete;
    EngineBench& operator=(const EngineBench&) = delete;

    sim::Programmer& prog() { return *m_prog; }
    sim::Host& host() { return m_prog->host; }
    const sim::Host& host() const { return m_prog->host; }
    sim::NandDevice& lane(int n) { return m_prog->lane(n); }
    const Geometry geo;
    const Scenario scenario;

    // The job: Initialize, PowerUp, the ID check, steps (by default the
    // job an operator runs: erase, blank check, program, verify), PowerDown;
    // afterInitialize, when set, is called between Initialize and PowerUp
    // (e.g. to narrow the scheme's block selection).
    const std::vector<sim::StepResult>& run(std::vector<sim::Step> steps = userSteps(),
                                            const std::function<void(sim::Host&)>& afterInitialize = {});
    const std::vector<sim::StepResult>& steps() const { return m_steps; }
    // Where a Read step delivers what it read (image offset, bytes); set
    // before run.
    std::function<void(u64, const u8*, u64)> readSink;
    // The last step of that kind (a step that did not run: ran false).
    const sim::StepResult& step(sim::Step s) const;
    // The first error raised in the job.
    std::optional<sim::HostError> error() const;
    // Lanes failed in any step of the job.
    u8 lanesFailed() const;
    bool logged(const std::string& text, bool whole = false) const;

    // --- What each lane's device holds ---------------------------------------
    // The image page at (blk, page) when the device holds exactly it (or,
    // over a factory's page, it as programmed over what the factory left).
    std::optional<ImagePage> imageAt(int lane, u32 blk, u32 page) const;
    // The image block whose every page the device holds in blk.
    std::optional<u32> blockAt(int lane, u32 blk) const;
    bool written(int lane, u32 blk, u32 page) const;
    std::vector<u8> pageRead(int lane, u32 blk, u32 page) const { return m_prog->lane(lane).pageRead(blk, page); }
    // Programmed pages outside the lane's factory-bad blocks.
    u32 dataPages(int lane) const;
    // The factory-bad block holds what the factory left and nothing more.
    bool untouched(int lane, u32 blk) const;
    bool factoryBad(int lane, u32 blk) const;
    // The factory's contents of a page of a factory-bad block.
    std::vector<u8> factoryPage(int lane, u32 blk, u32 page) const;
    void imagePage(u32 blk, u32 page, u8* bytes) const;

private:
    DebugCapture m_debug;
    std::unique_ptr<sim::Programmer> m_prog;
    std::unique_ptr<AlgorithmSlot> m_alg;
    std::vector<sim::StepResult> m_steps;
    std::vector<LaneFlash> m_flash;  // each lane's device against the factory's state
};

// Every step of the job ran without error, and no lane outside `failed`
// failed in it; the lanes in `failed` failed at power-up.
void expectJobPassed(const EngineBench& e, u8 failed = 0);

}  // namespace testsupport
