// "NFC MPF": "Generic Multiple Partition" whose mark table the engine always
// gets, and whose bad blocks are filled with zeros at the first program
// after power-up. The table names the target's mark positions (8-bit bus:
// spare bytes 0 and 53; 16-bit bus: spare words 0 and 5); a block marked in
// any of them is bad, so a factory mark in one alone is never programmed
// over.
#include "schemes/mpf/BBMgr_GenericMPF.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kNfc;
    r.origin = KIT_ORIGIN;
    return r;
}();
}

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    explicit BBMgr_NFC_ECC_Multiple_Parition(BB_CTOR_ARGS) : BBMgr_GenericMPF(BB_CTOR_PASS, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_NFC_ECC_Multiple_Parition, p); }
    int FillBadBlocksWithZeros() override { return 1; }
    ~BBMgr_NFC_ECC_Multiple_Parition() override { kit::Debug("BBMgr_NFC_ECC_Multiple_Parition: dtor\n"); }
};

BB_SCHEME_REGISTER(0x81, "NFC MPF", "..\\BBMgr_NFC_ECC_Multiple_Partition.cpp",
                   BBMgr_NFC_ECC_Multiple_Parition::Construct);
