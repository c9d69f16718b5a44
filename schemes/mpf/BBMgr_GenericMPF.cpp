#include "schemes/mpf/BBMgr_GenericMPF.h"

#include "platform/ose/ose.h"

constinit const QmpRules BBMgr_GenericMPF::kRules = {
    __FILE__,
    "QMP",
    1,
    "Not enough blocks in partition %d on DUT%d \n",
    QMP_SELECT_DATA,
    false,
    false,
    // Whole-word (16-bit) or low-byte (8-bit) tests of spare words 0 and 5.
    {QMP_MARKS_FIXED, 9, {2, {0, 5}, 6}, {2, {0, 5}, 6}, QMP_MARKS_SMALL_PAGES},
};

BBMgr_GenericMPF::BBMgr_GenericMPF(BB_CTOR_ARGS) : BBMgr_QmpPartitions(BB_CTOR_PASS, kRules) {}

BBMgr_GenericMPF::BBMgr_GenericMPF(BB_CTOR_ARGS, const QmpRules& rules) : BBMgr_QmpPartitions(BB_CTOR_PASS, rules) {}

BBMgr_GenericMPF::~BBMgr_GenericMPF() { dbgprintf("BBMgr_GenericMPF: dtor\n"); }

BB_SCHEME_REGISTER(0x74, "Generic Multiple Partition", "..\\BBMgr_GenericMPF.cpp", BBMgr_GenericMPF::Construct);
