// The image-paging algorithm: programs, verifies and reads the image window
// by window, and carries the 64-bit device description.
#pragma once
#include "FlashAlg.h"
#include "ImagePageInfo.h"

// Adds a second calling path to a flash algorithm, one where the host lends the image window by
// window. FlashAlg64 joins three bases: this interface for the windows, FlashAlg for the
// whole-device operations and Alg64 for the sector-group and 64-bit records. A caller passes an
// ImagePageInfo for each window to program, verify or read.
class AlgImagePaging {
public:
    virtual ~AlgImagePaging();
    virtual u32 Program(ImagePageInfo& info) = 0;
    virtual u32 Verify(ImagePageInfo& info) = 0;
    virtual u32 VerifySecProt() = 0;
    virtual u32 Read(ImagePageInfo& info) = 0;
    virtual bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out);
};

class Alg64 {
public:
    // Both records stay null until a derived class sets them.
    Alg64() : m_DevSectorGroups_p(nullptr), m_DevParms64_p(nullptr) {}
    virtual DEVSECTORGROUPS* GetDevSectorGroups();
    virtual DEVPARMS_64* GetDevParms64();
    virtual ~Alg64();

protected:
    DEVSECTORGROUPS* m_DevSectorGroups_p;
    DEVPARMS_64* m_DevParms64_p;
};

// SpindrelAlgorithm is reached through the second base, so its address can differ from that of the
// whole object; convert with C++ casts, never by reinterpreting the pointer. The
// using-declarations matter too: without them the ImagePageInfo overloads would hide FlashAlg's
// versions without arguments.
class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, DEVPARMS_64* parms64);
    ~FlashAlg64() override;

    // FlashAlg's table.
    void PowerUp() override;
    void PowerDown() override;
    u32 IDCheck() override;
    u32 BlankCheck() override;
    u32 Erase() override;
    u32 Protect() override;
    u32 Function1(void* arg, int n) override;
    u32 Function2(void* arg, int n) override;
    u32 Function3(void* arg, int n) override;
    u32 Op1(void* arg, int n) override;
    u32 Op2(void* arg, int n) override;
    u32 Op3(void* arg, int n) override;
    u32 EraseBlock(int block) override;
    u32 ProgramBlock(int block) override;
    u32 ProtectBlock(int block) override;
    using FlashAlg::Program;
    using FlashAlg::Read;
    using FlashAlg::Verify;

    // The image-paging table.
    u32 Program(ImagePageInfo& info) override;
    u32 Verify(ImagePageInfo& info) override;
    u32 VerifySecProt() override;
    u32 Read(ImagePageInfo& info) override;
    // First declared here, so it cannot be called through an AlgImagePaging pointer.
    virtual u32 ReadSecProt();
};

inline constexpr const char* FLASHALG64_FILE = "include\\FlashAlg64.h";
