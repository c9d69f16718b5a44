// "Samsung GBBM2_UPCB": the GBBM2 layout (Gbbm2Family.h) laid over the
// image's own pages on large pages, the LPCB's data where "LPCB location
// in image file" says, the control blocks read back too.
#include "schemes/vendorfs/Gbbm2Family.h"

class BBMgr_GBBM2_UPCB : public gbbm::Gbbm2Scheme {
public:
    explicit BBMgr_GBBM2_UPCB(BB_CTOR_ARGS) : Gbbm2Scheme(BB_CTOR_PASS, KIT_ORIGIN, true) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_GBBM2_UPCB, p); }
    ~BBMgr_GBBM2_UPCB() override { kit::Debug("BBMgr_GBBM2_UPCB: dtor\n"); }
};

BB_SCHEME_REGISTER(0x1C, "Samsung GBBM2_UPCB", "..\\BBMgr_GBBM2_UPCB", BBMgr_GBBM2_UPCB::Construct);
