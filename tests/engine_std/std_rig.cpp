/*
 * Builds images whose pages can be told apart, runs jobs on a simulated programmer and checks each
 * socket against a reference worked out independently of the job. Factory-bad blocks and the image
 * are set first; run, or begin with its steps, then connects and creates a fresh job whose read
 * data collects in one buffer. The stored image and the per-socket bad lists drive the later
 * comparison, so both must still describe the job that ran. Destruction disconnects and turns
 * leftover pool entries or buffers into test failures.
 */
#include "std_rig.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "frame/LM_Phapi.h"
#include "platform/hw/hw.h"
#include "sim/fpga/FpgaMap.h"

namespace stdtest {

std::vector<std::uint8_t> makeImage(const sim::NandGeometry& g, std::uint32_t blocks, std::uint32_t seed) {
    std::vector<std::uint8_t> img(static_cast<std::size_t>(g.blockBytes()) * blocks, 0xFF);
    const std::uint32_t mainBytes = g.mainUnits * g.unitBytes();
    for (std::uint32_t b = 0; b < blocks; ++b)
        for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            std::uint8_t* page = img.data() + (static_cast<std::size_t>(b) * g.pagesPerBlock + p) * g.pageBytes();
            // The block number goes in high byte first: block 0x0102 gives 01 02. Page and seed
            // are cut to their low eight bits.
            page[0] = static_cast<std::uint8_t>(b >> 8);
            page[1] = static_cast<std::uint8_t>(b);
            page[2] = static_cast<std::uint8_t>(p);
            page[3] = static_cast<std::uint8_t>(seed);
            // The block, page and seed terms shift the whole pattern, so data from a wrong page
            // differs beyond the header bytes. With seed 0, block 1, page 2, byte 4 is 52 + 7 + 6
            // = 65.
            for (std::uint32_t i = 4; i < mainBytes; ++i)
                page[i] = static_cast<std::uint8_t>(i * 13 + b * 7 + p * 3 + seed);
        }
    return img;
}

std::vector<std::uint8_t> imagePage(const std::vector<std::uint8_t>& image, const sim::NandGeometry& g,
                                    std::uint32_t blk, std::uint32_t page) {
    const std::size_t at = (static_cast<std::size_t>(blk) * g.pagesPerBlock + page) * g.pageBytes();
    return std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(at),
                                     image.begin() + static_cast<std::ptrdiff_t>(at + g.pageBytes()));
}

// With bad = {1, 2} and log = 1, block 0 uses up count 0, blocks 1 and 2 are passed over, and 3 is
// returned. The list may be unsorted or hold duplicates. The search knows no device size, so the
// caller must leave enough good blocks.
std::uint32_t skipTarget(const std::vector<std::uint32_t>& bad, std::uint32_t log) {
    std::uint32_t b = 0;
    for (std::uint32_t good = 0;; ++b) {
        if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
        if (good++ == log) return b;
    }
}

std::uint64_t deviceDigest(const sim::NandDevice& dev) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](std::uint8_t byte) {
        h ^= byte;
        h *= 0x100000001B3ull;
    };
    const sim::NandGeometry& g = dev.geometry();
    for (std::uint32_t b = 0; b < g.blocks; ++b)
        for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            if (dev.pageErased(b, p)) continue;
            // Mixing in the row makes equal bytes on different pages give different digests, which
            // matters because erased pages add nothing.
            const std::uint32_t row = b * g.pagesPerBlock + p;
            for (int s = 24; s >= 0; s -= 8) mix(static_cast<std::uint8_t>(row >> s));
            for (std::uint8_t byte : dev.pageRead(b, p)) mix(byte);
        }
    return h;
}

Rig::Rig(sim::FpgaKind kind) {
    sim::ProgrammerConfig cfg;
    cfg.fpga = sim::FpgaConfig::of(kind);
    m_prog = std::make_unique<sim::Programmer>(cfg);
}

Rig::~Rig() {
    m_prog->disconnect();
    // These counts are only due to be zero after the disconnect. They use EXPECT because gtest's
    // ASSERT macros cannot return from a destructor.
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
    EXPECT_EQ(m_prog->host.buffersOutstanding(), 0u);
    EXPECT_EQ(m_prog->host.bufferFaults(), 0);
}

void Rig::image(std::vector<std::uint8_t> bytes, std::uint32_t scheme) {
    // Stored first, because imageBlocks() below divides this vector's size. It also stays here as
    // the reference for expectImageOnSockets.
    m_image = std::move(bytes);
    const sim::NandGeometry& g = geometry();
    host().imageSet(std::make_shared<sim::MemoryImage>(m_image), static_cast<std::uint64_t>(g.blockBytes()) * g.blocks,
                    1);
    host().blockSelectionReset(imageBlocks(), g.blocks);
    host().setValue("Bad block handling type", scheme);
}

std::uint32_t Rig::imageBlocks() const { return static_cast<std::uint32_t>(m_image.size() / geometry().blockBytes()); }

void Rig::factoryBad(int socket, std::vector<std::uint32_t> blocks) {
    // Starts from the socket's current faults, so bit flips or program failures set earlier
    // survive.
    sim::NandFaults f = m_prog->socket(socket).faults();
    f.factoryBad = blocks;
    m_prog->socket(socket).faultsSet(f);
    // Indexed by socket number 1 to 4. expectImageOnSockets learns of bad blocks only from here,
    // not from faults set directly on a socket.
    m_bad[socket] = std::move(blocks);
}

std::vector<sim::StepResult> Rig::run(const std::vector<sim::Step>& steps) {
    jobStart();
    return m_job->runJob(steps);
}

void Rig::jobStart() {
    EXPECT_NE(m_prog->connect(), nullptr);
    m_job.emplace(m_prog->job());
    m_read.clear();
    m_job->readSinkSet([this](u64 offset, const u8* data, u64 bytes) {
        // A chunk may arrive in any order: ten bytes at offset 100 into an empty buffer make it
        // 110 long, with 0xFF in the gap.
        if (m_read.size() < offset + bytes) m_read.resize(offset + bytes, 0xFF);
        std::copy(data, data + bytes, m_read.begin() + static_cast<std::ptrdiff_t>(offset));
    });
}

bool Rig::begin(bool programJob) {
    jobStart();
    host().jobTypeSet(programJob ? 1 : 0);
    host().socketRegisterSync();
    // PowerUp is not attempted when Initialize failed.
    return m_job->run(sim::Step::Initialize).ok() && m_job->run(sim::Step::PowerUp).ok();
}

sim::StepResult Rig::step(sim::Step s) { return m_job->run(s); }

void Rig::end() { m_job->run(sim::Step::PowerDown); }

void Rig::expectImageOnSockets(bool skip, bool perLane) {
    const sim::NandGeometry& g = geometry();
    for (int s = 1; s <= 4; ++s) {
        // Sockets count from 1 and lanes run the other way: socket 1 is lane 3, socket 4 is lane
        // 0.
        const int lane = 4 - s;
        const sim::NandDevice& dev = m_prog->socket(s);
        std::vector<bool> holds(g.blocks, false);
        for (std::uint32_t l = 0; l < imageBlocks(); ++l) {
            const std::uint32_t phys = skip ? skipTarget(m_bad[s], l) : l;
            holds[phys] = true;
            for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p) {
                std::vector<std::uint8_t> want = imagePage(m_image, g, l, p);
                if (perLane) want = lanePage(want, lane);
                // A failed ASSERT leaves only this helper, so the remaining sockets go unchecked
                // while the calling test continues.
                ASSERT_EQ(dev.pageRead(phys, p), want) << "socket " << s << " logical " << l << " page " << p;
            }
        }
        for (std::uint32_t b = 0; b < g.blocks; ++b) {
            if (holds[b]) continue;
            const bool bad = std::find(m_bad[s].begin(), m_bad[s].end(), b) != m_bad[s].end();
            if (bad && skip) {
                // Only a skipping scheme leaves a bad block alone, so its first spare unit must
                // still read zero. Without skipping, an unused bad block has to be erased like the
                // others.
                EXPECT_EQ(dev.unitRead(b, 0, g.mainUnits), 0x0000) << "socket " << s << " bad block " << b;
                continue;
            }
            for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p)
                ASSERT_TRUE(dev.pageErased(b, p)) << "socket " << s << " block " << b << " page " << p;
        }
    }
}

// Counts whole log entries that are exactly equal, not substrings, so a trailing newline in the
// entry must be in text too.
int logCount(const sim::StepResult& r, const std::string& text) {
    return static_cast<int>(std::count(r.log.begin(), r.log.end(), text));
}

}  // namespace stdtest
