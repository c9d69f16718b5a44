// Test support: the partition settings of the QMP family.
#pragma once
#include <string>
#include <vector>

#include "sim/host/Host.h"

namespace mpftest {

constexpr u32 UNUSED = 0xFFFFFFFFu;

struct Part {
    u32 start, end, length;
};

// Partitions 1, 2, ... as given; the others of the 16 unused.
inline void setPartitions(sim::Host& h, const std::vector<Part>& parts) {
    for (u32 j = 0; j < 16; ++j) {
        const Part p = j < parts.size() ? parts[j] : Part{UNUSED, UNUSED, 0};
        const std::string n = "QMP Partition " + std::to_string(j + 1);
        h.setValue(n + " Start", p.start);
        h.setValue(n + " End", p.end);
        h.setValue(n + " Length", p.length);
    }
}

} // namespace mpftest
