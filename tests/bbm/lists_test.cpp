// Per-socket lists and the power-up report: the default checks that fail a
// socket, the summary lines for the operator, and their splitting.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
std::vector<u32> range(u32 first, u32 count) {
    std::vector<u32> v;
    for (u32 k = 0; k < count; ++k) v.push_back(first + k);
    return v;
}

// The summary line of a socket as the operator reads it: the line that
// starts it and the pieces that continue it.
std::string summary(const SchemeBench& b, int socket, std::vector<std::string>* pieces = nullptr) {
    // Pieces are recognised by shape alone: the first starts with the socket's head, and each
    // later one starts with the space that precedes a block number. The first empty line or line
    // without that space ends the summary.
    const auto& log = b.host.eventLog();
    const std::string head = "Skt" + std::to_string(socket) + " bad blocks= ";
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind(head, 0) != 0) continue;
        std::string line = log[i];
        if (pieces) pieces->push_back(log[i]);
        for (std::size_t k = i + 1; k < log.size() && !log[k].empty() && log[k][0] == ' '; ++k) {
            line += log[k];
            if (pieces) pieces->push_back(log[k]);
        }
        return line;
    }
    return "(no summary for socket " + std::to_string(socket) + ")";
}

// Every entry keeps its leading space and trailing comma, the last one too: {5, 7} gives " 5, 7,".
std::string listed(const std::vector<u32>& blocks) {
    std::string s;
    for (u32 b : blocks) s += " " + std::to_string(b) + ",";
    return s;
}

void expectPieces(const std::vector<std::string>& pieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_LE(pieces[i].size(), 85u) << pieces[i];
        // The last piece is exempt from the comma rule, since it ends wherever the text ends.
        if (i + 1 < pieces.size()) {
            EXPECT_EQ(pieces[i].back(), ',') << pieces[i];
        }
    }
}
}

struct TooMany {
    u32 bad;           // on lane 0, with 40 allowed
    const char* head;  // how the summary counts them
};

class TooManyBadBlocks : public ::testing::TestWithParam<TooMany> {};

// Lane 0 is Skt4; lane and socket numbers run in opposite directions. Only one of four lanes fails
// here, so powerUp returns normally and the failure shows up in the fail reports.
TEST_P(TooManyBadBlocks, SocketFailsListingTheFirstOnesAndKeepsTheAllowance) {
    const TooMany& c = GetParam();
    SchemeBench b;
    b.bad(0, range(100, c.bad));
    b.build(0x1);
    b.powerUp();

    std::vector<std::string> pieces;
    // The list stops at 41 entries, one more than the allowance, so both parameter cases expect
    // blocks 100 to 140 and differ only in the count at the head.
    EXPECT_EQ(summary(b, 4, &pieces), std::string("Skt4 bad blocks= ") + c.head + listed(range(100, 41)));
    expectPieces(pieces);
    EXPECT_TRUE(b.logged("To many bad blocks on Skt4, need:42 blocks", true));
    ASSERT_EQ(b.host.failReports().size(), 1u);
    EXPECT_EQ(b.host.failReports()[0].op, AlgorithmTypes::READ);
    // The lanes field is a bit mask: 0x1 is lane 0 alone.
    EXPECT_EQ(b.host.failReports()[0].lanes, 0x1);
    EXPECT_EQ(b.host.failReports()[0].address, 0u);
    EXPECT_EQ(b.host.failReports()[0].data, 1);
    u32* table = nullptr;
    // The count is capped at the allowance of 40, although 41 blocks were listed in the log.
    EXPECT_EQ(b.scheme().GetBadBlockTable(0, &table), 40u);
    // Translation still answers for all lanes after the failure; block 1 lies below the first bad
    // block, 100, so nothing is skipped.
    EXPECT_EQ(b.phys(1), lanes(1, 1, 1, 1));
}

INSTANTIATE_TEST_SUITE_P(Framework, TooManyBadBlocks,
                         ::testing::Values(TooMany{41, "<41>"}, TooMany{42, "<42> found(only 41 listed)"}));

TEST(TooManyBadBlocks, FortyPass) {
    SchemeBench b;
    b.bad(0, range(100, 40));
    b.build(0x1);
    b.powerUp();
    EXPECT_TRUE(b.host.failReports().empty());
}

// With lane 0 the only one in use, its failure leaves no socket to go on with, and powerUp raises
// instead of just reporting.
TEST(TooManyBadBlocks, ALastSocketFailingStopsThePowerUp) {
    SchemeBench one;
    one.lanesUsed(0x1);
    one.bad(0, range(100, 41));
    one.build(0x1);
    const auto e = errorOf([&] { one.powerUp(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text.value_or(""), "unexpected number or position of bad blocks see eventlog");
}

struct PositionCheck {
    std::vector<u32> bad;  // on lane 2 (socket 2)
    u32 areaStart, areaSize;
    const char* text;  // null: the socket passes
};

class BadBlockPosition : public ::testing::TestWithParam<PositionCheck> {};

// One text and one report are expected even where two rules are broken: {0, 12} with area 10 to 14
// reports block 0 only. Checking the last log line as well shows that nothing was posted after it.
TEST_P(BadBlockPosition, FailsTheSocketWithOneText) {
    const PositionCheck& c = GetParam();
    SchemeBench b;
    b.host.setValue("Required good block area: Start block", c.areaStart);
    b.host.setValue("Required good block area: Number of blocks", c.areaSize);
    b.bad(2, c.bad);
    b.build(0x1);
    b.powerUp();
    if (!c.text) {
        EXPECT_TRUE(b.host.failReports().empty());
        return;
    }
    EXPECT_TRUE(b.logged(c.text, true));
    ASSERT_EQ(b.host.failReports().size(), 1u);
    EXPECT_EQ(b.host.failReports()[0].lanes, 0x4);
    EXPECT_EQ(b.host.eventLog().back(), c.text);
}

// Start 10 with size 5 covers blocks 10 to 14, so 10 and 14 fail while 9 and 15 pass. A size of 0
// switches the area check off, even with the start block bad.
INSTANTIATE_TEST_SUITE_P(Framework, BadBlockPosition,
                         ::testing::Values(PositionCheck{{0, 9}, 0, 0, "Block 0 is bad on Skt2"},
                                           PositionCheck{{0, 12}, 10, 5, "Block 0 is bad on Skt2"},
                                           PositionCheck{{14}, 10, 5, "Bad block in Required good block area on Skt2"},
                                           PositionCheck{{10}, 10, 5, "Bad block in Required good block area on Skt2"},
                                           PositionCheck{{9, 15}, 10, 5, nullptr},
                                           PositionCheck{{10}, 10, 0, nullptr}));

TEST(RequiredGoodArea, MustLieInsideTheDevice) {
    struct Case {
        u32 start, size;
        bool ok;
    };
    // 2040 + 8 = 2048 ends exactly at the device end, and 2040 + 9 goes one block past it.
    // 0xFFFFFFFF + 2 wraps to 1 in 32 bits, so a plain 32-bit sum would look as if it fitted.
    for (const Case c : {Case{2040, 8, true}, Case{2040, 9, false}, Case{0xFFFFFFFFu, 2, false}}) {
        SchemeBench b;
        b.host.setValue("Required good block area: Start block", c.start);
        b.host.setValue("Required good block area: Number of blocks", c.size);
        const auto e = errorOf([&] { b.build(0x1); });
        if (c.ok) {
            EXPECT_FALSE(e) << c.start << "+" << c.size;
        } else {
            ASSERT_TRUE(e) << c.start << "+" << c.size;
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->text.value_or(""), "NeededGoodBlock area exceeds device size.");
        }
    }
}

TEST(SpareAreaSetting, IsNamedInTheEventLog) {
    struct Case {
        std::optional<u32> value;
        const char* line;
    };
    for (const Case& c : {Case{std::nullopt, nullptr}, Case{0, "Spare Area settings = unused"},
                          Case{5, "Spare Area settings = ecc imx31"}, Case{6, "Spare Area settings = unkonw option"}}) {
        SchemeBench b;
        // With nullopt the setting is left untouched, and then no spare area line may appear at
        // all.
        if (c.value) b.host.setValue("Spare area", *c.value);
        b.build(0x0);
        if (c.line) {
            EXPECT_TRUE(b.logged(c.line, true));
        } else {
            EXPECT_FALSE(b.logged("Spare Area settings"));
        }
        EXPECT_EQ(b.scheme().NumWordsProgPerPageGet(0, 0), 2112u) << "the spare area is programmed whatever it says";
    }
}

TEST(Summary, OneLinePerSocketWithDisabledSockets) {
    SchemeBench b;
    // Mask 0xB is binary 1011, which leaves out lane 2.
    b.lanesUsed(0xB);  // lane 2 (socket 2) not used
    b.bad(0, {2046, 17, 1022});
    b.bad(3, {5});
    b.build(0x0);
    b.powerUp();
    // Lines run from Skt4 down to Skt1 as the last four of the log. The blocks come out ascending
    // although lane 0 was given 2046 first, and single-digit counts are padded to two places.
    const std::vector<std::string> expected = {"Skt4 bad blocks= < 3> 17, 1022, 2046,", "Skt3 bad blocks= < 0>",
                                               "Skt2 bad blocks= <disabled> ", "Skt1 bad blocks= < 1> 5,"};
    const auto& log = b.host.eventLog();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()), expected);
}

// Pieces end at a comma, so they carry fewer than 85 characters: a long
// line needs more pieces than its length / 85 + 1, and none may be dropped.
TEST(Summary, ManyFourDigitBlocksArePostedWholeInPieces) {
    // The allowance is raised to 1300 so that this many bad blocks does not fail the socket, and
    // the device is enlarged so that blocks 1000 to 2299 exist.
    Geometry g = Geometry::thisDevice().maxBadBlocks(1300);
    g.blocks = 8192;
    SchemeBench b(g);
    b.bad(1, range(1000, 1300));
    b.build(0x0);
    b.powerUp();
    std::vector<std::string> pieces;
    const std::string line = "Skt3 bad blocks= <1300>" + listed(range(1000, 1300));
    EXPECT_EQ(summary(b, 3, &pieces), line);
    // The 23-character head leaves room for 10 entries of 6 characters in the first piece, and
    // later pieces hold at most 14 (84 characters). The other 1290 entries need 93 pieces, 94 in
    // all, while 7823 / 85 + 1 gives only 93.
    EXPECT_GT(pieces.size(), line.size() / 85 + 1);
    expectPieces(pieces);
}

struct Split {
    std::string text;
    std::vector<std::string> pieces;
};

class LogSplitting : public ::testing::TestWithParam<Split> {};

TEST_P(LogSplitting, PiecesOfAtMost85EndingAtCommas) {
    const Split& c = GetParam();
    SchemeBench b;
    b.build(0x0);
    // Drops the lines posted while building, so the log holds just what MgrLogMsg posts.
    b.host.eventLogClear();
    // Exactly the text's characters, unterminated, on the heap: reading past
    // them is a fault the sanitizer sees.
    std::unique_ptr<char[]> buf(new char[c.text.size()]);
    std::memcpy(buf.get(), c.text.data(), c.text.size());
    b.scheme().MgrLogMsg(buf.get(), static_cast<int>(c.text.size()));
    EXPECT_EQ(b.host.eventLog(), c.pieces);
}

namespace {
std::string rep(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}
}

// The last case is 29 * 3 + 4 = 91 characters: the cut falls after the 28th comma, at 84, and the
// rest keeps its leading space. Without a comma the cut falls at 85 exactly, giving 85, 85 and 30.
INSTANTIATE_TEST_SUITE_P(Framework, LogSplitting,
                         ::testing::Values(Split{rep("1234,", 17), {rep("1234,", 17)}},              // exactly 85
                                           Split{rep(" 1234,", 15), {rep(" 1234,", 14), " 1234,"}},  // 90
                                           Split{rep("x", 200),
                                                 {rep("x", 85), rep("x", 85), rep("x", 30)}},  // no comma
                                           Split{rep(" 1,", 29) + "tail", {rep(" 1,", 28), " 1,tail"}}));

// The object is constructed directly and Initialize is deliberately not called, so both entry
// points must raise before touching any list.
TEST(Reports, NeedTheBaseInitialize) {
    SchemeBench b;
    b.host.setValue("Bad block handling type", 1);
    auto p = b.params();
    BadBlockMgr* s = BadBlockMgr::Construct(&p);
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { s->NewDevicesNotify(); }, [&] { s->ReportBadBlock(1, 5); }}) {
        const auto e = errorOf(call);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 32u);
        EXPECT_EQ(e->text.value_or(""), "not intialized");
    }
    s->DeleteObj();
}

TEST(Reports, BadBlockTableOfALaneInReportOrder) {
    SchemeBench b;
    b.bad(1, {700, 3});
    b.build(0x1);
    b.powerUp();
    u32* t = nullptr;
    ASSERT_EQ(b.scheme().GetBadBlockTable(1, &t), 2u);
    // The table is read over 41 entries, one beyond the allowance. Unused entries are 0, which is
    // also a block number, so only the returned count tells where the list ends.
    std::vector<u32> expected(41, 0);
    expected[0] = 3;
    expected[1] = 700;
    EXPECT_EQ(std::vector<u32>(t, t + 41), expected);

    // Lane 4 is the first index past the four lanes. Each call breaks one precondition only, so
    // the text shows which assertion raised.
    auto e = errorOf([&] { b.scheme().GetBadBlockTable(4, &t); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->text.value_or(""), "assert failed: nDUT < MAX_SOCKET_NUM");
    e = errorOf([&] { b.scheme().GetBadBlockTable(0, nullptr); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->text.value_or(""), "assert failed: pBBTable != NULL");
}
