/*
 * Runs nandprog's command line inside the test process with both output streams captured, and
 * gives each test a folder that is emptied before it and removed after it.
 */
#include "nandprog_run.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "sim/nand/NandDevice.h"
#include "tools/main.h"
#include "tools/runner.h"

namespace nandprogtest {

namespace fs = std::filesystem;

Outcome nandprog(std::vector<std::string> args) {
    args.insert(args.begin(), "nandprog");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so the program name must go in first and args
    // must not change after this loop.
    for (auto& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    const int status = nandprog::run(static_cast<int>(argv.size()), argv.data(), out, err, false);
    return {status, out.str(), err.str()};
}

std::vector<std::uint8_t> fileBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void NandprogTest::SetUp() {
    // The process id keeps runs of the same test in parallel processes out of each other's folder.
    dir = fs::path(testing::TempDir()) /
          ("nandprog_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const sim::NandGeometry g;
    writeImage("small.bin", nandprog::demoImage(g, 4));
}

void NandprogTest::TearDown() { fs::remove_all(dir); }

void NandprogTest::writeImage(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream o(path(name), std::ios::binary);
    o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace nandprogtest
