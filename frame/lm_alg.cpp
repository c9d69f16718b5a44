#include "frame/lm_alg.h"

#include "frame/LM_Phapi.h"

namespace {
const SIGSELECT kInitSel[] = {1, LMALG_INIT_SIG};
const SIGSELECT kAnySel[] = {0};

// The reply to signal 3 is 8 bytes on the board (two 32-bit words); with
// wider addresses it grows with obj_p.
constexpr OSBUFSIZE kInitReplySize = sizeof(LmAlgInitSig) < 8 ? 8 : sizeof(LmAlgInitSig);
constexpr OSBUFSIZE kDestroyReplySize = 4;

SpindrelAlgorithm* createAlgorithm() {
    try {
        return AlgoCreate();
    } catch (const LmNoHostError&) {
        // An error raised before any host exists went to the debug channel.
        return nullptr;
    }
}
}

void LmAlgInit() {
    SpindrelAlgorithm* alg = createAlgorithm();

    if (!alg) {
        dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
    } else {
        union SIGNAL* req = receive(kInitSel);
        dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
        alg->ProgApiPtrSet(reinterpret_cast<ProgAPI*>(req->init.obj_p));
        union SIGNAL* reply = alloc(kInitReplySize, LMALG_INIT_SIG);
        reply->init.obj_p = reinterpret_cast<addr_word>(alg);
        send(&reply, sender(&req));
        dbgprintf("LmAlgInit():  Sent ptr to SpindrelAlgorithm.\n");
        free_buf(&req);
    }

    for (;;) {
        union SIGNAL* sig = receive(kAnySel);
        if (sig->sigNo == LMALG_DESTROY_SIG) {
            if (alg) {
                SpindrelAlgorithm::AlgorithmDestruct(alg);
                alg = nullptr;
            }
            union SIGNAL* ack = alloc(kDestroyReplySize, LMALG_DESTROY_SIG);
            send(&ack, sender(&sig));
        } else {
            dbgprintf("LmAlgInit(): Received unknown signal\n");
        }
        free_buf(&sig);
    }
}

void lm_alg_main() {
    LmAlgInit();
    stop(current_process());
}
