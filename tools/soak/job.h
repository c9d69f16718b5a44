// One random job of the soak, drawn from a seed: the scheme, its settings,
// the image, each socket's faults, the controller, the sockets, the steps and
// the image's word order, and whether a second job runs on the devices the
// first one left. A job is written out as the job runner's command line, so
// a failing one is reproduced by that line alone.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace soak {

struct SchemeInfo {
    std::uint32_t id;
    std::string name;
};

struct Job {
    std::uint64_t seed = 0;
    SchemeInfo scheme;
    std::vector<std::pair<std::string, std::string>> settings;  // name, value as typed
    std::uint64_t imageBytes = 0;
    std::uint32_t imageSeed = 0;
    std::vector<std::string> bad[5];  // --bad values per socket (1..4)
    std::uint32_t randomBad = 0;
    std::vector<std::string> faults;  // --fail values
    std::vector<int> faultSockets;    // sockets a fault was injected on
    std::string fpga = "standard";
    std::vector<int> sockets{1, 2, 3, 4};
    std::vector<std::string> ops{"erase", "blank", "program", "verify"};
    bool lowFirst = false;
    bool second = false;  // a second job on the first one's devices
    std::uint64_t secondImageBytes = 0;
    std::uint32_t secondImageSeed = 0;
    std::vector<std::string> secondOps{"erase", "blank", "program", "verify"};

    // The runner's arguments for the first (or second) job, without the
    // program name; outputs go below dir (the first job's dumps only where a
    // second job starts from them, and withDump).
    std::vector<std::string> args(const std::string& dir, bool secondJob, bool withFaults = true,
                                  bool withDump = true) const;
};

// The device this module programs: what the generator needs of it.
struct Device {
    std::uint32_t blocks = 2048;
    std::uint32_t pagesPerBlock = 64;
    std::uint32_t pageBytes = 2 * (2048 + 64);
    std::uint32_t mainBytes = 2 * 2048;
    std::uint32_t maxBad = 40;
    std::uint32_t blockBytes() const { return pageBytes * pagesPerBlock; }
};

// Draws job `seed` over the given schemes. `maxBlocks` bounds the image.
Job draw(std::uint64_t seed, const std::vector<SchemeInfo>& schemes, const Device& dev, std::uint32_t maxBlocks);

// A block's contents as the soak compares them: 0 for an erased block,
// otherwise a 64-bit hash of its bytes.
std::uint64_t blockHash(const std::uint8_t* data, std::size_t bytes);

// A command line a person can paste: nandprog and the quoted arguments.
std::string commandLine(const std::vector<std::string>& args);

}  // namespace soak
