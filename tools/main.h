// The whole of nandprog as a function, so tests run it as an operator would.
#pragma once
#include <iosfwd>

namespace nandprog {
// Exit status: 0 every socket passed every step, 1 some socket failed, 2 the
// job could not run.
int run(int argc, char** argv, std::ostream& out, std::ostream& err, bool progress);
}
