// The root of the algorithm classes: the object the host holds.
#pragma once
#include "AlgorithmTypes.h"
#include "DevRecords.h"
#include "FlashProgAPI.h"
#include "platform/hw/hw.h"

class SpindrelAlgorithm : public AlgorithmTypes {
public:
    SpindrelAlgorithm(DEVPARMS* parms, DEVPINS* pins);
    SpindrelAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E api);
    virtual ~SpindrelAlgorithm();

    virtual void ProgApiPtrSet(ProgAPI* api);
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms();
    virtual DEVPINS* GetDevPins();
    virtual ALGO_TYPE_E AlgoTypeGet();
    virtual PROG_API_TYPE_E APITypeGet();
    virtual void PowerUp();
    virtual void PowerDown();

    // Destroys an algorithm by its family (signal 4).
    static void AlgorithmDestruct(SpindrelAlgorithm* alg);

    struct BusAddrPair {
        u32 base;
        u32 gang;
    };

protected:
    ProgAPI* m_ProgAPI_p;
    DEVPARMS* m_DevParms_p;
    DEVPINS* m_DevPins_p;
    u32 m_AlgoType;  // ALGO_TYPE_E in bits 0-15; bit 31 = pool-placed
    PROG_API_TYPE_E m_APIType;
    BusAddrPair m_BusAddr[3];
    hw::Reg16 m_CompareValueReg_p;
    hw::Reg16 m_CompareMaskReg_p;
};
