/*
 * Turns a plain device shape into the records an engine is built from. A shape is checked and made
 * into a geometry first; the geometry then gives the bad-block allowance and the record set, and
 * the engine is created last on pointers into that set. Nothing is kept here between calls, so a
 * DeviceFile must stay where it is, neither moved nor copied over, while its engine lives.
 */
#include "sim/host/DeviceFile.h"

#include <stdexcept>
#include <string>

#include "platform/ose/ose.h"

namespace sim {

namespace {
// Rows (pages in all) the simulation keeps an index of per device.
constexpr std::uint64_t MAX_ROWS = 1u << 22;
}

NandGeometry deviceShaped(std::uint32_t blocks, std::uint32_t pagesPerBlock, std::uint32_t mainBytes,
                          std::uint32_t spareBytes, std::uint32_t busWidth) {
    auto refuse = [](const std::string& why) { throw std::invalid_argument(why); };
    if (busWidth != 8 && busWidth != 16) refuse("a bus of " + std::to_string(busWidth) + " bits (8 or 16)");
    // The width check above leaves unit as 1 or 2, so the remainders and divisions below never
    // divide by zero.
    const std::uint32_t unit = busWidth / 8;
    if (!blocks || !pagesPerBlock) refuse("a device of no blocks or no pages");
    if (mainBytes < unit || spareBytes < unit)
        refuse("a page without a main or a spare area (the factory marks are in the spare area)");
    if (mainBytes % unit || spareBytes % unit) refuse("an odd number of bytes in a page of 16-bit words");
    // A failure report's address holds the page in its low 12 bits and the
    // block above them.
    if (pagesPerBlock > 4096) refuse(std::to_string(pagesPerBlock) + " pages per block (at most 4096)");
    // Widened before multiplying: 1,048,576 blocks of 4096 pages would wrap to 0 in 32 bits and
    // pass the limit.
    const std::uint64_t rows = std::uint64_t(blocks) * pagesPerBlock;
    if (rows > MAX_ROWS) refuse(std::to_string(rows) + " pages in all (at most " + std::to_string(MAX_ROWS) + ")");
    // Two column cycles, and the sequencer's page length register of 16 bits.
    const std::uint64_t units = (std::uint64_t(mainBytes) + spareBytes) / unit;
    if (units > 0xFFFF) refuse("a page of " + std::to_string(units) + " bus units (at most 65535)");
    NandGeometry g;
    g.blocks = blocks;
    g.pagesPerBlock = pagesPerBlock;
    g.mainUnits = mainBytes / unit;
    g.spareUnits = spareBytes / unit;
    g.busWidth = static_cast<std::uint8_t>(busWidth);
    // Small pages override the geometry's defaults. 1024 blocks of 32 pages make 32,768 rows and
    // fit two row cycles; 4096 such blocks make 131,072 and take three.
    if (mainBytes == 512) {
        g.columnCycles = 1;
        g.rowCycles = rows <= 0x10000 ? 2 : 3;
        g.readConfirm = false;
        g.pagesInOrder = false;
    }
    return g;
}

u32 deviceBadMax(const NandGeometry& g) {
    // 1024 blocks give 20; 51 blocks give 2040 / 2048 = 0, which is raised to 1.
    const u32 n = static_cast<u32>(std::uint64_t(g.blocks) * 40 / 2048);
    return n ? n : 1;
}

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
    // These values are positional, so they must follow the field order of StdNandParamsPins.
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
    // Style 5 goes with a read confirm; without one, three row cycles select 1 and two select 0.
    const u32 ale = g.readConfirm ? 5 : g.rowCycles > 2 ? 1 : 0;
    return deviceFile(g, ale, g.readConfirm ? 1 : 0, 0, blkBadMax);
}

StdNand* engineCreate(DeviceFile& f, FlashProgAPI* host) {
    ose::moduleStateReset();
    // The die list is passed only when it holds more than one die; otherwise the engine gets null.
    StdNand* alg =
        StdNand::CreateObj(&f.parms, &f.pins, f.groups, &f.params, nullptr, f.dies.size() > 1 ? f.dies.data() : nullptr,
                           nullptr, AlgorithmTypes::ALGO_TYPE_FLASH64, 0, 0, 0, 0, 0, false);
    if (alg) static_cast<SpindrelAlgorithm*>(alg)->ProgApiPtrSet(host);
    return alg;
}

}  // namespace sim
