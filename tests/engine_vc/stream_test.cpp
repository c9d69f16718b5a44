// The streaming path on its own: where the stream starts, passes over the
// same stream, early ends and the drain, pages the stream cannot carry, and
// faults of the loader and the host's stream, which end the operation with
// an error and pass no socket.
#include <gtest/gtest.h>

#include <functional>

#include "frame/LM_Phapi.h"
#include "platform/hw/hw.h"
#include "sim/fpga/FpgaMap.h"
#include "support/capture.h"
#include "vc_rig.h"

using namespace vctest;
using sim::Step;

namespace {

// Eight blocks make two windows of four, which the tests that move from one stream to the next
// need.
constexpr u32 BLOCKS = 8;

// Records the loader starts the processor makes (control writes with the
// start bit) on their way to the FPGA model.
class LoaderSpy : public hw::Bus {
public:
    // Puts itself in front of the current bus, so it sees starts made from here on; the destructor
    // puts the inner bus back. A spy declared in a test body is gone before the fixture
    // disconnects.
    explicit LoaderSpy(hw::Bus* inner) : m_inner(inner) { hw::busSet(this); }
    ~LoaderSpy() override { hw::busSet(m_inner); }
    std::uint16_t read16(std::uint32_t a) override { return m_inner->read16(a); }
    void write16(std::uint32_t a, std::uint16_t v) override { m_inner->write16(a, v); }
    std::uint32_t read32(std::uint32_t a) override { return m_inner->read32(a); }
    void write32(std::uint32_t a, std::uint32_t v) override {
        if (a == sim::fpgamap::MS_CTRL && (v & 0x20000)) starts.push_back(v);
        m_inner->write32(a, v);
    }
    std::vector<std::uint32_t> starts;

private:
    hw::Bus* m_inner;
};

// Calls the engine's Program and Verify directly, one window at a time, on a programmer with the
// streaming FPGA. Each test must call start() first, after setting any device faults or scheme
// options.
class StreamTest : public ::testing::Test {
protected:
    StreamTest() : rig(sim::FpgaConfig::of(sim::FpgaKind::Streaming)) {
        image = randomImage(BLOCKS, 5);
        rig.image(image, BLOCKS);
        rig.prog->host.setValue("Bad block handling type", VC_SCHEME_ID);
    }
    ~StreamTest() override {
        // Disconnecting comes first, so a buffer still counted afterwards was really leaked. The
        // rig's own destructor disconnects once more.
        rig.prog->disconnect();
        EXPECT_EQ(rig.prog->host.buffersOutstanding(), 0u);
        EXPECT_EQ(rig.prog->host.bufferFaults(), 0);
    }
    // Initialize and power up, ready for the engine's operations.
    void start() {
        rig.engine();
        job = std::make_unique<sim::Job>(rig.prog->job());
        // No erase step is run: the devices start out erased, and no test here programs a block
        // twice. ASSERT needs a function that returns void, so the job is left in a member instead
        // of being returned.
        ASSERT_TRUE(job->run(Step::Initialize).ok());
        ASSERT_TRUE(job->run(Step::PowerUp).ok());
    }
    // Every window is filled into the one buf member, so a test uses a window before it asks for
    // the next. The casts widen before the multiplication, so a large block number cannot wrap the
    // byte offset.
    ImagePageInfo window(u32 first, u32 count) {
        return rig.prog->host.windowFill(buf, static_cast<u64>(first) * BLOCK_BYTES,
                                         static_cast<u64>(count) * BLOCK_BYTES, first, count);
    }
    // An engine operation as the host calls it: the result, or the error.
    u32 call(const std::function<u32()>& fn) {
        try {
            return fn();
        } catch (const sim::HostError& e) {
            // The error is kept for the test to inspect, and a later successful call does not
            // clear it. 0xFFFF makes a comparison with a pass fail, and the message then prints
            // err.
            err = e;
            return 0xFFFF;
        }
    }
    u32 program(ImagePageInfo w) {
        rig.prog->host.currentOpSet(HOST_OP_PROGRAM);
        return call([&] { return rig.engine()->Program(w); });
    }
    u32 verify(ImagePageInfo w) {
        rig.prog->host.currentOpSet(sim::HOST_OP_VERIFY);
        return call([&] { return rig.engine()->Verify(w); });
    }
    // The expected bytes come straight from the image: block 5 page 1 starts at 5 * 270336 + 4224
    // = 1355904.
    std::vector<u8> imageBlockPage(u32 blk, u32 page) const {
        const auto at = image.begin() + static_cast<std::ptrdiff_t>(blk * BLOCK_BYTES + page * PAGE_BYTES);
        return {at, at + PAGE_BYTES};
    }
    // Device and image block are separate arguments because a stream address can put one image
    // block's data into another device block.
    bool blockIs(int lane, u32 devBlk, u32 imgBlk) {
        for (u32 p = 0; p < PAGES; ++p)
            if (rig.prog->lane(lane).pageRead(devBlk, p) != imageBlockPage(imgBlk, p)) return false;
        return true;
    }
    bool blockErased(int lane, u32 blk) {
        for (u32 p = 0; p < PAGES; ++p)
            if (!rig.prog->lane(lane).pageErased(blk, p)) return false;
        return true;
    }
    // For one block from block 0 this gives 270336 - 8192 = 262144: the primed 0x2000 bytes are
    // not counted in the position.
    u64 streamEndOf(u32 first, u32 count) const {
        // The host's stream moves on by the sectors loaded beyond the primed half.
        return static_cast<u64>(first) * BLOCK_BYTES + static_cast<u64>(count) * BLOCK_BYTES - 0x2000;
    }

    // Declared before the rig, so it is built first and destroyed last and also captures what the
    // rig prints while it goes away.
    testsupport::DebugCapture dbg;
    Rig rig;
    std::vector<u8> image;
    std::vector<u8> buf;
    std::unique_ptr<sim::Job> job;
    std::optional<sim::HostError> err;
};

TEST_F(StreamTest, TheWindowsStreamAddressNamesWhereTheStreamStarts) {
    start();
    ImagePageInfo w = window(2, 1);
    // The window names device block 2 but the stream starts at image block 5, byte 1351680, so the
    // high word is 0. Block 2 must then hold image block 5.
    const u64 at = static_cast<u64>(5) * BLOCK_BYTES;
    w.stream_addr_hi = static_cast<u32>(at >> 32);
    w.stream_addr_lo = static_cast<u32>(at);
    EXPECT_EQ(program(w), 0u) << (err ? err->what() : "");
    for (int lane = 0; lane < 4; ++lane) EXPECT_TRUE(blockIs(lane, 2, 5)) << lane;
    // The position counts from the stream's own start: 1351680 + 262144 = 1613824, not from block
    // 2's offset.
    EXPECT_EQ(rig.prog->host.streamPosition(), streamEndOf(5, 1));
    // All ones: the stream starts at the window's image offset.
    EXPECT_EQ(program(window(3, 1)), 0u) << (err ? err->what() : "");
    EXPECT_TRUE(blockIs(0, 3, 3));
    EXPECT_TRUE(dbg.contains("StdNand::Program_VC() blk 3 to 3\n"));
}

TEST_F(StreamTest, TheFirstLoadIsOneSectorAndTheStreamAdvancesBySectorsLoaded) {
    start();
    // Installed after start(), so that loader starts made during power-up are not recorded.
    LoaderSpy spy(hw::busGet());
    EXPECT_EQ(program(window(0, 1)), 0u) << (err ? err->what() : "");
    // The host primes half 0 with 16 sectors (no wrap); the engine's loads
    // wrap round the ring.
    std::vector<std::uint32_t> engine;
    for (std::uint32_t v : spy.starts)
        if (v & 0x800000) engine.push_back(v);
    ASSERT_FALSE(engine.empty());
    // The six bits from bit 24 hold the sector count less one, so 0 means one sector. Two pages
    // need 8448 bytes, 256 more than primed, which rounds up to one sector of 512.
    EXPECT_EQ((engine[0] >> 24) & 0x3F, 0u);  // 1 sector: needed 8448 against 8192 primed
    u32 sectors = 0;
    for (std::uint32_t v : engine) sectors += ((v >> 24) & 0x3F) + 1;
    // One block is 528 sectors; 16 were primed, so the engine's loads must add up to exactly 512.
    EXPECT_EQ(sectors, (BLOCK_BYTES - 0x2000) / 512);
    EXPECT_EQ(rig.prog->host.streamPosition(), streamEndOf(0, 1));
}

TEST_F(StreamTest, APassOverTheSameStreamEndsWhenNoSocketIsLeft) {
    for (int l = 0; l < 4; ++l) {
        sim::NandFaults f;
        // The flip sits in block 1, page 0 of every lane, so all four sockets fail the verify at
        // the same page while block 0 still passes.
        f.bitFlips = {{1, 0, 3, 0x0010}};
        rig.prog->lane(l).faultsSet(f);
    }
    start();
    const ImagePageInfo w = window(0, 4);
    EXPECT_EQ(program(w), 0u) << (err ? err->what() : "");
    const u64 full = streamEndOf(0, 4);
    EXPECT_EQ(rig.prog->host.streamPosition(), full);
    // The verify streams the program's stream again: no socket left ends it
    // at block 1, and nothing is drained.
    EXPECT_EQ(verify(w), static_cast<u32>(ALG_RESULT_VERIFY_FAIL)) << (err ? err->what() : "");
    // Ending short of the full position shows that the verify left the rest of the stream unread.
    EXPECT_LT(rig.prog->host.streamPosition(), full);
    EXPECT_FALSE(dbg.contains("Calc CRC"));
    EXPECT_EQ(rig.prog->host.lanesActive(), 0);
}

TEST_F(StreamTest, ANewStreamRunsToItsEndButFailsWhenNoSocketIsLeft) {
    for (int l = 0; l < 4; ++l) {
        sim::NandFaults f;
        f.bitFlips = {{1, 0, 3, 0x0010}};
        rig.prog->lane(l).faultsSet(f);
    }
    start();
    EXPECT_EQ(program(window(0, 4)), 0u) << (err ? err->what() : "");
    EXPECT_EQ(program(window(4, 4)), 0u) << (err ? err->what() : "");
    // The flipped bits are in block 1, outside this window, so the sockets stay in for the next
    // verify.
    EXPECT_EQ(verify(window(4, 4)), 0u);  // the same stream, all sockets pass
    // Back at the first window: a new stream again.
    EXPECT_EQ(verify(window(0, 4)), static_cast<u32>(ALG_RESULT_VERIFY_FAIL)) << (err ? err->what() : "");
    // Unlike a repeat of the same stream, this pass reaches the full end although every socket
    // failed at block 1.
    EXPECT_EQ(rig.prog->host.streamPosition(), streamEndOf(0, 4));
    // The four sockets fail on the same page and share one report; the verify that passed added
    // none.
    EXPECT_EQ(rig.prog->host.failReports().size(), 1u);
}

TEST_F(StreamTest, AStopAtEntryProgramsNothingAndDrainsTheWindow) {
    start();
    // The request is already standing when Program begins, so the pass stops before block 0 and
    // the drain covers both blocks.
    rig.prog->host.stopRequest(true);
    EXPECT_EQ(program(window(0, 2)), static_cast<u32>(ALG_RESULT_ABORT));
    for (int lane = 0; lane < 4; ++lane) EXPECT_TRUE(blockErased(lane, 0));
    EXPECT_TRUE(dbg.contains("StdNand::Program_VC() blk 0 to 1 - Calc CRC\n"));
    EXPECT_EQ(rig.prog->host.streamPosition(), streamEndOf(0, 2));
}

TEST_F(StreamTest, AStopInTheMiddleDrainsTheRestAndTheNextWindowStreamsRight) {
    start();
    // Polls made before this point are counted too, so the limit is set relative to the current
    // count.
    const long polls = rig.prog->host.stopPolls();
    rig.prog->host.stopAfterPolls(polls + 2);  // entry, block 0, then block 1 stops
    EXPECT_EQ(program(window(0, 3)), static_cast<u32>(ALG_RESULT_ABORT));
    EXPECT_TRUE(blockIs(2, 0, 0));
    EXPECT_TRUE(blockErased(2, 1));
    EXPECT_TRUE(dbg.contains("StdNand::Program_VC() blk 1 to 2 - Calc CRC\n"));
    // The drain leaves the position where a complete pass would have, which the next window relies
    // on.
    EXPECT_EQ(rig.prog->host.streamPosition(), streamEndOf(0, 3));
    rig.prog->host.stopRequest(false);
    // If the drain had read too little or too much, blocks 3 and 4 would receive shifted data.
    EXPECT_EQ(program(window(3, 2)), 0u) << (err ? err->what() : "");
    EXPECT_TRUE(blockIs(1, 3, 3));
    EXPECT_TRUE(blockIs(1, 4, 4));
}

struct PageCase {
    const char* name;
    std::function<void(VcSchemeConfig&)> set;
    u32 code;  // 0: the program passes
    const char* text;
};
// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
class PageTest : public StreamTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageTest, PagesTheStreamCannotCarryRaiseAndLeakNothing) {
    const PageCase& c = GetParam();
    // Set in the test body because building the rig in the fixture resets the scheme options.
    c.set(vcConfig());
    start();
    const u32 r = program(window(0, 3));
    if (!c.code) {
        EXPECT_EQ(r, 0u) << (err ? err->what() : "");
        // Block 1 holds the pages handed out per socket, so it shows that they were programmed
        // with the image's data.
        for (int lane = 0; lane < 4; ++lane) EXPECT_TRUE(blockIs(lane, 1, 1)) << lane;
        return;
    }
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, c.code);
    EXPECT_EQ(err->text.value_or(""), c.text);
    EXPECT_NE(err->file.find("stdnand"), std::string::npos);
    // The bus is the processor's again: power-down's re-scan finds nothing changed.
    EXPECT_TRUE(job->run(Step::PowerDown).ok());
    EXPECT_EQ(rig.prog->host.lanesFailed(), 0);
}
// The two per-socket cases differ in whether the scheme also writes its page into the window it is
// given: without that the program raises, with it the program passes, even for two such pages in a
// row.
INSTANTIATE_TEST_SUITE_P(Scheme, PageTest,
                         ::testing::Values(PageCase{"ForeignSharedPage",
                                                    [](VcSchemeConfig& s) {
                                                        s.foreign = {{1, 3}};
                                                    },
                                                    ERR_SETUP, "This special BBM might can't run with VC\n"},
                                           PageCase{"PerSocketPageNotInTheWindow",
                                                    [](VcSchemeConfig& s) {
                                                        s.perSocket = {{1, 9}};
                                                    },
                                                    ERR_UNSUPPORTED, "VC not compatible with this BBM\n"},
                                           PageCase{"PerSocketPageInTheWindow",
                                                    [](VcSchemeConfig& s) {
                                                        s.perSocket = {{1, 9}, {1, 10}};
                                                        s.perSocketFillsWindow = true;
                                                    },
                                                    0, ""},
                                           PageCase{"PartialPage",
                                                    [](VcSchemeConfig& s) {
                                                        s.partial = {{2, 0}};
                                                    },
                                                    ERR_SETUP, "VC des not support  partial page yet\n"}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// --- Faults of the loader and the stream ---------------------------------------------------

struct FaultCase {
    const char* name;
    std::function<void(sim::Programmer&)> set;
    u32 code;
    const char* file;  // where the error is raised
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
// Runs whole jobs through the host instead of calling the engine directly, so it builds its own
// rig in the test body.
class FaultTest : public ::testing::TestWithParam<FaultCase> {
protected:
    testsupport::DebugCapture dbg;
};

// Loads are counted from 0, the host's prime included. A fault either raises the given error bits
// or, with hang set, leaves the loader busy.
sim::FpgaFaults loaderFault(std::int64_t at, u32 bits, bool hang) {
    sim::FpgaFaults f;
    f.loaderFaultAt = at;
    f.loaderErrorBits = bits;
    f.loaderHang = hang;
    return f;
}

TEST_P(FaultTest, EndsTheOperationWithTheErrorAndPassesNoSocket) {
    const FaultCase& c = GetParam();
    Rig rig(sim::FpgaConfig::of(sim::FpgaKind::Streaming));
    rig.image(randomImage(BLOCKS, 9), BLOCKS);
    rig.prog->host.setValue("Bad block handling type", 1);
    c.set(*rig.prog);
    // Windows of 4 blocks split the 8-block image in two, so a fault at a high load number can
    // strike after the first window has gone through.
    const std::vector<sim::StepResult> steps = rig.run({Step::Erase, Step::Program, Step::Verify}, 4);
    const auto e = firstError(steps);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, c.code) << e->what();
    EXPECT_NE(e->file.find(c.file), std::string::npos) << e->what();
    bool programSeen = false;
    for (const sim::StepResult& s : steps) {
        if (s.step == Step::Program) {
            programSeen = true;
            EXPECT_TRUE(s.error);
            // No lane may count as passed, even when blocks before the fault were programmed
            // correctly.
            for (int lane = 0; lane < 4; ++lane) EXPECT_FALSE(s.lanePassed(lane));
        }
        EXPECT_NE(s.step, Step::Verify);  // the error ended the job
    }
    EXPECT_TRUE(programSeen);
    // Power-down still runs as the last step after the error, so the sockets are not left powered.
    EXPECT_EQ(steps.back().step, Step::PowerDown);
    rig.prog->disconnect();
    EXPECT_EQ(rig.prog->host.buffersOutstanding(), 0u);
}
// A hang at load 0 stops the host's prime, so the error is the stream seek's, raised in the
// engine; later loader faults are raised in NANDAPI. SeekFails reaches the same seek error through
// the host alone, with no loader fault.
INSTANTIATE_TEST_SUITE_P(
    Loader, FaultTest,
    ::testing::Values(
        // Load 0 is the host's prime of the first window; the engine's loads follow.
        FaultCase{"Overrun", [](sim::Programmer& p) { p.fpga.faultsSet(loaderFault(5, 0x800, false)); }, ERR_SETUP,
                  "NANDAPI"},
        FaultCase{"SourceError", [](sim::Programmer& p) { p.fpga.faultsSet(loaderFault(40, 0x1000, false)); },
                  ERR_SETUP, "NANDAPI"},
        FaultCase{"TransferError", [](sim::Programmer& p) { p.fpga.faultsSet(loaderFault(1, 0x2000, false)); },
                  ERR_SETUP, "NANDAPI"},
        FaultCase{"StuckBusy", [](sim::Programmer& p) { p.fpga.faultsSet(loaderFault(7, 0, true)); }, ERR_SETUP,
                  "NANDAPI"},
        FaultCase{"StuckBusyInTheSecondWindow", [](sim::Programmer& p) { p.fpga.faultsSet(loaderFault(300, 0, true)); },
                  ERR_SETUP, "NANDAPI"},
        FaultCase{"PrimeHangsSoTheSeekFails", [](sim::Programmer& p) { p.fpga.faultsSet(loaderFault(0, 0, true)); },
                  ERR_STREAM_SEEK, "stdnand"},
        FaultCase{"SeekFails", [](sim::Programmer& p) { p.host.streamSeekFailSet(true); }, ERR_STREAM_SEEK, "stdnand"}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
