// The QMP family's base rules records. They carry no origin: each scheme
// derives its own record from one of them in a constexpr lambda that sets
// the scheme's origin (KIT_ORIGIN in its file) and what it changes, so the
// record shows only how the scheme differs:
//
//   constexpr kit::PartitionRules kRules = [] {
//       kit::PartitionRules r = qmp::kHarman;
//       r.origin = KIT_ORIGIN;
//       r.commit = kit::COMMIT_NONE;
//       return r;
//   }();
#pragma once
#include <cstdio>

#include "bbm/kit/kit.h"

namespace qmp {

// Most members name the socket "DUT"; the QMP scheme itself "SKT ".
inline constexpr const char* kShortageDut = "Not enough blocks in partition %d on DUT%d \n";

// "Qualcomm Multiple Partition style": up to 16 partitions set in blocks,
// each socket skipping bad blocks inside each partition; gaps deselected
// from the last partition down, committed after each; the mark table from
// the mark settings.
inline constexpr kit::PartitionRules kRules = {
    .origin = {nullptr, 0},  // each scheme's own
    .prefix = "QMP",
    .shortage = "Not enough blocks in partition %d on SKT %d \n",
    .selection = kit::SELECT_GAPS,
    .commit = kit::COMMIT_EACH,
    .deselectLastTail = true,
    .marks = {.source = kit::MARKS_FROM_SETTINGS},
};

// "Harman Multiple Partition style": QMP with a mark table of 64 entries.
inline constexpr kit::PartitionRules kHarman = [] {
    kit::PartitionRules r = kRules;
    r.shortage = kShortageDut;
    r.marks.entries = 64;
    return r;
}();

// "Qualcomm Multiple Partition v2.1": the count of partitions a setting,
// numbered from 0, an image offset, every block outside the data
// deselected and committed once; a 64-entry table at the target's mark
// position (a spare-area byte), a block marked anywhere bad.
inline constexpr kit::PartitionRules kRules21 = [] {
    kit::PartitionRules r = kRules;
    r.firstNumber = 0;
    r.partitions = 0;
    r.countSetting = "QMP Max Partitions";
    r.countZero = "Image Error: Number of Partitions set to 0.";
    r.offsetSetting = "QMP Data Offset";
    r.shortage = kShortageDut;
    r.selection = kit::SELECT_OUTSIDE;
    r.commit = kit::COMMIT_ONCE;
    r.deselectLastTail = false;
    r.marks = {.source = kit::MARKS_POSITION,
               .entries = 64,
               .positionSetting = "BB Mark position",
               .rule = kit::MARK_ANY};
    return r;
}();

// "Generic Multiple Partition": QMP with the blocks to program chosen the
// other way round (all deselected, each partition's data selected), nothing
// committed; whole-word (16-bit) or low-byte (8-bit) tests of spare words 0
// and 5, handed out on small pages only.
inline constexpr kit::PartitionRules kGeneric = [] {
    kit::PartitionRules r = kRules;
    r.shortage = kShortageDut;
    r.selection = kit::SELECT_DATA;
    r.commit = kit::COMMIT_NONE;
    r.deselectLastTail = false;
    r.marks = {.source = kit::MARKS_FIXED,
               .entries = 9,
               .x8 = {2, {0, 5}, 6},
               .x16 = {2, {0, 5}, 6},
               .use = kit::MARKS_SMALL_PAGES};
    return r;
}();

// "NFC MPF": "Generic Multiple Partition" whose mark table the engine always
// gets, naming the target's mark positions (8-bit bus: spare bytes 0 and
// 53; 16-bit bus: spare words 0 and 5); a block marked in any of them is
// bad, so a factory mark in one alone is never programmed over.
inline constexpr kit::PartitionRules kNfc = [] {
    kit::PartitionRules r = kGeneric;
    r.marks.entries = 64;
    r.marks.x8 = {2, {0, 53}, 54};
    r.marks.use = kit::MARKS_ALWAYS;
    r.marks.rule = kit::MARK_ANY;
    return r;
}();

// The QMP partitions of the schemes that write per-socket pages beside
// them: "Generic Multiple Partition"'s selection (nothing committed: the
// scheme commits once it has selected its own blocks), no mark table.
inline constexpr kit::PartitionRules kDataOnly = [] {
    kit::PartitionRules r = kGeneric;
    r.marks = {};
    return r;
}();

// "QMP Partition N Attribute" of partitions 1 to count, each required
// (553 "Missing parameter: %s"); the schemes keep them and use none.
inline void AttributesRead(BadBlockMgr& s, u32 count, u32* attribute, kit::Origin at) {
    for (u32 j = 0; j < count; ++j) {
        char name[64];
        std::snprintf(name, sizeof name, "QMP Partition %u Attribute", static_cast<unsigned>(j + 1));
        s.SFValueGetPrivate(name, &attribute[j], at.line, at.file);
    }
}

// With a scheme's origin they must be possible records.
constexpr bool Possible(kit::PartitionRules r) {
    r.origin = {"", 0};
    return kit::RulesFault(r) == nullptr;
}
static_assert(Possible(kRules) && Possible(kHarman) && Possible(kRules21) && Possible(kGeneric) && Possible(kNfc) &&
              Possible(kDataOnly));

}  // namespace qmp
