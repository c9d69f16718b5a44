// Device description records: built into the module by the device file and
// read by the host through the algorithm (fields in the order the host
// expects them, 32-bit words big-endian on the board).
#pragma once
#include "AlgorithmTypes.h"

struct DEVPARMS {
    u32 HostInfo1;
    u32 AdapterNum;
    u8 HostInfo2;
    u8 HostInfo3;
    u16 MakerId;
    u16 DeviceId;
    u8 BusWidth;
    u8 unused1;
    u32 DeviceSize;  // bus words including spare areas
    u32 NumSectors;
    u16 NumPins;
    u16 Supply1Level;
    u16 Supply2Level;
    u16 Supply3Level;
    u32 HostInfo4;
    u32 EraseTimeout;  // status polls allowed for an erase
    u32 ProgTimeout;   // status polls allowed for a page program
    u32 HostInfo5;
    u32 BBMarkOffset;  // bit 15: bits 0-14 hold the mark's spare word
    u32 Options;
    u32 Options2;
    u32 Options3;
    u32 HostSpare[5];
};

struct DEVPIN {
    u32 PinName;
    u32 PinKind;
};

enum { DEV_NUM_PINS = 130, DEV_PIN_UNUSED = 0x1F };

struct DEVPINS {
    DEVPIN Pins[DEV_NUM_PINS];
};

struct DEVSECTORS {
    u32 SectorStart;
    u32 SectorEnd;  // inclusive, bus words
};

struct DEVSECTORGROUPS {
    u32 GroupAddrHi;
    u32 GroupAddr;
    u32 GroupSectorSize;  // bus words per sector, spare included
    u32 GroupSectorCount;
};

struct DEVPARMS_64 {
    u32 Reserved[8];
};
