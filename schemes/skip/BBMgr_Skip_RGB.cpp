// "Skip with Required Good Blocks": Skip Bad Blocks for large pages whose
// area of required good blocks comes from the settings: a socket is failed
// as soon as the power-up report names a bad block inside it, and that
// block is never listed. The framework has already refused an area that
// runs past the device.
#include "bbm/kit/kit.h"

class BBMgr_Skip_RGB : public kit::SkipRequiredGood {
public:
    explicit BBMgr_Skip_RGB(BB_CTOR_ARGS) : SkipRequiredGood(BB_CTOR_PASS, "BBMgr_Skip_RGB") {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_RGB, p); }

    int Initialize() override {
        BadBlockMgr::Initialize();
        kit::LargePagesOnly(*this, KIT_ORIGIN);
        m_req_good_start =
            kit::RequiredSetting(*this, m_spec_func_needed_good_blk_start,
                                 "Missed Special Feature 'Required good block area: Start block'", KIT_ORIGIN);
        m_req_good_count =
            kit::RequiredSetting(*this, m_spec_func_needed_good_blk_size,
                                 "Missed Special Feature 'Required good block area: Number of blocks'", KIT_ORIGIN);
        kit::Debug("RequiredGood Block start=#%d, Number of Required good block=#%d\n",
                   static_cast<int>(m_req_good_start), static_cast<int>(m_req_good_count));
        return 0;
    }
};

BB_SCHEME_REGISTER(0x5E, "Skip with Required Good Blocks", "..\\BBMgr_Skip_RGB.cpp", BBMgr_Skip_RGB::Construct);
