// nandprog run as an operator runs it, for the job runner's tests: its exit
// status and what it printed, in a folder of the test's own.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nandprogtest {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome nandprog(std::vector<std::string> args);

std::vector<std::uint8_t> fileBytes(const std::string& path);

// A fresh folder per test, with small.bin: the demonstration image's first
// four blocks.
class NandprogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string& name) const { return (dir / name).string(); }
    void writeImage(const std::string& name, const std::vector<std::uint8_t>& bytes);

    std::filesystem::path dir;
};

}  // namespace nandprogtest
