// The device records of a simulated device. The engine is generic: the
// records it is built from (DEVPARMS, pins, sector groups, its parameter
// record) describe the device, so a simulated device of another geometry
// than the module's own runs under an engine built from records of that
// geometry. The tests' rigs and the job runner make them here, one way.
#pragma once
#include <cstdint>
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

// A simulated device of this shape (sizes in bytes), addressed as such
// devices are: a page of 512 main bytes is a small page (one column cycle,
// two row cycles when the device's pages fit them, else three; its pages
// programmed in any order), any other a large page (a read confirm, two
// column and three row cycles, pages in order). It has this module's
// device's ID. Throws std::invalid_argument, saying why, for a shape that
// the records and the engine's addressing cannot describe.
NandGeometry deviceShaped(std::uint32_t blocks, std::uint32_t pagesPerBlock, std::uint32_t mainBytes,
                          std::uint32_t spareBytes, std::uint32_t busWidth);

// The bad blocks the records of a device of geometry g allow: as many of
// its blocks as this module's device allows of its own (40 in 2,048), at
// least one.
u32 deviceBadMax(const NandGeometry& g);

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
