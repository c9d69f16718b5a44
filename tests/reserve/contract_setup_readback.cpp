// The contract set-ups of the schemes that read their tables back.
//   - ICERA (both ECCs): the registry's job has a bad header block on one
//     socket, so two are tolerated; the tables are read back, and without
//     them the factory marks decide.
//   - Lexmark RBA style: pages of 2048 main bytes (its table's page size)
//     on 256 blocks, the required settings, the table read back.
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
void icera(SchemeBench& b) {
    b.host.setValue("bad block detection", 2);
    b.host.setValue("ICERA: Max BB in Header Area", 2);
}
const ContractSetup icera1(0x98, Geometry::thisDevice(), icera);
const ContractSetup icera4(0xF0, Geometry::thisDevice(), icera);
const ContractSetup lexmark(0xDE, Geometry{256, 256, 64, 2048, 64, 8, 8}, [](SchemeBench& b) {
    b.host.setValue("bad block detection", 2);
    b.host.setValue("Lex: Manufactory ID", 0xEC);
    b.host.setValue("Lex: Device ID", 0xDA);
    b.host.setValue("Lex: Number of Reserved blocks", 8);
});
}  // namespace
