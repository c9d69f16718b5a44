// The replacement map through the engine: a test scheme that programs the
// image's blocks in place and replaces each socket's bad blocks with good
// blocks of a reserve at the top of the device ("TST: reserve" blocks,
// from "TST: reserve first"), as the reserved-area families do. Each
// socket's device shows where every image block went; the host is told of
// the sockets the reserve cannot serve.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bbm/kit/kit.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {

class BBMgr_ReplaceTest : public BadBlockMgr {
public:
    explicit BBMgr_ReplaceTest(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS), m_repl(*this, m_rules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_ReplaceTest, p); }

    int Initialize() override {
        BadBlockMgr::Initialize();
        u32 count = 4, first = m_dev_blocks - 4, most = 0;
        m_prog_api_p->SFValueGet("TST: reserve", &count);
        first = m_dev_blocks - count;
        m_prog_api_p->SFValueGet("TST: reserve first", &first);
        m_prog_api_p->SFValueGet("TST: most", &most);
        m_rules.most = most;
        u32 v = 0;
        m_rules.reserveBlocksPaired = m_prog_api_p->SFValueGet("TST: paired", &v) && v;
        m_rules.blocksAboveTake = !(m_prog_api_p->SFValueGet("TST: above left", &v) && v);
        if (m_prog_api_p->SFValueGet("TST: exhausted text", &v) && v) {
            m_rules.args = kit::ARGS_LANE;
            m_rules.exhausted = "Reserve used up on DUT%d\n";
        }
        m_repl.pool.Set(first, count, true);
        return 0;
    }
    int BlockNumTranslate(u32 log, u32 phys[4]) override {
        m_repl.Translate(log, phys);
        return 0;
    }
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    u32 NumBlocksReadGet() override { return m_img_blocks; }
    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        return m_repl.Build(NumBlocksProgGet());
    }
    const kit::ReplacementMap& map() const { return m_repl; }

private:
    kit::ReplaceRules m_rules{.origin = KIT_ORIGIN};
    kit::ReplacementMap m_repl;
};

constexpr u32 kReplaceId = 0x1005;
}  // namespace

BB_SCHEME_REGISTER(kReplaceId, "Kit test replacement", "..\\replace_test.cpp", BBMgr_ReplaceTest::Construct);

namespace {

struct ReplaceCase {
    const char* name;
    std::map<std::string, u32> settings;
    std::array<std::vector<u32>, 4> bad;
    // Per lane: image block -> the device block holding it (the others in place).
    std::array<std::map<u32, u32>, 4> moved;
    u8 failed;                       // lanes failed at power-up
    std::vector<std::string> lines;  // the failures' event-log lines
};

class KitReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(KitReplace, EachSocketsBadBlocksGoToItsReserve) {
    const ReplaceCase& c = GetParam();
    SchemeBench b(Geometry::thisDevice().image(10));
    for (const auto& [n, v] : c.settings) b.host.setValue(n, v);
    for (int lane = 0; lane < 4; ++lane) b.bad(lane, c.bad[lane]);
    b.build(kReplaceId);
    const auto err = errorOf([&] { b.powerUp(); });
    u8 failed = 0;
    for (const auto& r : b.host.failReports()) failed |= r.lanes;
    EXPECT_EQ(failed, c.failed);
    for (const std::string& line : c.lines) EXPECT_TRUE(b.logged(line, true)) << line;
    if (c.failed == 0xF) {
        ASSERT_TRUE(err) << "no socket left";
        EXPECT_EQ(err->code, 553u);
        return;
    }
    ASSERT_FALSE(err) << err->what();
    b.program();
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        if (c.failed & (1u << lane)) {
            EXPECT_EQ(b.flash(lane).pagesWritten(), 0u) << "a failed socket is never programmed";
            EXPECT_EQ(b.phys(3)[lane], kit::kNoBlock);
            continue;
        }
        for (u32 img = 0; img < 10; ++img) {
            const auto m = c.moved[lane].find(img);
            const u32 at = m == c.moved[lane].end() ? img : m->second;
            EXPECT_EQ(b.flash(lane).blockAt(at), std::optional<u32>(img)) << "image block " << img;
            EXPECT_EQ(b.phys(img)[lane], at);
        }
        for (u32 blk : c.bad[lane]) EXPECT_FALSE(b.flash(lane).written(blk, 2)) << "bad block " << blk;
    }
}

INSTANTIATE_TEST_SUITE_P(Kit, KitReplace,
                         ::testing::Values(
                             // The lowest bad block gets the highest good reserve block; a bad
                             // reserve block is stepped over and, itself, replaced by nothing.
                             ReplaceCase{"TopDown",
                                         {},
                                         {{{5, 2047}, {7, 3, 2045}, {}, {9}}},
                                         {{{{5, 2046}}, {{3, 2047}, {7, 2046}}, {}, {{9, 2047}}}},
                                         0,
                                         {}},
                             // More bad blocks than the reserve: that socket fails alone.
                             ReplaceCase{"TooMany",
                                         {},
                                         {{{1, 2, 3, 4, 6}, {2}, {}, {}}},
                                         {{{}, {{2, 2047}}, {}, {}}},
                                         0x1,
                                         {"Found too many bad blocks: 5, on DUT4, max allowed is 4 \n"}},
                             // Bad reserve blocks leave too few good ones for the data's.
                             ReplaceCase{"RunsOut",
                                         {{"TST: most", 8}},
                                         {{{}, {1, 2, 3, 2046, 2047}, {1, 2044, 2045, 2046}, {}}},
                                         {{{}, {}, {{1, 2047}}, {}}},
                                         0x2,
                                         {"Found too many bad blocks: 5, on DUT3, max allowed is 4 \n"}},
                             // A bad reserve block paired like a data block needs one too.
                             ReplaceCase{"PairedReserveBlocks",
                                         {{"TST: paired", 1}},
                                         {{{1, 2, 3, 2047}, {1, 2, 2047}, {}, {}}},
                                         {{{}, {{1, 2046}, {2, 2045}}, {}, {}}},
                                         0x1,
                                         {"Found too many bad blocks: 4, on DUT4, max allowed is 4 \n"}},
                             // A reserve inside the device: blocks above it left alone take
                             // none of it.
                             ReplaceCase{"AboveTheReserveLeftAlone",
                                         {{"TST: reserve first", 20}, {"TST: most", 8}, {"TST: above left", 1}},
                                         {{{1, 2, 3, 30, 31}, {}, {}, {}}},
                                         {{{{1, 23}, {2, 22}, {3, 21}}, {}, {}, {}}},
                                         0,
                                         {}},
                             ReplaceCase{"AboveTheReserveTakesIt",
                                         {{"TST: reserve first", 20}, {"TST: most", 8}},
                                         {{{1, 2, 3, 30, 31}, {}, {}, {}}},
                                         {},
                                         0x1,
                                         {"Found too many bad blocks: 5, on DUT4, max allowed is 4 \n"}},
                             // Running out has a text of its own, here of the lane alone.
                             ReplaceCase{"RunsOutWithItsOwnText",
                                         {{"TST: most", 8}, {"TST: exhausted text", 1}},
                                         {{{}, {1, 2, 3, 2046, 2047}, {}, {}}},
                                         {},
                                         0x2,
                                         {"Reserve used up on DUT3\n"}},
                             // A reserve reaching into the image's blocks serves no socket.
                             ReplaceCase{"OverlapsTheData",
                                         {{"TST: reserve first", 8}},
                                         {{{}, {8, 9}, {}, {}}},
                                         {},
                                         0xF,
                                         {"Reserved area overlaps the data blocks on Skt4\n",
                                          "Reserved area overlaps the data blocks on Skt1\n"}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
