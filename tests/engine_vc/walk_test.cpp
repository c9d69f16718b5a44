// What program and verify do alike on the standard, sequencer and streaming
// paths, each case on all three FPGA kinds: the page a program failure
// names, the end of a window that runs past the scheme's blocks (or wraps),
// the bit-error budget of a block, sockets set aside for a page while
// another one fails, and the code a failed device reset gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>

#include "support/capture.h"
#include "vc_rig.h"

using namespace vctest;
using sim::FpgaKind;
using sim::Step;

namespace {

constexpr u32 BLOCKS = 6;
const std::vector<Step> PV = {Step::Erase, Step::Program, Step::Verify};

std::string kindName(FpgaKind k) {
    switch (k) {
    case FpgaKind::Standard: return "Standard";
    case FpgaKind::Tsop16: return "Tsop16";
    case FpgaKind::Accelerated: return "Accelerated";
    case FpgaKind::Streaming: return "Streaming";
    }
    return "?";
}
const auto KINDS = ::testing::Values(FpgaKind::Standard, FpgaKind::Accelerated, FpgaKind::Streaming);

// A programmer of one kind with the streaming test scheme over an image of
// BLOCKS blocks (streamable on the streaming FPGA).
class Path {
public:
    explicit Path(FpgaKind kind) : rig(sim::FpgaConfig::of(kind)) {
        image = randomImage(BLOCKS, 21);
        rig.image(image, BLOCKS);
        rig.prog->host.setValue("Bad block handling type", VC_SCHEME_ID);
    }
    ~Path() {
        rig.prog->disconnect();
        EXPECT_EQ(rig.prog->host.buffersOutstanding(), 0u);
        EXPECT_EQ(rig.prog->host.bufferFaults(), 0);
    }
    sim::NandDevice& lane(int l) { return rig.prog->lane(l); }
    void fault(int l, const std::function<void(sim::NandFaults&)>& set) {
        sim::NandFaults f = lane(l).faults();
        set(f);
        lane(l).faultsSet(f);
    }
    std::vector<u8> imagePage(u32 blk, u32 page) const {
        const auto at = image.begin() + static_cast<std::ptrdiff_t>(blk * BLOCK_BYTES + page * PAGE_BYTES);
        return {at, at + PAGE_BYTES};
    }
    // The pass ran on the path the FPGA kind stands for.
    void expectPathTaken(FpgaKind kind) const {
        const sim::FpgaCounters& c = rig.prog->fpga.counters();
        if (kind == FpgaKind::Standard) {
            EXPECT_EQ(c.seqPrograms + c.seqCompares, 0u);
        } else {
            EXPECT_GT(c.seqPrograms + c.seqCompares, 0u);
        }
        if (kind == FpgaKind::Streaming) {
            EXPECT_GT(c.msSectors, 0u);
        }
    }

    testsupport::DebugCapture dbg;
    Rig rig;
    std::vector<u8> image;
};

// --- The page a program failure names ---------------------------------------------

struct FailCase {
    const char* name;
    int lane;
    u32 blk, page;                    // the page that fails
    std::map<PageKey, u8> perSocket;  // pages handed out per socket, to these lanes
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class WalkFailure : public ::testing::TestWithParam<std::tuple<FpgaKind, FailCase>> {};

TEST_P(WalkFailure, TheReportNamesThePageThatFailed) {
    const auto& [kind, c] = GetParam();
    Path path(kind);
    for (const auto& [key, lanes] : c.perSocket) {
        vcConfig().perSocket.insert(key);
        vcConfig().perSocketLanes[key] = lanes;
    }
    vcConfig().perSocketFillsWindow = true;
    path.fault(c.lane, [&](sim::NandFaults& f) { f.programFail = {{c.blk, c.page}}; });
    const auto r = path.rig.run(PV);
    const sim::StepResult& p = testsupport::stepOf(r, Step::Program);
    ASSERT_FALSE(p.error) << p.error->what();
    EXPECT_EQ(p.result, 0u);
    const u8 lane = static_cast<u8>(1u << c.lane);
    EXPECT_EQ(p.lanesFailed, lane);
    ASSERT_EQ(p.reports.size(), 1u);
    EXPECT_EQ(p.reports[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(p.reports[0].lanes & 0xF, lane);
    EXPECT_EQ(p.reports[0].address, c.blk << 12 | c.page);
    const sim::StepResult& v = testsupport::stepOf(r, Step::Verify);
    EXPECT_EQ(v.result, 0u);
    EXPECT_EQ(v.lanesFailed, 0);
    path.expectPathTaken(kind);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WalkFailure,
    ::testing::Combine(KINDS,
                       ::testing::Values(FailCase{"MidBlock", 2, 1, 5, {}}, FailCase{"LastPageOfABlock", 1, 1, 63, {}},
                                         FailCase{"LastPageOfTheImage", 0, BLOCKS - 1, 63, {}},
                                         // The page after is left out: the result waits for the page after that.
                                         FailCase{"BeforeAPageNoSocketGets", 3, 2, 4, {{{2, 5}, 0x0}}},
                                         FailCase{"BeforeAPerSocketPage", 2, 2, 6, {{{2, 7}, 0xF}}},
                                         FailCase{"APerSocketPage", 1, 2, 7, {{{2, 7}, 0xF}}})),
    [](const auto& i) { return kindName(std::get<0>(i.param)) + std::get<1>(i.param).name; });

// --- The end of a window -------------------------------------------------------------

// The scheme programs 4 blocks; a window from block 1 asks for more, or for
// so many that first + count wraps: blocks 1 to 3 are programmed and
// verified, nothing beyond.
class WalkRange : public ::testing::TestWithParam<std::tuple<FpgaKind, u32>> {};

TEST_P(WalkRange, EndsAtTheSchemesLastBlock) {
    const auto& [kind, count] = GetParam();
    Path path(kind);
    vcConfig().blocks = 4;
    path.fault(2, [](sim::NandFaults& f) { f.bitFlips = {{3, 9, 40, 0x0100}}; });
    StdNand* e = path.rig.engine();
    sim::Job job = path.rig.prog->job();
    for (Step s : {Step::Initialize, Step::PowerUp, Step::Erase}) {
        ASSERT_TRUE(job.run(s).ok()) << sim::stepName(s);
    }
    sim::Host& host = path.rig.prog->host;
    std::vector<u8> buf;
    ImagePageInfo w = host.windowFill(buf, BLOCK_BYTES, 3 * static_cast<u64>(BLOCK_BYTES), 1, 3);
    w.num_blks = count;
    host.currentOpSet(HOST_OP_PROGRAM);
    EXPECT_EQ(e->Program(w), 0u);
    host.currentOpSet(sim::HOST_OP_VERIFY);
    EXPECT_EQ(e->Verify(w), 0u);
    job.run(Step::PowerDown);

    for (int l = 0; l < 4; ++l)
        for (u32 b = 0; b < BLOCKS; ++b)
            for (u32 p : {0u, 9u, 63u}) {
                if (b >= 1 && b <= 3) {
                    EXPECT_EQ(path.lane(l).pageRead(b, p), path.imagePage(b, p)) << "lane " << l << " block " << b;
                } else {
                    EXPECT_TRUE(path.lane(l).pageErased(b, p)) << "lane " << l << " block " << b;
                }
            }
    // The verify reached the window's last block.
    ASSERT_EQ(host.failReports().size(), 1u);
    EXPECT_EQ(host.failReports()[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host.failReports()[0].lanes & 0xF, 0x4);
    EXPECT_EQ(host.failReports()[0].address >> 12, 3u);
    path.expectPathTaken(kind);
}

INSTANTIATE_TEST_SUITE_P(Paths, WalkRange, ::testing::Combine(KINDS, ::testing::Values(10u, 0xFFFFFFFFu)),
                         [](const auto& i) {
                             return kindName(std::get<0>(i.param)) +
                                    (std::get<1>(i.param) == 10u ? "PastTheScheme" : "Wrapping");
                         });

// --- A page shorter than the spare area the compare leaves out --------------------------

// With "Hardware ECC" the devices write their own spare area, so a verify
// compares a page's words less the spare words. Page 1/3 has 40 words,
// fewer than the 64 spare words: it is programmed with its 40 words and its
// compare has no words left (not a count that wraps). The stream carries
// whole pages only, so this is a page of the processor and sequencer paths.
class WalkShortPage : public ::testing::TestWithParam<FpgaKind> {};

TEST_P(WalkShortPage, ComparesNothingOfIt) {
    const FpgaKind kind = GetParam();
    Path path(kind);
    vcConfig().words[{1, 3}] = 40;
    path.rig.prog->host.setValue("Hardware ECC", 1);
    const auto r = path.rig.run(PV);
    for (const auto& s : r) {
        ASSERT_FALSE(s.error) << sim::stepName(s.step) << ": " << s.error->what();
        EXPECT_EQ(s.result, 0u) << sim::stepName(s.step);
        EXPECT_EQ(s.lanesFailed, 0) << sim::stepName(s.step);
    }
    std::vector<u8> want(PAGE_BYTES, 0xFF);
    const std::vector<u8> page = path.imagePage(1, 3);
    std::copy(page.begin(), page.begin() + 80, want.begin());
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(path.lane(l).pageRead(1, 3), want) << "lane " << l;
        EXPECT_EQ(path.lane(l).pageRead(1, 4), path.imagePage(1, 4)) << "lane " << l;
    }
    path.expectPathTaken(kind);
}

INSTANTIATE_TEST_SUITE_P(Paths, WalkShortPage, ::testing::Values(FpgaKind::Standard, FpgaKind::Accelerated),
                         [](const auto& i) { return kindName(i.param); });

// --- The bit-error budget of a block ---------------------------------------------------

// A budget of 5 with pages costing 3 and 3 errors (each within the page's
// 3): the FPGA paths fail the socket at the second page, whose line shows
// the 2 errors left; the processor path cannot count per block.
class WalkBudget : public ::testing::TestWithParam<FpgaKind> {};

TEST_P(WalkBudget, RunsOutAtTheSecondPage) {
    const FpgaKind kind = GetParam();
    Path path(kind);
    vcConfig().errorBitsPerBlock = 5;
    path.rig.prog->host.setValue("Error bits allowed in one page", 3);
    path.fault(3, [](sim::NandFaults& f) { f.bitFlips = {{1, 2, 10, 0x0007}, {1, 3, 20, 0x0700}}; });
    const auto r = path.rig.run(PV);
    EXPECT_EQ(testsupport::stepOf(r, Step::Program).lanesFailed, 0);
    const sim::StepResult& v = testsupport::stepOf(r, Step::Verify);
    if (kind == FpgaKind::Standard) {
        ASSERT_TRUE(v.error);
        EXPECT_EQ(v.error->code, static_cast<u32>(ERR_UNSUPPORTED));
        EXPECT_EQ(v.error->text.value_or(""), "TotallyErrorBitsAllowedInBlock not supported on ZR1");
        return;
    }
    ASSERT_FALSE(v.error) << v.error->what();
    EXPECT_EQ(v.result, 0u);
    EXPECT_EQ(v.lanesFailed, 0x8);
    ASSERT_EQ(v.reports.size(), 1u);
    EXPECT_EQ(v.reports[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(v.reports[0].address, 1u << 12 | 3);
    std::string joined;  // the event log takes lines of up to 85 characters
    for (const std::string& line : v.log) joined += line;
    EXPECT_NE(joined.find(
                  "Verify blk 1 page 3 - fail Skt1 (3 bit-errors, only 2 bit-errors left allowed in this block)"),
              std::string::npos);
    EXPECT_EQ(joined.find("Verify blk 1 page 2 - fail"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Paths, WalkBudget, KINDS, [](const auto& i) { return kindName(i.param); });

// --- Sockets set aside for a page --------------------------------------------------------

// Page 2/5 goes to socket 4 (lane 0) alone, the others are set aside for
// it; socket 4 fails there (verify) or fails the page before, whose result
// is collected during that page (program). The failure leaves the pass
// with no socket taking part, yet three sockets are only set aside: the
// pass goes on and programs and verifies them to the end.
class WalkSetAside : public ::testing::TestWithParam<std::tuple<FpgaKind, Step>> {};

TEST_P(WalkSetAside, TheOtherSocketsAreStillProgrammed) {
    const auto& [kind, failing] = GetParam();
    Path path(kind);
    vcConfig().perSocket = {{2, 5}};
    vcConfig().perSocketLanes = {{{2, 5}, 0x1}};
    vcConfig().perSocketFillsWindow = true;
    if (failing == Step::Program) {
        path.fault(0, [](sim::NandFaults& f) { f.programFail = {{2, 4}}; });
    } else {
        path.fault(0, [](sim::NandFaults& f) { f.bitFlips = {{2, 5, 30, 0x0001}}; });
    }
    const auto r = path.rig.run(PV);
    for (const auto& s : r) {
        ASSERT_FALSE(s.error) << sim::stepName(s.step) << ": " << s.error->what();
        EXPECT_EQ(s.result, 0u) << sim::stepName(s.step);
        EXPECT_EQ(s.lanesFailed, s.step == failing ? 0x1 : 0) << sim::stepName(s.step);
    }
    const sim::StepResult& f = testsupport::stepOf(r, failing);
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.reports[0].address >> 12, 2u);
    for (int l = 1; l < 4; ++l) {
        EXPECT_TRUE(testsupport::stepOf(r, Step::Verify).lanePassed(l)) << "lane " << l;
        for (u32 b = 0; b < BLOCKS; ++b)
            for (u32 p = 0; p < PAGES; ++p) {
                if (b == 2 && p == 5) {
                    ASSERT_TRUE(path.lane(l).pageErased(b, p)) << "lane " << l;
                } else {
                    ASSERT_EQ(path.lane(l).pageRead(b, p), path.imagePage(b, p))
                        << "lane " << l << " " << b << "/" << p;
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, WalkSetAside, ::testing::Combine(KINDS, ::testing::Values(Step::Program, Step::Verify)),
                         [](const auto& i) {
                             return kindName(std::get<0>(i.param)) + sim::stepName(std::get<1>(i.param));
                         });

// --- A device reset that fails ------------------------------------------------------

// Every device stops answering before the step: its reset fails, and the
// step ends with its own failure code.
class WalkReset : public ::testing::TestWithParam<std::tuple<FpgaKind, Step>> {};

TEST_P(WalkReset, EndsWithTheOperationsCode) {
    const auto& [kind, step] = GetParam();
    Path path(kind);
    path.rig.engine();
    sim::Job job = path.rig.prog->job();
    path.rig.prog->host.jobTypeSet(1);
    for (Step s : {Step::Initialize, Step::PowerUp, Step::Erase}) {
        ASSERT_TRUE(job.run(s).ok()) << sim::stepName(s);
    }
    if (step == Step::Verify) {
        ASSERT_TRUE(job.run(Step::Program).ok());
    }
    for (int l = 0; l < 4; ++l) path.fault(l, [](sim::NandFaults& f) { f.stuckBusy = true; });
    const sim::StepResult s = job.run(step);
    ASSERT_FALSE(s.error) << s.error->what();
    EXPECT_EQ(s.result, static_cast<u32>(step == Step::Program ? ALG_RESULT_PROGRAM_FAIL : ALG_RESULT_VERIFY_FAIL));
    EXPECT_EQ(s.lanesFailed, 0xF);
    for (int l = 0; l < 4; ++l) path.fault(l, [](sim::NandFaults& f) { f.stuckBusy = false; });
    job.run(Step::PowerDown);
}

INSTANTIATE_TEST_SUITE_P(Paths, WalkReset, ::testing::Combine(KINDS, ::testing::Values(Step::Program, Step::Verify)),
                         [](const auto& i) {
                             return kindName(std::get<0>(i.param)) + sim::stepName(std::get<1>(i.param));
                         });

// --- Where an error of the engine's own checks is raised ---------------------------

// The error names the file and line of the raise, in whichever of the
// engine's files it lies: that line of that file raises it.
struct OriginCase {
    const char* name;
    FpgaKind kind;
    std::function<void(Path&)> set;
    Step step;         // the step that raises it
    const char* file;  // as the error names it
};
void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }
class ErrorOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(ErrorOrigin, NamesTheFileAndLineThatRaiseIt) {
    const OriginCase& c = GetParam();
    Path path(c.kind);
    c.set(path);
    const auto r = path.rig.run(PV);
    const auto& err = testsupport::stepOf(r, c.step).error;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->file, c.file);
    std::ifstream in(std::string(NANDGANG_SOURCE_DIR) + "/" + err->file);
    std::string line;
    for (u16 n = 1; n <= err->line && std::getline(in, line); ++n) {
    }
    EXPECT_NE(line.find("Raise"), std::string::npos) << err->file << " line " << err->line << ": " << line;
}

INSTANTIATE_TEST_SUITE_P(Checks, ErrorOrigin,
                         ::testing::Values(OriginCase{"ImageMark", FpgaKind::Standard,
                                                      [](Path& p) {
                                                          // Block 1's first page marks its block bad in spare word 0.
                                                          const std::size_t at = BLOCK_BYTES + 2 * 2048;
                                                          p.image[at] = p.image[at + 1] = 0x00;
                                                          p.rig.image(p.image, BLOCKS);
                                                      },
                                                      Step::Program, "engine/stdnand_program.cpp"},
                                           OriginCase{"BlockBudgetWithoutTheFpga", FpgaKind::Standard,
                                                      [](Path&) { vcConfig().errorBitsPerBlock = 5; }, Step::Verify,
                                                      "engine/stdnand_walk.cpp"},
                                           OriginCase{"PartialPageOnTheStream", FpgaKind::Streaming,
                                                      [](Path&) {
                                                          vcConfig().partial = {{2, 0}};
                                                      },
                                                      Step::Program, "engine/stdnand_vc.cpp"}),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
