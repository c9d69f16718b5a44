// The FlashFX Pro 3.0 layout of BBMgr_Datalight_v3.h with the map of each
// socket built by the walk from the top (FFXTopWalk.h) and, in the spare
// area of each map page, the 6-byte Monahans code of every 512-byte piece
// of its main area: piece m's code at spare bytes 40 + 6m to 45 + 6m in
// stream order, every other spare byte 0xFF.
#pragma once
#include "schemes/vendorfs/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v3MVECC : public BBMgrDatalight_v3 {
public:
    explicit BBMgrDatalight_v3MVECC(BB_CTOR_ARGS) : BBMgrDatalight_v3(BB_CTOR_PASS) {
        m_className = "BBMgrDatalight_v3MVECC";
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgrDatalight_v3MVECC, p); }

    int Initialize() override;
    bool BMPBufferGenerate() override;
};
