// The IM-file scheme's image is an IM file: one boot region over every
// logical block but the dummy block 0, so each is placed on every socket
// (from physical block 0 up, block 0 on the highest good block).
#include "schemes_e2e/mtk_imfile.h"

using namespace testsupport;

namespace {
const ContractSetup imFile(0xE8, Geometry::thisDevice(), [](SchemeBench& b) {
    imfile::Spec s;
    s.geo = b.geo;
    s.regions = {{1, b.geo.blocks - b.geo.maxBad - 1, 0, 0}};
    b.image(imfile::imageOf(s));
});
}  // namespace
