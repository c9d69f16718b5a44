#include "schemes/mpf/BBMgr_GenericMPF.h"

namespace {
constexpr kit::PartitionRules kRules = {
    .origin = KIT_ORIGIN,
    .prefix = "QMP",
    .shortage = "Not enough blocks in partition %d on DUT%d \n",
    .selection = kit::SELECT_DATA,
    // Whole-word (16-bit) or low-byte (8-bit) tests of spare words 0 and 5.
    .marks = {.source = kit::MARKS_FIXED,
              .entries = 9,
              .x8 = {2, {0, 5}, 6},
              .x16 = {2, {0, 5}, 6},
              .use = kit::MARKS_SMALL_PAGES},
};
}

BBMgr_GenericMPF::BBMgr_GenericMPF(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}

BBMgr_GenericMPF::BBMgr_GenericMPF(BB_CTOR_ARGS, const kit::PartitionRules& rules)
    : PartitionScheme(BB_CTOR_PASS, rules) {}

BBMgr_GenericMPF::~BBMgr_GenericMPF() { kit::Debug("BBMgr_GenericMPF: dtor\n"); }

BB_SCHEME_REGISTER(0x74, "Generic Multiple Partition", "..\\BBMgr_GenericMPF.cpp", BBMgr_GenericMPF::Construct);
