// Two fixed jobs on each FPGA kind leave exactly these results: the step
// results and failure reports with the map of where each block went, the
// event log, the programmer time to the nanosecond, every counter of the
// FPGA and the four devices, the dumps and what read found. The figures are
// digests (FNV-1a 64 over the values in a fixed text form, or over the
// files' bytes) so that any change in what the models do shows here; the
// native and the 32-bit big-endian build must both reproduce them. The
// models' timings are pinned to the set the figures were taken with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "support/job_rig.h"
#include "tools/runner.h"

namespace {

namespace fs = std::filesystem;

// Passing an earlier digest as h continues it, and empty text gives h back unchanged. The loop
// takes unsigned char because plain char is signed on some targets: a byte of 0x80 or more would
// then be sign-extended before the xor, and the two builds would disagree.
std::uint64_t fnv(const std::string& text, std::uint64_t h = 0xcbf29ce484222325ull) {
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Hashes the length before the content, so a file holding abc is hashed as "3:abc". A file that
// cannot be opened gives no error: it hashes as "0:", the same as an empty one, and shows only as
// a figure that differs.
std::uint64_t fileDigest(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return fnv(std::to_string(bytes.size()) + ":" + bytes);
}

// The timings the figures were taken with.
void pinTimings(sim::Programmer& p) {
    // Bound by reference so that the assignments reach the model itself; a copy would leave its
    // timings as they were.
    sim::FpgaTiming& f = p.fpga.timing();
    f.accessNs = 100;
    f.seqCycleNs = 50;
    f.seqPollNs = 200;
    f.seqTimeoutPolls = 10000;
    f.smBusyReads = 2;
    f.msSectorNs = 20000;
    f.msBusyReads = 2;
    for (sim::NandDevice& d : p.devices) {
        sim::NandTiming& t = d.timing();
        t.readNs = 25000;
        t.programNs = 300000;
        t.eraseNs = 2000000;
        t.resetNs = 5000;
        t.readPolls = 1;
        t.programPolls = 2;
        t.erasePolls = 3;
        t.resetPolls = 1;
    }
}

// The spaces, the order of the fields and the line ends are all hashed, so changing the format
// changes the results figure of every job. The int casts make the lanes print as numbers even if
// their type is a byte, which a stream would write as a character.
std::string resultsText(const nandprog::JobOutcome& out) {
    std::ostringstream os;
    for (const sim::StepResult& s : out.steps) {
        os << sim::stepName(s.step) << ' ' << s.ran << ' ' << s.result << ' ' << int(s.lanesBefore) << ' '
           << int(s.lanesFailed);
        // The error's source line and file are hashed along with its code. A null text is written
        // as "(null)" so that it differs from an empty one and is not dereferenced.
        if (s.error)
            os << " error " << s.error->code << ' ' << s.error->line << ' ' << s.error->file << ' '
               << (s.error->text ? *s.error->text : "(null)");
        for (const auto& r : s.reports)
            os << " report " << r.op << ' ' << int(r.lanes) << ' ' << r.address << ' ' << r.data;
        os << '\n';
    }
    // Sockets count from 1; slot 0 is not read. A map entry from 3 to 4 is written as " 3>4".
    for (int s = 1; s <= 4; ++s) {
        const nandprog::SocketOutcome& so = out.sockets[s];
        os << "socket " << s << ' ' << so.used << ' ' << so.blocksWritten << " bad";
        for (std::uint32_t b : so.factoryBad) os << ' ' << b;
        os << " map";
        for (const auto& [l, p] : so.map) os << ' ' << l << '>' << p;
        os << '\n';
    }
    return os.str();
}

// The separator after each line keeps the line boundaries in the digest: "ab", "c" and "a", "bc"
// would otherwise hash alike.
std::string logText(const nandprog::JobOutcome& out) {
    std::string s;
    for (const std::string& l : out.eventLog) s += l + '\x1f';
    return s;
}

std::string countersText(sim::Programmer& p) {
    std::ostringstream os;
    const sim::FpgaCounters& f = p.fpga.counters();
    os << f.reads << ' ' << f.writes << ' ' << f.gangWrites << ' ' << f.gangReads << ' ' << f.seqPrograms << ' '
       << f.seqCompares << ' ' << f.cyclesLost << ' ' << f.seqStartsBusy << ' ' << f.seqStartsNoBus << ' ' << f.msLoads
       << ' ' << f.msSectors << ' ' << f.msStartsBusy << '\n';
    for (const sim::NandDevice& d : p.devices) {
        const sim::NandCounters& c = d.counters();
        os << c.commands << ' ' << c.addressCycles << ' ' << c.dataInCycles << ' ' << c.dataOutCycles << ' '
           << c.statusReads << ' ' << c.idCommands << ' ' << c.pageLoads << ' ' << c.programs << ' ' << c.erases << ' '
           << c.resets << ' ' << c.ignoredCycles;
        // Only blocks whose erase count is not 1 are listed, which keeps the text short: block 5
        // gives " 5x0" if it was never erased, " 5x2" if erased twice, and nothing if erased once.
        for (std::uint32_t b = 0; b < d.geometry().blocks; ++b)
            if (d.eraseCount(b) != 1) os << ' ' << b << 'x' << d.eraseCount(b);
        os << '\n';
    }
    return os.str();
}

// The table at the end fills these by position, and the test prints them in this order, so a
// reordering must be made in all three places.
struct Figures {
    std::uint64_t results, log, modelNs, counters, dumps, readOut;
};

// The name becomes part of both the test's name and its folder's, so it must be unique and hold
// only letters, digits or underscores.
struct JobCase {
    const char* name;
    nandprog::FpgaKind kind;
    bool faults;
    Figures want;
};
// GoogleTest finds this by argument type, so it must stay in the namespace of JobCase; without it
// a failing case is shown as raw bytes.
void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

class ReferenceJob : public ::testing::TestWithParam<JobCase> {};

TEST_P(ReferenceJob, LeavesTheseResultsTimesCountersAndDumps) {
    const JobCase& c = GetParam();
    const fs::path dir =
        fs::path(testing::TempDir()) / (std::string("reference_job_") + c.name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        const std::vector<u8> img = testsupport::randomImage(24, 15);
        // The inner scope closes the stream, so the whole image is on disk before the runner is
        // given its path.
        std::ofstream o(dir / "image.bin", std::ios::binary);
        o.write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    }
    nandprog::JobSpec spec;
    spec.image = (dir / "image.bin").string();
    spec.fpga = c.kind;
    spec.ops = {"erase", "blank", "program", "verify", "read"};
    spec.settings.push_back({"Bad block handling type", std::uint32_t{1}});
    spec.readOut = (dir / "read.bin").string();
    spec.bad[2] = {3, 7};
    spec.bad[3] = {20};
    spec.bad[4] = {1, 1500};
    if (c.faults) {
        // Without the blank check, so that the word that reads wrong is first
        // read by the verify.
        spec.ops = {"erase", "program", "verify", "read"};
        // Sockets 2 and 1 get one failing operation each, and socket 3 the wrong read further
        // down; socket 4 is given no fault.
        spec.faults.push_back({nandprog::Fault::Program, 2, 10, 4});
        spec.faults.push_back({nandprog::Fault::Erase, 1, 900, 0});
    }
    nandprog::Runner runner(spec);
    sim::Programmer& p = runner.programmer();
    // Must come before run, since the time figure depends on these values.
    pinTimings(p);
    if (c.faults) {
        // A word of socket 3 reads wrong.
        sim::NandFaults f = p.socket(3).faults();
        f.bitFlips.push_back({24, 17, 300, 0x0101, 0xFFFFFFFFu});
        // f is a copy, so the added flip counts only once it is set back. Starting from the
        // socket's present faults keeps those already there.
        p.socket(3).faultsSet(f);
    }
    const nandprog::JobOutcome out = runner.run();
    // This and the dump must precede the digests below, which would take an absent file for an
    // empty one.
    runner.readOutCommit();
    runner.dump((dir / "dump").string());

    Figures got{};
    got.results = fnv(resultsText(out));
    got.log = fnv(logText(out));
    got.modelNs = p.fpga.nowNs();
    got.counters = fnv(countersText(p));
    got.dumps = 0xcbf29ce484222325ull;
    // Each file's digest, as decimal text, is hashed onto the figure so far, so the order counts:
    // two sockets with exchanged dumps give another figure.
    for (int s = 1; s <= 4; ++s)
        got.dumps = fnv(std::to_string(fileDigest(dir / "dump" / ("socket" + std::to_string(s) + ".bin"))), got.dumps);
    got.readOut = fileDigest(dir / "read.bin");

    std::ostringstream all;
    // Prints the figures as a Figures initialiser, hexadecimal but for the time, ready to go into
    // the table after an intended change. Leading zeros are dropped, so a value may have fewer
    // than 16 digits.
    all << std::hex << "{0x" << got.results << "ull, 0x" << got.log << "ull, " << std::dec << got.modelNs << "ull, 0x"
        << std::hex << got.counters << "ull, 0x" << got.dumps << "ull, 0x" << got.readOut << "ull}";
    // The checks are EXPECT, so one run shows every figure that moved. Results and counters also
    // print the text behind their digest, which can be compared with that of a run that matches.
    EXPECT_EQ(got.results, c.want.results) << resultsText(out) << all.str();
    EXPECT_EQ(got.log, c.want.log) << all.str();
    EXPECT_EQ(got.modelNs, c.want.modelNs) << all.str();
    EXPECT_EQ(got.counters, c.want.counters) << countersText(p) << all.str();
    EXPECT_EQ(got.dumps, c.want.dumps) << all.str();
    EXPECT_EQ(got.readOut, c.want.readOut) << all.str();
    // A job whose figures say nothing would pass as well: these must fail.
    if (c.faults)
        EXPECT_FALSE(out.passed());
    else
        EXPECT_TRUE(out.passed()) << resultsText(out);
    // Reached after a mismatch too, as EXPECT does not return; an exception would skip it and
    // leave the folder behind.
    fs::remove_all(dir);
}

using K = nandprog::FpgaKind;
// Some figures agree across the table: the three jobs without faults share their results and
// dumps, the three with faults share their dumps, and all six share the read-out. A change that
// moves one of these for a single FPGA kind makes the kinds disagree. Times and counters differ in
// every case.
INSTANTIATE_TEST_SUITE_P(
    Jobs, ReferenceJob,
    ::testing::Values(JobCase{"standard",
                              K::Standard,
                              false,
                              {0x944d6ac1bd60d051ull, 0x1fb02043197b8979ull, 6819873200ull, 0x4e83d80bdb24909eull,
                               0x4677a9132aee2560ull, 0xec06353ec78dfb15ull}},
                      JobCase{"standardFaults",
                              K::Standard,
                              true,
                              {0xa9a36a03146a7b0cull, 0x1fb02043197b8979ull, 6441567000ull, 0xa417dacf41a471aeull,
                               0xe81f520639281a5aull, 0xec06353ec78dfb15ull}},
                      JobCase{"accelerated",
                              K::Accelerated,
                              false,
                              {0x944d6ac1bd60d051ull, 0x2fb7a66065d2044ull, 6880368500ull, 0xf41138d233595085ull,
                               0x4677a9132aee2560ull, 0xec06353ec78dfb15ull}},
                      JobCase{"acceleratedFaults",
                              K::Accelerated,
                              true,
                              {0x6b4c48c9c908a876ull, 0xef7ae573efcab30full, 6777755500ull, 0xff75ed28ce1a3b2aull,
                               0xe81f520639281a5aull, 0xec06353ec78dfb15ull}},
                      JobCase{"streaming",
                              K::Streaming,
                              false,
                              {0x944d6ac1bd60d051ull, 0xa4f49523d1241935ull, 7221750500ull, 0xb32d742b569046f6ull,
                               0x4677a9132aee2560ull, 0xec06353ec78dfb15ull}},
                      JobCase{"streamingFaults",
                              K::Streaming,
                              true,
                              {0x7f0acb47fbb0e488ull, 0xd596db0bd8fdae98ull, 7028986500ull, 0x5ebff052d15aeb4full,
                               0xe81f520639281a5aull, 0xec06353ec78dfb15ull}}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
