#include <gtest/gtest.h>

#include "sim/host/Handshake.h"
#include "sim/host/Host.h"
#include "support/capture.h"
#include "platform/hw/hw.h"

TEST(Handshake, Smoke) {
    testsupport::DebugCapture dbg;
    hw::ProcessorConfig cpu;
    cpu.br3 = 0xFA400001u;
    cpu.or3 = 0xFFFF0050u;
    hw::processorReset(cpu);
    sim::Host host;
    sim::ModuleSession session;
    SpindrelAlgorithm* alg = session.connect(&host);
    ASSERT_NE(alg, nullptr);
    EXPECT_TRUE(session.destroy());
    EXPECT_TRUE(dbg.contains("LmAlgInit():  Sent ptr to SpindrelAlgorithm.\n")) << dbg.all();
}
