// The bad-block schemes the module holds, as its registry lists them: what
// an operator may give "Bad block handling type".
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace nandprog {

struct SchemeEntry {
    std::uint32_t id;
    std::string name;
};

// Every registered scheme, in the order of their numbers.
std::vector<SchemeEntry> registeredSchemes();

// One line per scheme: its number in hex and in decimal, its name.
void printSchemes(std::ostream& os);

}  // namespace nandprog
