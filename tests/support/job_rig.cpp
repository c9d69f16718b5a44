/*
 * Makes seeded images, runs jobs on a programmer that is connected on demand, and compares what
 * the devices hold afterwards. A rig typically runs a job, takes contentsOf(), repeats that
 * another way and expects contentsDiff() to be empty. All sizes come from the default x16
 * geometry, so devices of another shape do not fit these helpers.
 */
#include "support/job_rig.h"

#include <random>
#include <sstream>

namespace testsupport {

namespace {
const sim::NandGeometry GEO = sim::NandGeometry::x16Default();
}

std::vector<u8> randomImage(u32 blocks, u32 seed) {
    const std::size_t pageBytes = GEO.pageBytes(), mark = GEO.mainUnits * GEO.unitBytes();
    std::vector<u8> img(static_cast<std::size_t>(blocks) * GEO.blockBytes());
    std::mt19937 gen(seed);
    // The generator's raw output is fixed by the C++ standard, so a seed gives the same image with
    // every library.
    for (u8& b : img) b = static_cast<u8>(gen());
    for (std::size_t p = 0; p < img.size() / pageBytes; ++p) {
        // The mark is the first spare word, at byte 4096 of a 4224-byte page; for page 1 that is
        // bytes 8320 and 8321. Random values there could read as a bad block mark.
        img[p * pageBytes + mark] = 0xFF;
        img[p * pageBytes + mark + 1] = 0xFF;
    }
    return img;
}

Contents contentsOf(sim::Programmer& p) {
    Contents c;
    for (int lane = 0; lane < 4; ++lane) {
        sim::NandDevice& d = p.lane(lane);
        // Erased pages are left out, which keeps the maps small; block 2, page 3 is stored under
        // row 131.
        for (u32 blk = 0; blk < GEO.blocks; ++blk)
            for (u32 pg = 0; pg < GEO.pagesPerBlock; ++pg)
                if (!d.pageErased(blk, pg))
                    c[static_cast<std::size_t>(lane)][blk * GEO.pagesPerBlock + pg] = d.pageRead(blk, pg);
    }
    return c;
}

std::string contentsDiff(const Contents& a, const Contents& b) {
    const u32 pages = GEO.pagesPerBlock;
    std::ostringstream out;
    for (std::size_t lane = 0; lane < 4; ++lane) {
        int shown = 0;
        auto note = [&](u32 row, const char* what) {
            // The counter restarts for each lane, so one badly differing lane cannot hide the
            // others.
            if (shown++ < 5)
                out << "lane " << lane << " block " << row / pages << " page " << row % pages << ": " << what << "\n";
        };
        for (const auto& [row, bytes] : a[lane]) {
            auto it = b[lane].find(row);
            if (it == b[lane].end())
                note(row, "erased on the second");
            else if (it->second != bytes)
                note(row, "differs");
        }
        // The first pass already compared the rows both sides have, so only rows missing from the
        // first remain.
        for (const auto& [row, bytes] : b[lane])
            if (!a[lane].count(row)) note(row, "erased on the first");
    }
    return out.str();
}

const sim::StepResult& stepOf(const std::vector<sim::StepResult>& results, sim::Step step) {
    for (auto it = results.rbegin(); it != results.rend(); ++it)
        if (it->step == step) return *it;
    static const sim::StepResult none{};
    return none;
}

StdNand* connectedEngine(sim::Programmer& p) {
    if (!p.algorithm()) p.connect();
    // Null when the connected algorithm is not a StdNand.
    return dynamic_cast<StdNand*>(p.algorithm());
}

std::vector<sim::StepResult> runConnected(sim::Programmer& p, const std::vector<sim::Step>& steps, u32 windowBlocks) {
    // An existing connection is reused, so successive jobs run on the same algorithm.
    if (!p.algorithm()) p.connect();
    sim::Job job = p.job();
    job.windowBlocksSet(windowBlocks);
    return job.runJob(steps);
}

}  // namespace testsupport
