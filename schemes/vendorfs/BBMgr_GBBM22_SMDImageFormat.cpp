// "GBBM v2.2 for SMD Image Format": the GBBM 2.2 layout (Gbbm22Family.h),
// its units built once, at power-up.
#include "schemes/vendorfs/Gbbm22Family.h"

class BBMgr_GBBM22_SMDImageFormat : public gbbm::Gbbm22Scheme {
public:
    explicit BBMgr_GBBM22_SMDImageFormat(BB_CTOR_ARGS) : Gbbm22Scheme(BB_CTOR_PASS, KIT_ORIGIN, false) {
        kit::Debug("BBMgr_GBBM22_SMDImageFormat::ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_GBBM22_SMDImageFormat, p); }
    ~BBMgr_GBBM22_SMDImageFormat() override { kit::Debug("BBMgr_GBBM22_SMDImageFormat: dtor\n"); }
};

BB_SCHEME_REGISTER(0x5F, "GBBM v2.2 for SMD Image Format", "..\\BBMgr_GBBM22_SMDImageFormat",
                   BBMgr_GBBM22_SMDImageFormat::Construct);
