// The contract set-ups of the schemes that read their tables back.
//   - ICERA (both ECCs): the registry's job has a bad header block on one
//     socket, so two are tolerated; the tables are read back, and without
//     them the factory marks decide.
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
void icera(SchemeBench& b) {
    b.host.setValue("bad block detection", 2);
    b.host.setValue("ICERA: Max BB in Header Area", 2);
}
const ContractSetup icera1(0x98, Geometry::thisDevice(), icera);
const ContractSetup icera4(0xF0, Geometry::thisDevice(), icera);
}  // namespace
