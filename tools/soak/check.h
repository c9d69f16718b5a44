// What must hold after every soak job, whatever the scheme: the runner's
// exit status and message, no fault leaking to another socket, no socket
// passed whose flash disagrees with an independent reader where one exists,
// no device contract broken, nothing left allocated.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/soak/job.h"

namespace soak {

// One run of the runner in a child process.
struct RunResult {
    int exitCode = -1;  // -1: ended by a signal or killed
    int signal = 0;
    bool timedOut = false;
    std::string out, err;  // what it printed
    std::string dir;       // its output folder (dumps and report)
};

// Invariants of one run; each broken one is a line in the answer.
std::vector<std::string> checkRun(const Job& job, bool secondJob, const RunResult& run, const Device& dev);

// A fault injected on some sockets fails only those: every socket that
// passed the same job without the faults passes it with them, unless a
// fault was injected on it.
std::vector<std::string> checkFaultsStayPut(const Job& job, const RunResult& faulted, const RunResult& clean);

// A digest of the run's dumps and report (without wall-clock figures), the
// same on every build for the same job.
std::uint64_t digest(const RunResult& run);

}  // namespace soak
