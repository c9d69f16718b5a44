// The page geometry and bus timing the engine hands to the NAND driver's
// page sequencer (NANDHardwareAPI::SM_InitNandParameters).
#pragma once
#include "types.h"

struct NAND_API_PARMS {
    u32 PageSize;         // bus words (or bytes on an 8-bit bus) per page, spare included
    u32 NumAddrBytes;     // address cycles of a page operation
    u32 DataWidth;        // bus width in bits: 8 or 16
    u32 WaitStates;       // sequencer bus wait states (0..7)
    u8 TwoByteReadCmd;    // the page read is confirmed with a second command (0x30)
    u32 uSdelayBusyPoll;  // delay before the sequencer polls busy, microseconds
};
