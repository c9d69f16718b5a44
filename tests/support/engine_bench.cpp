/*
 * Builds a simulated programmer from a Scenario, runs a job on it and answers questions about the
 * outcome. The constructor prepares the four devices first, then the algorithm, then the host's
 * image, selection and settings. run() loads the algorithm and keeps the step results, which the
 * query methods search; the device queries compare each lane's flash with the image pages and with
 * the factory state taken before the job. expectJobPassed() turns the results into test
 * expectations.
 */
#include "support/engine_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "frame/LM_Phapi.h"

namespace testsupport {

namespace {
Geometry geometryOf(const sim::NandGeometry& g, u32 imageBlocks, u32 maxBad) {
    return Geometry{g.blocks, imageBlocks, g.pagesPerBlock, g.mainUnits, g.spareUnits, g.busWidth, maxBad};
}

// Used for both geo and the programmer, so the page arithmetic and the simulated devices agree on
// the geometry.
sim::ProgrammerConfig configOf(const Scenario& s, sim::ProgrammerConfig cfg) {
    if (s.device) cfg.geometry = *s.device;
    return cfg;
}
}

void applySelection(sim::Host& host, const Scenario& s, u32 deviceBlocks) {
    host.blockSelectionReset(s.imageBlocks, deviceBlocks);
    // No ranges means the selection stays as the reset left it.
    if (s.selected.empty()) return;
    for (u32 b = 0; b < s.imageBlocks; ++b) {
        // Both ends of a range are included: with 10 image blocks and {2, 4}, blocks 2 to 4 stay
        // and 0, 1 and 5 to 9 are switched off.
        const bool keep = std::any_of(s.selected.begin(), s.selected.end(),
                                      [b](const auto& r) { return b >= r.first && b <= r.second; });
        if (!keep) host.BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    }
}

// --- The engine -------------------------------------------------------------------

EngineBench::EngineBench(const Scenario& s, const sim::ProgrammerConfig& cfg)
    : geo(geometryOf(configOf(s, cfg).geometry, s.imageBlocks, s.device ? s.deviceBadMax : 40)), scenario(s),
      m_prog(std::make_unique<sim::Programmer>(configOf(s, cfg))) {
    for (int n = 0; n < 4; ++n) {
        sim::NandFaults f;
        f.factoryBad = s.bad[n];
        f.badMark = 0xFFFF;  // no mark of the device's own: the factory's marks are the scenario's, below
        lane(n).faultsSet(f);
        factoryMarks(lane(n), s.bad[n], s.markWords, s.markValue);
        if (s.factory) s.factory(n, lane(n));
        m_flash.emplace_back(geo, lane(n), [this](u32 b, u32 p, u8* bytes) { imagePage(b, p, bytes); });
        // Must follow the marks and the scenario's factory callback: whatever is on the device now
        // counts as factory content, and untouched() compares against it.
        m_flash.back().factoryTake();
    }
    // The test's own device: an engine built from a file of its geometry.
    m_alg =
        std::make_unique<AlgorithmSlot>(*m_prog,
                                        s.device ? std::make_unique<DeviceFile>(deviceFileOf(*s.device, s.deviceBadMax))
                                                 : nullptr);
    auto image = std::make_shared<BenchImage>(geo, [this](u32 b, u32 p, u8* bytes) { imagePage(b, p, bytes); });
    // The size covers every block of the device, not just imageBlocks; the selection below limits
    // what is programmed.
    host().imageSet(image, static_cast<u64>(lane(0).geometry().blockBytes()) * geo.blocks, s.wordOrder);
    applySelection(host(), s, geo.blocks);
    host().setValue("Bad block handling type", s.scheme);
    // Runs last, so a test can override the scheme value or the block selection made above.
    if (s.settings) s.settings(host());
}

EngineBench::~EngineBench() = default;

void EngineBench::imagePage(u32 blk, u32 page, u8* bytes) const {
    if (scenario.image) return scenario.image(blk, page, bytes);
    defaultImagePage(geo, blk, page, bytes);
}

// Returns the bench's own list, which the next run replaces; copy it to compare two runs.
const std::vector<sim::StepResult>& EngineBench::run(std::vector<sim::Step> steps,
                                                     const std::function<void(sim::Host&)>& afterInitialize) {
    SpindrelAlgorithm* alg = m_alg->load();
    sim::Job job(host(), alg);
    if (readSink) job.readSinkSet(readSink);
    m_steps = job.runJob(steps, [&] {
        if (afterInitialize) afterInitialize(host());
    });
    return m_steps;
}

const sim::StepResult& EngineBench::step(sim::Step s) const {
    // Searched from the back, so a repeated step yields its latest result. The static default lets
    // a missing step be returned by reference too.
    for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it)
        if (it->step == s) return *it;
    static const sim::StepResult none{};
    return none;
}

std::optional<sim::HostError> EngineBench::error() const {
    for (const auto& s : m_steps)
        if (s.error) return s.error;
    return std::nullopt;
}

u8 EngineBench::lanesFailed() const {
    u8 m = 0;
    // Masks accumulate: 0x8 at power-up and 0x1 in program give 0x9.
    for (const auto& s : m_steps) m |= s.lanesFailed;
    return m;
}

bool EngineBench::logged(const std::string& text, bool whole) const {
    for (const auto& l : host().eventLog())
        if (whole ? l == text : l.find(text) != std::string::npos) return true;
    return false;
}

std::optional<ImagePage> EngineBench::imageAt(int n, u32 blk, u32 page) const {
    return m_flash[static_cast<std::size_t>(n)].imageAt(blk, page);
}

// Page 0 names the candidate image block, and every later page must hold the same block at its own
// page number. If page 0 holds {3, 0}, page 1 must hold {3, 1}, and so on; a page that matches no
// image page is an empty optional, which compares unequal and ends the search.
std::optional<u32> EngineBench::blockAt(int n, u32 blk) const {
    const auto first = imageAt(n, blk, 0);
    if (!first || first->page != 0) return std::nullopt;
    for (u32 pg = 1; pg < geo.pagesPerBlock; ++pg)
        if (imageAt(n, blk, pg) != ImagePage{first->blk, pg}) return std::nullopt;
    return first->blk;
}

bool EngineBench::written(int n, u32 blk, u32 page) const { return !m_prog->lane(n).pageErased(blk, page); }

bool EngineBench::factoryBad(int n, u32 blk) const {
    const auto& b = scenario.bad[n];
    return std::find(b.begin(), b.end(), blk) != b.end();
}

u32 EngineBench::dataPages(int n) const {
    u32 count = 0;
    for (u32 blk = 0; blk < geo.blocks; ++blk) {
        // Factory-bad blocks are skipped because their marks would count as written pages.
        if (factoryBad(n, blk)) continue;
        for (u32 pg = 0; pg < geo.pagesPerBlock; ++pg) count += written(n, blk, pg) ? 1 : 0;
    }
    return count;
}

std::vector<u8> EngineBench::factoryPage(int n, u32 blk, u32 page) const {
    return m_flash[static_cast<std::size_t>(n)].factoryPage(blk, page);
}

// Compares whole pages, spare area included, so one changed byte anywhere in the block is enough
// to fail.
bool EngineBench::untouched(int n, u32 blk) const {
    for (u32 pg = 0; pg < geo.pagesPerBlock; ++pg)
        if (m_prog->lane(n).pageRead(blk, pg) != factoryPage(n, blk, pg)) return false;
    return true;
}

void expectJobPassed(const EngineBench& e, u8 failed) {
    for (const auto& s : e.steps()) {
        EXPECT_FALSE(s.error) << sim::stepName(s.step) << ": " << s.error->what();
        EXPECT_EQ(s.result, 0u) << sim::stepName(s.step);
        // The expected failures belong to power-up alone; a later step that reports even one of
        // those lanes again fails the test.
        const u8 want = s.step == sim::Step::PowerUp ? failed : 0;
        EXPECT_EQ(s.lanesFailed, want) << sim::stepName(s.step) << ": lanes failed";
        for (const auto& r : s.reports) {
            // Power-up reports are expected when lanes fail, and the mask check above already
            // covers them.
            if (s.step == sim::Step::PowerUp) continue;
            ADD_FAILURE() << sim::stepName(s.step) << " reported lanes 0x" << std::hex << int(r.lanes) << " failed (op "
                          << std::dec << r.op << ", address 0x" << std::hex << r.address << ")";
        }
    }
    for (sim::Step st : {sim::Step::Erase, sim::Step::BlankCheck, sim::Step::Program, sim::Step::Verify}) {
        const sim::StepResult& r = e.step(st);
        // A job may leave steps out; only those that ran are judged per lane.
        if (!r.ran) continue;
        for (int lane = 0; lane < 4; ++lane) {
            if (failed & (1u << lane)) continue;
            EXPECT_TRUE(r.lanePassed(lane)) << sim::stepName(st) << ", lane " << lane;
        }
    }
}

}  // namespace testsupport
