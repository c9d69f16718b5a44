// The engine object: construction from the device records, destruction, and
// the small operations of the object itself.
#include "engine/stdnand.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/stdnand_internal.h"
#include "engine/stdnand_state.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ose/ose.h"

// Errors carry this file and fixed line numbers, so that a report from the
// field names the same place on every build.
const char* const StdNand::FILE_NAME = __FILE__;

namespace stdnand {

namespace {
// The adapters wired for the controller's legacy NAND pin mode.
constexpr u32 LEGACY_ADAPTERS[24] = {
    501, 502, 503, 504, 505, 506, 507, 508, 511, 512, 513, 514,
    521, 522, 523, 524, 531, 532, 533, 534, 541, 542, 551, 552,
};
}

// Linear search, so the list needs no order. Adapter 736, for example, matches no entry and gets
// false, and CtorInit keeps the answer in m_bLegacyAdapter.
bool IsLegacyAdapter(u32 adapter) {
    for (u32 a : LEGACY_ADAPTERS)
        if (a == adapter) return true;
    return false;
}

// Appends to what text already holds, so text must be a terminated string and size its whole
// buffer. Lanes run from 3 down to 0 so that the socket numbers come out ascending: mask 0b1010
// has lanes 3 and 1 and adds "1, 3, ". The trailing comma and space stay, and mask 0 adds nothing.
void SocketListAppend(char* text, unsigned size, u32 laneMask) {
    for (int lane = 3; lane >= 0; --lane) {
        if (!(laneMask & (1u << lane))) continue;
        // Measured anew for each lane, because the previous round made the text longer. A full
        // buffer cuts the list short but stays terminated.
        const std::size_t n = std::strlen(text);
        std::snprintf(text + n, size - n, "%d, ", 4 - lane);
    }
}

}  // namespace stdnand

using namespace stdnand;

namespace {
// Legacy adapters' control pins.
constexpr PIN_NAME_E LEGACY_WE = 166, LEGACY_OE = 167, LEGACY_ALE = 165, LEGACY_CLE = 164, LEGACY_SE = 169;
// Used by form 1 only, whose record names no pins; the other forms take the CE pin from their
// record.
constexpr PIN_NAME_E DEFAULT_CE = 8;
}

// --- Construction -----------------------------------------------------------

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params, bool use8Bit)
    : FlashAlg64(parms, pins, nullptr, nullptr) {
    m_DevSectors_p = sectors;
    m_AleStyle = params->AleStyle;
    m_DevBlocks = params->DevBlocks;
    m_ImgBlocks = params->ImgBlocks;
    m_BlkBadMax = params->BlkBadMax;
    m_PagesPerBlk = params->PagesPerBlk;
    m_MainSize = params->MainSize;
    m_SpareSize = params->SpareSize;
    m_read_timeout = params->ReadTimeout;
    m_reset_timeout = params->ResetTimeout;
    m_pinCE = DEFAULT_CE;
    m_DataWidth = parms->BusWidth;
    m_VerifyLevelDiv = 1;
    m_bUse8BitBadBlockMarking = use8Bit;
    // CtorInit reads the bad-block maximum, the page sizes, the bus width and the 8-bit marking
    // choice, so those fields are set above. It also sets m_bLegacyAdapter, which the next check
    // depends on.
    CtorInit();
    if (!m_bLegacyAdapter) {
        // The destructor does not run for an object whose constructor throws, so the heap arrays
        // must be freed before the error is raised.
        CtorRelease();
        Raise(ERR_UNSUPPORTED, 823, "Obsolete ctor used; please use Parameterset with Pins");
    }
    m_pinWE = LEGACY_WE;
    m_pinOE = LEGACY_OE;
    m_pinALE = LEGACY_ALE;
    m_pinCLE = LEGACY_CLE;
    m_pinSE = LEGACY_SE;
}

// Forms 2 to 4 all delegate to the protected constructor, with null for the records they lack. The
// last number is the line an SE-pin error is reported at, so it tells which form was used.
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, u32 areaStart,
                 u32 userStart, u32 areaEnd, u32 userEnd, u32 wholeSize, bool use8Bit)
    : StdNand(parms, pins, sectors, params, nullptr, nullptr, areaStart, userStart, areaEnd, userEnd, wholeSize,
              use8Bit, 898) {}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
                 u32 areaStart, u32 userStart, u32 areaEnd, u32 userEnd, u32 wholeSize, bool use8Bit)
    : StdNand(parms, pins, sectors, params, otp, nullptr, areaStart, userStart, areaEnd, userEnd, wholeSize, use8Bit,
              973) {}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
                 NandDieInfo* dies, u32 areaStart, u32 userStart, u32 areaEnd, u32 userEnd, u32 wholeSize, bool use8Bit)
    : StdNand(parms, pins, sectors, params, otp, dies, areaStart, userStart, areaEnd, userEnd, wholeSize, use8Bit,
              1049) {}

// Forms 2 to 4 differ only in the records they take.
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
                 NandDieInfo* dies, u32 areaStart, u32 userStart, u32 areaEnd, u32 userEnd, u32 wholeSize, bool use8Bit,
                 u16 seLine)
    : FlashAlg64(parms, pins, nullptr, nullptr) {
    m_DevSectors_p = sectors;
    CtorFromRecords(params, otp, dies, areaStart, userStart, areaEnd, userEnd, wholeSize, use8Bit, seLine);
}

// The sector groups go to the base class and m_DevSectors_p stays null, the reverse of the other
// forms.
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params, NAND_OTP_Info* otp,
                 NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 areaStart, u64 userStart, u64 areaEnd,
                 u64 userEnd, u64 wholeSize, bool use8Bit)
    : FlashAlg64(parms, pins, groups, parms64) {
    // Must come before CtorFromRecords: CtorInit ORs the pool bit into m_AlgoType, and a later
    // assignment would wipe it out.
    m_AlgoType = static_cast<u32>(type);
    CtorFromRecords(params, otp, dies, areaStart, userStart, areaEnd, userEnd, wholeSize, use8Bit, 1127);
}

void StdNand::CtorFromRecords(const StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies, u64 areaStart,
                              u64 userStart, u64 areaEnd, u64 userEnd, u64 wholeSize, bool use8Bit, u16 seLine) {
    // First, because CtorInit works out the page size and the mark defaults from the copied
    // fields.
    CopyParams(params);
    m_OtpInfo_p = otp;
    m_DieInfo_p = dies;
    m_DieAreaStart = areaStart;
    m_DieUserStart = userStart;
    m_DieAreaEnd = areaEnd;
    m_DieUserEnd = userEnd;
    m_WholeAreaSize = wholeSize;
    m_bUse8BitBadBlockMarking = use8Bit;
    CtorInit();
    CheckPinSE(seLine);
}

void StdNand::CopyParams(const StdNandParamsPins* p) {
    m_AleStyle = p->AleStyle;
    m_DevBlocks = p->DevBlocks;
    m_ImgBlocks = p->ImgBlocks;
    m_BlkBadMax = p->BlkBadMax;
    m_PagesPerBlk = p->PagesPerBlk;
    m_MainSize = p->MainSize;
    m_SpareSize = p->SpareSize;
    m_read_timeout = p->ReadTimeout;
    m_reset_timeout = p->ResetTimeout;
    m_SeqWaitStates = p->SeqWaitStates;
    m_pinWE = p->PinWE;
    m_pinOE = p->PinOE;
    m_pinALE = p->PinALE;
    m_pinCLE = p->PinCLE;
    m_pinCE = p->PinCE;
    m_pinSE = p->PinSE;
    m_BBTypeSFName = p->BBTypeSFName;
    m_BlockOffset = p->BlockOffset;
    // The bus width comes from DEVPARMS, not from the record with the pins, so m_DevParms_p must
    // already be set by the base class.
    m_DataWidth = m_DevParms_p->BusWidth;
    m_VerifyLevelDiv = 1;
}

// Only adapter J731 restricts the SE pin; on others any value passes, including the 0 a device
// file may give. A failure frees CtorInit's arrays first, since no destructor will run.
void StdNand::CheckPinSE(u16 line) {
    if (m_DevParms_p->AdapterNum == ADAPTER_J731 && m_pinSE != PIN_SE_J731) {
        CtorRelease();
        Raise(ERR_UNSUPPORTED, line, "m_pinSE must be A9 on adapter J731");
    }
}

void StdNand::CtorInit() {
    dbgprintf("StdNand CtorInit\n");
    m_AlgoType |= ALGO_TYPE_POOL_BIT;
    m_ChipECCState = 0xF0;

    const DEVPARMS* d = m_DevParms_p;
    u16 mask;
    u32 offset;
    // Bit 15 says that the record gives the mark's spare word itself, in the low 15 bits. This
    // makes an explicit word 0 possible: 0x8000 gives offset 0, and 0x8005 would give 5. Without
    // bit 15 the low bits are ignored and the bus width picks the default.
    if (d->BBMarkOffset & 0x8000) {
        mask = d->BusWidth == 8 ? 0xFF00 : 0;
        offset = d->BBMarkOffset & 0x7FFF;
    } else if (d->BusWidth == 8) {
        mask = 0xFF00;
        offset = 5;
    } else if (m_bUse8BitBadBlockMarking) {
        mask = 0;
        offset = 2;
    } else {
        mask = 0;
        offset = 0;
    }
    m_DefBBMarkCompMask = mask;
    m_BadBlkmarkOffset = offset;
    m_RecordMarkOffset = offset;
    m_RecordBlkBadMax = m_BlkBadMax;

    m_bResetBeforeProg = (d->Options2 & OPT2_RESET_BEFORE_PROG) != 0;
    m_bResetBeforeRead = (d->Options2 & OPT2_RESET_BEFORE_READ) != 0;
    m_bLegacyAdapter = IsLegacyAdapter(d->AdapterNum);

    // Both arrays start zeroed, one entry per lane. They come from the heap, not from the host's
    // buffers, so delete[] frees them and not BufferFree.
    m_MarkBadCount = new int[4]{};
    m_MarkBadList = new u32* [4] {};
    // Sizes are in bus words, and only m_PageBytes depends on the width. A page of 2,048 + 64
    // words has 2,112 words, which is 4,224 bytes on a 16-bit bus and 2,112 on an 8-bit one.
    m_PageWords = m_MainSize + m_SpareSize;
    m_PageBytes = m_PageWords * (m_DataWidth / 8);
}

// Undoes CtorInit's heap arrays when a constructor gives up.
void StdNand::CtorRelease() {
    delete[] m_MarkBadList;
    delete[] m_MarkBadCount;
    m_MarkBadList = nullptr;
    m_MarkBadCount = nullptr;
}

namespace {
// Places a constructed engine in the static pool; the block goes back when
// the construction raises.
template <class Build>
StdNand* poolPlace(Build build) {
    // When the pool has no block, nothing is constructed and CreateObj answers null, so callers
    // must check for it.
    void* mem = theLM_Phapi.AlignedBufGet(sizeof(StdNand));
    if (!mem) return nullptr;
    try {
        return build(mem);
    } catch (...) {
        // Placement new does not give the block back by itself when the constructor throws. The
        // error then goes on to the caller.
        theLM_Phapi.AlignedBufFree(mem);
        throw;
    }
}
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params, bool use8Bit) {
    return poolPlace([&](void* m) { return new (m) StdNand(parms, pins, sectors, params, use8Bit); });
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, u32 as,
                            u32 us, u32 ae, u32 ue, u32 ws, bool use8Bit) {
    return poolPlace(
        [&](void* m) { return new (m) StdNand(parms, pins, sectors, params, as, us, ae, ue, ws, use8Bit); });
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, u32 as, u32 us, u32 ae, u32 ue, u32 ws, bool use8Bit) {
    return poolPlace(
        [&](void* m) { return new (m) StdNand(parms, pins, sectors, params, otp, as, us, ae, ue, ws, use8Bit); });
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, u32 as, u32 us, u32 ae, u32 ue, u32 ws,
                            bool use8Bit) {
    return poolPlace(
        [&](void* m) { return new (m) StdNand(parms, pins, sectors, params, otp, dies, as, us, ae, ue, ws, use8Bit); });
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 as,
                            u64 us, u64 ae, u64 ue, u64 ws, bool use8Bit) {
    // The lambda captures by reference, which holds because poolPlace runs it before this call
    // returns.
    return poolPlace([&](void* m) {
        return new (m) StdNand(parms, pins, groups, params, otp, dies, parms64, type, as, us, ae, ue, ws, use8Bit);
    });
}

// --- Destruction ----------------------------------------------------------------

StdNand::~StdNand() {
    dbgprintf("StdNand dtor\n");
    // The pool releases last-in first-out; the driver and the scheme are the
    // two newest blocks, so two releases give back both.
    if (m_NandAPI_p) {
        // Either object may be null, as both are before Initialize; the destructor must cope with
        // an engine that was never initialized.
        m_NandAPI_p->DeleteObj();
        m_NandAPI_p = nullptr;
    }
    if (m_bb_mgr_p) {
        m_bb_mgr_p->DeleteObj();
        m_bb_mgr_p = nullptr;
    }
    FlashProgAPI* api = Api();
    // Takes the pointer by reference so that the member itself is cleared. Null buffers are
    // skipped, so it does not matter which of them a job ever made.
    auto release = [api](u8*& p) {
        if (p && api) api->BufferFree(p);
        p = nullptr;
    };
    release(m_PrimaryBadBlockInfo_p);
    release(m_SecondaryBadBlockInfo_p);
    // Only the pointer is dropped: the OTP record was handed in by the creator and is not the
    // engine's to free.
    m_OtpInfo_p = nullptr;
    release(m_PageBuf_p);
    delete[] m_MarkBadList;
    delete[] m_MarkBadCount;
    m_MarkBadList = nullptr;
    m_MarkBadCount = nullptr;
    release(m_pPageFreeStatus);
    release(m_pBlockLastFreeSpaceBgnPage);
    release(m_PreProgFlags_p);
    release(m_FactoryBadBlockInfo_p);
    release(m_MarkWrittenInfo_p);
    release(m_SchemeMarkInfo_p);
}

// --- Small operations ------------------------------------------------------------

bool StdNand::IsSupported(ALG_SUPPORT_QUERY_E query, void** out) {
    // Cleared before anything else, so the caller's pointer is null on every way out, the error
    // included.
    if (out) *out = nullptr;
    if (query == ALG_SUPPORT_PAGING) return true;
    if (query == ALG_SUPPORT_VC) {
        // Streaming support is known only through the driver, so asking before there is one raises
        // an error instead of answering false. The module's state can still turn streaming off for
        // a driver that supports it.
        if (!m_NandAPI_p) Raise(ERR_UNSUPPORTED, 1394, nullptr);
        return m_NandAPI_p->IsVCSupported() && !StdNandState().bDisable_VC;
    }
    return false;
}

// No protection work is done here or in the two methods below: each goes to die 0 and answers 0.
u32 StdNand::Protect() {
    dbgprintf("StdNand::Protect()\n");
    SwitchToDie(0, nullptr);
    return 0;
}

u32 StdNand::VerifySecProt() {
    SwitchToDie(0, nullptr);
    return 0;
}

u32 StdNand::ReadSecProt() {
    SwitchToDie(0, nullptr);
    return 0;
}

// Asks the scheme, so it may be called only once there is one. Hardware ECC forces the low four
// bits on and keeps the high four: 0xF0 becomes 0xFF.
u8 StdNand::QueryExpOnChipECCState(int blk) {
    u8 s = m_bb_mgr_p->QueryExpOnChipECCState(blk);
    if (m_bHardwareECC) s |= 0x0F;
    return s;
}

// --- Error and event-log helpers -------------------------------------------------

void StdNand::Raise(u32 code, u16 line, const char* text) { ExcErrorMsg(code, line, FILE_NAME, text); }

// The default argument in the declaration is evaluated at the call, so the error names the
// caller's place. The line is cut to 16 bits.
void StdNand::RaiseHere(u32 code, const char* text, std::source_location at) {
    ExcErrorMsg(code, static_cast<u16>(at.line()), at.file_name(), text);
}

void StdNand::RaiseF(u32 code, u16 line, const char* fmt, ...) {
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    // The argument list is closed before the error is raised, because ExcErrorMsg does not come
    // back here. Text beyond 255 characters is cut off.
    va_end(ap);
    ExcErrorMsg(code, line, FILE_NAME, text);
}

// Works as RaiseF does, but the caller names the file, for checks outside the engine's own line
// table.
void StdNand::RaiseAt(u32 code, u16 line, const char* file, const char* fmt, ...) {
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    ExcErrorMsg(code, line, file, text);
}

// One event-log line per call; the log takes lines of up to 85 characters,
// so a longer text goes in pieces.
void StdNand::Post(const char* fmt, ...) {
    // The buffer holds 255 characters, exactly three full lines, so one call posts at most three;
    // anything longer is lost. A text of 200 characters goes out as 85, 85 and 30, cut without
    // regard to words.
    constexpr std::size_t LINE = 85;
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    const std::size_t n = std::strlen(text);
    // Also takes the empty text, which is posted as one empty line; the loop below would post
    // nothing for it.
    if (n <= LINE) {
        Api()->EvtLogPost(text);
        return;
    }
    for (std::size_t at = 0; at < n; at += LINE) {
        char piece[LINE + 1];
        const std::size_t len = n - at < LINE ? n - at : LINE;
        std::memcpy(piece, text + at, len);
        piece[len] = 0;
        Api()->EvtLogPost(piece);
    }
}
