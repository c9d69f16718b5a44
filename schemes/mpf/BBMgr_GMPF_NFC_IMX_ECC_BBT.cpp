// "Generic MPF NFC_IMX_ECC & BBT" (0xAD): the GMPF table family with the
// table in the image's page 0 of the device's last block, each socket's own
// table put in place of the image's placeholder. Every partition, the last
// one too, skips its bad blocks upward. ECC, in the page as the engine gets
// it (A = main-area words / 4, the tag's byte):
//   bytes A + 6 .. A + 8:  make_ecc_512byte of bytes 0 .. 511, low byte first
//   bytes A + 9, A + 10:   make_ecc_3byte of bytes A .. A + 2 (the tag's first
//                          three), low byte first
#include <cstdio>
#include <cstring>

#include "schemes/mpf/GmpfTableScheme.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = gmpf::kRules;
    r.origin = KIT_ORIGIN;
    return r;
}();
constexpr GmpfTable kTable = {
    .fromImage = true,
    .copies = 1,
    .top = false,
    .preProgram = "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ",
    .building = nullptr,
    .buildingAlways = false,
    .added = nullptr,
    .searching = "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x",
    .searchingAlways = true,
    .foundLevel = 1,
    .sealLines = false,
};
}  // namespace

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public GmpfTableScheme {
public:
    explicit BBMgr_GMPF_NFC_IMX_ECC_BBT(BB_CTOR_ARGS) : GmpfTableScheme(BB_CTOR_PASS, kRules, kTable) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_GMPF_NFC_IMX_ECC_BBT, p); }

private:
    void OwnSettingsRead() override {
        char line[96];
        std::snprintf(line, sizeof line, "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s", __DATE__, __TIME__);
        m_prog_api_p->EvtLogPost(line);
        DebugRead(0);
    }
    void Seal(u8* raw) const override {
        const u32 a = TagAt();
        EccStoreLowFirst(raw + a + 6, make_ecc_512byte(raw), 3);
        EccStoreLowFirst(raw + a + 9, make_ecc_3byte(raw + a), 2);
    }
    // On pages whose tag lies inside the first 512 bytes the 512-byte code
    // covers the codes themselves (and what the image held there): the
    // tag's code alone can be checked.
    bool Sealed(const u8* raw) const override {
        const u32 a = TagAt();
        if (a + 6 >= 512) return GmpfTableScheme::Sealed(raw);
        u8 f[2];
        EccStoreLowFirst(f, make_ecc_3byte(raw + a), 2);
        return std::memcmp(f, raw + a + 9, 2) == 0;
    }
};

BB_SCHEME_REGISTER(0xAD, "Generic MPF NFC_IMX_ECC & BBT", "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT.cpp",
                   BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct);
