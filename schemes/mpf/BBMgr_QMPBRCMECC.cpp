// "QMP with BRCM ECC": "Qualcomm Multiple Partition style" as it stands; the
// image's pages, ECC bytes included, are programmed unchanged.
#include "schemes/mpf/BBMgr_QualcommMPF.h"

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
public:
    explicit BBMgr_QMP_BRCM_ECC(BB_CTOR_ARGS) : BBMgr_QualcommMPF(BB_CTOR_PASS) {
        kit::Debug("BBMgr_QMP_BRCM_ECC construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_QMP_BRCM_ECC, p); }
    int Initialize() override {
        kit::Debug("BBMgr_QMP_BRCM_ECC Initialize()\n");
        return BBMgr_QualcommMPF::Initialize();
    }
    ~BBMgr_QMP_BRCM_ECC() override { kit::Debug("BBMgr_QMP_BRCM_ECC Destruct()\n"); }
};

BB_SCHEME_REGISTER(0xE7, "QMP with BRCM ECC", "..\\BBMgr_QMPBRCMECC.cpp", BBMgr_QMP_BRCM_ECC::Construct);
