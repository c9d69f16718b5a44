// The driver against four device models: reset, ID, then one page
// programmed and compared on four lanes through the gang port, through
// per-lane cycles and through the sequencer.
#include "rig.h"

namespace nandhwtest {
namespace {

using sim::FpgaConfig;
using sim::FpgaKind;

constexpr u32 PAGES_PER_BLOCK = 64;

// Per-lane data cycles: lane i gets word k of its own buffer.
void programPerLane(NANDHardwareAPI& d, const std::array<std::vector<u8>, 4>& data, u32 words) {
    for (u32 k = 0; k < words; ++k) {
        for (int i = 0; i < 4; ++i) d.m_DUT_ADDR_REG[i] = static_cast<u16>(data[i][2 * k] << 8 | data[i][2 * k + 1]);
        const u16 enabled = d.m_DUT_ENABLE_REG;
        d.m_DUT_ENABLE_REG = 0xFFFF;
        d.m_DATA_REG = 0;
        d.m_DUT_ENABLE_REG = enabled;
        for (int i = 0; i < 4; ++i) d.m_DUT_ADDR_REG[i] = 0;
    }
}

// Per-lane compare: with NAND mode bit 0x08 each lane is compared with its
// own lane register.
u16 comparePerLane(NANDHardwareAPI& d, const std::array<std::vector<u8>, 4>& data, u32 words) {
    d.m_NAND_MODE_REG |= 0x08;
    u16 flags = 0;
    for (u32 k = 0; k < words; ++k) {
        for (int i = 0; i < 4; ++i) d.m_DUT_ADDR_REG[i] = static_cast<u16>(data[i][2 * k] << 8 | data[i][2 * k + 1]);
        flags |= d.m_DATA_REG;
    }
    for (int i = 0; i < 4; ++i) d.m_DUT_ADDR_REG[i] = 0;
    d.m_NAND_MODE_REG &= static_cast<u16>(~0x08);
    return flags;
}

// The sequencer's address slot: column 0, 0, then the three row bytes,
// lane i's byte in bits 8i..8i+7.
std::array<u32, 5> slotOf(const std::array<u32, 4>& rows) {
    std::array<u32, 5> a{0, 0, 0, 0, 0};
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 4; ++i) a[2 + b] |= ((rows[i] >> (8 * b)) & 0xFF) << (8 * i);
    return a;
}

struct KindParam {
    const char* name;
    FpgaConfig cfg;
};
void PrintTo(const KindParam& c, std::ostream* os) { *os << c.name; }

class EndToEnd : public ::testing::TestWithParam<KindParam> {};

TEST_P(EndToEnd, ResetIdAndOnePagePerPath) {
    Rig rig(GetParam().cfg);
    NANDHardwareAPI& d = rig.ready();

    rig.cmd(0xFF);
    EXPECT_EQ(rig.waitReady(), 0);
    rig.cmd(0x90);
    rig.addr(0);
    const u8 id[] = {0x00, 0xAD, 0x00, 0xBC};
    EXPECT_EQ(d.DataCompareBuff16(id, 2), 0);

    // Gang port: block 3 page 5 on every lane.
    const u32 rowGang = 3 * PAGES_PER_BLOCK + 5;
    const std::vector<u8> page = pagePattern(PAGE_BYTES, 1);
    rig.cmd(0x80);
    rig.pageAddr(rowGang);
    d.DataWriteBuff16(page.data(), PAGE_WORDS);
    rig.cmd(0x10);
    EXPECT_EQ(rig.waitReady(), 0);
    rig.readPage(rowGang);
    EXPECT_EQ(d.DataCompareBuff16(page.data(), PAGE_WORDS), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.dev[i].pageRead(3, 5), page) << "lane " << i;

    // Per-lane cycles: block 4 + lane, page 6, each lane its own data.
    std::array<std::vector<u8>, 4> own;
    std::array<u32, 4> rows;
    for (int i = 0; i < 4; ++i) {
        own[i] = pagePattern(PAGE_BYTES, 10 + i);
        rows[i] = (4 + i) * PAGES_PER_BLOCK + 6;
    }
    rig.cmd(0x80);
    rig.pageAddr(rows);
    programPerLane(d, own, PAGE_WORDS);
    rig.cmd(0x10);
    EXPECT_EQ(rig.waitReady(), 0);
    rig.cmd(0x00);
    rig.pageAddr(rows);
    rig.cmd(0x30);
    EXPECT_EQ(rig.waitReady(), 0);
    rig.cmd(0x00);
    EXPECT_EQ(comparePerLane(d, own, PAGE_WORDS), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.dev[i].pageRead(4 + i, 6), own[i]) << "lane " << i;

    if (!d.SpeedUpInstalled()) return;

    // Sequencer: pages 7 and 8 of block 10 + lane, from the first and the
    // second page buffer, then compared from the buffers they came from.
    const std::vector<u8> seq[2] = {pagePattern(PAGE_BYTES, 20), pagePattern(PAGE_BYTES, 21)};
    std::array<u32, 5> slot[2];
    for (int b = 0; b < 2; ++b) {
        std::array<u32, 4> r;
        for (int i = 0; i < 4; ++i) r[i] = (10 + i) * PAGES_PER_BLOCK + 7 + b;
        slot[b] = slotOf(r);
    }
    d.SM_Clear();
    rig.compareMask() = 0;
    d.SM_SetSwitchMask(2, 1);
    for (int b = 0; b < 2; ++b) {
        d.SM_SetNandAddr(slot[b].data(), b == 1);
        d.CopyData2BRAM(seq[b].data(), b == 1, PAGE_BYTES);
        EXPECT_EQ(d.SM_ProgData_GetResult(), 0);  // the previous page (none at first)
        d.SM_DataWriteBuff8(PAGE_WORDS, b == 1);
    }
    EXPECT_EQ(d.SM_ProgData_GetResult(), 0);
    for (int b = 0; b < 2; ++b) {
        d.SM_DataCompareBuff8(PAGE_WORDS, b == 1, true);
        EXPECT_EQ(d.SM_VerData_GetResult(), 0) << "buffer " << b;
    }
    d.SM_ResetSwitchMask();
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.dev[i].pageRead(10 + i, 7 + b), seq[b]) << "lane " << i;
}

INSTANTIATE_TEST_SUITE_P(Kinds, EndToEnd,
                         ::testing::Values(KindParam{"Standard", FpgaConfig::of(FpgaKind::Standard)},
                                           KindParam{"AccelRev6", FpgaConfig::of(FpgaKind::Accelerated, 6)},
                                           KindParam{"AccelRev4", FpgaConfig::of(FpgaKind::Accelerated, 4)},
                                           KindParam{"StreamingRev2", FpgaConfig::of(FpgaKind::Streaming, 2)}),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace nandhwtest
