// The device records of a simulated device. The engine is generic: the
// records it is built from (DEVPARMS, pins, sector groups, its parameter
// record) describe the device, so a simulated device of another geometry
// than the module's own runs under an engine built from records of that
// geometry. The tests' rigs and the job runner make them here, one way.
#pragma once
#include <vector>

#include "engine/stdnand.h"
#include "sim/nand/NandDevice.h"

namespace sim {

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
DeviceFile deviceFile(const NandGeometry& g, u32 aleStyle, u32 options, u32 options3, u32 blkBadMax = 20);

// The records of a simulated device of geometry g: large pages with a read
// confirm, two column and three row cycles; small pages with one column and
// the row cycles the device has.
DeviceFile deviceFileOf(const NandGeometry& g, u32 blkBadMax);

// The engine built from the records, as the module's own device builds it
// (the 64-bit algorithm family), handed the host; null when creation failed.
// The records must outlive the engine.
StdNand* engineCreate(DeviceFile& f, FlashProgAPI* host);

}  // namespace sim
