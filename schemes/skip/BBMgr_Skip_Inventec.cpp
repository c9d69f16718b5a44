// "Skip_Inventec": Skip Bad Blocks for large pages whose blocks 0 to 9 must
// all be good: a socket is failed as soon as the power-up report names a
// bad block among them, and that block is never listed.
#include "bbm/kit/kit.h"

class BBMgr_Skip_Inventec : public kit::SkipRequiredGood {
public:
    explicit BBMgr_Skip_Inventec(BB_CTOR_ARGS) : SkipRequiredGood(BB_CTOR_PASS, "BBMgr_Skip_Inventec") {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_Inventec, p); }

    int Initialize() override {
        BadBlockMgr::Initialize();
        kit::LargePagesOnly(*this, KIT_ORIGIN);
        m_req_good_start = 0;
        m_req_good_count = 10;
        return 0;
    }
};

BB_SCHEME_REGISTER(0x58, "Skip_Inventec", "..\\BBMgr_Skip_Inventec.cpp", BBMgr_Skip_Inventec::Construct);
