// "Qualcomm Multiple Partition style": up to 16 partitions set in blocks,
// each socket skipping bad blocks inside each partition; gaps deselected
// from the last partition down, committed after each; the mark table from
// the mark settings.
#include "schemes/mpf/BBMgr_QualcommMPF.h"

constinit const kit::PartitionRules BBMgr_QualcommMPF::kRules = [] {
    kit::PartitionRules r = qmp::kRules;
    r.origin = KIT_ORIGIN;
    return r;
}();

BBMgr_QualcommMPF::BBMgr_QualcommMPF(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}

BBMgr_QualcommMPF::BBMgr_QualcommMPF(BB_CTOR_ARGS, const kit::PartitionRules& rules)
    : PartitionScheme(BB_CTOR_PASS, rules) {}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() { kit::Debug("BBMgr_QualcommMPF: dtor\n"); }

BB_SCHEME_REGISTER(0x1A, "Qualcomm Multiple Partition style", "..\\BBMgr_QualcommMPF.cpp",
                   BBMgr_QualcommMPF::Construct);
