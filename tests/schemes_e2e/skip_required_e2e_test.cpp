// The required-good-block and private-area skip schemes through the engine,
// on four sockets with their own factory bad blocks: a socket with a bad
// block where the scheme needs good ones fails alone (one host report per
// socket, naming the block) and the others are programmed; the private
// area bounds what is programmed.
#include <gtest/gtest.h>

#include "schemes_e2e/skip_layout.h"

using namespace testsupport;
using namespace skiplayout;

namespace {

void requiredArea(sim::Host& h, u32 start, u32 count) {
    h.setValue("Required good block area: Start block", start);
    h.setValue("Required good block area: Number of blocks", count);
}

void expectReport(const sim::Host::FailReport& r, u8 lanes, u32 address) {
    EXPECT_EQ(r.op, AlgorithmTypes::READ);
    EXPECT_EQ(r.lanes, lanes);
    EXPECT_EQ(r.address, address);
    EXPECT_EQ(r.data, 0u);
}

}  // namespace

// Blocks 0 to 9 must be good: socket 4's bad block 9 fails it (the block is
// counted but not listed), socket 3's bad block 10 is skipped as usual.
TEST(SkipInventec, ABadBlockAmongTheFirstTenFailsItsSocketAlone) {
    Scenario s;
    s.scheme = 0x58;
    s.imageBlocks = 14;
    const std::array<std::vector<u32>, 4> bad = {{{9}, {10, 12}, {}, {2, 700}}};
    s.bad = bad;
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x9);
    EXPECT_TRUE(e.logged("Bad blocking scheme = Skip_Inventec", true));
    const auto& reports = e.host().failReports();
    ASSERT_EQ(reports.size(), 2u);
    expectReport(reports[0], 0x8, 0x2800);  // block 2 on socket 1 comes first
    expectReport(reports[1], 0x1, 0x9800);
    EXPECT_EQ(linesStarting(e, "Skt"),
              (std::vector<std::string>{"Skt4 bad blocks= <disabled> ", "Skt3 bad blocks= < 2> 10, 12,",
                                        "Skt2 bad blocks= < 0>", "Skt1 bad blocks= <disabled>  700,"}));
    EXPECT_FALSE(e.logged("not allowed", false)) << "the scheme's line goes to the debug channel only";
    EXPECT_FALSE(e.logged("Block 0 is bad", false));

    // The engine marks this scheme's bad blocks on the sockets it programs:
    // bytes 2053, 2069, 2085 and 2101 of every page cleared.
    expectFlash(e, 0, {});
    expectFlash(e, 1, plainSkip(bad[1], 14), {}, {2053, 2069, 2085, 2101});
    expectFlash(e, 2, plainSkip(bad[2], 14));
    expectFlash(e, 3, {});
    EXPECT_EQ(e.blockAt(1, 11), 10u);
    EXPECT_EQ(e.blockAt(1, 15), 13u);
}

// With every socket failed the engine ends the job.
TEST(SkipInventec, NoSocketLeftEndsTheJob) {
    Scenario s;
    s.scheme = 0x58;
    s.imageBlocks = 4;
    s.bad = {{{0}, {3}, {5}, {9}}};
    EngineBench e(s);
    e.run();
    const auto err = e.error();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text.value_or(""), "Unknown error calling ReportBadBlock");
    EXPECT_EQ(e.host().failReports().size(), 4u);
    for (int lane = 0; lane < 4; ++lane) expectFlash(e, lane, {});
}

// The area from the settings, blocks 20 to 29: one bad block inside it on
// two sockets at once fails both, one report each; blocks just outside it
// are skipped as usual; the framework's check of the same area finds
// nothing more.
TEST(SkipRgb, ABadBlockInsideTheAreaFailsEachSocketThatHasIt) {
    Scenario s;
    s.scheme = 0x5E;
    s.imageBlocks = 40;
    s.settings = [](sim::Host& h) { requiredArea(h, 20, 10); };
    const std::array<std::vector<u32>, 4> bad = {{{5, 40}, {22}, {7, 22}, {19, 30}}};
    s.bad = bad;
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x6);
    EXPECT_TRUE(e.logged("Bad blocking scheme = Skip with Required Good Blocks", true));
    const auto& reports = e.host().failReports();
    ASSERT_EQ(reports.size(), 2u);
    expectReport(reports[0], 0x2, 22 * 4096 + 0x800);
    expectReport(reports[1], 0x4, 22 * 4096 + 0x800);
    EXPECT_FALSE(e.logged("Bad block in Required good block area", false));
    EXPECT_EQ(linesStarting(e, "Skt"),
              (std::vector<std::string>{"Skt4 bad blocks= < 2> 5, 40,", "Skt3 bad blocks= <disabled> ",
                                        "Skt2 bad blocks= <disabled>  7,", "Skt1 bad blocks= < 2> 19, 30,"}));
    expectFlash(e, 0, plainSkip(bad[0], 40));
    expectFlash(e, 1, {});
    expectFlash(e, 2, {});
    expectFlash(e, 3, plainSkip(bad[3], 40));
    EXPECT_EQ(e.blockAt(3, 20), 19u) << "socket 1: logical 19 skips its bad block 19";
}

// A missing area setting is refused at Initialize in the scheme's words.
TEST(SkipRgb, AMissingAreaSettingIsRefused) {
    for (const char* given : {"Required good block area: Start block", "Required good block area: Number of blocks"}) {
        SCOPED_TRACE(given);
        Scenario s;
        s.scheme = 0x5E;
        s.imageBlocks = 4;
        const std::string name = given;
        s.settings = [name](sim::Host& h) { h.setValue(name, 0); };
        EngineBench e(s);
        e.run();
        const sim::StepResult& init = e.step(sim::Step::Initialize);
        ASSERT_TRUE(init.error);
        EXPECT_EQ(init.error->code, 553u);
        const std::string other = name == "Required good block area: Start block"
                                      ? "Required good block area: Number of blocks"
                                      : "Required good block area: Start block";
        EXPECT_EQ(init.error->text.value_or(""), "Missed Special Feature '" + other + "'");
        for (int lane = 0; lane < 4; ++lane) expectFlash(e, lane, {});
    }
}

// An image of 10 blocks, a private area of 6: only logical blocks 0 to 5
// are programmed; bad blocks inside the area move its last blocks beyond
// its end; socket 1, with a bad block 0, fails alone by the framework's
// check.
TEST(SkipPrivateArea, OnlyThePrivateAreaIsProgrammed) {
    Scenario s;
    s.scheme = 0x6B;
    s.imageBlocks = 10;
    s.settings = [](sim::Host& h) { h.setValue("Blocks of Private Area", 6); };
    const std::array<std::vector<u32>, 4> bad = {{{2}, {5, 6}, {}, {0, 3}}};
    s.bad = bad;
    EngineBench e(s);
    e.run();
    expectJobPassed(e, 0x8);
    EXPECT_TRUE(e.logged("Bad blocking scheme = Skip Bad Blocks within PrivateArea", true));
    EXPECT_TRUE(e.logged("Block 0 is bad on Skt1", true));
    ASSERT_EQ(e.host().failReports().size(), 1u);
    EXPECT_EQ(e.host().failReports()[0].lanes, 0x8);
    expectFlash(e, 0, plainSkip(bad[0], 6));
    expectFlash(e, 1, plainSkip(bad[1], 6));
    expectFlash(e, 2, plainSkip(bad[2], 6));
    expectFlash(e, 3, {});
    EXPECT_EQ(e.blockAt(1, 7), 5u) << "socket 3: the area's last block beyond the area, after its bad 5 and 6";
    EXPECT_FALSE(e.written(1, 8, 0));
    EXPECT_EQ(e.blockAt(0, 6), 5u);
    EXPECT_EQ(e.dataPages(2), 6u * 64);
}

// The area must leave room for the bad-block allowance: 2048 - 40 blocks
// are accepted, one more is refused; a missing setting is refused in the
// scheme's words.
TEST(SkipPrivateArea, TheAreaIsCheckedAtInitialize) {
    struct Case {
        std::optional<u32> blocks;
        const char* refusal;  // null: accepted
    };
    for (const Case& c : {Case{2008, nullptr}, Case{2009, "the value of 'Blocks of Private Area' is over range!"},
                          Case{0xFFFFFFFFu, "the value of 'Blocks of Private Area' is over range!"},
                          Case{std::nullopt, "Missed Special Feature 'Blocks of Private Area'"}}) {
        SCOPED_TRACE(c.blocks.value_or(0));
        Scenario s;
        s.scheme = 0x6B;
        s.imageBlocks = 3;
        s.settings = [c](sim::Host& h) {
            if (c.blocks) h.setValue("Blocks of Private Area", *c.blocks);
        };
        s.bad = {{{1}, {}, {}, {}}};
        EngineBench e(s);
        e.run();
        if (!c.refusal) {
            expectJobPassed(e);
            for (int lane = 0; lane < 4; ++lane) expectFlash(e, lane, plainSkip(s.bad[lane], 3));
            continue;
        }
        const sim::StepResult& init = e.step(sim::Step::Initialize);
        ASSERT_TRUE(init.error);
        EXPECT_EQ(init.error->code, 553u);
        EXPECT_EQ(init.error->text.value_or(""), c.refusal);
        for (int lane = 0; lane < 4; ++lane) expectFlash(e, lane, {});
    }
}
