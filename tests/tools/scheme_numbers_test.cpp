// Scheme numbers above 0xFF ("MPF IECC", 0x101) through the job runner: the
// list keeps the names in one column, and a job runs with the number given
// in hex or in decimal.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "nandprog_run.h"

namespace {

using nandprogtest::nandprog;
using nandprogtest::NandprogTest;
using nandprogtest::Outcome;

TEST_F(NandprogTest, SchemesListsANumberAbove255InTheNamesColumn) {
    const Outcome r = nandprog({"--schemes"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n  0x101   257  MPF IECC\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  0x1A     26  Qualcomm Multiple Partition style\n"), std::string::npos) << r.out;
}

// Three partitions on a device of 64 blocks of 4 pages; socket 2 with a
// bad block at the start of the second one.
TEST_F(NandprogTest, AJobRunsWithTheNumberAbove255InHexAndInDecimal) {
    {
        std::ofstream s(path("job.txt"));
        const std::uint32_t parts[3][3] = {{0, 19, 16}, {20, 43, 20}, {44, 63, 12}};
        for (int j = 0; j < 16; ++j) {
            const std::string n = "QMP Partition " + std::to_string(j + 1);
            const bool used = j < 3;
            s << n << " Start = " << (used ? parts[j][0] : 0xFFFFFFFFu) << "\n"
              << n << " End = " << (used ? parts[j][1] : 0xFFFFFFFFu) << "\n"
              << n << " Length = " << (used ? parts[j][2] : 0) << "\n";
        }
    }
    for (const char* number : {"0x101", "257"}) {
        SCOPED_TRACE(number);
        const Outcome r =
            nandprog({"--geometry", "64x4x4096+128/x16", "--random-image", std::to_string(40 * 4 * 4224) + ":7",
                      "--bad", "2:20", "--settings", path("job.txt"), "--set",
                      std::string("Bad block handling type=") + number, "--report", path("report.json"), "--quiet"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::ifstream in(path("report.json"));
        const nlohmann::json j = nlohmann::json::parse(in);
        const auto& log = j["event_log"];
        EXPECT_NE(std::find(log.begin(), log.end(), "Bad blocking scheme = MPF IECC"), log.end()) << log.dump(1);
        // Socket 2's data of the second partition one block up.
        EXPECT_EQ(j["sockets"]["2"]["logical_to_physical"]["20"], 21);
        EXPECT_EQ(j["sockets"]["1"]["logical_to_physical"]["20"], 20);
    }
}

}  // namespace
