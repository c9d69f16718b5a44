// OTP areas: one-time-programmable pages that a device reaches through a
// vendor entry command sequence and a page address inside a normal block.
// The device file describes them (NAND_OTP_Info): each item names the image
// sector that holds its data, and the block, page and column it goes to.
// They are handled after the main array, as the last step of program,
// verify, read and blank check.
//
// An item's data is its image sector: size = the sector's size in bus
// words; place in the window = (sector address - address of the window's
// first sector) x bytes per bus word.
#include <cstring>

#include "engine/stdnand.h"
#include "engine/stdnand_internal.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ose/ose.h"

using namespace stdnand;

bool StdNand::SectorGet(u32 sector, u64& addr, u32& words) const {
    if (const DEVSECTORGROUPS* g = m_DevSectorGroups_p) {
        u32 before = 0;
        for (; g->GroupSectorCount != 0 && g->GroupSectorSize != 0; ++g) {
            if (sector - before < g->GroupSectorCount) {
                const u64 base = static_cast<u64>(g->GroupAddrHi) << 32 | g->GroupAddr;
                addr = base + static_cast<u64>(g->GroupSectorSize) * (sector - before);
                words = g->GroupSectorSize;
                return true;
            }
            before += g->GroupSectorCount;
        }
        return false;
    }
    if (m_DevSectors_p && sector < m_DevParms_p->NumSectors) {
        const DEVSECTORS& s = m_DevSectors_p[sector];
        addr = s.SectorStart;
        words = s.SectorEnd - s.SectorStart + 1;
        return true;
    }
    return false;
}

// One item on the current die: the entry commands, the address, then the
// operation's data phase. 0 ok, else the operation's failure code.
u32 StdNand::OtpAccess(OtpOp op, const NAND_OTP_Item& item, u32* dieBlk, u8* data, u32 words) {
    const NAND_OTP_Info& otp = *m_OtpInfo_p;
    NANDHardwareAPI* d = m_NandAPI_p;
    const bool program = op == OtpOp::Program;
    CePin(PIN_LOW);
    if (ResetDie()) return program ? ALG_RESULT_PROGRAM_FAIL : ALG_RESULT_READ_FAIL;
    CePin(PIN_LOW);
    const u32 cmds = otp.OtpCmdLen < sizeof otp.OtpCmd ? otp.OtpCmdLen : sizeof otp.OtpCmd;
    for (u32 c = 0; c < cmds; ++c) CmdWrite(otp.OtpCmd[c]);
    CmdWrite(program ? CMD_PROGRAM : CMD_READ);
    if (m_DevParms_p->Options & OPT_CE_PULSE_CMD) CePulse();
    AddrCycles(dieBlk, item.Page, item.Column, false);

    const u32 addr = item.Column + DeviceAddrCompute(dieBlk[0], item.Page);
    if (program) {
        if (m_DataWidth == 16)
            d->DataWriteBuff16(data, words);
        else
            d->DataWriteBuff8(data, words);
        if (otp.OtpFlags & OTP_PROG_CONFIRM) CmdWrite(otp.OtpProgConfirmCmd);
        CePin(PIN_LOW);
        Api()->CoarseDelayWait(5);
        // Like a page program: the program is done only when the device says
        // so, and a failed one fails its socket.
        const u32 timeout = m_DevParms_p->ProgTimeout;
        if (BusyWait(static_cast<int>(timeout), PROGRAM, addr, true)) return ALG_RESULT_PROGRAM_FAIL;
        return ProgFailCheck(item.Block, item.Page);
    }
    if (otp.OtpFlags & OTP_READ_CONFIRM) CmdWrite(otp.OtpReadConfirmCmd);
    CePin(PIN_LOW);
    Api()->CoarseDelayWait(5);

    const u32 bytesPerWord = m_DataWidth / 8;
    if (op == OtpOp::Read) {
        for (u32 k = 0; k < words; ++k) {
            const u16 v = d->m_READ_DATA_REG.read();
            if (bytesPerWord == 1) {
                data[k] = static_cast<u8>(v);
            } else {
                data[2 * k] = static_cast<u8>(v >> 8);
                data[2 * k + 1] = static_cast<u8>(v);
            }
        }
        return 0;
    }
    m_CompareMaskReg_p = m_DefBBMarkCompMask;
    const bool blank = op == OtpOp::BlankCheck;
    for (u32 k = 0; k < words; ++k) {
        u16 expect = 0xFFFF;
        if (!blank) expect = bytesPerWord == 1 ? data[k] : static_cast<u16>(data[2 * k] << 8 | data[2 * k + 1]);
        m_CompareValueReg_p = expect;
        const u16 flags = GangRead();
        if (!(flags & 0xFF)) continue;
        if (!MisCompare(blank ? BLANK_CHECK : VERIFY, static_cast<u8>(flags & 0xFF), k + addr, expect))
            return blank ? ALG_RESULT_BLANK_FAIL : ALG_RESULT_VERIFY_FAIL;
    }
    return 0;
}

u32 StdNand::OtpItemsRun(OtpOp op, ImagePageInfo* info) {
    if (!m_OtpInfo_p) return 0;
    const NAND_OTP_Info& otp = *m_OtpInfo_p;
    FlashProgAPI* api = Api();
    const u32 bytesPerWord = m_DataWidth / 8;
    u64 windowAddr = 0;
    u32 unused = 0;
    if (info && !SectorGet(info->first_blk, windowAddr, unused)) windowAddr = 0;
    bool firstRead = true;
    u32 result = 0;
    u32 dieBlk[4], dieIdx[4];
    for (s32 n = 0; n < otp.OtpNumItems && result == 0; ++n) {
        const NAND_OTP_Item& item = otp.OtpItems[n];
        const bool selected = api->BlockEnableGet(BLOCK_OP_PROGRAM, item.Sector);
        if (op == OtpOp::BlankCheck) {
            if (!selected && !m_bForceOTPBlankCheck) continue;
        } else {
            const bool inWindow = info->first_blk <= item.Sector && item.Sector - info->first_blk < info->num_blks;
            if (!inWindow || !selected) continue;
        }
        switch (op) {
        case OtpOp::Program: dbgprintf("StdNand::ProgramOTP() sector #%d\n", static_cast<int>(n)); break;
        case OtpOp::Verify: dbgprintf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", static_cast<int>(n)); break;
        case OtpOp::Read: dbgprintf("StdNand::ReadOTP() sector #%d\n", static_cast<int>(n)); break;
        case OtpOp::BlankCheck: break;
        }
        u64 sectorAddr = 0;
        u32 words = 0;
        if (!SectorGet(item.Sector, sectorAddr, words))
            RaiseAt(ERR_ADDR_RANGE, __LINE__, __FILE__, "OTP item %d: no sector %u", static_cast<int>(n), item.Sector);
        u8* data = nullptr;
        if (op != OtpOp::BlankCheck) {
            // The item's bytes must lie inside the window the host lent.
            const u64 at = (sectorAddr - windowAddr) * bytesPerWord;
            const u64 bytes = static_cast<u64>(words) * bytesPerWord;
            const u64 span = static_cast<u64>(info->end_data_p - info->beg_data_p) + 1;
            if (sectorAddr < windowAddr || at + bytes > span)
                RaiseAt(ERR_ADDR_RANGE, __LINE__, __FILE__, "OTP item %d outside the image window",
                        static_cast<int>(n));
            data = info->beg_data_p + at;
        }
        if (op == OtpOp::Read && firstRead) {
            api->FineDelayWait(50000);
            firstRead = false;
        }
        BlockNumTranslate(item.Block, nullptr, dieBlk, dieIdx);
        for (u32 die = 0; die < DieCount() && result == 0; ++die) {
            if (!CheckDieExist(die, dieIdx) || !SwitchToDie(die, dieIdx)) continue;
            result = OtpAccess(op, item, dieBlk, data, words);
        }
    }
    return result;
}

u32 StdNand::ProgramOTP(ImagePageInfo& info) { return OtpItemsRun(OtpOp::Program, &info); }

u32 StdNand::VerifyOTP(ImagePageInfo& info) { return OtpItemsRun(OtpOp::Verify, &info); }

u32 StdNand::ReadOTP(ImagePageInfo& info) { return OtpItemsRun(OtpOp::Read, &info); }

u32 StdNand::BlankCheckOTP() {
    dbgprintf("StdNand::BlankCheckOTP()\n");
    const u32 result = OtpItemsRun(OtpOp::BlankCheck, nullptr);
    dbgprintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return result;
}
