// How the job runner reads an operator's settings and command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "tools/jobspec.h"
#include "tools/settings.h"

namespace {

using nandprog::parseSetting;
using nandprog::UsageError;

// A value becomes a std::uint32_t only when the whole of it reads as a decimal or 0x number that
// fits 32 bits. Otherwise it stays text instead of being refused: 4294967296 is one past
// 0xFFFFFFFF, and "0x" has no digits. Blanks around the name and the value are dropped.
TEST(Settings, NumbersInDecimalOrHexOtherwiseText) {
    struct Case {
        const char* text;
        const char* name;
        // Chooses which of the next two fields is compared; the other is a filler.
        bool number;
        std::uint32_t value;
        const char* str;
    } cases[] = {
        {"Bad block handling type=1", "Bad block handling type", true, 1, ""},
        {"  QMP Partition 1 Start = 0x40 ", "QMP Partition 1 Start", true, 0x40, ""},
        {"X=0xFFFFFFFF", "X", true, 0xFFFFFFFFu, ""},
        {"X=4294967296", "X", false, 0, "4294967296"},  // too large for a number: text
        {"Name=abc 12", "Name", false, 0, "abc 12"},
        {"Name=0x", "Name", false, 0, "0x"},
        {"Name=", "Name", false, 0, ""},
    };
    for (const Case& c : cases) {
        const nandprog::Setting s = parseSetting(c.text);
        EXPECT_EQ(s.name, c.name) << c.text;
        if (c.number) {
            // The assertion has to come before std::get, which throws on the wrong alternative and
            // would end the test without naming the input.
            ASSERT_TRUE(std::holds_alternative<std::uint32_t>(s.value)) << c.text;
            EXPECT_EQ(std::get<std::uint32_t>(s.value), c.value) << c.text;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(s.value)) << c.text;
            EXPECT_EQ(std::get<std::string>(s.value), c.str) << c.text;
        }
    }
    // It is the name that must be there: "Name=" above passes with an empty text, while " = 5" has
    // nothing but a blank before the sign.
    EXPECT_THROW(parseSetting("no equals sign"), UsageError);
    EXPECT_THROW(parseSetting(" = 5"), UsageError);
}

TEST(Settings, FileLinesWithCommentsAndTheFailingLine) {
    // The process id keeps two runs of the suite at the same time from writing to one file.
    const std::string path = testing::TempDir() + "settings_test_" + std::to_string(::getpid()) + ".txt";
    {
        // The inner block closes the stream, so the text is on disk before the parser opens the
        // path.
        std::ofstream out(path);
        out << "# job settings\n\nBad block handling type = 1   # skip\nVerify After Programming = 0x1\n";
    }
    const auto s = nandprog::parseSettingsFile(path);
    // Four lines give two settings: the comment line and the blank one add no entry, and the "#
    // skip" after a value is cut off.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].name, "Bad block handling type");
    EXPECT_EQ(std::get<std::uint32_t>(s[1].value), 1u);
    {
        std::ofstream out(path);
        out << "A = 1\nbroken line\n";
    }
    try {
        nandprog::parseSettingsFile(path);
        // Reached when nothing was thrown; FAIL() returns from the test, so the later steps do not
        // run.
        FAIL();
    } catch (const UsageError& e) {
        // Lines count from 1, and one bad line fails the whole file: the good "A = 1" before it is
        // not handed back.
        EXPECT_EQ(std::string(e.what()), path + ":2: setting 'broken line' is not of the form Name=value");
    }
    // A line in error is shown quoted, cut to a readable length, its control
    // characters escaped: a terminal's escape sequence never reaches it.
    {
        std::ofstream out(path);
        out << "A = 1\n\x1b[2J\x1b]0;owned\x07\t" << std::string(900000, 'x') << "\n";
    }
    try {
        nandprog::parseSettingsFile(path);
        FAIL();
    } catch (const UsageError& e) {
        const std::string said = e.what();
        // The cut is made on the raw bytes, before escaping. The two escape sequences and the tab
        // are 15 bytes, so 45 of the x's bring the quoted part to 60, and 15 + 900000 gives the
        // 900015 reported. The escaped text is longer than 60 characters.
        EXPECT_EQ(said, path + ":2: setting '\\x1b[2J\\x1b]0;owned\\x07\\t" + std::string(45, 'x') +
                            "'... (900015 bytes) is not of the form Name=value");
    }
    std::remove(path.c_str());
    // The file has just been removed, so this is the case of a path that cannot be opened; it
    // reports the same exception type as a malformed line.
    EXPECT_THROW(nandprog::parseSettingsFile(path), UsageError);
}

// Runs the parser on an argv like the one main gets, with the program name in front. The name must
// be inserted before the pointers are collected, since the insertion moves the strings. Taking
// args by value gives writable characters that live until the parser returns.
nandprog::JobSpec parse(std::vector<std::string> args) {
    args.insert(args.begin(), "nandprog");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return nandprog::parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, ParsesAJob) {
    const auto spec = parse({"img.bin", "--set", "Bad block handling type=1", "--ops", "id,program", "--sockets", "1,3",
                             "--bad", "2:10,0x20", "--bad", "2:30", "--fail", "program:3:100:5", "--fail",
                             "erase:1:200", "--fpga", "accelerated", "--word-order", "low-first"});
    EXPECT_FALSE(spec.demo);
    EXPECT_EQ(spec.image, "img.bin");
    ASSERT_EQ(spec.settings.size(), 1u);
    EXPECT_EQ(spec.ops, (std::vector<std::string>{"id", "program"}));
    EXPECT_EQ(spec.sockets, (std::vector<int>{1, 3}));
    // The list is indexed by the socket number as typed, not by one less. The second --bad for
    // socket 2 adds to the first: 10 and 0x20, then 30.
    EXPECT_EQ(spec.bad[2], (std::vector<std::uint32_t>{10, 0x20, 30}));
    ASSERT_EQ(spec.faults.size(), 2u);
    EXPECT_EQ(spec.faults[0].kind, nandprog::Fault::Program);
    EXPECT_EQ(spec.faults[0].socket, 3);
    EXPECT_EQ(spec.faults[0].block, 100u);
    EXPECT_EQ(spec.faults[0].page, 5u);
    EXPECT_EQ(spec.faults[1].kind, nandprog::Fault::Erase);
    EXPECT_EQ(spec.fpga, nandprog::FpgaKind::Accelerated);
    EXPECT_TRUE(spec.imageLowByteFirst);
}

// --set, --bad and --fail take one value each; the image may stand before,
// between or after them.
TEST(CommandLine, TheImageStandsAnywhere) {
    // In the last row just the first equals sign parts the option from its value; the second
    // belongs to the setting, which still reads as a name and 0x1A.
    const std::vector<std::vector<std::string>> orders = {
        {"img.bin", "--set", "Bad block handling type=0x1A", "--bad", "2:3", "--fail", "erase:1:9"},
        {"--set", "Bad block handling type=0x1A", "img.bin", "--bad", "2:3", "--fail", "erase:1:9"},
        {"--set", "Bad block handling type=0x1A", "--bad", "2:3", "--fail", "erase:1:9", "img.bin"},
        {"--fail", "erase:1:9", "--bad", "2:3", "--set", "Bad block handling type=0x1A", "img.bin"},
        {"--bad", "2:3", "img.bin", "--fail", "erase:1:9", "--set", "Bad block handling type=0x1A"},
        {"--set=Bad block handling type=0x1A", "--bad=2:3", "--fail=erase:1:9", "img.bin"},
    };
    for (const auto& args : orders) {
        std::string line;
        for (const auto& a : args) line += " " + a;
        const auto spec = parse(args);
        EXPECT_EQ(spec.image, "img.bin") << line;
        ASSERT_EQ(spec.settings.size(), 1u) << line;
        EXPECT_EQ(spec.settings[0].name, "Bad block handling type") << line;
        EXPECT_EQ(std::get<std::uint32_t>(spec.settings[0].value), 0x1Au) << line;
        EXPECT_EQ(spec.bad[2], (std::vector<std::uint32_t>{3})) << line;
        ASSERT_EQ(spec.faults.size(), 1u) << line;
        EXPECT_EQ(spec.faults[0].block, 9u) << line;
    }
    // Repeated, each keeps its own value, in order.
    const auto spec = parse({"--set", "A=1", "--set", "B=2", "img.bin", "--bad", "1:4", "--bad", "1:5,6"});
    ASSERT_EQ(spec.settings.size(), 2u);
    EXPECT_EQ(spec.settings[1].name, "B");
    EXPECT_EQ(spec.bad[1], (std::vector<std::uint32_t>{4, 5, 6}));
}

TEST(CommandLine, RejectsWhatItCannotRun) {
    // The reasons differ by row: "1024x32x512+16" lacks the bus width, 511 main bytes are no whole
    // number of 16-bit words, an 8-bit bus has no byte order to choose, and a flip mask of 0
    // changes no bit.
    const std::vector<std::vector<std::string>> bad = {
        {"img", "--ops", "erase,flash"},
        {"img", "--sockets", "5"},
        {"img", "--bad", "2"},
        {"img", "--bad", "0:1"},
        {"img", "--fail", "program:1:2"},
        {"img", "--fpga", "turbo"},
        {"img", "--no-such-option"},
        {"--ops", "id"},
        {"img", "--word-order", "middle"},
        {"img", "--bad", "1:x"},
        // An empty list, and a list with an empty item.
        {"img", "--ops", ""},
        {"img", "--sockets", ""},
        {"img", "--ops", ","},
        {"img", "--ops", "erase,"},
        {"img", "--ops", "erase,,blank"},
        {"img", "--sockets", "1,"},
        {"img", "--bad", "1:"},
        {"img", "--bad", "1:1,"},
        {"img", "--fail", "erase:1:1:"},
        {"img", "--fail", "erase:1::1"},
        // Faults and images that could never be met.
        {"img", "--fail", "wear:1:1:0"},
        {"img", "--fail", "flip:1:1:1:1:0"},
        {"--random-image", "0:1"},
        {"--random-image", ""},
        {"img", "--geometry", "1024x32x512+16"},
        {"img", "--geometry", "1024x32x512+16/x32"},
        {"img", "--geometry", "1024x32x511+16/x16"},
        {"img", "--geometry", "1024x32x512+16/x8", "--word-order", "low-first"},
        // A second value after --set is a second image.
        {"img", "--set", "A=1", "B=2"},
        {"a.bin", "b.bin"},
    };
    for (const auto& args : bad) {
        // Another exception type, such as one escaping from a number conversion, fails here too.
        EXPECT_THROW(parse(args), UsageError) << args.back();
    }
    // No arguments at all means the demo, whereas options without an image, as in "--ops id"
    // above, are refused.
    EXPECT_TRUE(parse({}).demo);
}

// --help names every form the parser accepts: each example here parses, and
// the form it is an example of is in the help.
TEST(CommandLine, HelpNamesEveryFormItAccepts) {
    std::string help;
    try {
        parse({"--help"});
        FAIL() << "--help is no job";
    } catch (const nandprog::HelpRequested& e) {
        // The help text arrives as the exception's message, so it is copied out before the handler
        // ends.
        help = e.what();
    }
    // The example goes to the parser and the other string is searched for in the help exactly as
    // written, so rewording a placeholder there means changing it here. The --random-bad example
    // stands twice because it has two names to find.
    struct Form {
        std::vector<std::string> example;
        const char* named;
    } forms[] = {
        {{"img.bin"}, "image"},
        {{"--demo"}, "--demo"},
        {{"--schemes"}, "--schemes"},
        {{"--random-image", "4224:7"}, "BYTES:SEED"},
        {{"img", "--set", "A=1"}, "Name=value"},
        {{"img", "--bad", "1:2,3"}, "SOCKET:BLOCK,BLOCK"},
        {{"img", "--random-bad", "3", "--seed", "9"}, "--random-bad"},
        {{"img", "--random-bad", "3", "--seed", "9"}, "--seed"},
        {{"img", "--sockets", "1,3"}, "--sockets"},
        {{"img", "--fail", "program:1:2:3"}, "program:SOCKET:BLOCK:PAGE"},
        {{"img", "--fail", "erase:1:2"}, "erase:SOCKET:BLOCK"},
        {{"img", "--fail", "flip:1:2:3:4:0x10"}, "flip:SOCKET:BLOCK:PAGE:COLUMN:MASK"},
        {{"img", "--fail", "wear:1:2:3"}, "wear:SOCKET:BLOCK:READS"},
        {{"img", "--fail", "busy:1"}, "busy:SOCKET"},
        {{"img", "--fpga", "standard"}, "standard"},
        {{"img", "--fpga", "accelerated"}, "accelerated"},
        {{"img", "--fpga", "streaming"}, "streaming"},
        {{"img", "--word-order", "high-first"}, "high-first"},
        {{"img", "--word-order", "low-first"}, "low-first"},
        {{"img", "--geometry", "1024x64x2048+64/x8"}, "BLOCKSxPAGESxMAIN+SPARE/xBUS"},
        {{"img", "--start-from", "dir"}, "--start-from"},
        {{"img", "--dump", "dir"}, "--dump"},
        {{"img", "--report", "r.json"}, "--report"},
        {{"img", "--read-out", "r.bin"}, "--read-out"},
        {{"img", "--quiet"}, "--quiet"},
    };
    for (const Form& f : forms) {
        EXPECT_NO_THROW(parse(f.example)) << f.named;
        EXPECT_NE(help.find(f.named), std::string::npos) << f.named << " is not in the help:\n" << help;
    }
    for (const char* op : {"id", "erase", "blank", "program", "verify", "read"}) {
        EXPECT_NO_THROW(parse({"img", "--ops", op})) << op;
        const std::string o = op;
        // A bare "id" or "read" could match inside a longer word, so a comma must touch the name;
        // accepting it on either side covers both the first and the last item of a list.
        EXPECT_TRUE(help.find(o + ",") != std::string::npos || help.find("," + o) != std::string::npos) << op;
    }
    // The read takes the socket the host chooses.
    EXPECT_NE(help.find("the host chooses"), std::string::npos) << help;
}

}  // namespace
