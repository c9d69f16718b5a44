// Runs one job spec on the simulated programmer and keeps what an operator
// needs to see: each step's outcome per socket, the bad blocks, where each
// logical block landed, the event log.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/host/Programmer.h"
#include "tools/jobspec.h"

namespace nandprog {

struct SocketOutcome {
    int socket = 0;
    bool used = false;
    std::vector<std::uint32_t> factoryBad;        // marks the device carries
    std::map<std::uint32_t, std::uint32_t> map;   // logical block -> physical block found holding it
    std::uint32_t blocksWritten = 0;              // physical blocks not erased after the job
    std::vector<std::string> violations;          // what the device would not have accepted
};

struct JobOutcome {
    std::vector<sim::StepResult> steps;
    SocketOutcome sockets[5];                     // index 1..4
    std::vector<std::string> eventLog;
    std::optional<sim::HostError> error;          // the first error raised
    std::uint64_t imageBytes = 0;
    std::uint32_t imageBlocks = 0;
    double deviceSeconds = 0;                     // time on the programmer (model time)
    std::size_t buffersOutstanding = 0;           // host buffers the module never gave back
    int bufferFaults = 0;                         // frees of buffers the host never lent
    std::uint32_t poolBlocks = 0;                 // static pool blocks left after the module went
    bool passed() const;                          // every used socket passed every step
};

class Runner {
public:
    // Prepares the programmer (image, devices, faults, settings); throws
    // UsageError when the job cannot run.
    explicit Runner(const JobSpec& spec);
    ~Runner();
    // Runs the job. Throws UsageError when the module cannot be reached.
    JobOutcome run();
    // Writes socketN.bin for each used socket into the folder.
    void dump(const std::string& folder) const;
    sim::Programmer& programmer() { return *m_prog; }
    // Progress of long steps (blocks done, blocks in all).
    void progressSet(std::function<void(sim::Step, std::uint32_t, std::uint32_t)> fn) { m_progress = std::move(fn); }

private:
    void mapBlocks(JobOutcome& out) const;

    JobSpec m_spec;
    std::unique_ptr<sim::Programmer> m_prog;
    std::shared_ptr<sim::ImageSource> m_image;
    std::function<void(sim::Step, std::uint32_t, std::uint32_t)> m_progress;
};

// The demonstration job's image: blocks of recognisable pages.
std::vector<std::uint8_t> demoImage(const sim::NandGeometry& g, std::uint32_t blocks);

} // namespace nandprog
