// The engine's parameter records: what a device file tells the generic NAND
// engine about its device beyond DEVPARMS (geometry, address cycles, poll
// counts, control pins), and the optional die and OTP descriptions.
#pragma once
#include "AlgorithmTypes.h"
#include "DevRecords.h"

// The record of the obsolete constructor: geometry and time-outs only.
struct StdNandParams {
    u32 DevBlocks;
    u32 ImgBlocks;
    u32 PagesPerBlk;
    u32 BlkBadMax;     // default maximum bad blocks per socket
    u32 MainSize;      // main-area bus words per page
    u32 SpareSize;     // spare-area bus words per page
    u32 AleStyle;      // 0 = 3 address cycles; 1, 2, 4 = 4; 3, 5, 6, 7 = 5
    u32 ReadTimeout;   // status polls for a read
    u32 ResetTimeout;  // status polls for a reset
};

struct StdNandParamsPins {
    u32 DevBlocks;
    u32 ImgBlocks;
    u32 PagesPerBlk;
    u32 BlkBadMax;
    u32 MainSize;
    u32 SpareSize;
    u32 AleStyle;
    u32 ReadTimeout;
    u32 ResetTimeout;
    u32 PinWE;
    u32 PinOE;
    u32 PinALE;
    u32 PinCLE;
    u32 PinCE;
    u32 PinSE;
    const char* BBTypeSFName;  // setting that selects the scheme; null = "Bad block handling type"
    u32 BlockOffset;           // added to logical blocks when the host's selection is asked
    u8 unused1;
    u8 SeqWaitStates;  // wait states of the controller's sequencer
    u8 unused2[2];
};

// One die of a multi-die device (blocks inclusive).
struct NandDieInfo {
    u32 DieDeviceId;
    u32 DiePinCE;
    u32 DieFirstBlock;
    u32 DieLastBlock;
    u32 Reserved[4];
};

// One OTP item: the image sector it stands for and where it lies.
struct NAND_OTP_Item {
    u32 Sector;
    u32 Block;
    u32 Page;
    u32 Column;
};

// The OTP area of a device: the command bytes that enter it (sent as
// command cycles), the confirm commands and its items.
enum : u8 {
    OTP_READ_CONFIRM = 0x1,  // OtpFlags: a read confirm command follows the address
    OTP_PROG_CONFIRM = 0x2,  // OtpFlags: a program confirm command follows the data
};
struct NAND_OTP_Info {
    s32 OtpNumItems;
    u8 OtpCmdLen;
    u8 OtpCmd[14];
    u8 OtpFlags;
    u8 OtpReadConfirmCmd;
    u8 OtpProgConfirmCmd;
    const NAND_OTP_Item* OtpItems;
};
