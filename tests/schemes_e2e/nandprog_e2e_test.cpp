// A partition job as an operator runs it with nandprog: the JSON report's
// map of where each logical block went is each socket's skip inside each
// partition, and blocks outside the partitions' data are nowhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

#include "tools/main.h"
#include "tools/runner.h"

namespace {

namespace fs = std::filesystem;

int runNandprog(std::vector<std::string> args, std::string& out) {
    args.insert(args.begin(), "nandprog");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::ostringstream o, e;
    const int status = nandprog::run(static_cast<int>(argv.size()), argv.data(), o, e, false);
    out = o.str() + e.str();
    return status;
}

// Inside [start, end]: data block start + k on the (k + 1)-th good block from start.
std::map<std::string, std::uint32_t> partitionMap(std::uint32_t start, std::uint32_t length,
                                                  const std::vector<std::uint32_t>& bad) {
    std::map<std::string, std::uint32_t> m;
    std::uint32_t phys = start;
    for (std::uint32_t k = 0; k < length; ++k, ++phys) {
        while (std::find(bad.begin(), bad.end(), phys) != bad.end()) ++phys;
        m[std::to_string(start + k)] = phys;
    }
    return m;
}

}  // namespace

TEST(NandprogEndToEnd, QmpJobReportsEachSocketsLogicalToPhysicalMap) {
    const fs::path dir = fs::path(testing::TempDir()) / ("nandprog_qmp_e2e_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        const std::vector<std::uint8_t> img = nandprog::demoImage(sim::NandGeometry(), 20);
        std::ofstream o(dir / "image.bin", std::ios::binary);
        o.write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
        // Partition 1: blocks 0-9 with 8 of data; 2: blocks 10-19 with 6.
        std::ofstream s(dir / "job.txt");
        s << "Bad block handling type = 26\n";
        for (int j = 1; j <= 16; ++j) {
            const std::string n = "QMP Partition " + std::to_string(j);
            const std::uint32_t start = j == 1 ? 0 : j == 2 ? 10 : 0xFFFFFFFFu;
            const std::uint32_t end = j == 1 ? 9 : j == 2 ? 19 : 0xFFFFFFFFu;
            const std::uint32_t length = j == 1 ? 8 : j == 2 ? 6 : 0;
            s << n << " Start = " << start << "\n"
              << n << " End = " << end << "\n"
              << n << " Length = " << length << "\n";
        }
    }
    const std::map<int, std::vector<std::uint32_t>> bad = {{1, {3}}, {2, {12, 13}}, {3, {}}, {4, {0, 1, 19}}};
    std::string out;
    const int status =
        runNandprog({(dir / "image.bin").string(), "--settings", (dir / "job.txt").string(), "--bad", "1:3", "--bad",
                     "2:12,13", "--bad", "4:0,1,19", "--report", (dir / "report.json").string(), "--quiet"},
                    out);
    // Block 0 bad fails socket 4 at power-up; the others program.
    ASSERT_EQ(status, 1) << out;
    std::ifstream in(dir / "report.json");
    const nlohmann::json j = nlohmann::json::parse(in);
    EXPECT_FALSE(j["passed"].get<bool>());
    bool said = false;
    for (const auto& line : j["event_log"])
        said |= line.get<std::string>().find("Block 0 is bad on Skt4") != std::string::npos;
    EXPECT_TRUE(said) << j["event_log"].dump(1);
    for (const auto& [socket, blocks] : bad) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const nlohmann::json& so = j["sockets"][std::to_string(socket)];
        EXPECT_EQ(so["factory_bad_blocks"], nlohmann::json(blocks));
        if (socket == 4) {
            EXPECT_FALSE(so["passed"].get<bool>());
            EXPECT_TRUE(so["logical_to_physical"].empty());
            EXPECT_EQ(so["blocks_with_data"].get<std::uint32_t>(), 3u) << "its factory marks only";
            continue;
        }
        EXPECT_TRUE(so["passed"].get<bool>());
        std::map<std::string, std::uint32_t> want = partitionMap(0, 8, blocks);
        want.merge(partitionMap(10, 6, blocks));
        EXPECT_EQ(so["logical_to_physical"], nlohmann::json(want));
        EXPECT_EQ(so["blocks_with_data"].get<std::uint32_t>(), 14u + blocks.size()) << "data plus the factory marks";
    }
    fs::remove_all(dir);
}
