// "MPF MECC" (0xEA): "Generic MPF NFC BBT ECC" with the 4-byte Hamming code
// ECC_V1 in place of the Reed-Solomon code. ECC, in the page as the engine
// gets it:
//   bytes 519 .. 522:    ECC_V1 of bytes 0 .. 511 (sector 0's data)
//   bytes 1047 .. 1050:  ECC_V1 of bytes 528 .. 1039 (sector 1's data)
//   bytes 523 .. 527, 1051 .. 1055: 0xFF
#include "schemes/mpf/GmpfTableScheme.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = gmpf::kRules;
    r.origin = KIT_ORIGIN;
    return r;
}();
// The line before each copy only when the table is built; its own
// search line.
constexpr GmpfTable kTable = [] {
    GmpfTable t = gmpf::kBuilt;
    t.buildingAlways = false;
    t.searching = "BBMgr_MPF_MECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X";
    return t;
}();
}  // namespace

class BBMgr_MPF_MECC : public GmpfTableScheme {
public:
    explicit BBMgr_MPF_MECC(BB_CTOR_ARGS) : GmpfTableScheme(BB_CTOR_PASS, kRules, kTable) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_MPF_MECC, p); }

private:
    void OwnSettingsRead() override { SwitchedSettingsRead("BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d"); }
    void Seal(u8* raw) const override {
        EccV1Sector(raw, raw + 519);
        EccV1Sector(raw + Bbt0Table::SECTOR_BYTES, raw + Bbt0Table::SECTOR_BYTES + 519);
    }
};

BB_SCHEME_REGISTER(0xEA, "MPF MECC", "..\\BBMgr_MPF_MECC.cpp", BBMgr_MPF_MECC::Construct);
