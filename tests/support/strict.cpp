// Every test program fails a test whose programmer's devices recorded
// something a real device would refuse (strict mode, on by default).
#include <gtest/gtest.h>

#include "sim/host/Programmer.h"

namespace {

struct StrictSink {
    StrictSink() {
        sim::Programmer::violationSinkSet([](const std::vector<std::string>& v) {
            std::string lines;
            for (std::size_t i = 0; i < v.size() && i < 8; ++i) lines += "\n  " + v[i];
            if (v.size() > 8) lines += "\n  ... " + std::to_string(v.size() - 8) + " more";
            ADD_FAILURE() << "the devices refused " << v.size() << " operation(s) of the job:" << lines;
        });
    }
} g_strictSink;

}  // namespace
