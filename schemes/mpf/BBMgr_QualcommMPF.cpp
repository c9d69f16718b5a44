// "Qualcomm Multiple Partition style": up to 16 partitions set in blocks,
// each socket skipping bad blocks inside each partition; gaps deselected;
// mark table from the mark settings.
#include "schemes/mpf/BBMgr_QualcommMPF.h"

#include "platform/ose/ose.h"

namespace {
const QmpRules kRules = {
    __FILE__,
    "QMP",
    1,
    "Not enough blocks in partition %d on SKT %d \n",
    QMP_SELECT_GAPS,
    true,
    true,
    {QMP_MARKS_FROM_SETTINGS, 0, {}, {}, QMP_MARKS_ALWAYS},
};
}

BBMgr_QualcommMPF::BBMgr_QualcommMPF(BB_CTOR_ARGS) : BBMgr_QmpPartitions(BB_CTOR_PASS, kRules) {}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() { dbgprintf("BBMgr_QualcommMPF: dtor\n"); }

BB_SCHEME_REGISTER(0x1A, "Qualcomm Multiple Partition style", "..\\BBMgr_QualcommMPF.cpp", BBMgr_QualcommMPF::Construct);
