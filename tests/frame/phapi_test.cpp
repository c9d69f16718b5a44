// Board services: the static pool, the board type and wait states, the
// socket registers and the fail records.
#include <gtest/gtest.h>

#include <string>

#include "frame/LM_Phapi.h"
#include "sim/fpga/FpgaMap.h"
#include "sim/host/Host.h"
#include "platform/ose/ose.h"
#include "support/capture.h"
#include "support/rambus.h"
#include "support/rambus.h"

namespace {

namespace map = sim::fpgamap;

class PhapiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ose::moduleStateReset();
        testsupport::boardCs3(5);
    }
    void attach() { theLM_Phapi.LMRegisterAPI(&host); }
    u32 or3() { return hw::internalRead32((hw::immrRead() & 0xFFFF0000u) + hw::MEMC_OR3); }

    testsupport::RamBus bus;
    sim::Host host;
};

template <class F>
sim::HostError raised(F f) {
    try {
        f();
    } catch (const sim::HostError& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return sim::HostError(0, 0, "", std::nullopt);
}

TEST_F(PhapiTest, PoolHandsOutAlignedBlocksLastInFirstOut) {
    attach();
    u8* a = static_cast<u8*>(theLM_Phapi.AlignedBufGet(0));
    u8* b = static_cast<u8*>(theLM_Phapi.AlignedBufGet(5));
    u8* c = static_cast<u8*>(theLM_Phapi.AlignedBufGet(5));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % LM_POOL_ALIGN, 0u);
    EXPECT_EQ(b - a, static_cast<std::ptrdiff_t>(LM_POOL_ALIGN));  // a zero request still takes a block
    EXPECT_EQ(c - b, static_cast<std::ptrdiff_t>((5 + LM_POOL_ALIGN - 1) / LM_POOL_ALIGN * LM_POOL_ALIGN));
    theLM_Phapi.AlignedBufFree(c);
    EXPECT_EQ(theLM_Phapi.AlignedBufGet(5), c);
}

TEST_F(PhapiTest, FourteenLiveBlocksAndNoMore) {
    attach();
    for (u32 i = 0; i < LM_POOL_MAX_ELEMENTS; ++i) ASSERT_NE(theLM_Phapi.AlignedBufGet(8), nullptr);
    sim::HostError e = raised([] { theLM_Phapi.AlignedBufGet(8); });
    EXPECT_EQ(e.code, 31u);
    EXPECT_EQ(e.line, 136);
    EXPECT_EQ(e.text, std::optional<std::string>("too many elements allocated"));
    EXPECT_NE(e.file.find("LM_Phapi"), std::string::npos);
}

TEST_F(PhapiTest, ABlockMayEndExactlyAtThePoolEnd) {
    attach();
    void* whole = theLM_Phapi.AlignedBufGet(LM_POOL_SIZE);
    EXPECT_NE(whole, nullptr);
    theLM_Phapi.AlignedBufFree(whole);
    sim::HostError e = raised([] { theLM_Phapi.AlignedBufGet(LM_POOL_SIZE + 1); });
    EXPECT_EQ(e.code, 31u);
    EXPECT_EQ(e.line, 153);
    EXPECT_EQ(e.text, "unable to alloc " + std::to_string(LM_POOL_SIZE + 1) + " bytes");
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
}

// Sizes near the top of the 32-bit range: on the board, used + size wraps
// round to a small number. Each is refused and the next block follows the
// last one granted, so no two blocks overlap.
class HugeRequest : public PhapiTest, public ::testing::WithParamInterface<u32> {};

TEST_P(HugeRequest, IsRefusedAndLeavesThePoolAsItWas) {
    attach();
    u8* a = static_cast<u8*>(theLM_Phapi.AlignedBufGet(16));
    const u32 size = GetParam();
    sim::HostError e = raised([size] { theLM_Phapi.AlignedBufGet(size); });
    EXPECT_EQ(e.code, 31u);
    EXPECT_EQ(e.line, 153);
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 1u);
    EXPECT_EQ(static_cast<u8*>(theLM_Phapi.AlignedBufGet(4)), a + 16);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HugeRequest,
                         ::testing::Values(0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFF0u - LM_POOL_SIZE, 0x80000000u,
                                           LM_POOL_SIZE - 15));

TEST_F(PhapiTest, PoolWithoutHostFallsBackToTheDebugChannel) {
    testsupport::DebugCapture dbg;
    for (u32 i = 0; i < LM_POOL_MAX_ELEMENTS; ++i) theLM_Phapi.AlignedBufGet(4);
    EXPECT_EQ(theLM_Phapi.AlignedBufGet(4), nullptr);
    EXPECT_TRUE(dbg.contains("line 136: too many elements allocated\n")) << dbg.all();
}

struct BoardCase {
    u32 br0, or0, br3, or3;
    s32 type, ws;
};

class BoardType : public PhapiTest, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(BoardType, ComesFromTheChipSelectThatHoldsTheFpga) {
    const BoardCase& c = GetParam();
    hw::ProcessorConfig cpu;
    cpu.br0 = c.br0;
    cpu.or0 = c.or0;
    cpu.br3 = c.br3;
    cpu.or3 = c.or3;
    hw::processorReset(cpu);
    if (c.type == 0) {
        sim::HostError e = raised([&] { attach(); });
        EXPECT_EQ(e.code, 37u);
        EXPECT_EQ(e.line, 240);
        EXPECT_EQ(e.text, std::optional<std::string>("unable to determine Controller Board type"));
        return;
    }
    attach();
    EXPECT_EQ(theLM_Phapi.BoardTypeGet(), c.type);
    EXPECT_EQ(theLM_Phapi.WaitStatesGet(), c.ws);
}

INSTANTIATE_TEST_SUITE_P(ChipSelects, BoardType,
                         ::testing::Values(BoardCase{0, 0, 0xFA400001u, 0xFFFF0070u, 1, 7},
                                           BoardCase{0xFA400001u, 0xFFFF00A0u, 0xFA500001u, 0, 2, 10},
                                           BoardCase{0xFA400001u, 0xFFFF00A0u, 0xFA4F0001u, 0xFFFF0030u, 1,
                                                     3},  // chip select 3 wins
                                           BoardCase{0xFA500001u, 0, 0xF0000001u, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<BoardCase>& i) {
                             return "type" + std::to_string(i.param.type) + "_" + std::to_string(i.index);
                         });

TEST_F(PhapiTest, WaitStatesAreSetAndRestored) {
    hw::ProcessorConfig cpu;
    cpu.br3 = 0xFA400001u;
    cpu.or3 = 0xFFFF8050u;  // 5 wait states, and the bit the FPGA set-up must clear
    hw::processorReset(cpu);
    attach();
    testsupport::DebugCapture dbg;
    theLM_Phapi.SetFPGAAccessWS(3);
    EXPECT_EQ(or3(), 0xFFFF0030u);
    EXPECT_EQ(dbg.all(), "LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
    theLM_Phapi.SetFPGAAccessWS(-1);
    EXPECT_EQ(or3(), 0xFFFF0050u);
    EXPECT_EQ(raised([] { theLM_Phapi.SetFPGAAccessWS(16); }).line, 298);
    EXPECT_EQ(raised([] { theLM_Phapi.SetFPGAAccessWS(-2); }).code, 39u);
}

TEST_F(PhapiTest, SocketMasksComeFromTheSocketRegister) {
    attach();
    bus.m_mem16[map::SOCKET] = 0x3000;  // lanes 0 and 1 active
    EXPECT_EQ(ActiveDUTMaskGet(), 0x3);
    EXPECT_EQ(ActiveSocketMaskGet(), 0xC);
    bus.m_mem16[map::SOCKET] = 0x8200;
    bus.m_mem16[map::BOARD_CTRL] = 0x0200;
    u16 lane = 0, socket = 0;
    EXPECT_TRUE(theLM_Phapi.ActiveReadDUTGet(&lane));
    EXPECT_EQ(lane, 3);
    theLM_Phapi.ActiveReadSocketGet(&socket);
    EXPECT_EQ(socket, 2);
}

TEST_F(PhapiTest, GangAndSingleSocketModes) {
    attach();
    bus.m_mem16[map::SOCKET] = 0x0805;
    bus.m_mem16[map::BOARD_CTRL] = 0x0200;
    theLM_Phapi.SetGangSktMode(0xA);
    EXPECT_EQ(bus.m_mem16[map::SOCKET], 0xA805);
    EXPECT_EQ(bus.m_mem16[map::BOARD_CTRL], 0);
    theLM_Phapi.SetSingleSktMode(3);
    EXPECT_EQ(bus.m_mem16[map::SOCKET], 0x4A05);
    EXPECT_EQ(bus.m_mem16[map::BOARD_CTRL], 0x0200);
    EXPECT_EQ(raised([] { theLM_Phapi.SetGangSktMode(16); }).line, 438);
    EXPECT_EQ(raised([] { theLM_Phapi.SetSingleSktMode(5); }).line, 402);
}

TEST_F(PhapiTest, FailRecordsKeepOnlyTheFourLanes) {
    attach();
    theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::PROGRAM, 0xF5, 0x12345);
    for (int lane = 0; lane < 4; ++lane) {
        AlgorithmTypes::DEV_OP_E op;
        u64 addr;
        theLM_Phapi.SocketFailStatusGet(lane, op, addr);
        const bool set = (0x5 >> lane) & 1;
        EXPECT_EQ(op, set ? AlgorithmTypes::PROGRAM : AlgorithmTypes::DEV_OP_NONE) << lane;
        EXPECT_EQ(addr, set ? 0x12345u : 0u) << lane;
    }
    AlgorithmTypes::DEV_OP_E op;
    u64 addr;
    sim::HostError lo = raised([&] { theLM_Phapi.SocketFailStatusGet(-1, op, addr); });
    EXPECT_EQ(lo.line, 880);
    EXPECT_EQ(lo.text, std::optional<std::string>("assert failed: nDUT>=0"));
    sim::HostError hi = raised([&] { theLM_Phapi.SocketFailStatusGet(4, op, addr); });
    EXPECT_EQ(hi.line, 881);
    EXPECT_EQ(hi.text, std::optional<std::string>("assert failed: nDUT<MAX_SOCKET_NUM"));
}

TEST_F(PhapiTest, DebugToEventLogFollowsItsSetting) {
    attach();
    EXPECT_FALSE(theLM_Phapi.DebugToEventLogGet());  // missing: stays off
    ose::moduleStateReset();
    host.setValue("Debug Messages in Eventlog", 7);
    attach();
    EXPECT_TRUE(theLM_Phapi.DebugToEventLogGet());
}

int calls[3];
void cb0() { ++calls[0]; }
void cb1() { ++calls[1]; }
void cb2() { ++calls[2]; }

TEST_F(PhapiTest, InitialiseCallbacksRunOnceInOrderAndAreCapped) {
    testsupport::DebugCapture dbg;
    calls[0] = calls[1] = calls[2] = 0;
    theLM_Phapi.InitCallbackSet(cb0);
    theLM_Phapi.InitCallbackSet(nullptr);
    for (int i = 0; i < 8; ++i) theLM_Phapi.InitCallbackSet(cb1);
    theLM_Phapi.InitCallbackSet(cb2);  // the eleventh
    EXPECT_EQ(dbg.all(), "LM_Phapi::InitCallbackSet: Max exceeded\n");
    attach();
    attach();  // initialised once only
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], 8);
    EXPECT_EQ(calls[2], 0);
    EXPECT_TRUE(dbg.contains("LM_Phapi: InitializeCallBack_0\nLM_Phapi: InitializeCallBack_1\n"
                             "LM_Phapi: InitializeCallBack_2\n"));
    EXPECT_TRUE(dbg.contains("LM_Phapi: InitializeCallBack_9\n"));
}

TEST_F(PhapiTest, ExceptionThrowWithoutHostOnlyPrints) {
    testsupport::DebugCapture dbg;
    theLM_Phapi.ExceptionThrow(39, 298, "frame/LM_Phapi.cpp", nullptr);
    theLM_Phapi.ExceptionThrow(31, 153, "frame/LM_Phapi.cpp", "unable to alloc 9 bytes");
    EXPECT_EQ(dbg.all(), "Error at frame/LM_Phapi.cpp line 298\n"
                         "Error at frame/LM_Phapi.cpp line 153: unable to alloc 9 bytes\n");
}

}  // namespace
