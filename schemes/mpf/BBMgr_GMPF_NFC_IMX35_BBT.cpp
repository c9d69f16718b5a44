// "Generic MPF NFC BBT ECC" (0xDC): the GMPF table family with each
// socket's table page built whole, a main copy in the device's last logical
// block and a mirror in the one below, both at the top of the last
// partition ("BBT Enabled" 0; 1 leaves the table out and the last partition
// skips upward like the others). ECC, in the page as the engine gets it:
//   bytes 519 .. 527:    the 9-bit Reed-Solomon spare code of bytes 0 .. 518
//   bytes 1047 .. 1055:  the same of bytes 528 .. 1046
// Before each copy the code is checked against its known answer for an
// empty table's sector.
#include <cstdio>
#include <cstring>

#include "schemes/mpf/GmpfTableScheme.h"

namespace {
constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = gmpf::kRules;
    r.origin = KIT_ORIGIN;
    return r;
}();
// The parity of sector 0 of an empty table's main copy and of its mirror.
constexpr u8 kEmpty[2][9] = {{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB},
                             {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}};
constexpr u8 kTags[2][7] = {{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF}, {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF}};
}  // namespace

class BBMgr_GMPF_NFC_IMX35_BBT : public GmpfTableScheme {
public:
    explicit BBMgr_GMPF_NFC_IMX35_BBT(BB_CTOR_ARGS) : GmpfTableScheme(BB_CTOR_PASS, kRules, gmpf::kBuilt) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_GMPF_NFC_IMX35_BBT, p); }

private:
    void OwnSettingsRead() override {
        SwitchedSettingsRead("BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d");
    }
    void Seal(u8* raw) const override {
        RsNfcSector(raw, raw + 519);
        RsNfcSector(raw + Bbt0Table::SECTOR_BYTES, raw + Bbt0Table::SECTOR_BYTES + 519);
    }
    void CopyChecked(bool mirror) override {
        u8 sector[Bbt0Table::SECTOR_BYTES];
        std::memset(sector, 0xFF, sizeof sector);
        std::memcpy(sector + 512, kTags[mirror], sizeof kTags[mirror]);
        u8 parity[9];
        RsNfcSector(sector, parity);
        if (m_debug) BytesPost("ecc-SanityChk", parity, 0);
        for (int j = 0; j < 9; ++j) {
            if (parity[j] == kEmpty[mirror][j]) continue;
            char line[64];
            std::snprintf(line, sizeof line, "BB-TABLE ECC Calculation Error! %X %X %X", j, kEmpty[mirror][j],
                          parity[j]);
            m_prog_api_p->EvtLogPost(line);
            kit::Raise(*this, ERR_UNSUPPORTED, KIT_ORIGIN, "Bbt0 Signature has wrong ECC value.");
        }
    }
};

BB_SCHEME_REGISTER(0xDC, "Generic MPF NFC BBT ECC", "..\\BBMgr_GMPF_NFC_IMX35_BBT.cpp",
                   BBMgr_GMPF_NFC_IMX35_BBT::Construct);
