// The load module's entry and its handshake with the host.
#pragma once
#include "SpindrelAlgorithm.h"
#include "platform/ose/ose.h"

enum {
    LMALG_INIT_SIG = 3,
    LMALG_DESTROY_SIG = 4,
};

// Signal 3, both ways: the host's ProgAPI in, the algorithm's
// SpindrelAlgorithm sub-object out. obj_p is a 32-bit word on the board and
// as wide as a pointer elsewhere.
struct LmAlgInitSig {
    SIGSELECT sigNo;
    addr_word obj_p;
};

// Signal 4, both ways: destroy the algorithm; the acknowledgement.
struct LmAlgDestroySig {
    SIGSELECT sigNo;
};

union SIGNAL {
    SIGSELECT sigNo;
    LmAlgInitSig init;
    LmAlgDestroySig destroy;
};

// Creates the device's algorithm (the device file); null when it cannot.
SpindrelAlgorithm* AlgoCreate();

void lm_alg_main();
[[noreturn]] void LmAlgInit();
