// "X-Loader Skip": "Generic Multiple Partition" under a number of its own.
#include "schemes/mpf/BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    explicit BBMgr_XLoader_Skip(BB_CTOR_ARGS) : BBMgr_GenericMPF(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_XLoader_Skip, p); }
    ~BBMgr_XLoader_Skip() override { kit::Debug("BBMgr_XLoader_Skip: dtor\n"); }
};

BB_SCHEME_REGISTER(0x72, "X-Loader Skip", "..\\BBMgr_X-Loader_Skip.cpp", BBMgr_XLoader_Skip::Construct);
