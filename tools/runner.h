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

#include "sim/host/DeviceFile.h"
#include "sim/host/Programmer.h"
#include "tools/files.h"
#include "tools/jobspec.h"

namespace nandprog {

struct SocketOutcome {
    int socket = 0;
    bool used = false;
    std::vector<std::uint32_t> factoryBad;       // marks the device carries
    std::map<std::uint32_t, std::uint32_t> map;  // logical block -> physical block found holding it
    std::uint32_t blocksWritten = 0;             // physical blocks not erased after the job
    std::vector<std::string> violations;         // what the device would not have accepted
    // After a program step: image blocks holding data that no block of the
    // device holds (what the scheme left out, or what a failure stopped).
    std::vector<std::uint32_t> notProgrammed;
};

struct JobOutcome {
    std::vector<sim::StepResult> steps;
    SocketOutcome sockets[5];  // index 1..4
    std::vector<std::string> eventLog;
    std::optional<sim::HostError> error;  // the first error raised
    sim::NandGeometry geometry;           // the devices'
    std::uint64_t imageBytes = 0;
    std::uint32_t imageBlocks = 0;
    double deviceSeconds = 0;            // time on the programmer (model time)
    std::size_t buffersOutstanding = 0;  // host buffers the module never gave back
    int bufferFaults = 0;                // frees of buffers the host never lent
    std::uint32_t poolBlocks = 0;        // static pool blocks left after the module went
    int readSocket = 0;                  // the socket read chose (0: no read ran)
    bool passed() const;                 // every used socket passed every step
};

class Runner {
public:
    // Prepares the programmer (image, devices, faults, settings) and opens
    // the outputs; throws UsageError when the job cannot run or an output
    // cannot be written.
    explicit Runner(const JobSpec& spec);
    ~Runner();
    // Runs the job. Throws UsageError when the module cannot be reached.
    JobOutcome run();
    // Puts what read found in its place (--read-out). Throws UsageError.
    void readOutCommit();
    // Writes socketN.bin for each used socket into the folder. Throws
    // UsageError.
    void dump(const std::string& folder);
    // The report's file (--report), or null.
    OutputFile* reportFile() { return m_report.get(); }
    sim::Programmer& programmer() { return *m_prog; }
    // Progress of long steps (blocks done, blocks in all).
    void progressSet(std::function<void(sim::Step, std::uint32_t, std::uint32_t)> fn) { m_progress = std::move(fn); }

private:
    void mapBlocks(JobOutcome& out) const;
    void startFromLoad(int socket, sim::NandDevice& dev, std::uint64_t deviceBytes);
    void outputsOpen();
    void dumpOpen(const std::string& folder);

    JobSpec m_spec;
    std::unique_ptr<sim::DeviceFile> m_records;  // --geometry: the engine's device records
    std::unique_ptr<sim::Programmer> m_prog;
    std::shared_ptr<sim::ImageSource> m_image;
    std::function<void(sim::Step, std::uint32_t, std::uint32_t)> m_progress;
    std::vector<std::string> m_inputs;  // every file the job reads
    std::unique_ptr<OutputFile> m_readOut, m_report;
    std::string m_dumpFolder;
    std::map<int, std::unique_ptr<OutputFile>> m_dumpFiles;  // by socket
};

// The demonstration job's image: blocks of recognisable pages.
std::vector<std::uint8_t> demoImage(const sim::NandGeometry& g, std::uint32_t blocks);

}  // namespace nandprog
