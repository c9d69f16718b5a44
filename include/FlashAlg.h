// A flash algorithm: the device operations the host calls, each answering
// "not supported" (error 33) until a device algorithm implements it.
#pragma once
#include "SpindrelAlgorithm.h"

class FlashAlg : public SpindrelAlgorithm {
public:
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors);
    ~FlashAlg() override;

    void ProgApiPtrSet(ProgAPI* api) override;
    void PowerUp() override;
    void PowerDown() override;

    virtual u32 IDCheck();
    virtual u32 BlankCheck();
    virtual u32 Erase();
    virtual u32 Program();
    virtual u32 Protect();
    virtual u32 Verify();
    virtual DEVSECTORS* GetDevSectors();
    virtual u32 GetNumSectors();
    virtual u32 Read();
    virtual u32 Function1(void* arg, int n);
    virtual u32 Function2(void* arg, int n);
    virtual u32 Function3(void* arg, int n);
    virtual u32 Op1(void* arg, int n);
    virtual u32 Op2(void* arg, int n);
    virtual u32 Op3(void* arg, int n);
    virtual u32 EraseBlock(int block);
    virtual u32 ProgramBlock(int block);
    virtual u32 ProtectBlock(int block);

protected:
    // Raises error 33 for an operation the algorithm does not implement.
    void NotSupported(u16 line, const char* file);

    FlashProgAPI* m_FlashProgAPI_p;
    DEVSECTORS* m_DevSectors_p;
};

// Where the default operations report from.
inline constexpr const char* FLASHALG_FILE = "include\\FlashAlg.h";
