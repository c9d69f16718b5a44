#include "schemes/mpf/BBMgr_GenericMPF.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kGeneric;
    r.origin = KIT_ORIGIN;
    return r;
}();
}

BBMgr_GenericMPF::BBMgr_GenericMPF(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}

BBMgr_GenericMPF::BBMgr_GenericMPF(BB_CTOR_ARGS, const kit::PartitionRules& rules)
    : PartitionScheme(BB_CTOR_PASS, rules) {}

BBMgr_GenericMPF::~BBMgr_GenericMPF() { kit::Debug("BBMgr_GenericMPF: dtor\n"); }

BB_SCHEME_REGISTER(0x74, "Generic Multiple Partition", "..\\BBMgr_GenericMPF.cpp", BBMgr_GenericMPF::Construct);
