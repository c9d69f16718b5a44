// Device instance. Until the NAND engine is in place the module creates a
// bare image-paging algorithm, which answers every device operation with
// "not supported".
#include "FlashAlg64.h"
#include "frame/LM_Phapi.h"
#include "frame/lm_alg.h"

#include <new>

namespace {
DEVPARMS _parms = {};
DEVPINS _pins = {};
DEVSECTORGROUPS IntJagLoopSectors[2] = {{0, 0, 0x21000, 2048}, {0, 0, 0, 0}};

class BareAlgorithm : public FlashAlg64 {
public:
    BareAlgorithm() : FlashAlg64(&_parms, &_pins, IntJagLoopSectors, nullptr) {
        m_AlgoType |= ALGO_TYPE_POOL_BIT;
    }
};
}

SpindrelAlgorithm* AlgoCreate() {
    void* mem = theLM_Phapi.AlignedBufGet(sizeof(BareAlgorithm));
    if (!mem) return nullptr;
    BareAlgorithm* alg = new (mem) BareAlgorithm();
    return static_cast<SpindrelAlgorithm*>(alg);
}
