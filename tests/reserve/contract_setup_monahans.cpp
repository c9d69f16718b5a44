// The Monahans family and the boot-ROM scheme serve pages of 2048 + 64
// bytes only, and need the size of their reserve: 600 blocks of 4 pages on
// a 16-bit bus, a reserve of 8 blocks at the top (the suites' bad blocks lie
// below it, at most four a socket).
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
const Geometry kPages2k{600, 600, 4, 1024, 32, 16, 40};
void monReserve(SchemeBench& b) { b.host.setValue("MON: Number of Reserved blocks", 8u); }
const ContractSetup monahans(0x6C, kPages2k, monReserve);
const ContractSetup atmel(0xC9, kPages2k, monReserve);
const ContractSetup internal(0xE6, kPages2k, monReserve);
const ContractSetup internalV2(0xE9, kPages2k, monReserve);
const ContractSetup bch(0xF8, kPages2k, monReserve);
const ContractSetup bootRom(0xE1, kPages2k, [](SchemeBench& b) { b.host.setValue("RBA area: Number of blocks", 8u); });
}  // namespace
