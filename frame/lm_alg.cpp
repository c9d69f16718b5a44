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

// An error while the algorithm takes the host's interface (the board
// services find no controller board, for one) has been raised through the
// host, which unwinds it with an exception of its own: it ends here rather
// than with this process.
bool registerHost(SpindrelAlgorithm* alg, ProgAPI* api) {
    try {
        alg->ProgApiPtrSet(api);
        return true;
    } catch (...) {
        dbgprintf("LmAlgInit():  Unable to register ProgAPI.\n");
        return false;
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
        // A host that could not be registered is answered all the same, with
        // no algorithm; signal 4 still destroys it and gives the pool back.
        const bool registered = registerHost(alg, reinterpret_cast<ProgAPI*>(req->init.obj_p));
        union SIGNAL* reply = alloc(kInitReplySize, LMALG_INIT_SIG);
        reply->init.obj_p = registered ? reinterpret_cast<addr_word>(alg) : 0;
        send(&reply, sender(&req));
        if (registered) dbgprintf("LmAlgInit():  Sent ptr to SpindrelAlgorithm.\n");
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
