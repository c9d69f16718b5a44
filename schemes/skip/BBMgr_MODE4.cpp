// "Techsonic Mode4 style": the mode-page table (ModePageTable.h) with a
// one-byte count and the list from byte 19. The table is one logical block
// more than the image; whether it is programmed is the host's selection.
#include "schemes/skip/ModePageTable.h"

namespace {
const BBMgr_ModePageTable::Shape kMode4 = {
    .origin = KIT_ORIGIN,
    .signature = "NAND128MMODE4",
    .countBytes = 1,
    .listStart = 19,
    .replacesLastImageBlock = false,
    .selectsTableBlock = false,
};
}

class BBMgr_MODE4 : public BBMgr_ModePageTable {
public:
    explicit BBMgr_MODE4(BB_CTOR_ARGS) : BBMgr_ModePageTable(BB_CTOR_PASS, kMode4) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MODE4, p); }
    ~BBMgr_MODE4() override { kit::Debug("BBMgr_MODE4: dtor\n"); }
};

BB_SCHEME_REGISTER(0x35, "Techsonic Mode4 style", "..\\BBMgr_MODE4.cpp", BBMgr_MODE4::Construct);
