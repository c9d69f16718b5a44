// Power-up, the ID checks and power-down: bring the devices in the four
// sockets up around a job (supplies, reset, the safety ID loop, the
// bad-block scan and its report to the scheme) and down again (re-scan,
// changed bad blocks fail their socket, supplies off).
#include <cstdio>
#include <cstring>

#include "engine/stdnand.h"
#include "engine/stdnand_internal.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ose/ose.h"

using namespace stdnand;

void StdNand::PowerUp() {
    dbgprintf("StdNand::PowerUp\n");
    // Without the driver and the scheme there is nothing to power up with.
    if (!m_bInitialized) RaiseAt(ERR_SETUP, __LINE__, __FILE__, "Initialization failed");
    SetUpPrePowerUp();
    FlashProgAPI* api = Api();
    const DEVPARMS* d = m_DevParms_p;
    if (d->Options3 & OPT3_SUPPLY3_FIRST) {
        api->Supply3LevelSet(d->Supply3Level, false);
        api->Supply1LevelSet(d->Supply1Level, false);
    } else {
        api->Supply1LevelSet(d->Supply1Level, false);
        api->Supply3LevelSet(d->Supply3Level, false);
    }
    api->Supply2LevelSet(d->Supply2Level, true);
    SetUpPostPowerUp();
    m_StreamPos = ~u64(0);
}

void StdNand::SetUpPrePowerUp() {
    dbgprintf("StdNand::SetUpPrePowerUp\n");
    m_SuspendedDuts = 0;
    m_FirstOpFlags = 0xFF;
    m_ChipECCState = 0xF0;
    for (u32& b : m_BlkErrBitsLeft) b = 0xFFFFFFFFu;
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_MarkWrittenInfo_p, 0, m_DevBlocks);
    std::memset(m_SchemeMarkInfo_p, 0, m_DevBlocks);
    JobStateReset();
    FpgaSetUp();

    FlashProgAPI* api = Api();
    if (api->PinAvailableGet(m_pinSE)) api->PinLevelSet(m_pinSE, PIN_LOW, 0, 0);
    api->PinLevelSet(PIN_POWER_GATE, PIN_LOW, 0, 0);
    if (m_DevParms_p->AdapterNum != ADAPTER_NO_PIN179) api->PinLevelSet(PIN_179, PIN_LOW, 0, 0);
    CePin(PIN_HIGH);
}

void StdNand::SetUpPostPowerUp() {
    dbgprintf("StdNand::SetUpPostPowerUp\n");
    hw::busyLoop(10000);
    SwitchToDie(0, nullptr);

    FlashProgAPI* api = Api();
    api->PinLevelSet(PIN_POWER_GATE, PIN_HIGH, 0, 0);
    if (m_DevParms_p->AdapterNum != ADAPTER_NO_PIN179) api->PinLevelSet(PIN_179, PIN_LOW, 0, 0);
    CePin(PIN_HIGH);
    api->PowerStateNotify(1);
    delay(10);

    if (ResetDevice()) Raise(ERR_SETUP, 4052, "Unknown error calling ResetDie");
    if (!m_bNoSafetyIDCheck) IDCheckLoop(256);
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p)) Raise(ERR_SETUP, 4061, "Unknown error calling BadBlockMemUpdate");

    // The request counts only once its blocks are known to lie on the device.
    m_MarkBadResult = 2;
    const u32 markResult =
        static_cast<u32>(m_bb_mgr_p->GetBlocksToMarkBad(m_MarkBadCount, m_MarkBadList, m_PageBuf_p, &m_MarkBadPage));
    if (markResult != 2) {
        if (m_FactoryBadBlockInfo_p) Raise(ERR_SETUP, 4077, "Memory Leak Detected");
        MarkBadListCheck();
        m_MarkBadResult = markResult;
        m_FactoryBadBlockInfo_p = static_cast<u8*>(api->BufferAlloc(m_DevBlocks));
        if (!m_FactoryBadBlockInfo_p)
            RaiseAt(ERR_SETUP, __LINE__, __FILE__, "No enough memory m_FactoryBadBlockInfo_p");
        std::memcpy(m_FactoryBadBlockInfo_p, m_PrimaryBadBlockInfo_p, m_DevBlocks);
        AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
    }

    // The report to the scheme, always in this order.
    m_bb_mgr_p->NewDevicesNotify();
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        if (!m_PrimaryBadBlockInfo_p[b]) continue;
        if (m_bb_mgr_p->ReportBadBlock(m_PrimaryBadBlockInfo_p[b], b))
            Raise(ERR_SETUP, 4092, "Unknown error calling ReportBadBlock");
    }
    m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify())
        Raise(ERR_SETUP, 4107, "unexpected number or position of bad blocks see eventlog");

    if (ResetDevice()) Raise(ERR_SETUP, 4111, "Unknown error calling ResetDie");
    PreProgVeriBlocksFlagRestore();
}

void StdNand::ReadIdCommand() {
    if (m_DevParms_p->Options3 & OPT3_REPEAT_STATUS) {
        CmdWrite(CMD_READ_ID);
        AddrWriteGang(0x00);
        m_CompareValueReg_p = m_DevParms_p->MakerId;
    }
    CmdWrite(CMD_READ_ID);
    AddrWriteGang(0x00);
}

// The safety ID loop: every socket must answer with the right ID on every
// pass; a socket that does not is failed and the loop goes on with the rest.
u32 StdNand::IDCheckLoop(int count) {
    Post("StdNand::IDCheckLoop: count = %d", count);
    SwitchToDie(0, nullptr);
    m_CompareMaskReg_p = m_DefBBMarkCompMask;
    const DEVPARMS* d = m_DevParms_p;
    bool failed = false;
    for (u32 die = 0; die < DieCount() && !failed; ++die) {
        SwitchToDie(die, nullptr);
        for (int pass = 0; pass < count; ++pass) {
            CePin(PIN_LOW);
            ReadIdCommand();
            m_NandAPI_p->SetDataPins(pass % 2 == 0 ? 0xFFFF : 0, true);
            u16 expect = d->MakerId;
            m_CompareValueReg_p = expect;
            u16 flags = GangRead();
            if (!flags) {
                expect = d->DeviceId;
                m_CompareValueReg_p = expect;
                flags = GangRead();
            }
            if (flags) {
                if (MisCompare(ID_CHECK, static_cast<u8>(flags & 0xFF), 0, expect) == 0) failed = true;
                char text[100] = "StdNand::IDCheckLoop(): failed on socket(s): ";
                SocketListAppend(text, sizeof text, flags);
                Post("%s", text);
            }
            if (d->Options2 & OPT2_RESET_AFTER_ID) {
                if (ResetDie()) failed = true;
                // The reset's ready wait leaves its own compare mask: the
                // next pass compares whole ID words again.
                m_CompareMaskReg_p = m_DefBBMarkCompMask;
            }
            if (failed) break;
            CePin(PIN_HIGH);
        }
    }
    CePin(PIN_HIGH);
    if (ResetDevice()) failed = true;
    return failed ? 0 : 1;
}

u32 StdNand::IDCheck() {
    dbgprintf("StdNand::IDCheck()\n");
    if (!m_bInitialized) RaiseAt(ERR_SETUP, __LINE__, __FILE__, "Initialization failed");
    SwitchToDie(0, nullptr);
    const DEVPARMS* d = m_DevParms_p;
    u32 ok = 1;
    for (u32 die = 0; die < DieCount() && ok; ++die) {
        SwitchToDie(die, nullptr);
        CePin(PIN_LOW);
        ReadIdCommand();
        m_CompareValueReg_p = d->MakerId;
        m_CompareMaskReg_p = m_DefBBMarkCompMask;

        u16 flags = GangRead();
        if (flags && MisCompare(ID_CHECK, static_cast<u8>(flags & 0xFF), 0, d->MakerId) == 0) ok = 0;
        if (ok) {
            m_CompareValueReg_p = d->DeviceId;
            flags = GangRead();
            if (flags && MisCompare(ID_CHECK, static_cast<u8>(flags & 0xFF), 0, d->DeviceId) == 0) return 0;
        }
        for (u32 j = 0; j < m_ExtraIDCount && ok; ++j) {
            m_CompareValueReg_p = m_ExtraID[j];
            flags = GangRead();
            if (flags && MisCompare(ID_CHECK, static_cast<u8>(flags & 0xFF), 0xED00 + j, m_ExtraID[j]) == 0) return 0;
        }
    }
    if (ResetDevice()) ok = 0;
    return ok;
}

void StdNand::InitAPIParams(NAND_API_PARMS* p) {
    *p = NAND_API_PARMS{};
    p->PageSize = m_MainSize + m_SpareSize;
    switch (m_AleStyle) {
    case 0: p->NumAddrBytes = 3; break;
    case 1:
    case 2:
    case 4: p->NumAddrBytes = 4; break;
    case 3:
    case 5:
    case 6:
    case 7: p->NumAddrBytes = 5; break;
    default: Raise(ERR_UNSUPPORTED, 3947, "m_AleStyle invalid");
    }
    p->TwoByteReadCmd = (m_DevParms_p->Options & OPT_READ_CONFIRM) != 0;
    p->DataWidth = m_DataWidth;
    p->WaitStates = m_SeqWaitStates;
    p->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

void StdNand::PowerDown() {
    dbgprintf("StdNand::PowerDown()\n");
    FlashProgAPI* api = Api();
    if (!m_bInitialized) {
        // Only the supplies can be switched off.
        api->Supply1LevelSet(0, false);
        api->Supply2LevelSet(0, false);
        api->Supply3LevelSet(0, true);
        return;
    }
    SwitchToDie(0, nullptr);
    ResetDevice();
    u32 failMask = 0;
    if (m_bCheckBBMarkInImage && api->SysEvtGet() == 0 && BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
        if (m_MarkBadResult == 1 || (m_MarkBadResult != 2 && m_bReadDone))
            AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
        else if (m_MarkBadResult == 0)
            // Blocks the scheme asked to have marked bad stand in the power-up
            // table; those never written (no program ran) cannot read bad now.
            AddUnwrittenMarkBlocks(m_SecondaryBadBlockInfo_p);
        m_bReadDone = false;
        const u16 active = ActiveDUTMaskGet();
        for (u32 b = 0; b < m_DevBlocks; ++b) {
            const u32 diff =
                (m_PrimaryBadBlockInfo_p[b] ^ m_SecondaryBadBlockInfo_p[b]) & active & ~m_SchemeMarkInfo_p[b];
            if (!diff) continue;
            Post("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n", static_cast<int>(b),
                 m_PrimaryBadBlockInfo_p[b], m_SecondaryBadBlockInfo_p[b]);
            failMask |= diff;
        }
    }
    if (failMask) MisCompare(READ, static_cast<u8>(failMask), 0, 0);

    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_MarkWrittenInfo_p, 0, m_DevBlocks);
    std::memset(m_SchemeMarkInfo_p, 0, m_DevBlocks);
    if (m_FactoryBadBlockInfo_p) api->BufferFree(m_FactoryBadBlockInfo_p);
    m_FactoryBadBlockInfo_p = nullptr;
    std::memset(m_PageBuf_p, 0xFF, m_PageBytes);
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_MarkBadCount, m_MarkBadList);
    m_MarkBadResult = 2;

    CePin(PIN_HIGH);
    api->PinLevelSet(PIN_POWER_GATE, PIN_LOW, 0, 0);
    hw::busyLoop(1000);
    api->PowerStateNotify(0);
    api->Supply1LevelSet(0, false);
    api->Supply2LevelSet(0, false);
    api->Supply3LevelSet(0, true);
    if (m_NandAPI_p->SpeedUpInstalled()) m_NandAPI_p->VC_Reset();
}

// Gives the pre-program blocks back to the host's selection. The flags
// buffer is sized when it is made; indices beyond it were never marked.
void StdNand::PreProgVeriBlocksFlagRestore() {
    u32 phys[4];
    for (u32 i = 0; i < m_bb_mgr_p->GetNumBlocksPreProg(); ++i) {
        if (!m_PreProgFlags_p || i >= m_PreProgFlagsSize) break;
        const int blk = m_bb_mgr_p->GetPreProgBlock(i, phys);
        if (blk >= 0 && static_cast<u32>(blk) < m_ImgBlocks && m_PreProgFlags_p[i]) {
            Api()->BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(blk), true);
            m_PreProgFlags_p[i] = 0;
        }
    }
}
