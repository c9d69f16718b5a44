// nandprog as an operator runs it: exit status, messages, dumps, report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "sim/nand/NandDevice.h"
#include "tools/main.h"
#include "tools/runner.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome nandprog(std::vector<std::string> args) {
    args.insert(args.begin(), "nandprog");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    const int status = nandprog::run(static_cast<int>(argv.size()), argv.data(), out, err, false);
    return {status, out.str(), err.str()};
}

class NandprogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(testing::TempDir()) /
              ("nandprog_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const sim::NandGeometry g;
        writeImage("small.bin", nandprog::demoImage(g, 4));
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    void writeImage(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream o(path(name), std::ios::binary);
        o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path dir;
};

TEST_F(NandprogTest, BadInputEndsWithStatusTwoAndOneLine) {
    {
        // One byte more than the device holds.
        std::ofstream o(path("huge.bin"), std::ios::binary);
        o.seekp(static_cast<std::streamoff>(sim::NandGeometry().blockBytes()) * 2048);
        o.put(0);
    }
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{path("missing.bin")}, "cannot read image file"},
        {{path("huge.bin"), "--ops", "id"}, "is larger than the device"},
        {{path("small.bin"), "--frobnicate"}, "frobnicate"},
        {{path("small.bin"), "--bad", "9:1"}, "is not 1 to 4"},
        {{path("small.bin"), "--bad", "1:5000"}, "beyond the device"},
        {{path("small.bin"), "--ops", "id", "--set", "Bad block handling type=250"}, "could not run: error 553"},
    };
    for (const Case& c : cases) {
        const std::string dump = path("dump");
        std::vector<std::string> args = c.args;
        args.push_back("--dump");
        args.push_back(dump);
        const Outcome r = nandprog(args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(fs::path(dump) / "socket1.bin")) << "a dump of a job that could not run";
    }
}

TEST_F(NandprogTest, PowerUpAndIdCheckReportFactoryBadBlocksPerSocket) {
    const Outcome r = nandprog({path("small.bin"), "--ops", "id", "--bad", "2:10,20", "--bad", "4:1", "--set",
                            "Bad block handling type=1", "--report", path("report.json"), "--dump", path("dump")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Skt2 bad blocks= < 2> 10, 20,"), std::string::npos) << r.out;
    std::ifstream in(path("report.json"));
    const nlohmann::json j = nlohmann::json::parse(in);
    EXPECT_TRUE(j["passed"].get<bool>());
    EXPECT_EQ(j["sockets"]["2"]["factory_bad_blocks"], nlohmann::json({10, 20}));
    EXPECT_EQ(j["sockets"]["4"]["factory_bad_blocks"], nlohmann::json({1}));
    EXPECT_EQ(j["steps"][2]["step"], "id");
    for (int s = 1; s <= 4; ++s) EXPECT_TRUE(fs::exists(dir / "dump" / ("socket" + std::to_string(s) + ".bin")));
}

TEST_F(NandprogTest, TooManyBadBlocksFailOneSocketOnly) {
    std::string blocks;
    for (int b = 1; b <= 41; ++b) blocks += (b > 1 ? "," : "") + std::to_string(b * 3);
    const Outcome r = nandprog({path("small.bin"), "--ops", "id", "--bad", "3:" + blocks, "--set",
                            "Bad block handling type=1", "--report", path("report.json")});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    std::ifstream in(path("report.json"));
    const nlohmann::json j = nlohmann::json::parse(in);
    EXPECT_FALSE(j["sockets"]["3"]["passed"].get<bool>());
    for (const char* s : {"1", "2", "4"}) EXPECT_TRUE(j["sockets"][s]["passed"].get<bool>()) << s;
    bool said = false;
    for (const auto& line : j["event_log"]) said |= line.get<std::string>().find("To many bad blocks on Skt3") != std::string::npos;
    EXPECT_TRUE(said) << j["event_log"].dump(1);
}

std::vector<std::uint8_t> fileBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// An image whose words are stored low byte first puts the same words on the
// devices as its high-first twin; its dumps and read-back come out in its own
// order.
TEST_F(NandprogTest, LowFirstImagesReachTheDevicesAsTheSameWords) {
    std::vector<std::uint8_t> low = nandprog::demoImage(sim::NandGeometry(), 3);
    for (std::size_t i = 0; i + 1 < low.size(); i += 2) std::swap(low[i], low[i + 1]);
    writeImage("low.bin", low);
    const std::vector<std::string> common = {"--set", "Bad block handling type=1", "--bad", "2:1"};
    std::vector<std::string> a = {path("low.bin"), "--word-order", "low-first", "--ops", "erase,program,verify,read",
                                  "--dump", path("dlow"), "--read-out", path("read.bin")};
    a.insert(a.end(), common.begin(), common.end());
    ASSERT_EQ(nandprog(a).status, 0);
    std::vector<std::string> b = {path("small.bin"), "--ops", "erase,program,verify", "--dump", path("dhigh")};
    b.insert(b.end(), common.begin(), common.end());
    ASSERT_EQ(nandprog(b).status, 0);

    const auto lowDump = fileBytes(path("dlow/socket1.bin"));
    EXPECT_EQ(std::vector<std::uint8_t>(lowDump.begin(), lowDump.begin() + static_cast<std::ptrdiff_t>(low.size())), low);
    EXPECT_EQ(fileBytes(path("read.bin")), low);
    // Socket 2 skips its bad block 1: compare the whole device, word for word.
    auto swapped = fileBytes(path("dlow/socket2.bin"));
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    const auto high = fileBytes(path("dhigh/socket2.bin"));
    ASSERT_GE(high.size(), swapped.size());
    EXPECT_TRUE(std::equal(swapped.begin(), swapped.end(), high.begin()));
}

} // namespace
