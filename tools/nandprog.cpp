// nandprog: runs a programming job, as an operator would on the programmer,
// against four simulated sockets, through the module's real handshake.
#include <unistd.h>

#include <iostream>

#include "tools/main.h"

int main(int argc, char** argv) { return nandprog::run(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) != 0); }
