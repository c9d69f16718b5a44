// Test support for the engine: a scheme of the tests' own whose answers a
// test sets and whose calls it records, and small helpers over the
// simulated programmer (four sockets, host, FPGA, devices).
#pragma once
#include <array>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/host/Job.h"
#include "sim/host/Programmer.h"
#include "support/job_rig.h"

namespace enginetest {

// "Bad block handling type" of the tests' scheme: skips bad blocks like
// "Skip Bad Blocks" and answers as TestSchemeConfig says.
inline constexpr u32 TEST_SCHEME_ID = 0x7E01;

struct TestSchemeConfig {
    u32 markOffset = 0;                   // GetBadBlockMarkOffset
    int markResult = 2;                   // GetBlocksToMarkBad
    std::array<std::vector<u32>, 4> markLists;
    int markPages = 0;
    std::vector<u16> specialMark;         // empty: no mark table of its own
    BBMARK_STYLE_E style = BBMARK_DEFAULT;
    // Table style: the pages to read (block, page).
    std::vector<std::pair<int, int>> tablePages;
    // Page-check style: page checkPage of blocks below checkBlocks is
    // expected erased except word checkWord, expected checkValue.
    u32 checkBlocks = 0;
    int checkPage = 0;
    u32 checkWord = 0;
    u16 checkValue = 0xFFFF;
    // BB_GetBadBlockInfo: false = the scheme's scan failed; true = it fills
    // the info from what its table and page-check answers recorded.
    bool badInfoAnswer = false;
};

struct SchemeLog {
    std::vector<std::string> calls;
    BadBlockMgr::BB_SCHEME_PARAMS params{};
    // Table pages as the scheme received them: per page, per lane, the words.
    std::vector<std::array<std::vector<u16>, 4>> tableReads;
    // Page check: lanes that differed, per checked block.
    std::vector<std::pair<u32, u8>> checkResults;
};

TestSchemeConfig& schemeConfig();
SchemeLog& schemeLog();
// Both back to their defaults.
void schemeReset();

// The calls of the power-up report, in order, from the scheme's log.
std::vector<std::string> reportCalls();

// The result of the job's step of that kind (the last one).
using testsupport::stepOf;
bool logHas(const sim::StepResult& r, const std::string& text);
bool logHas(const sim::Host& host, const std::string& text);

// Every lane of a step's result that failed, as a mask.
inline u8 failedLanes(const std::vector<sim::StepResult>& results) {
    u8 m = 0;
    for (const auto& r : results) m |= r.lanesFailed;
    return m;
}

} // namespace enginetest
