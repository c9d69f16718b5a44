// Test support shared by the engine's rigs: images of random pages, what
// the four sockets hold after a job (and how two such snapshots differ),
// and a job on a programmer that connects on first use. Sizes are those of
// the default x16 device (2,048 blocks of 64 pages of 4,224 bytes).
#pragma once
#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/stdnand.h"
#include "sim/host/Job.h"
#include "sim/host/Programmer.h"

namespace testsupport {

// An image of `blocks` blocks, seeded; the factory mark word of every page
// reads good.
std::vector<u8> randomImage(u32 blocks, u32 seed);

// What the four devices hold: per lane, every page that is not erased, by
// row (block * 64 + page).
using Contents = std::array<std::map<u32, std::vector<u8>>, 4>;
Contents contentsOf(sim::Programmer& p);
// Every difference between two snapshots, as text (empty: the same); at
// most five lines per lane.
std::string contentsDiff(const Contents& a, const Contents& b);

// The result of the job's step of that kind (the last one; a step that did
// not run: a default result).
const sim::StepResult& stepOf(const std::vector<sim::StepResult>& results, sim::Step step);

// The engine of the connected algorithm (connects when needed).
StdNand* connectedEngine(sim::Programmer& p);
// A job of these steps (connects when needed), the image lent in windows of
// windowBlocks blocks.
std::vector<sim::StepResult> runConnected(sim::Programmer& p, const std::vector<sim::Step>& steps,
                                          u32 windowBlocks = 16);

}  // namespace testsupport
