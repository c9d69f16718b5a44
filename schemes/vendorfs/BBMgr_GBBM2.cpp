// "Samsung GBBM2": the GBBM2 layout (Gbbm2Family.h), its control pages
// built whole on small and 1024-word pages.
#include "schemes/vendorfs/Gbbm2Family.h"

class BBMgr_GBBM2 : public gbbm::Gbbm2Scheme {
public:
    explicit BBMgr_GBBM2(BB_CTOR_ARGS) : Gbbm2Scheme(BB_CTOR_PASS, KIT_ORIGIN, false) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_GBBM2, p); }
    ~BBMgr_GBBM2() override { kit::Debug("BBMgr_GBBM2: dtor\n"); }
};

BB_SCHEME_REGISTER(0x21, "Samsung GBBM2", "..\\BBMgr_GBBM2", BBMgr_GBBM2::Construct);
