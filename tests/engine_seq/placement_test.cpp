// A block the scheme gives no place on some lanes (it translates to
// 0xFFFFFFFF there) while still handing out its pages to every lane: those
// lanes take no part in its erase, blank check, program, verify or read, on
// the processor's path, the sequencer's and the streaming one, and pass;
// their device block of that number keeps what it held.
#include <gtest/gtest.h>

#include "seq_rig.h"
#include "support/capture.h"

using namespace seqtest;
using sim::Step;

namespace {

constexpr u32 BLOCKS = 8;
constexpr u32 STRAY_PAGE = 2;  // clear of the factory mark pages 0 and 1

struct PlaceCase {
    const char* name;
    sim::FpgaKind kind;
    bool eraseByScheme;  // the scheme's blocks erased at their places, not the whole device
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class NoPlace : public ::testing::TestWithParam<PlaceCase> {
protected:
    testsupport::DebugCapture dbg;
};

}  // namespace

TEST_P(NoPlace, ALaneWithoutAPlaceForABlockTakesNoPartInItAndPasses) {
    const PlaceCase& c = GetParam();
    Rig rig(sim::FpgaConfig::of(c.kind));
    seqReset();
    seqConfig().needBBMErase = c.eraseByScheme;
    // Block 3 has no place on lane 1 (socket 3), block 5 none on any lane.
    seqConfig().noPlace = {{3, 0x2}, {5, 0xF}};
    const std::vector<u8> image = randomImage(BLOCKS, 11);
    rig.image(image, BLOCKS);
    rig.prog->host.setValue("Bad block handling type", SEQ_SCHEME_ID);
    // What an earlier job left in those device blocks.
    const std::vector<u8> stray(PAGE_BYTES, 0x5A);
    rig.prog->lane(1).pageWriteRaw(3, STRAY_PAGE, stray);
    for (int lane = 0; lane < 4; ++lane) rig.prog->lane(lane).pageWriteRaw(5, STRAY_PAGE, stray);

    const auto steps = rig.run({Step::Erase, Step::BlankCheck, Step::Program, Step::Verify, Step::Read});
    for (const sim::StepResult& s : steps) {
        EXPECT_FALSE(s.error) << sim::stepName(s.step) << ": " << s.error->what();
        EXPECT_EQ(s.result, 0u) << sim::stepName(s.step);
        EXPECT_EQ(s.lanesFailed, 0) << sim::stepName(s.step);
        EXPECT_TRUE(s.reports.empty()) << sim::stepName(s.step);
    }
    EXPECT_TRUE(testsupport::stepOf(steps, Step::Read).ran);

    // Every other block holds its image block; a block without a place
    // holds what it held, unless the whole device was erased.
    const Contents got = contentsOf(*rig.prog);
    Contents want;
    for (int lane = 0; lane < 4; ++lane)
        for (u32 b = 0; b < BLOCKS; ++b) {
            const bool placed = !(b == 5 || (b == 3 && lane == 1));
            for (u32 p = 0; p < PAGES; ++p) {
                const u32 row = b * PAGES + p;
                if (placed)
                    want[lane][row].assign(image.begin() + std::ptrdiff_t(row) * PAGE_BYTES,
                                           image.begin() + std::ptrdiff_t(row + 1) * PAGE_BYTES);
                else if (c.eraseByScheme && p == STRAY_PAGE)
                    want[lane][row] = stray;
            }
        }
    EXPECT_EQ(contentsDiff(got, want), "");
    for (int lane = 0; lane < 4; ++lane)
        for (const std::string& v : rig.prog->lane(lane).violations()) ADD_FAILURE() << "lane " << lane << ": " << v;
}

INSTANTIATE_TEST_SUITE_P(Paths, NoPlace,
                         ::testing::Values(PlaceCase{"Standard", sim::FpgaKind::Standard, true},
                                           PlaceCase{"StandardFullErase", sim::FpgaKind::Standard, false},
                                           PlaceCase{"Accelerated", sim::FpgaKind::Accelerated, true},
                                           PlaceCase{"Streaming", sim::FpgaKind::Streaming, true}),
                         [](const auto& tc) { return std::string(tc.param.name); });
