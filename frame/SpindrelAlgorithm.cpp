#include "SpindrelAlgorithm.h"

#include "FlashAlg64.h"
#include "frame/LM_Phapi.h"
#include "platform/ose/ose.h"

SpindrelAlgorithm::SpindrelAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : SpindrelAlgorithm(parms, pins, ALGO_TYPE_BASE, PROG_API_BASIC) {}

SpindrelAlgorithm::SpindrelAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E api)
    : m_ProgAPI_p(nullptr), m_DevParms_p(parms), m_DevPins_p(pins), m_AlgoType(static_cast<u32>(type)),
      m_APIType(api), m_BusAddr{} {
    dbgprintf("SpindrelAlgorithm Constructed\n");
}

SpindrelAlgorithm::~SpindrelAlgorithm() = default;

void SpindrelAlgorithm::ProgApiPtrSet(ProgAPI* api) {
    m_ProgAPI_p = api;
    if (APITypeGet() == PROG_API_FLASH) theLM_Phapi.LMRegisterAPI(static_cast<FlashProgAPI*>(api));
}

void SpindrelAlgorithm::Initialize() {
    if (!m_ProgAPI_p) return;
    FlashProgAPI* api = static_cast<FlashProgAPI*>(m_ProgAPI_p);
    const u32 base = api->BusBaseAddrGet();
    const u32 gang = api->GangSktAddrGet();
    for (BusAddrPair& p : m_BusAddr) p = {base, gang};
    m_CompareValueReg_p = hw::Reg16(api->CompareValueAddrGet());
    m_CompareMaskReg_p = hw::Reg16(api->CompareMaskAddrGet());
    dbgprintf("SpindrelAlgorithm Initialized\n");
}

DEVPARMS* SpindrelAlgorithm::GetDevParms() { return m_DevParms_p; }
DEVPINS* SpindrelAlgorithm::GetDevPins() { return m_DevPins_p; }

AlgorithmTypes::ALGO_TYPE_E SpindrelAlgorithm::AlgoTypeGet() { return static_cast<ALGO_TYPE_E>(m_AlgoType & 0xFFFF); }

AlgorithmTypes::PROG_API_TYPE_E SpindrelAlgorithm::APITypeGet() { return m_APIType; }

void SpindrelAlgorithm::PowerUp() {
    FlashProgAPI* api = static_cast<FlashProgAPI*>(m_ProgAPI_p);
    api->Supply1LevelSet(m_DevParms_p->Supply1Level, true);
    api->Supply2LevelSet(m_DevParms_p->Supply2Level, true);
    api->Supply3LevelSet(m_DevParms_p->Supply3Level, true);
}

void SpindrelAlgorithm::PowerDown() {
    FlashProgAPI* api = static_cast<FlashProgAPI*>(m_ProgAPI_p);
    api->Supply1LevelSet(0, true);
    api->Supply2LevelSet(0, true);
    api->Supply3LevelSet(0, true);
}

void SpindrelAlgorithm::AlgorithmDestruct(SpindrelAlgorithm* alg) {
    if (!alg) return;
    switch (static_cast<u32>(alg->AlgoTypeGet())) {
    case 3:
    case 4: delete alg; break;
    case 5:
    case 8:
    case 9:
        // The pool bit lives in the whole object's type word, which is this
        // sub-object's; the virtual destructor runs the whole object's chain.
        if (alg->m_AlgoType & ALGO_TYPE_POOL_BIT) {
            dbgprintf("SpindrelAlg Destruct: manual delete from LM_Phapi buffer\n");
            void* whole = dynamic_cast<void*>(alg);
            alg->~SpindrelAlgorithm();
            theLM_Phapi.AlignedBufFree(whole);
        } else {
            delete alg;
        }
        break;
    case 6: delete alg; break;
    default: break;
    }
}
