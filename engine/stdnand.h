// StdNand: the NAND programming engine. One object drives the devices in all
// four sockets through the NAND controller driver, using a bad-block scheme
// to map logical to physical blocks. The engine is generic; a device file
// gives it the device's records (DEVPARMS, StdNandParamsPins and the
// optional die and OTP descriptions) and creates it with CreateObj.
//
// Sources:
//   stdnand.cpp          construction, destruction, small operations
//   stdnand_init.cpp     Initialize: the driver, the settings, the scheme
//   stdnand_bus.cpp      bus, die and socket primitives
//   stdnand_power.cpp    power-up, the ID checks, power-down
//   stdnand_scan.cpp     the bad-block scan and mark tables
//   stdnand_program.cpp  program: the dispatcher and the standard path
//   stdnand_verify.cpp   verify (the standard path, bit-error allowances), read
//   stdnand_erase.cpp    erase and blank check
//   stdnand_prep.cpp     first-program preparation (marks, zero fill, pre-program blocks)
//   stdnand_walk.cpp     the walk over a window's blocks and pages that program
//                        and verify share on every path (stdnand_walk.h)
//   stdnand_seq.cpp      program, verify and blank check on the page sequencer
//   stdnand_vc.cpp       program and verify through the streaming path
//   stdnand_otp.cpp      OTP areas
//   stdnand_state.cpp    what the engine keeps for the module's life
//
// Bad-info arrays: one byte per device block, bit i set = the block is bad
// on lane i (the socket the operator sees as 4 - i); bits 4 to 7 are 0.
// Failure addresses reported to the host: bits 31 to 12 the block, bits 11
// to 0 the page.
#pragma once
#include <source_location>

#include "FlashAlg64.h"
#include "NandApiParms.h"
#include "bbm/BadBlockMgr.h"
#include "engine/stdnand_records.h"
#include "platform/hw/hw.h"

class NANDHardwareAPI;

class StdNand : public FlashAlg64 {
public:
    // Form 1 (obsolete record without pins; legacy adapters only).
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params, bool use8BitMarking);
    // Forms 2 to 4. The five words: die area start, user start, area end,
    // user end, whole size.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, u32 areaStart,
            u32 userStart, u32 areaEnd, u32 userEnd, u32 wholeSize, bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
            u32 areaStart, u32 userStart, u32 areaEnd, u32 userEnd, u32 wholeSize, bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
            NandDieInfo* dies, u32 areaStart, u32 userStart, u32 areaEnd, u32 userEnd, u32 wholeSize,
            bool use8BitMarking);
    // Form 5: the one device files use.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params, NAND_OTP_Info* otp,
            NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 areaStart, u64 userStart, u64 areaEnd,
            u64 userEnd, u64 wholeSize, bool use8BitMarking);

    // Each form placed in the board's static pool (the pool block is given
    // back when the construction raises an error).
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params,
                              bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                              u32 areaStart, u32 userStart, u32 areaEnd, u32 userEnd, u32 wholeSize,
                              bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, u32 areaStart, u32 userStart, u32 areaEnd, u32 userEnd, u32 wholeSize,
                              bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, NandDieInfo* dies, u32 areaStart, u32 userStart, u32 areaEnd,
                              u32 userEnd, u32 wholeSize, bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type,
                              u64 areaStart, u64 userStart, u64 areaEnd, u64 userEnd, u64 wholeSize,
                              bool use8BitMarking);

    // --- The image-paging table -------------------------------------------
    ~StdNand() override;
    u32 Program(ImagePageInfo& info) override;
    u32 Verify(ImagePageInfo& info) override;
    u32 VerifySecProt() override;
    u32 Read(ImagePageInfo& info) override;
    bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out) override;
    u32 ReadSecProt() override;
    // The engine's own operations, in table order.
    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    virtual u32 ProgStatusCheck();
    virtual u32 GetProgResult(u32 blk, u32* dieBlk, u32 page);
    virtual u32 EraseBlock(u32 blk, u32* dieBlk, u32* phys);
    virtual u32 ProgramBlock_Std(ImagePageInfo& info, u32 blk, u32* dieBlk);
    virtual u32 ProgramBlock_SM(ImagePageInfo& info, u32 blk, u32* dieBlk);
    virtual u32 VerifyBlock_Std(ImagePageInfo& info, u32 blk, u32* dieBlk);
    virtual u32 VerifyBlock_SM(ImagePageInfo& info, u32 blk, u32* dieBlk);
    virtual u32 PreProgVeriBlocks();
    virtual void PreProgVeriBlocksFlagRestore();
    virtual u32 BlankCheckOTP();
    virtual u32 ProgramOTP(ImagePageInfo& info);
    virtual u32 VerifyOTP(ImagePageInfo& info);
    virtual u32 ReadOTP(ImagePageInfo& info);
    virtual u32 BlockNumTranslate(u32 log, u32* phys, u32* dieBlk, u32* dieIdx);
    virtual u32 MisCompare(DEV_OP_E op, u8 laneMask, u32 addr, u16 data);
    virtual bool CheckDieExist(u32 die, u32* dieIdx);
    virtual bool SwitchToDie(u32 die, u32* dieIdx);
    virtual int GetBBMarkPages(int blk);
    virtual int GetRealBBMarkPage(int blk, int idx);

    // --- The host's table ---------------------------------------------------
    using FlashAlg64::EraseBlock;
    using FlashAlg64::Program;
    using FlashAlg64::Read;
    using FlashAlg64::Verify;
    void Initialize() override;
    void PowerUp() override;
    void PowerDown() override;
    u32 IDCheck() override;
    u32 BlankCheck() override;
    u32 Erase() override;
    u32 Protect() override;

    // --- Power-up and ID (stdnand_power.cpp) --------------------------------
    u32 IDCheckLoop(int count);
    // READ_ID and its address on every lane; a device whose record asks for
    // the repeated status gets it twice, the first followed by the maker ID
    // as the compare value.
    void ReadIdCommand();
    void InitAPIParams(NAND_API_PARMS* p);
    // The sequencer's page parameters and defaults (when the FPGA has one)
    // and the control pins: at Initialize and again before each power-up.
    void FpgaSetUp();

    // --- Bus, die and socket primitives (stdnand_bus.cpp) ---------------------
    bool SetDutsState(u32 laneMask);
    // A block the scheme gives no place on some lanes (0xFFFFFFFF): for as
    // long as the object lives those lanes take no part in the block (set
    // aside, and back however the block's work ends); a page for some lanes
    // only comes back to the block's lanes. any() is false when no active
    // lane is left for the block.
    class BlockLanes;
    // Notes the bad blocks of the translated block's lanes, about to be
    // erased or programmed, and (lanes given) the lanes' blocks outright
    // (m_SchemeMarkInfo_p).
    void SchemeUseNote(const u32 phys[4], u32 lanes = 0);
    void DisableAllDutsExcept(int lane, bool saved[4]);
    void EnableDutsExcept(int lane, bool saved[4]);
    u32 BlkAddSet(u8 cmd, bool confirm, u32 blk, u32* dieBlk, u32 page, u32 timeout, bool rowOnly);
    u32 BusyWait(int count, DEV_OP_E op, u32 addr, bool report);
    u32 ResetDie();
    u32 ResetDevice();
    static u32 DeviceAddrCompute(u32 blk, u32 page) { return blk << 12 | page; }
    static u16 GetSocketEnumFromWord(u16 socket) { return socket <= 4 ? socket : 0; }
    // One page on one lane, the other lanes' sockets suspended meanwhile:
    // 0 ok, 1 stop requested, 2 address phase timed out.
    u32 PageProgramDut(int lane, u32 blk, u32* dieBlk, u32 page, u8* data, u32 words);
    void PageProgramGang(u8* data, u32 words);

    // --- Bad-block scan (stdnand_scan.cpp) ------------------------------------
    u32 BadBlockMemUpdate(u8* info);
    u16 SpecialBBmarkCompare(const u16* codes);
    bool IsBlockBad(u32 lane, u32 blk);
    void AddNewBadBlocksToTable(u8* info);
    void SetChipECC(u8 state) { m_ChipECCState = state; }
    u8 QueryExpOnChipECCState(int blk);
    static int GetNum512bPages(int bytes) { return (bytes + 511) / 512; }

    // --- The passes of program, verify, erase and blank check, and the
    // first-program preparation ---------------------------------------------------
    u32 Program_Std(ImagePageInfo& info);  // stdnand_program.cpp
    u32 Program_SM(ImagePageInfo& info);   // stdnand_seq.cpp
    u32 Verify_Std(ImagePageInfo& info);   // stdnand_verify.cpp
    u32 Verify_SM(ImagePageInfo& info);    // stdnand_seq.cpp
    u32 BlankCheck_Std();                  // stdnand_erase.cpp
    u32 BlankCheck_SM();                   // stdnand_seq.cpp
    // For a scheme that writes into blank areas (BBMDisturbBlankCheck): the
    // lanes its page 0 of blk gives data, through the engine's own window,
    // are the ones checked; enables them (partial when not all four, and
    // `within` the lanes named) and answers false when none is left to
    // check (stdnand_erase.cpp).
    bool BlankLanesEnable(u32 blk, ImagePageInfo& window, bool& partial, u32& within);
    u32 EraseFullDevice();  // stdnand_erase.cpp
    u32 EraseUsingBBM();
    void WriteNewBadBlocks();  // stdnand_prep.cpp
    void MarkBadBlock();
    void FillBadBlock();
    template <typename Fn>
    void PrimaryBadBlocksWalk(Fn&& fn);  // stdnand_prep.cpp
    void SetBadBlockMarks();
    u32 PV_VC(ImagePageInfo& info, DEV_OP_E op);  // stdnand_vc.cpp
    // --- Streaming path (stdnand_vc.cpp) ---------------------------------------
    // Positions the host's stream and the loader for a pass (loaded, needed
    // and ringAddr in bytes); answers 1.
    u32 VC_Seek(u64 position, u64& loaded, u64& needed, int& reserved, u32& ringAddr);
    // A one-page window of the engine's own for (blk, page), its buffer
    // filled with 0xDE; answers 1. Destroying it checks that the scheme
    // wrote the page into it (552 otherwise).
    u32 CreatePseudoImagePageInfo(ImagePageInfo& pseudo, int blk, int page);
    void DestroyPseudoImagePageInfo(ImagePageInfo& pseudo);

    // --- Program, verify, read, erase, blank check: page services shared by
    // the standard and sequencer paths (stdnand_program.cpp,
    // stdnand_verify.cpp, stdnand_erase.cpp) --------------------------------
    // The processor drives the bus: the device record asks for it or there
    // is no sequencer.
    bool StdPathUsed() const;
    // Lanes that have data for the page: 0xFF = all, 0 = none, else a mask.
    u8 CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8* data[4]);
    // Raises 553 when an image page that carries bad-block marks has a mark
    // other than "good" in its spare area.
    void CheckImageBadBlkmark(u32 words, u8* data[4], BadBlockMgr::DATA_MODE_E mode, u32 blk, u32 page, u16* codes);
    // The scheme's mark table for the image check (null: the engine's own
    // rules, CheckImageBadBlkmark).
    u16* ImageMarkCodesGet();
    // Free-page analysis of one image block ("Skip Free Pages", "Skip Last
    // Free Space") and its skip rule.
    u32 CheckBlockFreePages(ImagePageInfo& info, u32 blk);
    bool SkipPageAsFree(u32 blk, u32 page);
    u32 CheckPageFree(u8* data, u32 blk, u32 page, u16 words);
    // Per-socket page data: lane i gets element k of data[i].
    void PageProgramSet(u8* data[4], u32 words);
    // Compares of one page: 0 or 11.
    u32 PageVerifyGang(u32 blk, u32 page, u8* data, u32 words);
    u32 PageVerifySet(u32 blk, u32 page, u8* data[4], u32 words);
    // The lanes that fail after the bit-error allowances (counts given: the
    // standard path; null: the sequencer's bit-error register).
    u16 ProcessVerifyBitFail(u32 blk, u32 page, u16 failMask, int counts[4]);
    void GetDutsValue(u16 out[4]);
    // Starts a page read on all lanes (the second read command where the
    // device needs it); 0 ok, 1 an address or ready phase failed. busyAddr
    // is the address a ready time-out is reported with.
    u32 PageReadSetUp(u32 blk, u32* dieBlk, u32 page, u32 busyAddr, bool maskIrq);

    // --- Sequencer paths and OTP areas (stdnand_seq.cpp, stdnand_otp.cpp) ------
    // The five address words of a page for all four lanes: word b holds row
    // byte b of lane i in bits 8i .. 8i + 7 (styles above 7: left as they were).
    void GenerateDevAddr(const u32* phys, u32 page, u32 addr[5]);
    // A sector's bus-word address and size from the device's sector groups
    // (or its sector table); false when the device has no such sector.
    bool SectorGet(u32 sector, u64& addr, u32& words) const;

    // --- The marks written, the driver and the scheme -------------------------
    // WriteNewBadBlocks records here each block it programs as bad on a lane,
    // so that power-down expects exactly the marks that were written.
    void MarkBadWrittenNote(int lane, u32 blk);
    // The driver and the scheme of the job (null before Initialize).
    NANDHardwareAPI* NandApiGet() const { return m_NandAPI_p; }
    BadBlockMgr* BBMgrGet() const { return m_bb_mgr_p; }
    const u8* PrimaryBadBlockInfoGet() const { return m_PrimaryBadBlockInfo_p; }

    // Where every error of the engine is raised from.
    static const char* const FILE_NAME;

protected:
    // Forms 2 to 4; seLine is the line their SE-pin check reports.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
            NandDieInfo* dies, u32 areaStart, u32 userStart, u32 areaEnd, u32 userEnd, u32 wholeSize,
            bool use8BitMarking, u16 seLine);
    // What every constructor does after the fields are set.
    void CtorInit();
    // The rest of the constructors that take the records with pins: the
    // records and the die area taken, CtorInit, the SE-pin check (reported
    // at seLine).
    void CtorFromRecords(const StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies, u64 areaStart,
                         u64 userStart, u64 areaEnd, u64 userEnd, u64 wholeSize, bool use8Bit, u16 seLine);
    // The engine's errors at the lines its error table gives them: named by
    // the engine's own file (stdnand.cpp).
    [[noreturn]] void Raise(u32 code, u16 line, const char* text);
    // An error of a check of this build's own: named by the file and line of
    // the call, whichever of the engine's files it is in.
    [[noreturn]] void RaiseHere(u32 code, const char* text, std::source_location at = std::source_location::current());
    [[noreturn]] void RaiseF(u32 code, u16 line, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
    // Errors of this build's own checks name the file and line that raise them.
    [[noreturn]] void RaiseAt(u32 code, u16 line, const char* file, const char* fmt, ...)
        __attribute__((format(printf, 5, 6)));
    void Post(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void CopyParams(const StdNandParamsPins* p);
    // The constructor's SE-pin rule of the J731 adapter.
    void CheckPinSE(u16 line);
    void CtorRelease();

    u32 DieCount() const { return ((m_DevParms_p->Options3 >> 8) & 0xF) + 1; }
    FlashProgAPI* Api() const { return m_FlashProgAPI_p; }
    void CePin(PIN_LEVEL_E level);
    void CePulse();
    void CmdWrite(u8 cmd);
    // One address cycle with the same byte on every lane.
    void AddrWriteGang(u8 value);
    // The address cycles of (dieBlk, page) with the column in the column bytes.
    void AddrCycles(u32* dieBlk, u32 page, u32 column, bool rowOnly);
    u16 GangRead();
    u16 StatusPoll(u32 polls);

    // stdnand_scan.cpp
    u32 ScanRun(u8* info, u32 wordOrder);
    u32 ScanDefault(u8* info, u32 wordOrder, u32& found);
    void ScanTable();
    void ScanPageCheck(u32& found);
    bool SafetyIDCheck(u32 blk);
    u32 ReadSetUp(u32 blk, u32* dieBlk, u32 page, const char* const texts[3]);
    // Validates the scheme's mark request before anything uses it.
    void MarkBadListCheck();
    // Adds to info the requested blocks that were never written (power-down).
    void AddUnwrittenMarkBlocks(u8* info);
    void DefaultMarkTablePlace(u32 offset);
    void DefaultMarkTableRecode(u16 mask);
    bool SmallPage16() const { return m_DataWidth == 16 && m_MainSize < 1024; }

    // --- Initialize, step by step (stdnand_init.cpp) --------------------------
    // A host buffer the engine keeps (made once; 553 with the text when the
    // host has none).
    void HostBufEnsure(u8*& p, u32 bytes, u16 line, const char* text, const char* file = FILE_NAME);
    void HostArraysEnsure();
    void DriverInit();
    // Every setting of the job back to its default: a job starts from the
    // device records, never from what an earlier job in the module's life set.
    void JobDefaultsSet();
    void MarkSettingsRead();
    void BusInit();
    void SchemeEnsure();
    void JobSettingsRead();
    void ReadBackAndReadyInit();
    void VerifySettingsRead();
    void PageBufferEnsure();
    void FreePageSettingsRead();
    void DetectionSettingRead();
    void DieTableEnsure();
    void ConfigurationLog();
    void PreProgFlagsMake();
    void SafetySettingsRead();
    void StreamingDecide();
    void ExtraIdsRead();
    // What a job starts from (each Initialize and each power-up): no page of
    // the image known free, no block analysed, no program pass done.
    void JobStateReset();

    // --- The walk over a window's blocks and pages (stdnand_walk.cpp) ------------
    // One walk serves program and verify on the standard, sequencer and
    // streaming paths; each path's bus (stdnand_walk.h) does its bus work.
    class PathBus;
    class StdProgramBus;  // stdnand_program.cpp
    class StdVerifyBus;   // stdnand_verify.cpp
    class SmProgramBus;   // stdnand_seq.cpp
    class SmVerifyBus;    // stdnand_seq.cpp
    class StreamBus;      // stdnand_vc.cpp
    // The end of a pass over count blocks from first: at most limit, also
    // when first + count passes the top of the block numbers.
    static u32 BlockRangeEnd(u32 first, u32 count, u32 limit);
    // The blocks [first, end) of the window: the host's selection, the stop
    // request, translation, the chip ECC state and the dies.
    u32 WindowWalk(ImagePageInfo& info, u32 first, u32 end, PathBus& bus);
    // One die of a block, page by page.
    u32 BlockWalk(ImagePageInfo& info, u32 blk, u32* dieBlk, PathBus& bus);
    // A verify's allowances for the block: the bit errors a page may have
    // (and, where the FPGA counts them, the block); answers the spare words
    // the compare leaves out.
    u32 VerifyAllowancesSet(u32 blk, bool blockBudgets);

    // The page programs of a pass: the last one, and the last one the
    // sequencer ran. A page's status is asked for before the next page
    // starts (so that the device's program time overlaps the next page's
    // set-up), of the path that wrote the page, and a failure is reported
    // as that page.
    enum class ProgPath : u8 { PROCESSOR, SEQUENCER };
    struct PageAt {
        bool any;
        u32 blk;
        u32 page;
    };
    void ProgPassStart() { m_ProgLast = m_SeqLast = PageAt{false, 0, 0}; }
    void ProgNote(u32 blk, u32 page, ProgPath path) {
        m_ProgLast = PageAt{true, blk, page};
        if (path == ProgPath::SEQUENCER) m_SeqLast = m_ProgLast;
    }
    // The status of the last page program on `path`, asked before page
    // `page` of blk (or after the block's last page): 0, or 6 when no socket
    // is left. A failure is reported as the page that path programmed last
    // in the pass (as blk/page when it has programmed none).
    u32 ProgResultGet(ProgPath path, u32 blk, u32* dieBlk, u32 page);
    // Per-socket pages on the FPGA paths: the processor writes or compares
    // them lane by lane while the sequencer leaves it the bus. Program: 0,
    // or 6 when no socket is left; verify: 0, 2 (a read phase timed out) or
    // 11.
    u32 PageProgramByLane(u32 blk, u32* dieBlk, u32 page, u8* data[4], u32 words);
    u32 PageVerifyByLane(u32 blk, u32* dieBlk, u32 page, u8* data[4], u32 words);

    // stdnand_seq.cpp, stdnand_prep.cpp, stdnand_otp.cpp
    void SmPassStart();
    bool SmPageFits() const;
    void SmSlotLoad(u32* dieBlk, u32 page, const u8* shared, u32 words, bool second);
    // Whether the page carries bad-block marks (the image mark check's pages).
    bool IsMarkPage(u32 blk, u32 page);
    // The status of the page just programmed, fail bit included: 0, or 6
    // when no socket is left.
    u32 ProgFailCheck(u32 blk, u32 page);
    u32 SmVerifyCollect(u32 blk, u32 page);
    void PreProgFlagsEnsure(u32 n);
    enum class OtpOp { Program, Verify, Read, BlankCheck };
    u32 OtpItemsRun(OtpOp op, ImagePageInfo* info);
    u32 OtpAccess(OtpOp op, const NAND_OTP_Item& item, u32* dieBlk, u8* data, u32 words);

    BadBlockMgr* m_bb_mgr_p{};
    NANDHardwareAPI* m_NandAPI_p{};
    u32 m_AleStyle{};
    u32 m_DevBlocks{};
    u32 m_ImgBlocks{};
    u32 m_BlkBadMax{};
    u64 m_DieAreaStart{};
    u64 m_DieUserStart{};
    u64 m_WholeAreaSize{};
    u64 m_DieAreaEnd{};
    u64 m_DieUserEnd{};
    u64 m_StreamPos{};
    u32 m_BlockOffset{};
    NAND_OTP_Info* m_OtpInfo_p{};
    u32 m_PagesPerBlk{};
    u32 m_MainSize{};
    u32 m_SpareSize{};
    u32 m_PageWords{};
    u32 m_PageBytes{};
    u32 m_read_timeout{};
    u32 m_reset_timeout{};
    u32 m_SeqWaitStates{};
    u32 m_ErrBitsAllowed{};
    u32 m_ErrBitsAllowedSF{};
    u32 m_BlkErrBitsLeft[4]{};
    PIN_NAME_E m_pinCE{};
    PIN_NAME_E m_pinWE{};
    PIN_NAME_E m_pinOE{};
    PIN_NAME_E m_pinALE{};
    PIN_NAME_E m_pinCLE{};
    PIN_NAME_E m_pinSE{};
    const char* m_BBTypeSFName{};
    u16 m_DefBBMarkCompMask{};
    u16 m_ReadyBitMask{};
    u8 m_DataWidth{};
    u32 m_BadBlkmarkOffset{};
    u16 m_BBMarkCompMask{};
    u8 m_VerifyLevelDiv{};
    bool m_bUse8BitBadBlockMarking{};
    bool m_bLegacyAdapter{};
    bool m_bCheckBBMarkInImage{};
    bool m_bInitialized{};
    bool m_bVerifyAfterProg{};
    bool m_bResetBeforeProg{};
    bool m_bResetBeforeRead{};
    bool m_bForceOTPBlankCheck{};
    bool m_bReadDone{};
    bool m_bStdProgDone{};
    u8* m_PrimaryBadBlockInfo_p{};
    u8* m_SecondaryBadBlockInfo_p{};
    hw::Reg16 m_DutReadReg_p[4]{};
    u32 m_MarkBadResult{};
    int m_MarkBadPage{};
    int* m_MarkBadCount{};  // heap, 4 entries
    u32** m_MarkBadList{};  // heap, 4 entries; the lists belong to the scheme
    u8* m_PageBuf_p{};
    u8* m_FactoryBadBlockInfo_p{};
    u32 m_SuspendedDuts{};
    u8 m_BlockLanes = 0xFF;  // the lanes the block at hand has a place on (BlockLanes)
    u8 m_FirstOpFlags{};
    NandDieInfo* m_DieInfo_p{};
    u32 m_BBType{};
    bool m_bFill00InitialBB{};
    u8* m_pPageFreeStatus{};
    u8* m_pBlockLastFreeSpaceBgnPage{};
    bool m_bSkipFreePages{};
    bool m_bSkipLastFreeSpace{};
    u32 m_uSdelayBusyPoll{};
    u32 m_BBMarkStyle{};
    u32 m_BBDetection{};
    u8* m_PreProgFlags_p{};
    u8 m_ChipECCState{};
    bool m_bHardwareECC{};
    bool m_bNoSafetyIDCheck{};
    u32 m_ExtraIDCount{};
    u16 m_ExtraID[10]{};

    // Beyond the records: the one-die table built when the device file gives
    // none, the size of the pre-program flags, and the mark requests that
    // were actually written since power-up (one byte per block, bit i = lane i).
    NandDieInfo m_OwnDie{};
    u32 m_PreProgFlagsSize{};
    u8* m_MarkWrittenInfo_p{};
    // Blocks whose marks the scheme itself changed since power-up (bit i =
    // lane i), which the power-down re-scan does not count as changed: bad
    // blocks it gave a logical block that were then erased or programmed,
    // and blocks whose mark pages got pages of the scheme's own.
    u8* m_SchemeMarkInfo_p{};
    u32 m_WalkPhys[4]{};  // the block the walk is at, on each lane
    // What the device records give before any setting: the maximum of bad
    // blocks and the mark's spare word.
    u32 m_RecordBlkBadMax{};
    u32 m_RecordMarkOffset{};
    PageAt m_ProgLast{};
    PageAt m_SeqLast{};
};

class StdNand::BlockLanes {
public:
    // within: the lanes the caller has already narrowed the block to.
    BlockLanes(StdNand& e, const u32 phys[4], u32 within = 0xFF);
    ~BlockLanes();
    BlockLanes(const BlockLanes&) = delete;
    BlockLanes& operator=(const BlockLanes&) = delete;
    bool any() const { return m_any; }

private:
    StdNand& m_e;
    bool m_partial = false;
    bool m_any = true;
};
