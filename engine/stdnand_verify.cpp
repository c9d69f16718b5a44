// Verify and read. Verify compares the devices with the image window the
// host lends, tolerating the bit errors the job allows per page ("Error bits
// allowed in one page", capped by the scheme) and, on the FPGA paths, per
// block; read copies one device (the socket the host chose for reading)
// into the window.
#include <bit>

#include "engine/stdnand.h"
#include "engine/stdnand_internal.h"
#include "engine/stdnand_walk.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ose/ose.h"

using namespace stdnand;

namespace {
constexpr u8 NAND_MODE_LANE_COMPARE = 0x08;  // each lane compares with its own register

// A 16-bit element lies in the image high byte first: bytes 0x12, 0x34 at k = 0 give 0x1234. With
// 8-bit devices k is simply the byte index. Read stores its words in the same order, so the two
// must change together.
inline u16 elementGet(const u8* b, u32 k, bool x16) {
    return x16 ? static_cast<u16>(b[2 * k] << 8 | b[2 * k + 1]) : b[k];
}

// The lane read-back registers GetDutsValue uses, fetched once per module
// load.
hw::Reg16 g_dutRead[4];
bool g_dutReadKnown = false;
// Drops the cached registers when the module state is reset, so that the next GetDutsValue asks
// the host for their addresses again.
void dutReadForget() {
    for (hw::Reg16& r : g_dutRead) r = hw::Reg16();
    g_dutReadKnown = false;
}
const ose::StateReset g_dutReadReset(&dutReadForget);
}

// --- Dispatcher ---------------------------------------------------------------------

u32 StdNand::Verify(ImagePageInfo& info) {
    SwitchToDie(0, nullptr);
    u32 result;
    // The standard path comes first, whatever the window's source. Streaming needs both the
    // support flag and a window marked as streamable; every other window goes to the sequencer.
    if (StdPathUsed())
        result = Verify_Std(info);
    else if (IsSupported(ALG_SUPPORT_VC, nullptr) && info.src_kind == IMAGE_SRC_STREAMABLE)
        result = PV_VC(info, VERIFY);
    else
        result = Verify_SM(info);
    // The OTP area is compared only after the main area passed, and a failed reset can only turn a
    // pass into a failure here: an earlier error or stop code is kept.
    if (result == 0 && m_OtpInfo_p) result = VerifyOTP(info);
    if (result == 0 && ResetDevice()) result = ALG_RESULT_VERIFY_FAIL;
    // Bit 1 is cleared whatever the result; the other flags stay as they are.
    m_FirstOpFlags &= static_cast<u8>(~2u);
    return result;
}

// --- Standard path ----------------------------------------------------------------------

// The processor reads each page and the FPGA compares every word as it
// passes, with the page's bit-error allowance.
class StdNand::StdVerifyBus : public StdNand::PathBus {
public:
    explicit StdVerifyBus(StdNand& engine) : PathBus(engine, VERIFY, engine.m_PagesPerBlk) {}

    u32 Block(ImagePageInfo& info, u32 blk, u32* dieBlk) override { return e.VerifyBlock_Std(info, blk, dieBlk); }

    // The words compared are busWords, which BlockWalk has already shortened by the spare area
    // when the device corrects its own data. A set-up that fails returns ALG_RESULT_FAIL before
    // any data is read, so no bit errors are counted for that page.
    u32 PageRun(const Page& pg) override {
        const bool maskIrq = (e.m_DevParms_p->Options3 & OPT3_READ_SETUP_NO_IRQ) != 0;
        if (e.PageReadSetUp(pg.blk, pg.dieBlk, pg.page, DeviceAddrCompute(pg.blk, pg.page), maskIrq))
            return ALG_RESULT_FAIL;
        return pg.shared() ? e.PageVerifyGang(pg.blk, pg.page, pg.data[0], pg.busWords)
                           : e.PageVerifySet(pg.blk, pg.page, pg.data, pg.busWords);
    }

    // The extra die reset is made only for a block that passed; a block that already failed keeps
    // its own code.
    u32 BlockEnd(u32, u32*, u32 result) override {
        if (result == 0 && (e.m_DevParms_p->Options2 & OPT2_RESET_AFTER_VERIFY_BLOCK) && e.ResetDie())
            result = ALG_RESULT_VERIFY_FAIL;
        return result;
    }
};

u32 StdNand::Verify_Std(ImagePageInfo& info) {
    const u32 first = info.first_blk;
    dbgprintf("StdNand::Verify() blk %d to %d\n", static_cast<int>(first), static_cast<int>(first + info.num_blks - 1));
    const HOST_CURRENT_OP* op = Api()->CurrentOpGet();
    const u32 limit =
        op && op->op == HOST_OP_READ_VERIFY ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
    // A window reaching past the scheme's last block is cut there, not refused. The limit depends
    // on the host's operation, since a verify that belongs to a read covers the blocks that can be
    // read, not those that can be programmed.
    const u32 end = BlockRangeEnd(first, info.num_blks, limit);
    CePin(PIN_LOW);
    StdVerifyBus bus(*this);
    u32 result = WindowWalk(info, first, end, bus);
    // Unlike the reset in Verify, a failure here replaces any earlier result, a stop request
    // included.
    if (ResetDevice()) result = ALG_RESULT_VERIFY_FAIL;
    return result;
}

// WindowWalk reaches this through the bus's Block, once per die. The bus made here is a new one,
// so nothing stored in a StdVerifyBus would carry over from one block to the next.
u32 StdNand::VerifyBlock_Std(ImagePageInfo& info, u32 blk, u32* dieBlk) {
    StdVerifyBus bus(*this);
    return BlockWalk(info, blk, dieBlk, bus);
}

// Leaves the addressed page ready to be read from the data register; returns 0 when ready and 1 on
// failure. Without OPT_READ_CONFIRM the whole set-up is BlkAddSet's, and maskIrq has no effect.
u32 StdNand::PageReadSetUp(u32 blk, u32* dieBlk, u32 page, u32 busyAddr, bool maskIrq) {
    const u32 options = m_DevParms_p->Options;
    if (!(options & OPT_READ_CONFIRM))
        return BlkAddSet(CMD_READ, true, blk, dieBlk, page, m_read_timeout, false) ? 1 : 0;
    const u32 irq = maskIrq ? hw::interruptsDisable() : 0;
    u32 failed = BlkAddSet(CMD_READ, false, blk, dieBlk, page, m_read_timeout, false);
    if (!failed) {
        CmdWrite(CMD_READ_CONFIRM);
        failed = BusyWait(static_cast<int>(m_read_timeout), READ, busyAddr, true);
    }
    // The read command goes out a second time once the device is ready, and the short wait
    // separates it from the caller's first data read.
    if (!failed) {
        CmdWrite(CMD_READ);
        if (options & OPT_READ_CONFIRM_AGAIN) CmdWrite(CMD_READ_CONFIRM);
        hw::busyLoop(10);
    }
    // Failures above fall through to this point instead of returning, because interrupts have to
    // be restored on those ways out too.
    if (maskIrq) hw::interruptsRestore(irq);
    return failed ? 1 : 0;
}

// --- Page compares -------------------------------------------------------------------------

u32 StdNand::PageVerifyGang(u32 blk, u32 page, u8* data, u32 words) {
    NANDHardwareAPI* d = m_NandAPI_p;
    // The program status checks load this register with a mask for the status bits alone. The data
    // mask is set again for each page, so that whole words are compared.
    m_CompareMaskReg_p = m_DefBBMarkCompMask;
    const bool x16 = m_DataWidth == 16;
    u32 first[4] = {0, 0, 0, 0};
    u16 flags;
    // With no allowance the FPGA's flags are the verdict and no block budget is charged. Otherwise
    // the flags come from ProcessVerifyBitFail, which weighs each lane's count.
    if (m_ErrBitsAllowed == 0) {
        flags = x16 ? d->DataCompareBuff16(data, words) : d->DataCompareBuff8(data, words);
    } else {
        const int maxBits = static_cast<int>(m_ErrBitsAllowed);
        x16 ? d->DataCompareBuff16(data, words, maxBits, first) : d->DataCompareBuff8(data, words, maxBits, first);
        int counts[4];
        // Each entry packs a lane's error count in the top 8 bits and a position in the lower 24:
        // 0x03000010 is 3 errors, up to position 16.
        for (int i = 0; i < 4; ++i) counts[i] = static_cast<int>(first[i] >> 24);
        flags = ProcessVerifyBitFail(blk, page, 0, counts);
    }
    if (!flags) return 0;
    u32 result = 0;
    const u16 readBack = m_CompareValueReg_p;
    // A zero from MisCompare ends the verify with a failure. A nonzero one lets the walk go on
    // with the next page although lanes failed on this one.
    if (!MisCompare(VERIFY, static_cast<u8>(flags & 0xFF), DeviceAddrCompute(blk, page), readBack))
        result = ALG_RESULT_VERIFY_FAIL;
    if (m_ErrBitsAllowed) {
        for (int i = 0; i < 4; ++i)
            if (flags & (1u << i))
                Post("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", i,
                     static_cast<int>(first[i] >> 24), static_cast<int>(first[i] & 0xFFFFFF), static_cast<int>(blk),
                     static_cast<int>(page));
    }
    return result;
}

// Each lane compares with its own expected element. Every element's bit
// errors are counted once into the lane's count for the page; the lane is
// judged once, after the page, so that the block's budget is charged with
// the page's errors once and a lane is reported once.
u32 StdNand::PageVerifySet(u32 blk, u32 page, u8* data[4], u32 words) {
    NANDHardwareAPI* d = m_NandAPI_p;
    m_CompareMaskReg_p = m_DefBBMarkCompMask;
    const bool x16 = m_DataWidth == 16;
    const u16 width = x16 ? 0xFFFF : 0x00FF;
    const int allowed = static_cast<int>(m_ErrBitsAllowed);
    int c[4] = {0, 0, 0, 0};
    u32 at[4] = {0, 0, 0, 0};  // the element where the lane's count went over (or its last error)
    for (u32 k = 0; k < words; ++k) {
        u16 expect[4];
        for (int i = 0; i < 4; ++i) {
            // A lane without data is compared with all ones, the value of erased flash.
            expect[i] = data[i] ? elementGet(data[i], k, x16) : width;
            d->m_DUT_ADDR_REG[i] = expect[i];
        }
        // Lane compare is switched on for this one data read only. The read takes the next element
        // from the devices and returns the lanes that differ, so it must come after the expected
        // values are loaded and happen once per element. The mode and the lane registers are then
        // put back.
        const u16 mode = d->m_NAND_MODE_REG;
        d->m_NAND_MODE_REG = static_cast<u16>(mode | NAND_MODE_LANE_COMPARE);
        const u16 flags = d->m_DATA_REG;
        d->m_NAND_MODE_REG = mode;
        for (int i = 0; i < 4; ++i) d->m_DUT_ADDR_REG[i] = 0;
        if (!flags) continue;
        for (int i = 0; i < 4; ++i) {
            // Counting stops once a lane is over its allowance. With 4 allowed, a lane at 3 that
            // meets an element with 3 wrong bits goes to 6 and is left alone from then on, so a
            // failing lane's count can be lower than its real number of errors.
            if (!(flags & (1u << i)) || c[i] > allowed) continue;
            const u16 got = m_DutReadReg_p[i];
            // The differing bits are counted, not the elements: expected 0xA5 and read 0xA1 differ
            // by 0x04, one error. The width mask drops the upper byte on 8-bit devices.
            c[i] += std::popcount(static_cast<u16>((got ^ expect[i]) & width));
            at[i] = k;
        }
    }
    const u16 b = ProcessVerifyBitFail(blk, page, 0, c);
    if (!b) return 0;
    for (int i = 0; i < 4; ++i) {
        if (!(b & (1u << i))) continue;
        if (m_ErrBitsAllowed)
            Post("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", i, c[i],
                 static_cast<int>(at[i]), static_cast<int>(blk), static_cast<int>(page));
        // Lanes are reported one at a time because each has its own failing address. A zero from
        // MisCompare returns at once, leaving the later lanes unreported.
        if (!MisCompare(VERIFY, static_cast<u8>(1u << i), DeviceAddrCompute(blk, page) + at[i], 0))
            return ALG_RESULT_VERIFY_FAIL;
    }
    return 0;
}

// Turns bit-error counts into a mask of failed lanes and charges them to the block's budgets.
// Counts come from the caller, or, when counts is null, from the sequencer's register; only then
// does failMask matter, its low four bits naming failed lanes and the next four those that did not
// finish.
u16 StdNand::ProcessVerifyBitFail(u32 blk, u32 page, u16 failMask, int counts[4]) {
    u16 result = 0;
    u32 reg = 0;
    if (!counts) {
        reg = m_NandAPI_p->m_BITERR_REG;
        if (!reg) return failMask;
        result = failMask;
    }
    const int b = static_cast<int>(blk), pg = static_cast<int>(page);
    for (int i = 0; i < 4; ++i) {
        const u16 bit = static_cast<u16>(1u << i);
        u32 n;
        if (counts) {
            if (counts[i] <= 0) continue;
            n = static_cast<u32>(counts[i]);
        } else {
            // A lane that did not finish keeps its failure.
            if (!(failMask & bit) || (failMask & (1u << (i + 4)))) continue;
            // Four bits per lane, lane 0 lowest: 0x0203 means 3 errors in lane 0, none in lane 1
            // and 2 in lane 2.
            n = (reg >> (4 * i)) & 0xF;
        }
        // A page must fit both the page allowance and what the block has left. With 4 allowed per
        // page and 5 left, a page with 3 errors passes and leaves 2; a second page with 3 then
        // fails.
        if (n <= m_ErrBitsAllowed && n <= m_BlkErrBitsLeft[i]) {
            result = static_cast<u16>(result & ~bit);
            dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)", b, pg, 4 - i, static_cast<int>(n));
        } else {
            result = static_cast<u16>(result | bit);
            Post("Verify blk %d page %d - fail Skt%d (%d bit-errors)", b, pg, 4 - i, static_cast<int>(n));
        }
        if (m_BlkErrBitsLeft[i] >= n) {
            m_BlkErrBitsLeft[i] -= n;
        } else {
            Post("Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in this block)", b,
                 pg, 4 - i, static_cast<int>(n), static_cast<int>(m_BlkErrBitsLeft[i]));
            // The budget is unsigned, so it is set to zero rather than subtracted below it, where
            // it would wrap to a huge allowance. From then on any page with errors fails in this
            // block, until VerifyAllowancesSet refills the budgets.
            m_BlkErrBitsLeft[i] = 0;
        }
    }
    return result;
}

void StdNand::GetDutsValue(u16 out[4]) {
    if (!g_dutReadKnown) {
        for (int i = 0; i < 4; ++i)
            g_dutRead[i] = hw::Reg16(Api()->HWRegAddrGet(static_cast<HW_REG_ID_E>(HW_REG_DUT_READ_0 + i)));
        g_dutReadKnown = true;
    }
    // Each assignment reads the lane's register anew; only the addresses are cached.
    for (int i = 0; i < 4; ++i) out[i] = g_dutRead[i];
}

// --- Read ------------------------------------------------------------------------------------

u32 StdNand::Read(ImagePageInfo& info) {
    const u32 first = info.first_blk;
    const u32 end = BlockRangeEnd(first, info.num_blks, m_bb_mgr_p->NumBlocksReadGet());
    dbgprintf("StdNand::Read()  blk %d to %d\n", static_cast<int>(first), static_cast<int>(end) - 1);
    m_bReadDone = true;
    SwitchToDie(0, nullptr);
    CePin(PIN_LOW);
    FlashProgAPI* api = Api();
    NANDHardwareAPI* d = m_NandAPI_p;
    const bool x16 = m_DataWidth == 16;
    u32 result = 0;
    for (u32 blk = first; blk < end && result == 0; ++blk) {
        // A stop request is looked at between blocks, so a block that has been started is read to
        // its end unless it fails.
        if (api->SysEvtGet()) {
            result = ALG_RESULT_ABORT;
            break;
        }
        u32 phys[4], dieBlk[4], dieIdx[4];
        BlockNumTranslate(blk, phys, dieBlk, dieIdx);
        const BlockLanes placed(*this, phys);
        for (u32 die = 0; die < DieCount() && result == 0 && placed.any(); ++die) {
            if (!CheckDieExist(die, dieIdx) || !SwitchToDie(die, dieIdx)) continue;
            for (u32 p = 0; p < m_PagesPerBlk && result == 0; ++p) {
                u8* out = nullptr;
                const u32 words = m_bb_mgr_p->NumWordsReadPerPageGet(blk, p);
                m_bb_mgr_p->PageDataGetRead(blk, p, out, info);
                // The scheme gives no destination for a page it does not want in the image; such a
                // page is not read from the device at all.
                if (!out) continue;
                api->ReadPhaseNotify(1);
                if (PageReadSetUp(blk, dieBlk, p, DeviceAddrCompute(blk, p), false)) {
                    result = ALG_RESULT_READ_FAIL;
                    break;
                }
                api->ReadPhaseNotify(2);
                const hw::Reg16 port = d->m_READ_DATA_REG;
                for (u32 w = 0; w < words; ++w) {
                    // Every pass reads the register again, and each read delivers the next word of
                    // the page, so v must be taken exactly once per word.
                    const u16 v = port;
                    if (x16) {
                        out[0] = static_cast<u8>(v >> 8);
                        out[1] = static_cast<u8>(v);
                        out += 2;
                    } else {
                        *out++ = static_cast<u8>(v);
                    }
                }
            }
        }
    }
    if (result == 0 && m_OtpInfo_p) result = ReadOTP(info);
    api->ReadPhaseNotify(1);
    // The reset is made after failures and stops too, and its own failure replaces their code.
    // Like the page set-up, it is enclosed in the two phase notices.
    if (ResetDevice()) result = ALG_RESULT_READ_FAIL;
    api->ReadPhaseNotify(2);
    // The scheme is told of new image data only when the blocks, the OTP area and the reset all
    // succeeded, never for a partly filled window.
    if (result == 0) m_bb_mgr_p->NewImageDataNotify();
    return result;
}
