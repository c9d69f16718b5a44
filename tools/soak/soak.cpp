// nandsoak: draws random jobs from seeds and runs each through nandprog, in
// a child process with a time limit, checking what must hold for every
// scheme. A broken invariant is printed with the runner's command line that
// reproduces the job.
//
//   nandsoak [--first SEED] [--jobs N] [--max-blocks B] [--timeout S]
//            [--schemes ID,ID..] [--digest] [--keep] [--dir DIR]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "bbm/BadBlockMgr.h"
#include "tools/main.h"
#include "tools/runner.h"
#include "tools/soak/check.h"
#include "tools/soak/job.h"

namespace fs = std::filesystem;

namespace {

std::vector<soak::SchemeInfo> registeredSchemes() {
    std::vector<soak::SchemeInfo> out;
    for (int i = 0; i < BadBlockMgr::BBSchemeCountGet(); ++i) {
        BadBlockMgr::BB_QUERY_FN f = BadBlockMgr::BBSchemeAt(i);
        void* id = nullptr;
        const char* name = "";
        if (!f || !f(BadBlockMgr::BB_QUERY_ID, &id)) continue;
        BadBlockMgr::BBSchemeGetName(f, &name);
        out.push_back({static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(id)), name ? name : ""});
    }
    return out;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes each socket's block hashes after the job: a line per socket, its
// number and then one hash per block (0 erased).
void writeFlash(nandprog::Runner& runner, const std::string& path, bool lowFirst) {
    std::ofstream o(path);
    sim::Programmer& prog = runner.programmer();
    const sim::NandGeometry& g = prog.devices[0].geometry();
    std::vector<std::uint8_t> block(g.blockBytes());
    for (int s = 1; s <= 4; ++s) {
        sim::NandDevice& dev = prog.socket(s);
        o << s;
        for (std::uint32_t b = 0; b < g.blocks; ++b) {
            bool erased = true;
            for (std::uint32_t p = 0; p < g.pagesPerBlock && erased; ++p) erased = dev.pageErased(b, p);
            std::uint64_t h = 0;
            if (!erased) {
                for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p) {
                    const std::vector<std::uint8_t> page = dev.pageRead(b, p);
                    std::copy(page.begin(), page.end(), block.begin() + std::ptrdiff_t(p) * g.pageBytes());
                }
                if (lowFirst)
                    for (std::size_t i = 0; i + 1 < block.size(); i += 2) std::swap(block[i], block[i + 1]);
                h = soak::blockHash(block.data(), block.size());
            }
            o << ' ' << std::hex << h << std::dec;
        }
        o << '\n';
    }
}

// Writes each socket's factory-bad blocks that lost their mark (a mark page
// reads a bit the factory's mark cleared) or that a program reached since
// their last erase: lines "SOCKET BLOCK lost" and "SOCKET BLOCK written".
void writeFactoryBad(nandprog::Runner& runner, const std::string& path) {
    std::ofstream o(path);
    sim::Programmer& prog = runner.programmer();
    for (int s = 1; s <= 4; ++s) {
        const sim::NandDevice& dev = prog.socket(s);
        const sim::NandGeometry& g = dev.geometry();
        const sim::NandFaults& f = dev.faults();
        const auto cleared = static_cast<std::uint16_t>(~f.badMark);
        for (const std::uint32_t b : dev.factoryBadBlocks()) {
            bool lost = false, written = false;
            for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p) {
                written = written || dev.pageProgrammed(b, p);
                const bool markPage = (p == 0 && f.markPage0) || (p == 1 && f.markPage1);
                if (markPage && (dev.unitRead(b, p, g.mainUnits) & cleared)) lost = true;
            }
            if (lost) o << s << ' ' << b << " lost\n";
            if (written) o << s << ' ' << b << " written\n";
        }
    }
}

// Whether every socket's contents fit a second job: a device written past
// its first 128 blocks makes a dump that a second job under the sanitizers or
// qemu reads too slowly to stay in its time.
bool dumpsFitASecondJob(nandprog::Runner& runner) {
    constexpr std::uint32_t kMost = 128;
    sim::Programmer& prog = runner.programmer();
    for (int s = 1; s <= 4; ++s) {
        const sim::NandDevice& dev = prog.socket(s);
        const sim::NandGeometry& g = dev.geometry();
        for (std::uint32_t b = g.blocks; b-- > kMost;)
            for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p)
                if (!dev.pageErased(b, p)) return false;
    }
    return true;
}

// Runs nandprog with the arguments in a child process; kills it after
// `seconds`. With dumpTo, the devices are dumped there through the runner
// (as its --dump does) when they fit a second job, so that a job whose dumps
// would be whole devices writes none.
soak::RunResult runChild(const std::vector<std::string>& args, const std::string& dir, const std::string& tag,
                         unsigned seconds, bool lowFirst, const std::string& dumpTo = {}) {
    soak::RunResult r;
    r.dir = dir;
    const std::string outPath = dir + "/" + tag + ".out", errPath = dir + "/" + tag + ".err";
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = fork();
    if (pid == 0) {
        int rc = 2;
        {
            std::ofstream out(outPath), err(errPath);
            std::vector<std::string> a{"nandprog"};
            a.insert(a.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& s : a) argv.push_back(s.data());
            argv.push_back(nullptr);
            // Sanitizer reports go to the real stderr: send it to the file too.
            const int fd = open(errPath.c_str(), O_WRONLY | O_APPEND);
            if (fd >= 0) dup2(fd, STDERR_FILENO);
            const std::string flash = dir + "/" + tag + ".flash", bad = dir + "/" + tag + ".bad";
            rc = nandprog::run(static_cast<int>(a.size()), argv.data(), out, err, false,
                               [&](nandprog::Runner& runner, const nandprog::JobOutcome& outcome) {
                                   writeFlash(runner, flash, lowFirst);
                                   writeFactoryBad(runner, bad);
                                   if (!dumpTo.empty() && !outcome.error && dumpsFitASecondJob(runner))
                                       runner.dump(dumpTo);
                               });
        }
        _exit(rc);
    }
    if (pid < 0) {
        r.exitCode = -1;
        return r;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!r.timedOut) {
        if (WIFEXITED(status))
            r.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            r.signal = WTERMSIG(status);
    }
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"nandsoak: random jobs over every registered scheme, with invariants"};
    std::uint64_t first = 1;
    std::uint32_t jobs = 20, maxBlocks = 6;
    unsigned timeout = 300;
    std::string schemesOpt, dir;
    bool digestOnly = false, keep = false, verbose = false;
    app.add_option("--first", first, "seed of the first job");
    app.add_option("--jobs", jobs, "how many jobs");
    app.add_option("--max-blocks", maxBlocks, "largest image, in blocks");
    app.add_option("--timeout", timeout, "seconds one run may take");
    app.add_option("--schemes", schemesOpt, "only these scheme numbers (comma-separated)");
    app.add_option("--dir", dir, "work folder (default: a new one under the temporary folder)");
    app.add_flag("--digest", digestOnly, "print a digest of each job's results instead of checking");
    app.add_flag("--keep", keep, "keep the folders of jobs that broke an invariant");
    app.add_flag("--verbose", verbose, "a line for every job");
    CLI11_PARSE(app, argc, argv);

    std::vector<soak::SchemeInfo> schemes = registeredSchemes();
    if (!schemesOpt.empty()) {
        std::vector<soak::SchemeInfo> only;
        std::stringstream in(schemesOpt);
        for (std::string t; std::getline(in, t, ',');) {
            const std::uint32_t id = static_cast<std::uint32_t>(std::stoul(t, nullptr, 0));
            for (const auto& s : schemes)
                if (s.id == id) only.push_back(s);
        }
        schemes = only;
    }
    if (schemes.empty()) {
        std::cerr << "nandsoak: no scheme to draw from\n";
        return 2;
    }
    if (dir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "nandsoak-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            std::cerr << "nandsoak: cannot make a work folder\n";
            return 2;
        }
        dir = tmpl;
    }
    fs::create_directories(dir);

    const soak::Device dev;
    std::uint32_t broken = 0, ran = 0;
    for (std::uint64_t seed = first; seed < first + jobs; ++seed) {
        const soak::Job job = soak::draw(seed, schemes, dev, maxBlocks);
        const std::string jd = dir + "/job-" + std::to_string(seed);
        fs::create_directories(jd);
        std::vector<std::string> found;
        // A second job starts from the first one's dumps; a scheme that writes
        // at the device's end leaves none, and the job ends after the first.
        const std::string dumps = jd + "/first";
        const soak::RunResult r1 = runChild(job.args(jd, false, true, false), jd, "first", timeout, job.lowFirst,
                                            job.second ? dumps : std::string());
        for (const std::string& s : soak::checkRun(job, false, r1, dev)) found.push_back("first job: " + s);
        if (!job.faults.empty() && !digestOnly) {
            const std::string cd = jd + "/clean";
            fs::create_directories(cd);
            const soak::RunResult r0 = runChild(job.args(cd, false, false), cd, "first", timeout, job.lowFirst);
            for (const std::string& s : soak::checkFaultsStayPut(job, r1, r0)) found.push_back(s);
        }
        soak::RunResult r2;
        if (job.second && (r1.exitCode == 0 || r1.exitCode == 1) && fs::is_directory(dumps)) {
            r2 = runChild(job.args(jd, true), jd, "second", timeout, job.lowFirst);
            for (const std::string& s : soak::checkRun(job, true, r2, dev)) found.push_back("second job: " + s);
        }
        if (verbose)
            std::cout << "seed " << seed << " scheme 0x" << std::hex << job.scheme.id << std::dec << " exit "
                      << r1.exitCode
                      << (job.second && r2.exitCode != -1 ? " then " + std::to_string(r2.exitCode) : std::string())
                      << ": " << (r1.exitCode == 2 ? r1.err : std::string("\n")) << "  "
                      << soak::commandLine(job.args("soak-" + std::to_string(seed), false)) << '\n';
        if (digestOnly) {
            std::cout << seed << ' ' << std::hex << soak::digest(r1) << std::dec << '\n';
        } else if (!found.empty()) {
            ++broken;
            const std::string here = "soak-" + std::to_string(seed);
            std::cout << "seed " << seed << " (scheme 0x" << std::hex << job.scheme.id << std::dec << " \""
                      << job.scheme.name << "\"):\n";
            for (const std::string& s : found) std::cout << "  " << s << '\n';
            std::cout << "  reproduce: mkdir -p " << here << " && " << soak::commandLine(job.args(here, false)) << '\n';
            if (job.second) std::cout << "  then:      " << soak::commandLine(job.args(here, true)) << '\n';
        }
        if (found.empty() || !keep) fs::remove_all(jd);
        ++ran;
    }
    if (!keep) fs::remove_all(dir);
    if (!digestOnly)
        std::cout << "nandsoak: " << ran << " jobs from seed " << first << ", " << broken << " broke an invariant\n";
    return broken ? 1 : 0;
}
