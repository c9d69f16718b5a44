// The streaming page RAM and loader operations on the streaming FPGA.
#include "rig.h"

namespace nandhwtest {
namespace {

using sim::FpgaConfig;
using sim::FpgaKind;
namespace fm = sim::fpgamap;

TEST(Streaming, PageStartLoaderAndRingAddresses) {
    Rig rig(FpgaConfig::of(FpgaKind::Streaming, 2));
    NANDHardwareAPI& d = rig.ready();  // 16-bit bus
    // The ring is 0x4800 bytes long, so 0x4900 wraps to byte 0x100; the register counts bus words,
    // hence 0x100 / 2 = 0x80 on 16 bits.
    d.VC_StartOp(AlgorithmTypes::READ, 16, 0x4800 + 0x100, false, false, false);
    EXPECT_EQ(rig.fpga.register32Value(fm::VC_START), 0x80u);  // bus words
    const NAND_API_PARMS x8{2112, 5, 8, 0, 1, 0};
    // On an 8-bit bus a bus word is one byte, so the same start address now goes in undivided.
    d.SM_InitNandParameters(&x8);
    d.VC_StartOp(AlgorithmTypes::READ, 16, 0x4800 + 0x100, false, false, false);
    EXPECT_EQ(rig.fpga.register32Value(fm::VC_START), 0x100u);

    SpyBus spy(hw::busGet());
    u8 out[16];
    // Starts 8 bytes before the ring's end: two words fit, then 0x4800 wraps to 0.
    d.VC_CopyBRAMBuffer(out, 16, 0x47F8, false);
    std::vector<u32> reads;
    for (const auto& a : spy.log)
        if (!a.write) reads.push_back(a.addr - fm::VC_PAGE_RAM);
    EXPECT_EQ(reads, (std::vector<u32>{0x47F8, 0x47FC, 0x0000, 0x0004}));
    EXPECT_EQ(raised([&] { d.VC_CopyBRAMBuffer(out, 6, 0, false); }).text.value_or(""), "assert failed: (nBytes%4)==0");

    spy.log.clear();
    d.SD_MassStorageLoad(16);
    const std::vector<u32> ctrl = spy.writesTo(fm::MS_CTRL);
    ASSERT_EQ(ctrl.size(), 1u);
    // The six-bit field holds the count less one: 16 gives 15.
    EXPECT_EQ((ctrl[0] >> 24) & 0x3F, 15u);
    EXPECT_NE(ctrl[0] & 0x20000, 0u);
    // An invalid multiplexer value is refused after bits 30-31 are cleared.
    const hw::Reg32 msCtrl(fm::MS_CTRL);
    for (const int bad : {1, 3, -1}) {
        d.VC_SetBRAM_Mux(2);
        // Mux 2 leaves only bit 31 set; adding bit 30 lets the zero read below prove that both
        // were cleared.
        msCtrl |= 0x40000000u;
        EXPECT_EQ(raised([&] { d.VC_SetBRAM_Mux(bad); }).code, static_cast<u32>(ERR_ASSERT)) << bad;
        EXPECT_EQ((msCtrl.read() & 0xC0000000u), 0u) << bad;
    }
    d.VC_SetBRAM_Mux(2);
    // The mux value sits in the top two bits: 2 << 30 = 0x80000000.
    EXPECT_EQ((msCtrl.read() & 0xC0000000u), 0x80000000u);
    d.VC_SetBRAM_Mux(0);
    EXPECT_EQ((msCtrl.read() & 0xC0000000u), 0u);
}

}  // namespace
}  // namespace nandhwtest
