// "NFC MPF": "Generic Multiple Partition" whose mark table the engine always
// gets (8-bit bus: low bytes of spare bytes 0 and 53; 16-bit bus: spare
// words 0 and 5), and whose bad blocks are filled with zeros at the first
// program after power-up.
#include "platform/ose/ose.h"
#include "schemes/mpf/BBMgr_GenericMPF.h"

namespace {
QmpRules NfcRules() {
    QmpRules r = BBMgr_GenericMPF::kRules;
    r.file = __FILE__;
    r.marks = {QMP_MARKS_FIXED, 64, {2, {0, 53}, 54}, {2, {0, 5}, 6}, QMP_MARKS_ALWAYS};
    return r;
}
const QmpRules kNfcRules = NfcRules();
}

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    explicit BBMgr_NFC_ECC_Multiple_Parition(BB_CTOR_ARGS) : BBMgr_GenericMPF(BB_CTOR_PASS, kNfcRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_NFC_ECC_Multiple_Parition, p); }
    int FillBadBlocksWithZeros() override { return 1; }
    ~BBMgr_NFC_ECC_Multiple_Parition() override { dbgprintf("BBMgr_NFC_ECC_Multiple_Parition: dtor\n"); }
};

BB_SCHEME_REGISTER(0x81, "NFC MPF", "..\\BBMgr_NFC_ECC_Multiple_Partition.cpp",
                   BBMgr_NFC_ECC_Multiple_Parition::Construct);
