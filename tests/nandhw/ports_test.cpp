// The data and compare ports: the bus cycles they make and the lane masks
// they return, on the standard FPGA with four devices.
#include "rig.h"

namespace nandhwtest {
namespace {

using sim::FpgaConfig;
using sim::FpgaKind;
namespace fm = sim::fpgamap;

TEST(Ports, AddressCycleLeavesLaneRegistersClearAndEnableAsFound) {
    Rig rig(FpgaConfig::of(FpgaKind::Standard));
    NANDHardwareAPI& d = rig.ready();
    // Set before the call so that the check below can tell a restored enable register from a
    // cleared one.
    d.m_DUT_ENABLE_REG = 0x000F;
    const u16 a[4] = {0x11, 0x22, 0x33, 0x44};
    // Constructing the spy puts it on the bus and its destructor puts the inner bus back. Declared
    // after the rig, it is gone before the rig deletes the driver.
    SpyBus spy(hw::busGet());
    spy.lo = spy.hi = fm::GANG_DATA;
    // The upper bound is exclusive, so the window holds the single address GANG_DATA. Reads are
    // logged too, so the count below also rules out a stray read.
    ++spy.hi;
    d.AddrWriteSet(a);
    EXPECT_EQ(spy.log.size(), 1u);  // exactly one strobe
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.fpga.registerValue(fm::DUT_ADDR_0 + 2 * i), 0) << i;
    EXPECT_EQ(rig.fpga.registerValue(fm::DUT_ENABLE), 0x000F);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.dev[i].counters().addressCycles, 1u);
}

// Buffers are bytes: the same bytes give the same cycles at any alignment
// and on either host byte order.
TEST(Ports, WritesAreDefinedByTheBytesAtAnyAlignment) {
    Rig rig(FpgaConfig::of(FpgaKind::Standard));
    NANDHardwareAPI& d = rig.ready();
    // The same four bytes stand at offsets 0 and 5; with the array aligned to 4, the second copy
    // starts at an odd address.
    alignas(4) u8 buf[12] = {0x12, 0x34, 0x56, 0x78, 0, 0x12, 0x34, 0x56, 0x78};
    SpyBus spy(hw::busGet());
    spy.lo = fm::GANG_DATA;
    spy.hi = fm::GANG_DATA + 1;
    const std::vector<u32> bytes = {0x12, 0x34, 0x56, 0x78};
    // The first byte of each pair is the high half of the word: 0x12, 0x34 goes out as 0x1234.
    const std::vector<u32> words = {0x1234, 0x5678};
    d.DataWriteBuff8(buf, 4);
    EXPECT_EQ(spy.writesTo(fm::GANG_DATA), bytes);
    spy.log.clear();
    d.DataWriteBuff8(buf + 5, 4);
    EXPECT_EQ(spy.writesTo(fm::GANG_DATA), bytes);
    spy.log.clear();
    // The count is in bus elements, so 2 here covers the same four bytes as 4 in the 8-bit form.
    d.DataWriteBuff16(buf, 2);
    EXPECT_EQ(spy.writesTo(fm::GANG_DATA), words);
    spy.log.clear();
    d.DataWriteBuff16(buf + 5, 2);
    EXPECT_EQ(spy.writesTo(fm::GANG_DATA), words);
    spy.log.clear();
    // A zero count returns no failing lanes and makes no bus access, not even a read; the counting
    // form then also accepts a null result array.
    EXPECT_EQ(d.DataCompareBuff16(buf, 0), 0);
    EXPECT_EQ(d.DataCompareBuff8(buf, 0), 0);
    EXPECT_EQ(d.DataCompareBuff16(buf, 0, 0, nullptr), 0);
    EXPECT_TRUE(spy.log.empty());
}

TEST(Ports, IdMismatchIsReportedPerLane) {
    Rig rig(FpgaConfig::of(FpgaKind::Standard));
    NANDHardwareAPI& d = rig.ready();
    sim::NandFaults f;
    f.wrongId.push_back({0, 1, 0x00BD});
    rig.dev[1].faultsSet(f);
    rig.cmd(0x90);
    rig.addr(0);
    const u8 id[] = {0x00, 0xAD, 0x00, 0xBC};
    // Only lane 1 answers 0xBD where 0xBC is expected, so only bit 1 is set.
    EXPECT_EQ(d.DataCompareBuff16(id, 2), 0x2);
}

// Counting compare: each case puts a page with given differences on the
// lanes and compares it with the bit allowance.
struct CountCase {
    const char* name;
    bool eightBit;  // the 8-bit form (one byte per element)
    int maxBits;
    struct Diff {
        int lane;
        u32 element;
        u16 flip;  // bits inverted on the device
    };
    std::vector<Diff> diffs;
    // Bit i is set when lane i exceeds the allowance.
    u16 result;
    // For a failing lane, the element where its running count passed the allowance is in the low
    // 24 bits and the count so far is above them.
    std::array<u32, 4> first;  // kUntouched = left alone
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
// Cannot be mistaken for a result here, as its low 24 bits are far beyond the 64 elements
// compared.
constexpr u32 kUntouched = 0xDEADBEEF;

class CountingCompare : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountingCompare, ReportsLanesOverTheAllowance) {
    const CountCase& c = GetParam();
    Rig rig(FpgaConfig::of(FpgaKind::Standard));
    NANDHardwareAPI& d = rig.ready();
    constexpr u32 N = 64;
    // The 8-bit form compares byte e (zero-extended) with each 16-bit word:
    // the device words are 0x00XX there.
    std::vector<u8> expect(c.eightBit ? N : 2 * N);
    std::vector<u8> page(2 * N);
    for (u32 k = 0; k < N; ++k) {
        const u8 v = static_cast<u8>(0x30 + k);
        if (c.eightBit) {
            expect[k] = v;
            // Device pages hold the high byte first, so byte v becomes the word 0x00XX that the
            // 8-bit compare expects.
            page[2 * k] = 0;
            page[2 * k + 1] = v;
        } else {
            expect[2 * k] = page[2 * k] = static_cast<u8>(k);
            expect[2 * k + 1] = page[2 * k + 1] = v;
        }
    }
    for (int i = 0; i < 4; ++i) {
        // Each lane starts from a fresh copy, so differences meant for one lane do not reach the
        // others.
        std::vector<u8> p = page;
        for (const auto& x : c.diffs)
            if (x.lane == i) {
                p[2 * x.element] ^= static_cast<u8>(x.flip >> 8);
                p[2 * x.element + 1] ^= static_cast<u8>(x.flip);
            }
        rig.dev[i].pageWriteRaw(0, 9, p);
    }
    // Must follow the raw writes to page 9; it leaves all four devices ready to output from column
    // 0.
    rig.readPage(9);
    u32 first[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    const u16 r = c.eightBit ? d.DataCompareBuff8(expect.data(), N, c.maxBits, first)
                             : d.DataCompareBuff16(expect.data(), N, c.maxBits, first);
    EXPECT_EQ(r, c.result);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(first[i], c.first[i]) << "lane " << i;
}

// With allowance 3, flips 0x0101 and 0x8001 add up to 2 + 2 = 4 bits, so lane 0 fails at element 1
// and the eight bits at element 2 leave the stored count at 4. The allowance is inclusive and kept
// per lane: 2 bits on lane 1 and 3 on lane 3 both pass, though they total 5. In the 8-bit case the
// flip 0x0100 on lane 3 lies in the ignored high byte, so only lane 1 is reported.
INSTANTIATE_TEST_SUITE_P(Cases, CountingCompare,
                         ::testing::Values(CountCase{"FirstBitOverZero",
                                                     false,
                                                     0,
                                                     {{2, 5, 0x0100}, {2, 9, 0x0003}},
                                                     0x4,
                                                     {kUntouched, kUntouched, 5 | 1u << 24, kUntouched}},
                                           CountCase{"TwoAndTwoOverThree",
                                                     false,
                                                     3,
                                                     {{0, 0, 0x0101}, {0, 1, 0x8001}, {0, 2, 0x00FF}},
                                                     0x1,
                                                     {1 | 4u << 24, kUntouched, kUntouched, kUntouched}},
                                           CountCase{"WithinAllowance",
                                                     false,
                                                     3,
                                                     {{1, 7, 0x0011}, {3, 60, 0x7000}},
                                                     0,
                                                     {kUntouched, kUntouched, kUntouched, kUntouched}},
                                           CountCase{"EightBitFormIgnoresTheHighByte",
                                                     true,
                                                     0,
                                                     {{3, 2, 0x0100}, {1, 5, 0x0001}},
                                                     0x2,
                                                     {kUntouched, 5 | 1u << 24, kUntouched, kUntouched}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace nandhwtest
