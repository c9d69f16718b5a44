// Test support for program, verify, read, erase and blank check on the
// standard path: the simulated programmer (standard FPGA, four sockets), an
// image of recognisable pages, a reference of what each socket should hold,
// and the probe scheme, which can hand out one page per socket.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/host/Job.h"
#include "sim/host/Programmer.h"
#include "support/job_rig.h"
#include "support/probe_scheme.h"

namespace stdtest {

// "Bad block handling type" of the per-socket scheme: the probe scheme
// under its per-lane number, which skips bad blocks per lane like "Skip Bad
// Blocks"; lane i's page is the image page with every main-area byte XOR
// (0x11 * (i + 1)).
inline constexpr std::uint32_t PER_SOCKET_SCHEME_ID = testsupport::PROBE_PER_LANE_SCHEME_ID;
using PerSocketConfig = testsupport::ProbeConfig;
inline PerSocketConfig& perSocket() { return testsupport::probe(); }
inline void perSocketReset() { testsupport::probeReset(); }
// Lane i's version of an image page (main area XOR-ed, spare untouched).
inline std::vector<std::uint8_t> lanePage(const std::vector<std::uint8_t>& page, int lane) {
    return testsupport::probeLanePage(page, lane);
}

// The image: block b, page p holds b, p and a counting pattern in the main
// area; the spare area is erased (a good factory mark).
std::vector<std::uint8_t> makeImage(const sim::NandGeometry& g, std::uint32_t blocks, std::uint32_t seed = 0);
std::vector<std::uint8_t> imagePage(const std::vector<std::uint8_t>& image, const sim::NandGeometry& g,
                                    std::uint32_t blk, std::uint32_t page);

// The (log + 1)-th block not in bad, from block 0.
std::uint32_t skipTarget(const std::vector<std::uint32_t>& bad, std::uint32_t log);

// FNV-1a 64 over the non-erased pages of a device (block, page, bytes).
std::uint64_t deviceDigest(const sim::NandDevice& dev);

// A job on the simulated programmer with the standard FPGA.
class Rig {
public:
    explicit Rig(sim::FpgaKind kind = sim::FpgaKind::Standard);
    ~Rig();

    sim::Programmer& prog() { return *m_prog; }
    sim::Host& host() { return m_prog->host; }
    const sim::NandGeometry& geometry() const { return m_prog->devices[0].geometry(); }
    // Sets the image (imageBlocks blocks selected for programming, every
    // block for erase) and the scheme.
    void image(std::vector<std::uint8_t> bytes, std::uint32_t scheme);
    const std::vector<std::uint8_t>& image() const { return m_image; }
    std::uint32_t imageBlocks() const;
    void factoryBad(int socket, std::vector<std::uint32_t> blocks);
    sim::NandDevice& socket(int s) { return m_prog->socket(s); }
    std::vector<sim::StepResult> run(const std::vector<sim::Step>& steps);
    // A job step by step: begin runs Initialize and PowerUp (false when
    // either failed), step one operation, end PowerDown.
    bool begin(bool programJob);
    sim::StepResult step(sim::Step s);
    void end();
    // What Read delivered, by image offset.
    std::vector<std::uint8_t>& readBack() { return m_read; }

    // Checks every logical block of the image on every socket: block L at
    // its physical block (the scheme's translation), the rest of the device
    // erased except factory-bad blocks, which keep their marks. perLane:
    // the per-socket scheme's data.
    void expectImageOnSockets(bool skip, bool perLane);

private:
    void jobStart();

    std::unique_ptr<sim::Programmer> m_prog;
    std::vector<std::uint8_t> m_image;
    std::vector<std::uint8_t> m_read;
    std::optional<sim::Job> m_job;
    std::array<std::vector<std::uint32_t>, 5> m_bad;
};

using testsupport::stepOf;
int logCount(const sim::StepResult& r, const std::string& text);

}  // namespace stdtest
