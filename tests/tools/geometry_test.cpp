// What a user looks for first: the schemes the module holds, and jobs on
// devices of another geometry than the module's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "nandprog_run.h"

namespace {

namespace fs = std::filesystem;
using nandprogtest::fileBytes;
using nandprogtest::nandprog;
using nandprogtest::NandprogTest;
using nandprogtest::Outcome;

// --schemes lists exactly what the registry holds, in the order of the
// numbers, each in hex and decimal with its name.
TEST_F(NandprogTest, SchemesListsTheRegistry) {
    std::vector<std::pair<std::uint32_t, std::string>> registry;
    for (int i = 0; i < BadBlockMgr::BBSchemeCountGet(); ++i) {
        void *id = nullptr, *name = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBSchemeAt(i)(BadBlockMgr::BB_QUERY_ID, &id));
        ASSERT_TRUE(BadBlockMgr::BBSchemeAt(i)(BadBlockMgr::BB_QUERY_NAME, &name));
        registry.emplace_back(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(id)),
                              static_cast<const char*>(name));
    }
    std::sort(registry.begin(), registry.end());
    ASSERT_GT(registry.size(), 40u);

    const Outcome r = nandprog({"--schemes"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_NE(line.find(std::to_string(registry.size()) + " in all"), std::string::npos) << line;
    std::vector<std::pair<std::uint32_t, std::string>> listed;
    while (std::getline(lines, line)) {
        unsigned hex = 0, dec = 0;
        int at = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), " 0x%x %u %n", &hex, &dec, &at), 2) << line;
        EXPECT_EQ(hex, dec) << line;
        listed.emplace_back(hex, line.substr(static_cast<std::size_t>(at)));
    }
    EXPECT_EQ(listed, registry);
}

// Image block l of a job, page p: its numbers, then a pattern; the spare
// area erased, so that no page carries a bad-block mark.
std::vector<std::uint8_t> imageOf(std::uint32_t blocks, std::uint32_t pages, std::uint32_t mainBytes,
                                  std::uint32_t spareBytes) {
    const std::uint32_t pageBytes = mainBytes + spareBytes;
    std::vector<std::uint8_t> img(static_cast<std::size_t>(blocks) * pages * pageBytes, 0xFF);
    for (std::uint32_t b = 0; b < blocks; ++b)
        for (std::uint32_t p = 0; p < pages; ++p) {
            std::uint8_t* page = img.data() + (static_cast<std::size_t>(b) * pages + p) * pageBytes;
            for (std::uint32_t i = 0; i < mainBytes; ++i) page[i] = static_cast<std::uint8_t>(b * 31 + p * 7 + i);
        }
    return img;
}

struct GeometryCase {
    const char* name;
    const char* geometry;
    std::uint32_t blocks, pages, mainBytes, spareBytes, busWidth;
    const char* fpga;
};
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class GeometryJob : public NandprogTest, public ::testing::WithParamInterface<GeometryCase> {};

// "Skip Bad Blocks" on four devices of that geometry, with factory bad
// blocks: each socket's dump holds image block l in its l-th good block,
// byte for byte, and its bad blocks untouched; the summary and the report
// name the geometry.
TEST_P(GeometryJob, SkipBadBlocksLaysTheImageOnDevicesOfThatShape) {
    const GeometryCase& c = GetParam();
    const std::uint32_t imageBlocks = 5, pageBytes = c.mainBytes + c.spareBytes, blockBytes = pageBytes * c.pages;
    const std::vector<std::uint8_t> image = imageOf(imageBlocks, c.pages, c.mainBytes, c.spareBytes);
    writeImage("image.bin", image);
    const std::vector<std::uint32_t> bad[5] = {{}, {3}, {1, 2}, {4}, {}};
    std::vector<std::string> args = {
        path("image.bin"), "--geometry", c.geometry, "--fpga",           c.fpga, "--set", "Bad block handling type=1",
        "--dump",          path("dump"), "--report", path("report.json")};
    for (const char* b : {"1:3", "2:1,2", "3:4"}) args.insert(args.end(), {"--bad", b});
    const Outcome r = nandprog(args);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    std::ostringstream device;
    device << "Device: " << c.blocks << " blocks of " << c.pages << " pages of " << c.mainBytes << " + " << c.spareBytes
           << " bytes, " << c.busWidth << "-bit bus\n";
    EXPECT_NE(r.out.find(device.str()), std::string::npos) << r.out;
    std::ifstream in(path("report.json"));
    const nlohmann::json j = nlohmann::json::parse(in);
    EXPECT_EQ(j["device"], nlohmann::json({{"blocks", c.blocks},
                                           {"pages_per_block", c.pages},
                                           {"main_bytes", c.mainBytes},
                                           {"spare_bytes", c.spareBytes},
                                           {"bus_width", c.busWidth}}));

    for (int s = 1; s <= 4; ++s) {
        const std::vector<std::uint8_t> dump = fileBytes(path("dump/socket" + std::to_string(s) + ".bin"));
        EXPECT_EQ(j["sockets"][std::to_string(s)]["factory_bad_blocks"], nlohmann::json(bad[s]));
        std::uint32_t next = 0, block = 0;
        for (; next < imageBlocks; ++block) {
            ASSERT_LE((block + 1) * std::size_t(blockBytes), dump.size()) << "socket " << s << " block " << block;
            const auto at = dump.begin() + static_cast<std::ptrdiff_t>(block) * blockBytes;
            if (std::find(bad[s].begin(), bad[s].end(), block) != bad[s].end()) {
                for (std::uint32_t p = 0; p < c.pages; ++p) {
                    const auto page = at + static_cast<std::ptrdiff_t>(p) * pageBytes;
                    EXPECT_TRUE(std::all_of(page, page + c.mainBytes, [](std::uint8_t x) { return x == 0xFF; }))
                        << "socket " << s << ": bad block " << block << " page " << p << " was written";
                }
                continue;
            }
            const auto want = image.begin() + static_cast<std::ptrdiff_t>(next) * blockBytes;
            EXPECT_TRUE(std::equal(want, want + blockBytes, at))
                << "socket " << s << ": block " << block << " does not hold image block " << next;
            ++next;
        }
        // Nothing after the image's last block: the dump ends there.
        EXPECT_EQ(dump.size(), std::size_t(block) * blockBytes) << "socket " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, GeometryJob,
    ::testing::Values(GeometryCase{"SmallPageX8", "1024x32x512+16/x8", 1024, 32, 512, 16, 8, "standard"},
                      GeometryCase{"SmallPageX8Accelerated", "1024x32x512+16/x8", 1024, 32, 512, 16, 8, "accelerated"},
                      GeometryCase{"LargePageX8", "1024x64x2048+64/x8", 1024, 64, 2048, 64, 8, "streaming"},
                      GeometryCase{"LargePageX16", "256x64x2048+64/x16", 256, 64, 2048, 64, 16, "accelerated"}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
