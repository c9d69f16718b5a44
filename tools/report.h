// What nandprog shows: a summary a person reads at a glance, and the same
// as JSON for machines.
#pragma once
#include <iosfwd>
#include <string>

#include "tools/runner.h"

namespace nandprog {

void printSummary(std::ostream& os, const JobSpec& spec, const JobOutcome& out, bool withLog);
void writeReport(std::ostream& os, const JobSpec& spec, const JobOutcome& out);
std::string describeError(const sim::HostError& e);

}  // namespace nandprog
