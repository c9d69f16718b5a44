// The kernel shim's signal semantics the handshake relies on.
#include <gtest/gtest.h>

#include <thread>

#include "frame/lm_alg.h"

namespace {

const SIGSELECT kAny[] = {0};

TEST(KernelSignals, SelectionLeavesOtherSignalsQueuedInArrivalOrder) {
    PROCESS self = current_process();
    for (SIGSELECT no : {7u, 3u, 9u, 3u}) {
        union SIGNAL* s = alloc(sizeof(LmAlgInitSig), no);
        s->init.obj_p = no * 10 + 1;
        send(&s, self);
        EXPECT_EQ(s, nullptr);
    }
    const SIGSELECT only3[] = {1, 3};
    union SIGNAL* s = ose::receive_w_tmo(0, only3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sigNo, 3u);
    EXPECT_EQ(sender(&s), self);
    free_buf(&s);
    EXPECT_EQ(s, nullptr);
    for (SIGSELECT want : {7u, 9u, 3u}) {
        union SIGNAL* r = ose::receive_w_tmo(0, kAny);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->sigNo, want);
        free_buf(&r);
    }
    EXPECT_EQ(ose::receive_w_tmo(0, kAny), nullptr);
    EXPECT_EQ(ose::signalsOutstanding(), 0);
}

TEST(KernelSignals, SenderIsTheSendingProcess) {
    PROCESS self = current_process();
    PROCESS other = 0;
    std::thread t([&] {
        other = current_process();
        union SIGNAL* s = alloc(4, 42);
        send(&s, self);
    });
    t.join();
    union SIGNAL* s = ose::receive_w_tmo(1000, kAny);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(sender(&s), other);
    EXPECT_NE(other, self);
    free_buf(&s);
}

}  // namespace
