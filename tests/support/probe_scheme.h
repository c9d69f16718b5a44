// Test support: the engine tests' probe scheme. One skip scheme ("Skip Bad
// Blocks") whose answers a test sets and whose calls it records, for every
// engine test folder: the power-up report and its scan styles, the blocks
// to mark bad, the first program's zero fill and pre-program blocks, pages
// handed out per socket, and the verify and erase answers. Whatever a test
// leaves unset answers as the framework's default does.
//
// Under PROBE_SCHEME_ID it hands out the image's pages; under
// PROBE_PER_LANE_SCHEME_ID every page is handed out per socket, lane i's
// being the image page with every main-area byte XOR (0x11 * (i + 1))
// (probeLanePage).
//
// Lanes are the module's: lane i is the operator's socket 4 - i.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BadBlockMgr.h"

namespace testsupport {

inline constexpr u32 PROBE_SCHEME_ID = 0x7E01;
inline constexpr u32 PROBE_PER_LANE_SCHEME_ID = 0x7E61;

struct ProbePreProg {
    int logical;              // image block (at or above the image: erased data)
    std::array<u32, 4> phys;  // where it goes on each lane
};

struct ProbeLanes {
    u32 block, page;
    u8 lanes;  // bit i = lane i
};

struct ProbeConfig {
    // --- Construction and the power-up report --------------------------------
    u32 markOffset = 0;  // GetBadBlockMarkOffset
    int markResult = 2;  // GetBlocksToMarkBad
    std::array<std::vector<u32>, 4> markLists;
    int markPages = 0;
    // Set: the page data the scheme asks to mark with holds it in both
    // bytes of spare word 0 (the factory mark word).
    std::optional<u8> markByte;
    std::vector<u16> specialMark;           // empty: no mark table of its own
    BBMARK_STYLE_E style = BBMARK_DEFAULT;  // the setting "test: style" overrides it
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

    // --- The first program after a power-up ------------------------------------
    int fillZeros = 0;        // FillBadBlocksWithZeros
    int eraseBeforeFill = 0;  // EraseBadBlockBeforeFillWithZeros
    std::vector<ProbePreProg> preProg;

    // --- Translation --------------------------------------------------------
    // Logical block -> the lanes the scheme gives no place for it (0xFFFFFFFF);
    // its pages are still handed out to every lane.
    std::map<u32, u8> noPlace;

    // --- Page data -----------------------------------------------------------
    // Pages handed out per socket: (block, page) -> lanes that get a buffer;
    // each lane's page is the image page with its first byte set to the lane.
    std::map<std::pair<u32, u32>, u8> perSocket;
    // Logical block 2047 (an out-of-image pre-program block's number) gets
    // a page of this byte from the scheme instead of the window's data.
    std::optional<u8> lastBlockByte;
    // Under PROBE_PER_LANE_SCHEME_ID: pages given to these lanes only.
    std::vector<ProbeLanes> partial;
    // What the blank check's own windows looked like (bytes from the start
    // to the last valid byte, inclusive), under PROBE_PER_LANE_SCHEME_ID.
    std::vector<std::uint64_t> windowBytes;

    // --- Verify and erase ----------------------------------------------------
    bool needBBMErase = false;       // NeedBBMStyleErase
    bool disturbBlankCheck = false;  // BBMDisturbBlankCheck
    u32 errorBitsPerSector = 0xFFFFFFFFu;
    u32 errorBitsPerBlock = 0xFFFFFFFFu;
};

struct ProbeLog {
    std::vector<std::string> calls;
    BadBlockMgr::BB_SCHEME_PARAMS params{};
    // Table pages as the scheme received them: per page, per lane, the words.
    std::vector<std::array<std::vector<u16>, 4>> tableReads;
    // Page check: lanes that differed, per checked block.
    std::vector<std::pair<u32, u8>> checkResults;
};

ProbeConfig& probe();
ProbeLog& probeLog();
// Both back to their defaults.
void probeReset();

// Lane i's version of an image page under PROBE_PER_LANE_SCHEME_ID (main
// area of this device XOR-ed, spare untouched).
std::vector<std::uint8_t> probeLanePage(const std::vector<std::uint8_t>& page, int lane);

}  // namespace testsupport
