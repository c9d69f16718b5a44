// The whole of nandprog as a function, so tests run it as an operator would.
#pragma once
#include <functional>
#include <iosfwd>

namespace nandprog {

class Runner;
struct JobOutcome;

// Called once the job has run, with the programmer still holding each
// socket's flash (for tools that look at it without a dump).
using Inspector = std::function<void(Runner&, const JobOutcome&)>;

// Exit status: 0 every socket passed every step, 1 some socket failed, 2 the
// job could not run.
int run(int argc, char** argv, std::ostream& out, std::ostream& err, bool progress, const Inspector& inspect = {});

}  // namespace nandprog
