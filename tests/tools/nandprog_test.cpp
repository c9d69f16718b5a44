// nandprog as an operator runs it: exit status, messages, dumps, report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "nandprog_run.h"
#include "sim/nand/NandDevice.h"
#include "tools/runner.h"

namespace {

namespace fs = std::filesystem;
using nandprogtest::fileBytes;
using nandprogtest::nandprog;
using nandprogtest::NandprogTest;
using nandprogtest::Outcome;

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
        {{path("small.bin"), "--ops", "id", "--set", "Bad block handling type=0x99999"},
         "Unsupported Bad block handling type ID=0x99999 (nandprog --schemes lists the schemes this module holds)"},
        {{path("small.bin"), "--bad", "1:5", "--random-bad", "2047"}, "--random-bad 2047 cannot be met on socket 1"},
        {{path("small.bin"), "--random-bad", "2048"}, "cannot be met on socket 1: 2047 blocks are left"},
        // Only regular files of a size that fits are read.
        {{path("folder")}, "is a folder, not a file"},
        {{"/dev/zero"}, "image file '/dev/zero' is not a regular file"},
        {{"/dev/null"}, "image file '/dev/null' is not a regular file"},
        {{path("empty.bin")}, "is empty"},
        {{path("small.bin"), "--settings", "/dev/zero"}, "settings file '/dev/zero' is not a regular file"},
        {{path("small.bin"), "--settings", path("folder")}, "is a folder, not a file"},
        {{path("small.bin"), "--settings", path("long.txt")}, "is larger than 1048576 bytes"},
        {{path("small.bin"), "--start-from", path("nowhere")}, "does not exist"},
        {{path("small.bin"), "--start-from", path("empty.bin")}, "is not a folder"},
        {{path("small.bin"), "--start-from", path("sfZero")}, "socket1.bin' is not a regular file"},
        {{path("small.bin"), "--start-from", path("sfFifo")}, "socket2.bin' is not a regular file"},
        {{path("small.bin"), "--start-from", path("sfLong")}, "is larger than 553648128 bytes"},
        {{path("small.bin"), "--start-from", path("sfPart")}, "is not a whole number of pages"},
        // A field out of range is named as itself.
        {{path("small.bin"), "--fail=program:1:0:64"},
         "--fail program:1:0:64: page 64 is beyond the device's 64 pages per block"},
        {{path("small.bin"), "--fail", "erase:1:2048"}, "--fail erase:1:2048: block 2048 is beyond the device's 2048"},
        {{path("small.bin"), "--fail", "flip:1:0:0:2112:1"}, "column 2112 is beyond the page's 2112 bus units"},
        // Nothing, or a trailing separator, is no list: the job would run
        // what the operator did not ask for.
        {{path("small.bin"), "--ops", ""}, "--ops '': an empty list"},
        {{path("small.bin"), "--sockets", ""}, "--sockets '': an empty list"},
        {{path("small.bin"), "--ops", "erase,"}, "--ops 'erase,': an empty item"},
        {{path("small.bin"), "--bad", "1:"}, "--bad '1:': an empty list"},
        {{path("small.bin"), "--bad", "1:1,"}, "--bad '1:1,': an empty item"},
        {{path("small.bin"), "--fail", "erase:1:1:"}, "--fail 'erase:1:1:': an empty item"},
        // What could never happen, or an image of nothing.
        {{path("small.bin"), "--fail", "wear:1:1:0"}, "--fail 'wear:1:1:0': READS is 1 or more"},
        {{"--random-image", "0:1"}, "--random-image '0:1': an image of 0 bytes"},
        // A settings line in error is shown short, its control characters
        // escaped (the loop below checks every message for both).
        {{path("small.bin"), "--settings", path("escape.txt")}, "escape.txt:1: setting '\\x1b[2J"},
        {{path("small.bin"), "--set", "\x1b]0;title\x07" + std::string(5000, 'x')}, "setting '\\x1b]0;title\\x07xx"},
        // Devices of a shape the records and the engine cannot describe.
        {{path("small.bin"), "--geometry", "1024x32x512+16/x32"}, "cannot be programmed here: a bus of 32 bits"},
        {{path("small.bin"), "--geometry", "64x8192x2048+64/x8"}, "8192 pages per block (at most 4096)"},
        {{path("small.bin"), "--geometry", "1024x64x2048+64"}, "expected BLOCKSxPAGESxMAIN+SPARE/xBUS"},
        {{path("small.bin"), "--geometry", "1024x64x2048+64/x8", "--word-order", "low-first"},
         "have an 8-bit bus; their image is bytes"},
    };
    {
        std::ofstream o(path("escape.txt"));
        o << "\x1b[2J" << std::string(900000, 'x') << "\n";
    }
    fs::create_directories(path("folder"));
    writeImage("empty.bin", {});
    {
        std::ofstream o(path("long.txt"));
        for (int i = 0; i < 40000; ++i) o << "# a settings file of more than a megabyte\n";
    }
    fs::create_directories(path("sfZero"));
    fs::create_symlink("/dev/zero", path("sfZero/socket1.bin"));
    fs::create_directories(path("sfFifo"));
    ASSERT_EQ(::mkfifo(path("sfFifo/socket2.bin").c_str(), 0600), 0);
    fs::create_directories(path("sfLong"));
    {
        std::ofstream o(path("sfLong/socket1.bin"), std::ios::binary);
        o.seekp(static_cast<std::streamoff>(sim::NandGeometry().blockBytes()) * 2048 + sim::NandGeometry().pageBytes() -
                1);
        o.put(0);
    }
    fs::create_directories(path("sfPart"));
    writeImage("sfPart/socket1.bin", std::vector<std::uint8_t>(100, 0));
    for (const Case& c : cases) {
        const std::string dump = path("dump");
        std::vector<std::string> args = c.args;
        args.push_back("--dump");
        args.push_back(dump);
        const Outcome r = nandprog(args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_LT(r.err.size(), 300u) << c.says;
        EXPECT_TRUE(std::none_of(r.err.begin(), r.err.end() - 1, [](char ch) { return ch >= 0 && ch < 0x20; }))
            << r.err;
        EXPECT_FALSE(fs::exists(fs::path(dump) / "socket1.bin")) << "a dump of a job that could not run";
        EXPECT_EQ(r.out.find("PASS"), std::string::npos) << r.out;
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
    for (const auto& line : j["event_log"])
        said |= line.get<std::string>().find("To many bad blocks on Skt3") != std::string::npos;
    EXPECT_TRUE(said) << j["event_log"].dump(1);
}

// An image whose words are stored low byte first puts the same words on the
// devices as its high-first twin; its dumps and read-back come out in its own
// order.
TEST_F(NandprogTest, LowFirstImagesReachTheDevicesAsTheSameWords) {
    std::vector<std::uint8_t> low = nandprog::demoImage(sim::NandGeometry(), 3);
    for (std::size_t i = 0; i + 1 < low.size(); i += 2) std::swap(low[i], low[i + 1]);
    writeImage("low.bin", low);
    const std::vector<std::string> common = {"--set", "Bad block handling type=1", "--bad", "2:1"};
    std::vector<std::string> a = {
        path("low.bin"), "--word-order", "low-first",  "--ops",         "erase,program,verify,read",
        "--dump",        path("dlow"),   "--read-out", path("read.bin")};
    a.insert(a.end(), common.begin(), common.end());
    ASSERT_EQ(nandprog(a).status, 0);
    std::vector<std::string> b = {path("small.bin"), "--ops", "erase,program,verify", "--dump", path("dhigh")};
    b.insert(b.end(), common.begin(), common.end());
    ASSERT_EQ(nandprog(b).status, 0);

    const auto lowDump = fileBytes(path("dlow/socket1.bin"));
    EXPECT_EQ(std::vector<std::uint8_t>(lowDump.begin(), lowDump.begin() + static_cast<std::ptrdiff_t>(low.size())),
              low);
    EXPECT_EQ(fileBytes(path("read.bin")), low);
    // Socket 2 skips its bad block 1: compare the whole device, word for word.
    auto swapped = fileBytes(path("dlow/socket2.bin"));
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    const auto high = fileBytes(path("dhigh/socket2.bin"));
    ASSERT_GE(high.size(), swapped.size());
    EXPECT_TRUE(std::equal(swapped.begin(), swapped.end(), high.begin()));
}

// Files in the job's folder left by an output that was never completed.
std::vector<std::string> strayFiles(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().find(".nandprog-") != std::string::npos) out.push_back(e.path().string());
    return out;
}

// An output that cannot be written, or that is one of the job's inputs, ends
// the job before it runs, with one line; the inputs stay as they were.
TEST_F(NandprogTest, OutputsAreCheckedBeforeTheJobAndNeverReplaceAnInput) {
    const std::vector<std::uint8_t> image = fileBytes(path("small.bin"));
    {
        std::ofstream o(path("settings.txt"));
        o << "Bad block handling type = 1\n";
    }
    writeImage("plain.txt", {'x'});
    ASSERT_EQ(nandprog({path("small.bin"), "--settings", path("settings.txt"), "--ops", "erase,program", "--dump",
                        path("start")})
                  .status,
              0);
    const std::vector<std::uint8_t> start = fileBytes(path("start/socket1.bin"));
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--read-out", path("small.bin")}, "--read-out file '" + path("small.bin") + "' is also an input of the job"},
        {{"--report", path("settings.txt")}, "report file '" + path("settings.txt") + "' is also an input of the job"},
        {{"--start-from", path("start"), "--dump", path("start")}, "socket1.bin' is also an input of the job"},
        {{"--read-out", "/dev/full"}, "--read-out file '/dev/full' is not a regular file"},
        {{"--report", "/dev/full"}, "report file '/dev/full' is not a regular file"},
        {{"--report", path("folder")}, "is a folder, not a file"},
        {{"--report", path("nowhere/report.json")}, "cannot write report file"},
        {{"--dump", path("plain.txt")}, "is not a folder"},
        // Two outputs in one place: the later would replace the earlier.
        {{"--read-out", path("out.bin"), "--report", path("out.bin")},
         "report file '" + path("out.bin") + "' is also the --read-out file '" + path("out.bin") + "'"},
        {{"--report", path("d/socket2.bin"), "--dump", path("d")},
         "dump file '" + path("d/socket2.bin") + "' is also the report file"},
        {{"--report", path("d"), "--dump", path("./d/")},
         "--dump folder '" + path("./d/") + "' is also the report file"},
        // A read-only file in a folder the job may write would be replaced.
        {{"--report", path("kept.json")},
         "cannot write report file '" + path("kept.json") + "': the file is read-only"},
        {{"--dump", path("keptdump")},
         "cannot write dump file '" + path("keptdump/socket3.bin") + "': the file is read-only"},
    };
    fs::create_directories(path("folder"));
    writeImage("kept.json", {'{', '}'});
    fs::create_directories(path("keptdump"));
    writeImage("keptdump/socket3.bin", start);
    for (const char* kept : {"kept.json", "keptdump/socket3.bin"})
        fs::permissions(path(kept), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const Case& c : cases) {
        std::vector<std::string> args = {path("small.bin"), "--settings", path("settings.txt"), "--ops",
                                         "erase,program,verify,read"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = nandprog(args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "") << "the job ran: " << c.says;
        EXPECT_EQ(fileBytes(path("small.bin")), image);
        EXPECT_EQ(fileBytes(path("start/socket1.bin")), start);
        EXPECT_EQ(fileBytes(path("settings.txt")).size(), 28u);
        EXPECT_EQ(fileBytes(path("kept.json")), (std::vector<std::uint8_t>{'{', '}'}));
        EXPECT_EQ(fileBytes(path("keptdump/socket3.bin")), start);
        EXPECT_EQ(strayFiles(dir), std::vector<std::string>{});
    }
}

// A write that fails after the job (here: the file size limit) is an error,
// and the output it was for is not left half-written.
TEST_F(NandprogTest, AFailedWriteEndsWithStatusTwoAndLeavesNoFile) {
    const std::string dump = path("dump");
    const auto child = [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Outcome r = nandprog(
            {path("small.bin"), "--set", "Bad block handling type=1", "--ops", "erase,program", "--dump", dump});
        std::fputs(r.err.c_str(), stderr);
        if (r.out.find("PASS") != std::string::npos) std::fputs("said PASS\n", stderr);
        std::exit(r.status);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(2), "nandprog: cannot write dump file '.*socket1.bin'\n$");
    EXPECT_FALSE(fs::exists(fs::path(dump) / "socket1.bin"));
    EXPECT_EQ(strayFiles(dir), std::vector<std::string>{});
}

// A read takes one socket: the first still active, as the host chose it; the
// summary and the report say which.
TEST_F(NandprogTest, ReadTakesTheSocketTheHostChose) {
    const sim::NandGeometry g;
    const std::vector<std::uint8_t> image = fileBytes(path("small.bin"));
    // Each socket starts with blocks of its own.
    fs::create_directories(path("start"));
    std::vector<std::uint8_t> holds[5];
    for (int s = 1; s <= 4; ++s) {
        holds[s] = nandprog::demoImage(g, 4);
        for (std::size_t i = 0; i < holds[s].size(); i += g.pageBytes()) holds[s][i + 3] = static_cast<std::uint8_t>(s);
        writeImage("start/socket" + std::to_string(s) + ".bin", holds[s]);
    }
    struct Case {
        std::vector<std::string> args;
        int socket;
        const std::vector<std::uint8_t>& reads;
    } cases[] = {
        {{"--ops", "read", "--start-from", path("start")}, 1, holds[1]},
        {{"--ops", "read", "--start-from", path("start"), "--sockets", "3,4"}, 3, holds[3]},
        {{"--ops", "read", "--start-from", path("start"), "--sockets", "4,2"}, 2, holds[2]},
        {{"--ops", "erase,program,verify,read", "--sockets", "2,3"}, 2, image},
        // Socket 1 fails its program: the read goes to socket 2.
        {{"--ops", "erase,program,verify,read", "--fail", "program:1:1:0"}, 2, image},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {path("small.bin"), "--set",    "Bad block handling type=1", "--read-out",
                                         path("read.bin"),  "--report", path("report.json")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = nandprog(args);
        EXPECT_LE(r.status, 1) << r.err;
        EXPECT_NE(r.out.find("read: socket " + std::to_string(c.socket) + "\n"), std::string::npos) << r.out;
        std::ifstream in(path("report.json"));
        const nlohmann::json j = nlohmann::json::parse(in);
        EXPECT_EQ(j["read_socket"], c.socket);
        EXPECT_TRUE(fileBytes(path("read.bin")) == c.reads) << "socket " << c.socket;
    }
}

// Image data the scheme leaves out is named per socket: with the whole
// device allowed bad, Skip Bad Blocks programs block 0 only, and so does
// Block 0 Only. Blocks the scheme wrote with a page of its own in them
// (PalmOne's table page 15, HCC EFFS's list in the last page) or with pages
// left erased (the MLC scheme's pages 2 to 5 of block 0) were programmed.
TEST_F(NandprogTest, ImageBlocksHoldingDataThatWereNotProgrammedAreNamed) {
    struct Case {
        std::vector<std::string> sets;
        std::vector<std::uint32_t> missing;  // on every socket
        const char* says;                    // in each socket's line, or null
    } cases[] = {
        {{"Bad block handling type=1"}, {}, nullptr},
        {{"Bad block handling type=1", "BB: max allowed=2047"},
         {1, 2, 3},
         "; 3 image blocks holding data not programmed: 1, 2, 3\n"},
        {{"Bad block handling type=0xD1"}, {1, 2, 3}, "; 3 image blocks holding data not programmed: 1, 2, 3\n"},
        {{"Bad block handling type=0x62"}, {}, nullptr},
        {{"Bad block handling type=0x27"}, {}, nullptr},
        {{"Bad block handling type=0xA6"}, {}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {
            path("small.bin"), "--ops", "erase,program,verify", "--bad", "3:2", "--report", path("report.json")};
        for (const std::string& s : c.sets) args.insert(args.end(), {"--set", s});
        const Outcome r = nandprog(args);
        ASSERT_EQ(r.status, 0) << c.sets.back() << r.err << r.out;
        std::ifstream in(path("report.json"));
        const nlohmann::json j = nlohmann::json::parse(in);
        for (const char* s : {"1", "2", "3", "4"})
            EXPECT_EQ(j["sockets"][s]["image_blocks_not_programmed"], nlohmann::json(c.missing))
                << c.sets.back() << " socket " << s;
        const std::string said = c.says ? c.says : "image blocks holding data not programmed";
        std::size_t lines = 0;
        for (std::size_t at = r.out.find(said); at != std::string::npos; at = r.out.find(said, at + 1)) ++lines;
        EXPECT_EQ(lines, c.says ? 4u : 0u) << c.sets.back() << r.out;
    }
}

// A failure reads the same on every FPGA kind: the block, and the page of a
// page operation, also at block 0 page 0, and for the blank check the page
// whose word read wrong (the standard path's address adds the word's index
// to the page).
class FailureLocation : public NandprogTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FailureLocation, ReadsTheSameOnEveryFpgaKind) {
    const sim::NandGeometry g;
    // Sockets 3 and 4 start with a word that is not blank: socket 3 at block
    // 2 page 3 word 200, socket 4 at block 0 page 0 word 0.
    fs::create_directories(path("start"));
    std::vector<std::uint8_t> held(static_cast<std::size_t>(g.blockBytes()) * 3, 0xFF);
    held[(2u * g.pagesPerBlock + 3) * g.pageBytes() + 400] = 0x12;
    writeImage("start/socket3.bin", held);
    held.assign(held.size(), 0xFF);
    held[1] = 0xFE;
    writeImage("start/socket4.bin", held);
    struct Case {
        std::vector<std::string> args;
        std::string says[5];
        int block[5], page[5];  // the report's, per socket (-1: none)
    } cases[] = {
        {{"--ops", "blank", "--start-from", path("start")},
         {"", "pass", "pass", "FAIL blank check at block 2 page 3", "FAIL blank check at block 0 page 0"},
         {-1, -1, -1, 2, 0},
         {-1, -1, -1, 3, 0}},
        {{"--ops", "erase,program", "--fail", "program:1:0:0", "--fail", "erase:2:0", "--fail", "program:3:1:63"},
         {"", "FAIL program at block 0 page 0", "FAIL erase at block 0", "FAIL program at block 1 page 63", "pass"},
         {-1, 0, 0, 1, -1},
         {-1, 0, -1, 63, -1}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {path("small.bin"), "--set",    "Bad block handling type=1", "--fpga",
                                         GetParam(),        "--report", path("report.json")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = nandprog(args);
        EXPECT_EQ(r.status, 1) << r.err << r.out;
        std::ifstream in(path("report.json"));
        const nlohmann::json j = nlohmann::json::parse(in);
        for (int s = 1; s <= 4; ++s) {
            std::string said;
            int block = -1, page = -1;
            for (const auto& step : j["steps"]) {
                const std::string st = step["sockets"].value(std::to_string(s), "");
                if (said.empty() && st != "pass" && st != "-" && !st.empty()) said = st;
                for (const auto& rep : step["failure_reports"])
                    if (rep["sockets"][0] == s) {
                        block = rep.value("block", -1);
                        page = rep.value("page", -1);
                    }
            }
            if (said.empty()) said = "pass";
            EXPECT_EQ(said, c.says[s]) << GetParam() << " socket " << s;
            EXPECT_NE(r.out.find(c.says[s]), std::string::npos) << r.out;
            EXPECT_EQ(block, c.block[s]) << GetParam() << " socket " << s;
            EXPECT_EQ(page, c.page[s]) << GetParam() << " socket " << s;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailureLocation, ::testing::Values("standard", "accelerated", "streaming"));

}  // namespace
