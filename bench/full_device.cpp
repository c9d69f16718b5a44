// The full-device job as an operator runs it: nandprog with a 2,048-block
// image (553.6 MB) on four sockets, erase, blank check, program and verify,
// on each FPGA kind, without and with --dump, and once more starting from
// those dumps (--start-from: four full devices loaded one after another),
// beside a plain memcpy of the same bytes into fresh memory (4 x 553.6 MB,
// the fastest of three runs).
//
// Each job runs in a process of its own, so that its peak memory
// (ru_maxrss) is its own. Printed per job: the wall time of the whole
// nandprog run (devices, job, summary and its map, dumps), its ratio to the
// memcpy, the peak memory, and whether they are within the bounds: wall
// time at most 4x the memcpy on the accelerated and streaming FPGA and 8x on
// the standard FPGA (jobs without dumps: writing and reading them is the
// file system's time), peak memory at most the image's size plus 128 MiB.
//
// Usage: bench_full_device [standard|accelerated|streaming]...  (default
// all three). The image and dumps go to a folder under $TMPDIR (or /tmp),
// removed afterwards; a job that failed has its summary or error printed
// first. Exit status 0 when every bound is met.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/nand/NandDevice.h"
#include "tools/main.h"

namespace {

namespace fs = std::filesystem;

const sim::NandGeometry GEO = sim::NandGeometry::x16Default();
const std::uint64_t IMAGE_BYTES = static_cast<std::uint64_t>(GEO.blockBytes()) * GEO.blocks;

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Main areas of pseudo-random bytes, spare areas erased (every block's
// factory mark reads good).
void writeImage(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint8_t> block(GEO.blockBytes(), 0xFF);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    const std::uint32_t mainBytes = GEO.mainUnits * GEO.unitBytes();
    for (std::uint32_t b = 0; b < GEO.blocks; ++b) {
        for (std::uint32_t p = 0; p < GEO.pagesPerBlock; ++p)
            for (std::uint32_t i = 0; i < mainBytes; i += 8) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                std::memcpy(&block[static_cast<std::size_t>(p) * GEO.pageBytes() + i], &x, 8);
            }
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

struct Run {
    double seconds = 0;
    double peakMiB = 0;
    int status = -1;
};

// Runs fn in a child process; fn answers an exit status and the seconds it
// measured.
template <class Fn>
Run inChild(Fn fn) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        double s = 0;
        const int status = fn(s);
        if (write(fds[1], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) _exit(3);
        _exit(status);
    }
    close(fds[1]);
    Run r;
    if (read(fds[0], &r.seconds, sizeof r.seconds) != static_cast<ssize_t>(sizeof r.seconds)) r.seconds = -1;
    close(fds[0]);
    int ws = 0;
    rusage u{};
    wait4(pid, &ws, 0, &u);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    r.peakMiB = static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
    return r;
}

// 4 x the image's bytes copied into freshly mapped memory.
int memcpyFresh(double& seconds) {
    void* src = mmap(nullptr, IMAGE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (src == MAP_FAILED) return 2;
    std::memset(src, 0x5A, IMAGE_BYTES);
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 4; ++k) {
        void* dst = mmap(nullptr, IMAGE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (dst == MAP_FAILED) return 2;
        std::memcpy(dst, src, IMAGE_BYTES);
        if (static_cast<volatile std::uint8_t*>(dst)[IMAGE_BYTES / 3] != 0x5A) return 2;
        munmap(dst, IMAGE_BYTES);
    }
    seconds = secondsSince(t0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> kinds;
    for (int i = 1; i < argc; ++i) kinds.push_back(argv[i]);
    if (kinds.empty()) kinds = {"standard", "accelerated", "streaming"};
    for (const std::string& k : kinds)
        if (k != "standard" && k != "accelerated" && k != "streaming") {
            std::fprintf(stderr, "usage: %s [standard|accelerated|streaming]...\n", argv[0]);
            return 2;
        }

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/full_device_XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path dir = pattern;
    const fs::path image = dir / "image.bin";
    writeImage(image);

    double copy = 0;
    for (int i = 0; i < 3; ++i) {
        const Run r = inChild(memcpyFresh);
        if (r.status != 0) {
            std::fprintf(stderr, "the memcpy could not run\n");
            fs::remove_all(dir);
            return 2;
        }
        if (i == 0 || r.seconds < copy) copy = r.seconds;
    }
    const double imageMiB = static_cast<double>(IMAGE_BYTES) / (1024.0 * 1024.0);
    const double memBound = imageMiB + 128;
    std::printf("memcpy of 4 x %.1f MB into fresh memory: %.3f s (fastest of 3)\n", IMAGE_BYTES / 1e6, copy);
    std::printf("%-12s %-13s %9s %9s %6s %10s %10s  %s\n", "FPGA", "dumps", "wall [s]", "x memcpy", "bound",
                "peak [MiB]", "bound", "job");

    bool met = true;
    enum class Mode { Plain, Dump, StartFrom };
    for (const std::string& kind : kinds) {
        const fs::path dumpDir = dir / "dump";
        for (const Mode mode : {Mode::Plain, Mode::Dump, Mode::StartFrom}) {
            const fs::path summary = dir / "summary.txt";
            const Run r = inChild([&](double& seconds) {
                std::vector<std::string> args{
                    "nandprog", "--quiet", "--fpga", kind, image.string(), "--set", "Bad block handling type=0"};
                if (mode == Mode::Dump) {
                    args.push_back("--dump");
                    args.push_back(dumpDir.string());
                } else if (mode == Mode::StartFrom) {
                    args.push_back("--start-from");
                    args.push_back(dumpDir.string());
                }
                std::vector<char*> av;
                for (std::string& a : args) av.push_back(a.data());
                av.push_back(nullptr);
                std::ofstream out(summary);
                const auto t0 = std::chrono::steady_clock::now();
                const int status = nandprog::run(static_cast<int>(args.size()), av.data(), out, out, false);
                seconds = secondsSince(t0);
                return status;
            });
            if (mode == Mode::StartFrom) fs::remove_all(dumpDir);
            const double ratio = r.seconds / copy;
            const double timeBound = kind == "standard" ? 8 : 4;
            const bool timeOk = mode != Mode::Plain || ratio <= timeBound;
            const bool memOk = r.peakMiB <= memBound;
            met = met && timeOk && memOk && r.status == 0;
            char tb[16] = "-";
            if (mode == Mode::Plain) std::snprintf(tb, sizeof tb, "%.0fx", timeBound);
            const char* how = mode == Mode::Plain ? "-" : mode == Mode::Dump ? "--dump" : "--start-from";
            std::printf("%-12s %-13s %9.3f %9.2f %6s %10.1f %10.1f  %s%s%s\n", kind.c_str(), how, r.seconds, ratio, tb,
                        r.peakMiB, memBound, r.status == 0 ? "passed" : "FAILED", timeOk ? "" : ", too slow",
                        memOk ? "" : ", too much memory");
            // What a failed job told the operator, before its folder goes.
            if (r.status != 0) {
                std::ifstream in(summary);
                std::string line;
                while (std::getline(in, line)) std::printf("    %s\n", line.c_str());
                if (r.status < 0) std::printf("    (nandprog ended abnormally)\n");
            }
            std::fflush(stdout);
        }
    }
    fs::remove_all(dir);
    std::printf("%s\n", met ? "every bound met" : "some bound NOT met");
    return met ? 0 : 1;
}
