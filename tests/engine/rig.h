// Test support for the engine: the probe scheme, whose answers a test sets
// and whose calls it records, and small helpers over the simulated
// programmer (four sockets, host, FPGA, devices).
#pragma once
#include <array>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/host/Job.h"
#include "sim/host/Programmer.h"
#include "support/job_rig.h"
#include "support/probe_scheme.h"

namespace enginetest {

// "Bad block handling type" of the tests' scheme: the probe scheme, which
// skips bad blocks like "Skip Bad Blocks" and answers as its configuration
// says.
inline constexpr u32 TEST_SCHEME_ID = testsupport::PROBE_SCHEME_ID;
using TestSchemeConfig = testsupport::ProbeConfig;
using SchemeLog = testsupport::ProbeLog;

inline TestSchemeConfig& schemeConfig() { return testsupport::probe(); }
inline SchemeLog& schemeLog() { return testsupport::probeLog(); }
// Both back to their defaults.
inline void schemeReset() { testsupport::probeReset(); }

// The calls of the power-up report, in order, from the scheme's log.
std::vector<std::string> reportCalls();

// The result of the job's step of that kind (the last one).
using testsupport::stepOf;
bool logHas(const sim::StepResult& r, const std::string& text);
bool logHas(const sim::Host& host, const std::string& text);

// Every lane of a step's result that failed, as a mask.
inline u8 failedLanes(const std::vector<sim::StepResult>& results) {
    u8 m = 0;
    for (const auto& r : results) m |= r.lanesFailed;
    return m;
}

}  // namespace enginetest
