// The GMPF table family needs the 48 partition settings, "BBT Enabled" where
// it has a table switch (0: the table written), and for "Generic MPF
// NFC_IMX_ECC & BBT" the image's placeholder in page 0 of the device's last
// block. Two partitions cover the device, the last one free of the
// contract's bad blocks and holding data in every block, so that every
// logical block has a physical block on every socket and the table lands
// on the device's last block.
#include <cstring>

#include "mpf/qmp_settings.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {
void twoPartitions(SchemeBench& b) {
    const u32 n = b.geo.blocks;
    mpftest::setPartitions(b.host, {{0, n - 9, n - 48}, {n - 8, n - 1, 8}});
}
void withTable(SchemeBench& b) {
    twoPartitions(b);
    b.host.setValue("BBT Enabled", 0u);
}
void withPlaceholder(SchemeBench& b) {
    twoPartitions(b);
    const Geometry g = b.geo;
    b.image([g](u32 blk, u32 page, u8* bytes) {
        defaultImagePage(g, blk, page, bytes);
        static const u8 placeholder[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
        if (blk == g.blocks - 1 && page == 0) std::memcpy(bytes, placeholder, sizeof placeholder);
    });
}
const ContractSetup imx(0xAD, Geometry::thisDevice(), withPlaceholder);
const ContractSetup imx35(0xDC, Geometry::thisDevice(), withTable);
const ContractSetup mecc(0xEA, Geometry::thisDevice(), withTable);
const ContractSetup iecc(0x101, Geometry::thisDevice(), twoPartitions);
}  // namespace
