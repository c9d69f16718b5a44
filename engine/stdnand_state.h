// State the engine keeps for the life of the module, apart from any engine
// object: it survives an algorithm's destruction and a new Initialize, and
// is put back only when the module is loaded again (ose::moduleStateReset).
#pragma once
#include "types.h"

// The default mark table for 16-bit devices whose main area is under 1,024
// words: one code per spare word (BBMARK_CODE_E), ended by 15.
inline constexpr int STDNAND_DEF_MARK_CODES = 33;

struct StdNandModuleState {
    // Once the streaming path has been ruled out it stays off.
    bool bDisable_VC;
    u16 default_BBmark_16bitsmallpage[STDNAND_DEF_MARK_CODES];
    // The table was rewritten for a mark position of its own: it then names
    // spare words from the first one, whatever the scan's column.
    bool defaultMarkTablePlaced;
    // Pages per block that carry bad-block marks; -1 until first asked.
    int bbMarkPages;
    // The last block whose free pages were analysed (program path).
    u32 lastAnalysedBlk;
};

StdNandModuleState& StdNandState();
