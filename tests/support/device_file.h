// Test support: device files of the tests' own. The engine is generic: the
// records it is built from (DEVPARMS, pins, sector groups, its parameter
// record) describe the device, so a simulated device of another geometry
// runs under an engine built from a file of that geometry.
#pragma once
#include <vector>

#include "engine/stdnand.h"
#include "sim/nand/NandDevice.h"

namespace testsupport {

struct DeviceFile {
    DEVPARMS parms{};
    DEVPINS pins{};
    DEVSECTORGROUPS groups[2]{};
    StdNandParamsPins params{};
    std::vector<NandDieInfo> dies;
};

// The records of a device of geometry g: its maker and device ID, bus width
// and blocks; aleStyle, options and options3 as the device's record has
// them; at most blkBadMax bad blocks.
DeviceFile deviceFile(const sim::NandGeometry& g, u32 aleStyle, u32 options, u32 options3, u32 blkBadMax = 20);

// The file of a simulated device of geometry g as the tests' rigs use it:
// large pages with a read confirm, two column and three row cycles; small
// pages with one column and the row cycles the device has.
DeviceFile deviceFileOf(const sim::NandGeometry& g, u32 blkBadMax);

// The engine built from a file, as the module's own device builds it (the
// 64-bit algorithm family), handed the host; null when creation failed. The
// file must outlive the engine.
StdNand* engineCreate(DeviceFile& f, FlashProgAPI* host);

}  // namespace testsupport
