// Device file: Hynix H9DA4VH2GJMMCR, FBGA-137. Maker ID 0xAD, device ID
// 0xBC; 16-bit bus; 2,048 blocks of 64 pages of 2,048 main + 64 spare words;
// at most 40 bad blocks; factory marks in spare word 0 of pages 0 and 1.
#include "engine/stdnand.h"
#include "frame/lm_alg.h"

namespace {

// Adapter 736, the FBGA-137 16-bit NAND adapter: not one of the adapters
// wired for the controller's legacy NAND pin mode, and not J731 (so the SE
// pin is free and pin 179 is driven at power-up).
constexpr u32 ADAPTER_FBGA137_X16 = 736;

DEVPARMS _parms = {
    1,                    // HostInfo1
    ADAPTER_FBGA137_X16,  // AdapterNum
    100,                  // HostInfo2
    0,                    // HostInfo3
    0x00AD,               // MakerId
    0x00BC,               // DeviceId
    16,                   // BusWidth
    0,
    0x10800000,  // DeviceSize: 2,048 x 0x21000 bus words
    2048,        // NumSectors
    130,         // NumPins
    180,
    800,
    175,              // Supply1Level, Supply2Level, Supply3Level
    0,                // HostInfo4
    3000,             // EraseTimeout
    500,              // ProgTimeout
    3,                // HostInfo5
    0x8000,           // BBMarkOffset: spare word 0
    1,                // Options: page reads take the second command 0x30
    0,                // Options2
    0,                // Options3
    {0, 0, 0, 0, 0},  // HostSpare
};

constexpr DEVPINS makePins() {
    DEVPINS p{};
    for (DEVPIN& e : p.Pins) e = {DEV_PIN_UNUSED, 0};
    p.Pins[2] = {187, 1};
    p.Pins[3] = {189, 1};
    p.Pins[4] = {1, 10};
    p.Pins[5] = {8, 1};
    p.Pins[6] = {6, 1};
    p.Pins[12] = {12, 1};
    p.Pins[13] = {188, 1};
    p.Pins[14] = {3, 11};
    p.Pins[15] = {15, 1};
    p.Pins[104] = {35, 4};
    p.Pins[105] = {37, 4};
    p.Pins[107] = {39, 4};
    p.Pins[110] = {32, 4};
    p.Pins[111] = {33, 4};
    p.Pins[112] = {34, 4};
    p.Pins[114] = {1, 10};
    p.Pins[115] = {38, 4};
    p.Pins[125] = {3, 11};
    p.Pins[126] = {36, 4};
    return p;
}

DEVPINS _pins = makePins();

DEVSECTORGROUPS IntJagLoopSectors[2] = {
    {0, 0, 0x21000, 2048},
    {0, 0, 0, 0},
};

StdNandParamsPins alg_params = {
    2048,     // DevBlocks
    2048,     // ImgBlocks
    64,       // PagesPerBlk
    40,       // BlkBadMax
    2048,     // MainSize
    64,       // SpareSize
    5,        // AleStyle: two column and three row cycles
    300,      // ReadTimeout
    500,      // ResetTimeout
    6,        // PinWE
    187,      // PinOE
    188,      // PinALE
    189,      // PinCLE
    8,        // PinCE
    0,        // PinSE
    nullptr,  // BBTypeSFName: "Bad block handling type"
    0,        // BlockOffset
    0,
    0,  // SeqWaitStates
    {0, 0},
};

}  // namespace

SpindrelAlgorithm* AlgoCreate() {
    StdNand* alg = StdNand::CreateObj(&_parms, &_pins, IntJagLoopSectors, &alg_params, nullptr, nullptr, nullptr,
                                      AlgorithmTypes::ALGO_TYPE_FLASH64, 0, 0, 0, 0, 0, false);
    return alg ? static_cast<SpindrelAlgorithm*>(alg) : nullptr;
}
