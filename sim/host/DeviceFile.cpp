#include "sim/host/DeviceFile.h"

#include "platform/ose/ose.h"

namespace sim {

DeviceFile deviceFile(const NandGeometry& g, u32 aleStyle, u32 options, u32 options3, u32 blkBadMax) {
    DeviceFile f;
    DEVPARMS& d = f.parms;
    d.AdapterNum = 736;
    d.MakerId = g.id[0];
    d.DeviceId = g.id[1];
    d.BusWidth = g.busWidth;
    d.NumSectors = g.blocks;
    d.Supply1Level = 180;
    d.Supply2Level = 330;
    d.Supply3Level = 175;
    d.EraseTimeout = 3000;
    d.ProgTimeout = 500;
    d.BBMarkOffset = 0x8000;  // the mark in the first spare unit
    d.Options = options;
    d.Options3 = options3;
    for (DEVPIN& p : f.pins.Pins) p = {DEV_PIN_UNUSED, 0};
    f.groups[0] = {0, 0, g.pageUnits() * g.pagesPerBlock, g.blocks};
    f.params = {g.blocks,  g.blocks,    g.pagesPerBlock,
                blkBadMax, g.mainUnits, g.spareUnits,
                aleStyle,  300,         500,
                6,         187,         188,
                189,       8,           0,
                nullptr,   0,           0,
                0,         {0, 0}};
    return f;
}

DeviceFile deviceFileOf(const NandGeometry& g, u32 blkBadMax) {
    const u32 ale = g.readConfirm ? 5 : g.rowCycles > 2 ? 1 : 0;
    return deviceFile(g, ale, g.readConfirm ? 1 : 0, 0, blkBadMax);
}

StdNand* engineCreate(DeviceFile& f, FlashProgAPI* host) {
    ose::moduleStateReset();
    StdNand* alg =
        StdNand::CreateObj(&f.parms, &f.pins, f.groups, &f.params, nullptr, f.dies.size() > 1 ? f.dies.data() : nullptr,
                           nullptr, AlgorithmTypes::ALGO_TYPE_FLASH64, 0, 0, 0, 0, 0, false);
    if (alg) static_cast<SpindrelAlgorithm*>(alg)->ProgApiPtrSet(host);
    return alg;
}

}  // namespace sim
