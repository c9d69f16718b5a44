// "Skip Bad Blocks within PrivateArea": Skip Bad Blocks for large pages
// that programs at most the first "Blocks of Private Area" logical blocks
// of the image. The area must leave room for the bad-block allowance; bad
// blocks inside it move its last logical blocks beyond its end.
#include "bbm/kit/kit.h"

class BBMgr_Skip_PRA : public kit::PlainSkip {
public:
    explicit BBMgr_Skip_PRA(BB_CTOR_ARGS) : PlainSkip(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Skip_PRA, p); }

    int Initialize() override;
    u32 NumBlocksProgGet() override { return m_img_blocks < m_private_blocks ? m_img_blocks : m_private_blocks; }
    ~BBMgr_Skip_PRA() override { kit::Debug("BBMgr_Skip_PRA: dtor\n"); }

private:
    u32 m_private_blocks = 0;
};

int BBMgr_Skip_PRA::Initialize() {
    BadBlockMgr::Initialize();
    kit::LargePagesOnly(*this, KIT_ORIGIN);
    const u32 blocks = kit::RequiredSetting(*this, "Blocks of Private Area",
                                            "Missed Special Feature 'Blocks of Private Area'", KIT_ORIGIN);
    if (blocks > DeviceRoom())
        kit::Raise(*this, ERR_SETUP, KIT_ORIGIN, "the value of 'Blocks of Private Area' is over range!");
    m_private_blocks = blocks;
    kit::Debug("Blocks of Private Area=#%d\n", static_cast<int>(m_private_blocks));
    return 0;
}

BB_SCHEME_REGISTER(0x6B, "Skip Bad Blocks within PrivateArea", "..\\BBMgr_Skip_PrivateArea.cpp",
                   BBMgr_Skip_PRA::Construct);
