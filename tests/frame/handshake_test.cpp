// The host handshake as the real host performs it, on the kernel shim.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "FlashAlg64.h"
#include "frame/LM_Phapi.h"
#include "frame/lm_alg.h"
#include "sim/host/Handshake.h"
#include "sim/host/Host.h"
#include "support/capture.h"
#include "support/rambus.h"

namespace {

class HandshakeTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::boardCs3(); }

    int count(const std::string& text) const {
        int n = 0;
        for (const auto& l : dbg.lines()) n += l == text;
        return n;
    }

    testsupport::DebugCapture dbg;
    sim::Host host;
};

// Fills the static pool before the module starts: the algorithm cannot be placed.
void fillPool() {
    for (u32 i = 0; i < LM_POOL_MAX_ELEMENTS; ++i) theLM_Phapi.AlignedBufGet(4);
}

TEST_F(HandshakeTest, ReplyCarriesTheSpindrelAlgorithmSubObject) {
    sim::ModuleSession session;
    SpindrelAlgorithm* alg = session.connect(&host);
    ASSERT_NE(alg, nullptr);
    // The whole object begins with its image-paging part; the host gets the
    // SpindrelAlgorithm part, which lies further in.
    EXPECT_NE(dynamic_cast<void*>(alg), static_cast<void*>(alg));
    EXPECT_NE(dynamic_cast<FlashAlg64*>(alg), nullptr);
    EXPECT_EQ(alg->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH64);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 1u);
    EXPECT_TRUE(session.destroy());
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
    EXPECT_EQ(count("LmAlgInit():  Received ptr to ProgAPI\n"), 1);
    EXPECT_EQ(count("LmAlgInit():  Sent ptr to SpindrelAlgorithm.\n"), 1);
    EXPECT_EQ(count("SpindrelAlg Destruct: manual delete from LM_Phapi buffer\n"), 1);
}

TEST_F(HandshakeTest, SignalFourBeforeThreeIsServedRightAfterTheReply) {
    sim::ModuleSession session;
    session.sendSignal(LMALG_DESTROY_SIG);
    session.sendSignal(LMALG_INIT_SIG, sizeof(LmAlgInitSig), reinterpret_cast<addr_word>(&host));
    addr_word obj = 0;
    EXPECT_EQ(session.awaitSignal(2000, &obj), static_cast<SIGSELECT>(LMALG_INIT_SIG));
    EXPECT_NE(obj, 0u);
    EXPECT_EQ(session.awaitSignal(2000), static_cast<SIGSELECT>(LMALG_DESTROY_SIG));
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
    EXPECT_EQ(count("SpindrelAlg Destruct: manual delete from LM_Phapi buffer\n"), 1);
}

TEST_F(HandshakeTest, SecondSignalFourOnlyAcknowledges) {
    sim::ModuleSession session;
    ASSERT_NE(session.connect(&host), nullptr);
    EXPECT_TRUE(session.destroy());
    EXPECT_TRUE(session.destroy());
    EXPECT_EQ(count("SpindrelAlg Destruct: manual delete from LM_Phapi buffer\n"), 1);
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
}

TEST_F(HandshakeTest, SecondSignalThreeIsDroppedAsUnknown) {
    sim::ModuleSession session;
    ASSERT_NE(session.connect(&host), nullptr);
    session.sendSignal(LMALG_INIT_SIG, sizeof(LmAlgInitSig), reinterpret_cast<addr_word>(&host));
    session.sendSignal(99);
    EXPECT_TRUE(session.destroy());  // the acknowledgement is the only reply
    EXPECT_EQ(session.awaitSignal(50), 0u);
    EXPECT_EQ(count("LmAlgInit(): Received unknown signal\n"), 2);
}

TEST_F(HandshakeTest, CreationFailureLeavesSignalThreeUnanswered) {
    sim::ModuleSession session(fillPool);
    EXPECT_EQ(session.connect(&host, 200), nullptr);
    EXPECT_TRUE(session.destroy());
    EXPECT_EQ(count("LmAlgInit():  Unable to create algorithm.\n"), 1);
    EXPECT_EQ(count("LmAlgInit(): Received unknown signal\n"), 1);
    EXPECT_TRUE(dbg.contains("too many elements allocated")) << dbg.all();
}

// The board services find no controller board while the host registers
// (error 37 inside the handshake): the host hears of the error, signal 3 is
// answered with no algorithm, and signal 4 still destroys the algorithm.
TEST_F(HandshakeTest, AnErrorWhileTheHostRegistersIsAnsweredAndSignalFourStillServed) {
    sim::ModuleSession session(+[] { hw::processorReset(hw::ProcessorConfig{}); });
    session.sendSignal(LMALG_INIT_SIG, sizeof(LmAlgInitSig), reinterpret_cast<addr_word>(&host));
    addr_word obj = 1;
    EXPECT_EQ(session.awaitSignal(2000, &obj), static_cast<SIGSELECT>(LMALG_INIT_SIG));
    EXPECT_EQ(obj, 0u);
    ASSERT_EQ(host.errors().size(), 1u);
    EXPECT_EQ(host.errors()[0].code, 37u);
    EXPECT_EQ(host.errors()[0].text, std::optional<std::string>("unable to determine Controller Board type"));
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 1u);
    session.sendSignal(LMALG_DESTROY_SIG);
    EXPECT_EQ(session.awaitSignal(2000), static_cast<SIGSELECT>(LMALG_DESTROY_SIG));
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u);
    EXPECT_EQ(count("LmAlgInit():  Unable to register ProgAPI.\n"), 1);
    EXPECT_EQ(count("LmAlgInit():  Sent ptr to SpindrelAlgorithm.\n"), 0);
    EXPECT_FALSE(dbg.contains("unhandled error")) << dbg.all();
}

TEST_F(HandshakeTest, ModuleStartsItsProcessAsDeclared) {
    ose::ProcessInfo info;
    ASSERT_TRUE(ose::staticProcessInfo("lm_alg_main", &info));
    EXPECT_EQ(info.priority, 13);
    EXPECT_EQ(info.stack, 4000u);
    EXPECT_FALSE(info.running);
    {
        sim::ModuleSession session;
        ASSERT_TRUE(ose::staticProcessInfo("lm_alg_main", &info));
        EXPECT_TRUE(info.running);
    }
    EXPECT_EQ(ose::signalsOutstanding(), 0);
}

TEST(ErrorsBeforeAnyHost, GoToTheDebugChannelAndEndTheCreation) {
    ose::moduleStateReset();
    testsupport::DebugCapture dbg;
    try {
        ExcErrorMsg(ERR_SETUP, 12, "engine/stdnand.cpp", "Missing parameter: x");
        FAIL() << "ExcErrorMsg returned";
    } catch (const LmNoHostError& e) {
        EXPECT_EQ(e.code, static_cast<u32>(ERR_SETUP));
    }
    EXPECT_EQ(dbg.all(), "Error at engine/stdnand.cpp line 12: Missing parameter: x\n");
}

}  // namespace
