// NANDHardwareAPI: the register and block-RAM self tests of the sequencer
// FPGAs, run once per Initialize before the job uses the sequencer.
#include <cstdlib>

#include "nandhw/NANDAPI.h"
#include "nandhw/NANDAPI_internal.h"
#include "platform/ose/ose.h"

using namespace nandapi;

namespace {
constexpr int REG_COUNT = 7;
constexpr int PATTERN_COUNT = 11;
constexpr int REG_ROUNDS = 1000;
// Window w gives register r the pattern w + r, so the highest index is 3 + 6 = 9, which must stay
// below PATTERN_COUNT.
constexpr int REG_WINDOWS = 4;

constexpr u16 kPatternStart[PATTERN_COUNT] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                              0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};
// Drifts by one per round and keeps its values for the module's life: each
// test starts where the previous one stopped.
u16 s_Pattern[PATTERN_COUNT] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA, 0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};
u16 s_Saved[REG_COUNT];

void patternReset() {
    for (int i = 0; i < PATTERN_COUNT; ++i) s_Pattern[i] = kPatternStart[i];
}
const ose::StateReset s_patternReload(&patternReset);

constexpr u32 kBramPattern[8] = {0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                                 0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};
constexpr u32 BRAM_WORDS = 0x800;  // one page buffer under test
constexpr u32 VC_RAM_WORDS = NANDHardwareAPI::VC_PAGE_RAM_SIZE / 4;
constexpr u32 SLOT_WORDS = 16;  // both address slots
constexpr u32 BRAM_COUNT_ROUNDS = 1000;
constexpr u32 BRAM_COPY_ROUNDS = 100;

void fill(const hw::Reg32& dst, const u32* src, u32 words) {
    for (u32 j = 0; j < words; ++j) dst.at(j) = src[j];
}
bool same(const hw::Reg32& reg, const u32* src, u32 words) {
    for (u32 j = 0; j < words; ++j)
        if (reg.at(j) != src[j]) return false;
    return true;
}
}

// Saves the registers, runs the rounds, restores them and goes on to the block RAM only when every
// read-back matched. The saved values include the lane enables, so nothing else may drive the bus
// meanwhile.
void NANDHardwareAPI::FPGARegisterTest() {
    dbgprintf("FPGARegisterTest\n");
    const hw::Reg16 regs[REG_COUNT] = {m_COMPARE_REG,     m_DUT_ADDR_REG[0], m_DUT_ADDR_REG[1], m_DUT_ADDR_REG[2],
                                       m_DUT_ADDR_REG[3], m_DUT_ENABLE_REG,  m_AUX_REG};
    for (int r = 0; r < REG_COUNT; ++r) s_Saved[r] = regs[r];

    int code = 0;
    for (int round = 0; round < REG_ROUNDS; ++round) {
        for (int w = 0; w < REG_WINDOWS; ++w) {
            // All seven registers are written before the first is read back, so a write that also
            // lands in another register shows up as a mismatch there.
            for (int r = 0; r < REG_COUNT; ++r) regs[r] = s_Pattern[w + r];
            for (int r = 0; r < REG_COUNT; ++r) {
                const u16 got = regs[r];
                const u16 want = s_Pattern[w + r];
                // The auxiliary register holds its low byte only.
                const u16 mask = r == REG_COUNT - 1 ? 0x00FF : 0xFFFF;
                // A mismatch does not end the loop; the last one seen decides the code, 1 for the
                // compare register up to 7 for the auxiliary register.
                if ((got & mask) != (want & mask)) code = r + 1;
            }
        }
        // Every entry moves by the same step, wrapping from 0xFFFF to 0x0000, so patterns that
        // differ keep differing.
        for (auto& p : s_Pattern) p = static_cast<u16>(p + 1);
    }

    // Restored before the error is raised, because Raisef does not return.
    for (int r = 0; r < REG_COUNT; ++r) regs[r] = s_Saved[r];
    if (code) Raisef(ERR_ASSERT, __LINE__, "FPGARegisterTest failed - code %d\n", static_cast<u32>(code));
    FPGATest_BRAM();
}

void NANDHardwareAPI::FPGATest_BRAM() {
    dbgprintf("FPGATest_BRAM\n");
    const bool vc = IsVelocast();
    // Before revision 4 the second buffer starts 0x400 words into the first range, so the 0x800
    // words tested there already cover both.
    const bool two = !vc && m_FpgaRevision >= 4;
    // Without the streaming RAM, the first 0x800 words feed the first buffer and the next 0x800
    // the second.
    const u32 bufWords = vc ? VC_RAM_WORDS : 0x1000;
    u32* buf = static_cast<u32*>(m_prog_api_p->BufferAlloc(bufWords * 4));
    if (!buf) Raise(ERR_SETUP, __LINE__, "No Enough memory allocated\n");
    for (u32 i = 0; i < bufWords; ++i) buf[i] = kBramPattern[i % 8];

    int code = 0;
    // Each word's value depends on its index: round 0 writes zeros, and in round 3 word 5 holds
    // 15. Words that share storage then disagree on read-back.
    for (u32 k = 0; k < BRAM_COUNT_ROUNDS && !code; ++k) {
        if (vc) {
            for (u32 j = 0; j < VC_RAM_WORDS; ++j) m_FPGA_BRAM_p.at(j) = j * k;
            for (u32 j = 0; j < VC_RAM_WORDS && !code; ++j)
                if (m_FPGA_BRAM_p.at(j) != j * k) code = 2;
            continue;
        }
        for (u32 j = 0; j < BRAM_WORDS; ++j) m_FPGA_BRAM_p.at(j) = j * k;
        // The second buffer takes the multiplier k + 1 and is filled before the first is checked,
        // so a write reaching both buffers is noticed.
        if (two)
            for (u32 j = 0; j < BRAM_WORDS; ++j) m_FPGA_BRAM3_p.at(j) = j * (k + 1);
        for (u32 j = 0; j < BRAM_WORDS && !code; ++j)
            if (m_FPGA_BRAM_p.at(j) != j * k) code = 1;
        if (two)
            for (u32 j = 0; j < BRAM_WORDS && !code; ++j)
                if (m_FPGA_BRAM3_p.at(j) != j * (k + 1)) code = 2;
    }

    for (u32 round = 0; round < BRAM_COPY_ROUNDS && !code; ++round) {
        if (vc) {
            fill(m_FPGA_BRAM_p, buf, VC_RAM_WORDS);
            if (!same(m_FPGA_BRAM_p, buf, VC_RAM_WORDS)) code = 3;
        } else {
            fill(m_FPGA_BRAM_p, buf, BRAM_WORDS);
            fill(m_SM_ADDR_p, buf, SLOT_WORDS);
            if (two) fill(m_FPGA_BRAM3_p, buf + BRAM_WORDS, BRAM_WORDS);
            if (!same(m_FPGA_BRAM_p, buf, BRAM_WORDS))
                code = 50;
            else if (!same(m_SM_ADDR_p, buf, SLOT_WORDS))
                code = 51;
            else if (two && !same(m_FPGA_BRAM3_p, buf + BRAM_WORDS, BRAM_WORDS))
                code = 52;
        }
        // Changes the data for the next round; unsigned sums simply wrap.
        for (u32 i = 0; i < bufWords; ++i) buf[i] += static_cast<u32>(std::rand());
    }

    // Clearing the RAM and freeing the buffer also happen after a failure, and must come before
    // Raisef, which never comes back here.
    const u32 first = vc ? VC_RAM_WORDS : BRAM_WORDS;
    for (u32 j = 0; j < first; ++j) m_FPGA_BRAM_p.at(j) = 0;
    for (u32 j = 0; j < SLOT_WORDS; ++j) m_SM_ADDR_p.at(j) = 0;
    if (two)
        for (u32 j = 0; j < BRAM_WORDS; ++j) m_FPGA_BRAM3_p.at(j) = 0;
    m_prog_api_p->BufferFree(buf);
    if (code) Raisef(ERR_ASSERT, __LINE__, "Reset to solve: BRAM failed - code %d", static_cast<u32>(code));
}
