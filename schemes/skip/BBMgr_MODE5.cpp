// "Techsonic Mode5 style": the mode-page table (ModePageTable.h) with a
// 16-bit count and the list from byte 20. The scheme switches its table
// block on for program and erase; an image smaller than the usable area
// gives its last block to the table.
#include "schemes/skip/ModePageTable.h"

namespace {
const BBMgr_ModePageTable::Shape kMode5 = {
    .origin = KIT_ORIGIN,
    .signature = "NAND002GMODE5",
    .countBytes = 2,
    .listStart = 20,
    .replacesLastImageBlock = true,
    .selectsTableBlock = true,
};
}

class BBMgr_MODE5 : public BBMgr_ModePageTable {
public:
    explicit BBMgr_MODE5(BB_CTOR_ARGS) : BBMgr_ModePageTable(BB_CTOR_PASS, kMode5) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MODE5, p); }
    ~BBMgr_MODE5() override { kit::Debug("BBMgr_MODE5: dtor\n"); }
};

BB_SCHEME_REGISTER(0x48, "Techsonic Mode5 style", "..\\BBMgr_MODE5.cpp", BBMgr_MODE5::Construct);
