// "AMAX GBBM v2.2": the GBBM 2.2 layout (Gbbm22Family.h), its units built
// again whenever the host asks for block 0 page 0.
#include "schemes/vendorfs/Gbbm22Family.h"

class BBMgr_GBBM22_AMAX : public gbbm::Gbbm22Scheme {
public:
    explicit BBMgr_GBBM22_AMAX(BB_CTOR_ARGS) : Gbbm22Scheme(BB_CTOR_PASS, KIT_ORIGIN, true) {
        kit::Debug("BBMgr_GBBM22_AMAX::ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_GBBM22_AMAX, p); }
    ~BBMgr_GBBM22_AMAX() override { kit::Debug("BBMgr_GBBM22_AMAX: dtor\n"); }
};

BB_SCHEME_REGISTER(0x70, "AMAX GBBM v2.2", "..\\BBMgr_GBBM22_AMAX", BBMgr_GBBM22_AMAX::Construct);
