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

// Partitions 1, 2, ... as given; the others of the 16 unused. The prefix
// names the settings ("<prefix> Partition 1 Start", ...).
inline void setPartitions(sim::Host& h, const std::vector<Part>& parts, const std::string& prefix = "QMP") {
    for (u32 j = 0; j < 16; ++j) {
        const Part p = j < parts.size() ? parts[j] : Part{UNUSED, UNUSED, 0};
        const std::string n = prefix + " Partition " + std::to_string(j + 1);
        h.setValue(n + " Start", p.start);
        h.setValue(n + " End", p.end);
        h.setValue(n + " Length", p.length);
    }
}

// Bus words of one block of this device's image (2048 + 64 words x 64 pages).
constexpr u32 WORDS_PER_BLOCK = (2048 + 64) * 64;

// The settings of the schemes that count their partitions: "QMP Max
// Partitions", "QMP Data Offset" (in blocks here, in bus words there) and
// partitions numbered from 0.
inline void setCountedPartitions(sim::Host& h, const std::vector<Part>& parts, u32 offsetBlocks = 0) {
    h.setValue("QMP Max Partitions", static_cast<u32>(parts.size()));
    h.setValue("QMP Data Offset", offsetBlocks * WORDS_PER_BLOCK);
    for (u32 j = 0; j < parts.size(); ++j) {
        const std::string n = "QMP Partition " + std::to_string(j);
        h.setValue(n + " Start", parts[j].start);
        h.setValue(n + " End", parts[j].end);
        h.setValue(n + " Length", parts[j].length);
    }
}

// "Skip with Partition style"'s settings: "SMP Partition Number" and
// "SMP Partition N Start/End/Length" in pages, partition N from block start
// to the last page of block end, `length` blocks of data.
inline void setSmpPartitions(sim::Host& h, const std::vector<Part>& parts) {
    h.setValue("SMP Partition Number", static_cast<u32>(parts.size()));
    for (u32 j = 0; j < parts.size(); ++j) {
        const std::string n = "SMP Partition " + std::to_string(j + 1);
        h.setValue(n + " Start", parts[j].start * 64);
        h.setValue(n + " End", parts[j].end * 64 + 63);
        h.setValue(n + " Length", parts[j].length * 64);
    }
}

}  // namespace mpftest
