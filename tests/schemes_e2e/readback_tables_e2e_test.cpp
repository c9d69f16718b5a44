// The schemes that read their own tables back at power-up, as jobs on four
// sockets: "BBM ICERA" and "BBM ICERA 4bit ECC" (header, bitmap and boot
// copies in the header blocks, boot and file-system partitions skipped in
// place), each socket's flash against a reference built from the layout's
// own words; sweeps of single bad blocks over the blocks the layout depends
// on; a second job on the devices the first one wrote, which must find the
// tables; garbage where the tables lie.
#include <set>

#include "schemes_e2e/reserve_reference.h"

using namespace reserveref;

namespace {

// --- ICERA ------------------------------------------------------------------------
// This device's pages (4096 + 128 bytes, x16) on 64 blocks of 4 pages, 4 bad
// blocks allowed: 60 blocks programmed. Header blocks 0-3, boot copies 4-7,
// boot spare 8-15; partition 1 from 16 with 20 data blocks (reserve 36-39),
// partition 2 from 40 to 59 (reserve: the device's last 4 blocks).
constexpr u32 ICERA = 0x98, ICERA4 = 0xF0, ID = 64, IR = 4, IPAGES = 4, IN = ID - IR;
constexpr u32 MAIN = 4096, PAGE = 4224;

// The partitions of the layout: [start, start + data) skipped from start.
struct Part {
    u32 start, data;
};
const Part kBoot{4, 4}, kParts[2] = {{16, 20}, {40, 20}};

Scenario iceraScenario(u32 scheme, const std::array<std::vector<u32>, 4>& bad) {
    Scenario s;
    s.scheme = scheme;
    s.imageBlocks = IN;
    s.device = smallDevice(ID, IPAGES);
    s.deviceBadMax = IR;
    s.bad = bad;
    s.settings = [](sim::Host& h) {
        // The tables read back; without them, the factory marks.
        h.setValue("bad block detection", 2);
        h.setValue("ICERA: Filesystem 2nd Partition Start Block", 40);
        h.setValue("ICERA: Filesystem 1st Partition Blocks", 20);
    };
    return s;
}

// The skip walk: log from start, each listed block at or below it pushing it on.
u32 skipped(const std::vector<u32>& bad, u32 start, u32 log) {
    u32 phys = log, lo = start;
    for (;;) {
        u32 k = 0;
        for (u32 b : bad) k += b >= lo && b <= phys;
        if (!k) return phys;
        lo = phys + 1;
        phys += k;
    }
}

std::vector<u8> swapped(std::vector<u8> p) {
    for (std::size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
    return p;
}

// The 1-bit fragment ECC: the XOR c of the bytes, the XOR of the indexes of
// the odd-parity bytes, (line << 4) | h3 h2 h1 h0.
u16 ecc1(const u8* f, u32 n) {
    u32 c = 0, line = 0;
    for (u32 i = 0; i < n; ++i) {
        c ^= f[i];
        if (__builtin_popcount(f[i]) & 1) line ^= i;
    }
    auto b = [c](int k) { return (c >> k) & 1; };
    const u32 h0 = b(0) ^ b(1) ^ b(5) ^ b(6) ^ b(7), h1 = b(1) ^ b(3) ^ b(4) ^ b(7);
    const u32 h2 = b(0) ^ b(1) ^ b(2) ^ b(4) ^ b(6), h3 = b(0) ^ b(2) ^ b(3) ^ b(5);
    return static_cast<u16>(line << 4 | h3 << 3 | h2 << 2 | h1 << 1 | h0);
}

// The 4-bit parity, bit by bit: each byte from bit 0, R >>= 1 and XOR the
// reversed generator when the bit out differs.
u64 ecc4(const u8* f, u32 n) {
    u64 r = 0;
    for (u32 i = 0; i < n; ++i)
        for (int k = 0; k < 8; ++k) {
            const u64 fb = (r ^ (f[i] >> k)) & 1;
            r >>= 1;
            if (fb) r ^= 0x974798D860000ull;
        }
    return r;
}

void eccInto(u32 scheme, std::vector<u8>& t) {
    const u32 n = PAGE / 528;
    for (u32 j = 0; j < n; ++j) {
        u8* at = &t[MAIN + 8 + 16 * j];
        if (scheme == ICERA) {
            at[0] = at[1] = 0;
            const u16 e = ecc1(&t[528 * j], 528);
            at[0] = static_cast<u8>(e), at[1] = static_cast<u8>(e >> 8);
        } else {
            const u64 r = ecc4(&t[528 * j], j + 1 == n ? 520 : 528);
            for (int k = 0; k < 8; ++k) at[k] = static_cast<u8>(r >> (8 * k));
        }
    }
}

void le32(std::vector<u8>& t, u32 at, u32 v) {
    for (int k = 0; k < 4; ++k) t[at + k] = static_cast<u8>(v >> (8 * k));
}

u32 checksum(const std::vector<u8>& t) {
    u32 sum = 0;
    for (u32 g = 4; g < 60; g += 4) sum += u32(t[g + 1]) << 16 | u32(t[g]) << 8 | t[g + 2];
    while (sum >> 16) sum = (sum & 0xFFFF) | (sum >> 16);
    return ~sum;
}

// Page 0 or 1 of header block `copy` as the lane's device must hold it.
std::vector<u8> iceraPage(const EngineBench& e, u32 scheme, const std::vector<u32>& bad, u32 copy, u32 page) {
    std::vector<u8> t(PAGE, 0);
    if (page == 0) {
        e.imagePage(copy, 0, t.data());
        t = swapped(t);
        le32(t, 16, ID);
        le32(t, 20, copy);
        for (u32 k = 0; k < 4; ++k) le32(t, 24 + 4 * k, skipped(bad, 4, 4 + k));
        if (scheme == ICERA4) le32(t, 56, skipped(bad, 4, 7));
        le32(t, 0, checksum(t));
    } else {
        std::fill(t.begin() + MAIN, t.end(), 0xFF);
        for (u32 b : bad) t[b / 8] |= static_cast<u8>(1u << (b % 8));
    }
    eccInto(scheme, t);
    return swapped(t);
}

// The lane's device: header pages, the boot copies and partitions skipped
// in place, every other block erased (factory-bad ones as the factory left
// them).
void expectIcera(const EngineBench& e, int lane) {
    SCOPED_TRACE("lane " + std::to_string(lane) + " (socket " + std::to_string(4 - lane) + ")");
    const std::vector<u32>& bad = e.scenario.bad[lane];
    std::map<u32, u32> logOf;
    for (u32 b = 0; b < 4; ++b) logOf[b] = b;
    for (const Part& p : {kBoot, kParts[0], kParts[1]})
        for (u32 b = p.start; b < p.start + p.data; ++b) logOf[skipped(bad, p.start, b)] = b;
    std::vector<u8> want(PAGE);
    int faults = 0;
    for (u32 blk = 0; blk < ID && faults < 5; ++blk) {
        if (listed(bad, blk)) {
            if (!e.untouched(lane, blk)) ADD_FAILURE() << "factory-bad block " << blk << " was written", ++faults;
            continue;
        }
        for (u32 pg = 0; pg < IPAGES; ++pg) {
            const auto it = logOf.find(blk);
            if (blk < 4 && pg < 2)
                want = iceraPage(e, e.scenario.scheme, bad, blk, pg);
            else if (it != logOf.end())
                e.imagePage(it->second, pg, want.data());
            else
                want.assign(PAGE, 0xFF);
            if (e.pageRead(lane, blk, pg) != want) ADD_FAILURE() << "block " << blk << " page " << pg, ++faults;
        }
    }
}

const std::array<std::vector<u32>, 4> ICERA_BAD = {{{5, 20}, {}, {36, 41, 63}, {4, 16, 17, 44}}};

class IceraJob : public ::testing::TestWithParam<u32> {};

std::string schemeName(const ::testing::TestParamInfo<u32>& i) { return i.param == ICERA ? "ecc1" : "ecc4"; }

}  // namespace

// The reference's own check values: the checksum of 56 zero bytes, the ECC
// of erased and zero fragments, the 4-bit parity of a fragment whose only
// one bit is the last byte's highest.
TEST(IceraReference, ChecksMatchTheLayoutsNumbers) {
    std::vector<u8> t(64, 0);
    EXPECT_EQ(checksum(t), 0xFFFFFFFFu);
    std::vector<u8> f(528, 0);
    EXPECT_EQ(ecc1(f.data(), 528), 0);
    EXPECT_EQ(ecc4(f.data(), 528), 0u);
    f.back() = 0x80;
    EXPECT_EQ(ecc4(f.data(), 528), 0x974798D860000ull);
    std::fill(f.begin(), f.end(), 0xFF);
    EXPECT_EQ(ecc1(f.data(), 528), 0);
}

// Every socket's header, bitmap, boot copies and partitions; a second job
// on the devices the first one wrote finds its tables (a bad block whose
// factory mark is gone stays bad) and leaves the same flash.
TEST_P(IceraJob, EachSocketHoldsItsHeaderAndASecondJobReadsItBack) {
    EngineBench e(iceraScenario(GetParam(), ICERA_BAD));
    strictDevices(e);
    e.run(jobSteps());
    expectJobPassed(e);
    expectReports(e, {});
    for (int lane = 0; lane < 4; ++lane) expectIcera(e, lane);
    // Fresh devices: no table, the factory marks decide.
    EXPECT_EQ(logCount(e, "ICERA bitmap: no valid table on Skt4 (ECC mismatch at block 0 page 1)\n"), 1);

    // The factory mark of lane 3's block 17 is lost: only the table knows it.
    const std::vector<u8> erased(PAGE, 0xFF);
    for (u32 pg = 0; pg < IPAGES; ++pg) e.lane(3).pageWriteRaw(17, pg, erased);
    e.host().eventLogClear();
    e.run(jobSteps());
    expectJobPassed(e);
    expectReports(e, {});
    EXPECT_FALSE(e.logged("no valid table"));
    for (int lane = 0; lane < 3; ++lane) expectIcera(e, lane);
    EXPECT_FALSE(e.written(3, 17, 0));
    EXPECT_EQ(e.pageRead(3, 0, 1), iceraPage(e, GetParam(), ICERA_BAD[3], 0, 1));
    EXPECT_EQ(e.blockAt(3, 19), 17u);  // 16 and 17 stepped over
    expectNoViolations(e);
}

// Garbage in one copy's bitmap page on one socket (its mark word erased):
// no table anywhere, the factory marks decide; the job ends as on fresh
// devices.
TEST_P(IceraJob, GarbageInACopyFallsBackToTheFactoryMarks) {
    EngineBench e(iceraScenario(GetParam(), ICERA_BAD));
    e.run(jobSteps());
    std::vector<u8> garbage(PAGE);
    for (u32 i = 0; i < PAGE; ++i) garbage[i] = static_cast<u8>(i * 37 + 11);
    garbage[MAIN] = garbage[MAIN + 1] = 0xFF;
    e.lane(1).pageWriteRaw(2, 1, garbage);
    e.host().eventLogClear();
    e.run(jobSteps());
    expectJobPassed(e);
    expectReports(e, {});
    EXPECT_EQ(logCount(e, "ICERA bitmap: no valid table on Skt3 (ECC mismatch at block 2 page 1)\n"), 1);
    for (int lane = 0; lane < 4; ++lane) expectIcera(e, lane);
}

INSTANTIATE_TEST_SUITE_P(Schemes, IceraJob, ::testing::Values(ICERA, ICERA4), schemeName);

namespace {
struct IceraSweepCase {
    u32 pos;
    const char* fails;  // lane 2's line, or null
};
void PrintTo(const IceraSweepCase& c, std::ostream* os) { *os << c.pos; }
class IceraSweep : public ::testing::TestWithParam<std::tuple<u32, IceraSweepCase>> {};
}  // namespace

// Lane 2's single bad block over the header, boot and partition edges.
TEST_P(IceraSweep, TheSocketsLayoutFollowsIt) {
    const auto& [scheme, c] = GetParam();
    std::array<std::vector<u32>, 4> bad = ICERA_BAD;
    bad[2] = {c.pos};
    EngineBench e(iceraScenario(scheme, bad));
    e.run(jobSteps());
    if (c.fails) {
        expectFailedAlone(e, 2, c.fails);
    } else {
        expectJobPassed(e);
        expectReports(e, {});
        expectIcera(e, 2);
    }
    for (int lane : {0, 1, 3}) expectIcera(e, lane);
}

constexpr const char* kHeaderBad =
    "There are too many bad blocks(1) within header copy area on DUT2, only #0 BB allowed\n";
INSTANTIATE_TEST_SUITE_P(Positions, IceraSweep,
                         ::testing::Combine(::testing::Values(ICERA, ICERA4),
                                            ::testing::Values(IceraSweepCase{0, "Block 0 is bad on Skt2"},
                                                              IceraSweepCase{3, kHeaderBad}, IceraSweepCase{4, nullptr},
                                                              IceraSweepCase{7, nullptr}, IceraSweepCase{8, nullptr},
                                                              IceraSweepCase{15, nullptr}, IceraSweepCase{16, nullptr},
                                                              IceraSweepCase{35, nullptr}, IceraSweepCase{36, nullptr},
                                                              IceraSweepCase{39, nullptr}, IceraSweepCase{40, nullptr},
                                                              IceraSweepCase{59, nullptr},
                                                              IceraSweepCase{63, nullptr})));

namespace {
struct IceraLimit {
    const char* name;
    std::vector<u32> bad;  // lane 1's (socket 3)
    const char* fails;
};
void PrintTo(const IceraLimit& c, std::ostream* os) { *os << c.name; }
class IceraLimits : public ::testing::TestWithParam<IceraLimit> {};
}  // namespace

// An area's spare blocks hold as many bad blocks as they are: one more
// fails the socket alone, with the area's text.
TEST_P(IceraLimits, ASocketOverAnAreasReserveFailsAlone) {
    const IceraLimit& c = GetParam();
    std::array<std::vector<u32>, 4> bad = ICERA_BAD;
    bad[1] = c.bad;
    Scenario s = iceraScenario(ICERA, bad);
    s.deviceBadMax = 10;  // the framework's limit out of the way
    s.imageBlocks = ID - 10;
    s.settings = [](sim::Host& h) {
        h.setValue("bad block detection", 2);
        h.setValue("ICERA: Filesystem 2nd Partition Start Block", 40);
        h.setValue("ICERA: Filesystem 1st Partition Blocks", 20);
        h.setValue("ICERA: Filesystem 2nd Partition Blocks", 10);
    };
    EngineBench e(s);
    e.run(jobSteps());
    if (c.fails) {
        expectFailedAlone(e, 1, c.fails);
    } else {
        expectJobPassed(e);
        expectReports(e, {});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IceraLimits,
    ::testing::Values(
        IceraLimit{"boot_eight", blockRun(6, 8), nullptr},
        IceraLimit{"boot_nine", blockRun(6, 9),
                   "There are too many bad blocks(9) within boot code copy area on DUT3, only #8 BB allowed\n"},
        IceraLimit{"partition_four", blockRun(30, 4), nullptr},
        IceraLimit{"partition_five", blockRun(30, 5),
                   "There are too many bad blocks(5) within FS partition(0) on DUT3, only #4 BB allowed\n"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// --- Motorola NAND ----------------------------------------------------------------
// This device's pages on 64 blocks of 4 pages, 4 bad blocks allowed: U = 60,
// B = 59; user blocks 0-54, replacements from 55 up, the table blocks the
// five highest good blocks; 60-63 erased only.
namespace {
constexpr u32 MOTO = 0xAE, MD = 64, MR = 4, MB = MD - MR - 1, MU = MD - MR;
const char* const kMotoMarkers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};

Scenario motoScenario(const std::array<std::vector<u32>, 4>& bad) {
    Scenario s;
    s.scheme = MOTO;
    s.imageBlocks = MD;
    s.device = smallDevice(MD, IPAGES);
    s.deviceBadMax = MR;
    s.bad = bad;
    return s;
}

// The 3-byte ECC of a sector of 256 bus words (high byte first): column
// parities CPn / CPn' over the bit positions with bit n set / clear, line
// parities LPi / LPi' over the words with bit i set / clear.
std::array<u8, 3> motoEcc(const u8* d) {
    u32 cp[4][2] = {}, lp[8][2] = {};
    for (u32 k = 0; k < 256; ++k) {
        const u32 w = u32(d[2 * k]) << 8 | d[2 * k + 1];
        for (u32 pos = 0; pos < 16; ++pos)
            if ((w >> pos) & 1)
                for (u32 n = 0; n < 4; ++n) cp[n][(pos >> n) & 1] ^= 1;
        const u32 par = __builtin_popcount(w) & 1;
        for (u32 i = 0; i < 8; ++i) lp[i][(k >> i) & 1] ^= par;
    }
    u32 e0 = 0, e1 = 0, e2 = 0;
    for (int i = 3; i >= 0; --i) e0 = e0 << 1 | lp[i][0], e1 = e1 << 1 | lp[i][1];
    for (int n = 3; n >= 0; --n) e0 = e0 << 1 | cp[n][0], e1 = e1 << 1 | cp[n][1];
    for (int i = 7; i >= 4; --i) e2 = e2 << 1 | lp[i][1];
    for (int i = 7; i >= 4; --i) e2 = e2 << 1 | lp[i][0];
    return {static_cast<u8>(e0), static_cast<u8>(e1), static_cast<u8>(e2)};
}

struct MotoLane {
    u32 table[5];
    std::map<u32, u32> repl;
};
MotoLane motoOf(const std::vector<u32>& bad) {
    MotoLane m;
    u32 b = MD;
    for (u32& t : m.table) {
        do --b;
        while (listed(bad, b));
        t = b;
    }
    const std::vector<u32> s = sorted(bad);
    for (u32 j = 0; j < s.size(); ++j) {
        if (s[j] > MB - 5) continue;
        u32 n = j + 1, r = MB - 4;
        for (;; ++r)
            if (!listed(bad, r) && --n == 0) break;
        m.repl[s[j]] = r;
    }
    return m;
}

// Page `page` of table block k (0 NFI .. 4 BBM copy 1) of the lane.
std::vector<u8> motoPage(const std::vector<u32>& bad, const MotoLane& m, u32 k, u32 page) {
    std::vector<u8> p(PAGE, 0xFF);
    if (page >= (k < 3 ? 1u : 2u)) return p;
    if (k < 3) {
        for (u32 b : bad) {
            const u32 w = b / 8, bits = 3u << (2 * (b % 8));
            u32 v = u32(p[2 * w]) << 8 | p[2 * w + 1];
            v &= ~bits;
            p[2 * w] = static_cast<u8>(v >> 8), p[2 * w + 1] = static_cast<u8>(v);
        }
    } else if (page == 0) {
        for (const auto& [b, r] : m.repl) p[2 * b] = 0, p[2 * b + 1] = static_cast<u8>(r - (MB - 4));
    }
    for (u32 s = 0; s < MAIN / 512; ++s) {
        const auto e = motoEcc(&p[512 * s]);
        for (u32 i = 0; i < 3; ++i) p[MAIN + ((40 + 3 * s + i) ^ 1)] = e[i];
    }
    if (page == 0) std::copy(kMotoMarkers[k], kMotoMarkers[k] + 4, p.end() - 4);
    return p;
}

void expectMoto(const EngineBench& e, int lane) {
    SCOPED_TRACE("lane " + std::to_string(lane) + " (socket " + std::to_string(4 - lane) + ")");
    const std::vector<u32>& bad = e.scenario.bad[lane];
    const MotoLane m = motoOf(bad);
    std::map<u32, u32> logOf, tableOf;
    for (u32 l = 0; l + 6 <= MU; ++l) logOf[m.repl.count(l) ? m.repl.at(l) : l] = l;
    for (u32 k = 0; k < 5; ++k) tableOf[m.table[k]] = k;
    std::vector<u8> want(PAGE);
    int faults = 0;
    for (u32 blk = 0; blk < MD && faults < 5; ++blk) {
        if (listed(bad, blk)) {
            if (!e.untouched(lane, blk)) ADD_FAILURE() << "factory-bad block " << blk << " was written", ++faults;
            continue;
        }
        for (u32 pg = 0; pg < IPAGES; ++pg) {
            if (tableOf.count(blk))
                want = motoPage(bad, m, tableOf.at(blk), pg);
            else if (logOf.count(blk))
                e.imagePage(logOf.at(blk), pg, want.data());
            else
                want.assign(PAGE, 0xFF);
            const std::vector<u8> got = e.pageRead(lane, blk, pg);
            if (got != want) {
                const auto at = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
                ADD_FAILURE() << "block " << blk << " page " << pg << " byte " << at << ": " << int(got[at]) << " for "
                              << int(want[at]);
                ++faults;
            }
        }
    }
}

const std::array<std::vector<u32>, 4> MOTO_BAD = {{{5, 62}, {}, {10, 56}, {1, 2, 3, 55}}};
}  // namespace

// Each socket's tables, replacements and image; the table blocks' mark word
// stays erased, so a second job on the same devices finds the same good
// blocks and leaves the same flash.
TEST(MotorolaJob, EachSocketHoldsItsTablesAndASecondJobTheSame) {
    EngineBench e(motoScenario(MOTO_BAD));
    expectTwoJobs(e, [&e](int lane) { expectMoto(e, lane); });
    // Lane 3: blocks 1, 2, 3 on 56, 57, 58 (55 bad); BBM entries 1, 2, 3.
    EXPECT_EQ(e.blockAt(3, 57), 2u);
    EXPECT_EQ(e.pageRead(3, 60, 0)[2 * 3 + 1], 3);
}

namespace {
class MotorolaSweep : public ::testing::TestWithParam<u32> {};
}

TEST_P(MotorolaSweep, TheSocketsTablesFollowIt) {
    const u32 pos = GetParam();
    std::array<std::vector<u32>, 4> bad = MOTO_BAD;
    bad[2] = {pos};
    EngineBench e(motoScenario(bad));
    e.run(jobSteps());
    expectSweep(e, pos, [&e](int lane) { expectMoto(e, lane); });
}

INSTANTIATE_TEST_SUITE_P(Positions, MotorolaSweep, ::testing::Values(0u, 1u, 54u, 55u, 58u, 59u, 60u, 63u));

// More bad blocks than the reserve: that socket fails alone.
TEST(MotorolaLimit, ASocketOverTheReserveFailsAlone) {
    std::array<std::vector<u32>, 4> bad = MOTO_BAD;
    bad[1] = {1, 2, 3, 4, 5};
    EngineBench e(motoScenario(bad));
    e.run(jobSteps());
    expectFailedAlone(e, 1, "To many bad blocks on Skt3, need:6 blocks");
    for (int lane : {0, 2, 3}) expectMoto(e, lane);
}

// --- Lexmark RBA style -------------------------------------------------------------
// 64 blocks, 4 bad allowed, the reserve blocks 60-63: pages of 2048 main
// bytes (x8 and x16, 64 pages a block, the table in page 63 at byte 1024)
// and of 512 (x8, 32 pages, the table in page 30). The operator programs
// image blocks 0-3; the image's table area is erased.
namespace {
constexpr u32 LEX = 0xDE, LD = 64, LR = 4;

struct LexGeo {
    const char* name;
    Geometry geo;
    u32 mainBytes() const { return geo.mainWords * geo.wordBytes(); }
    u32 tablePage() const { return mainBytes() == 512 ? 30 : 63; }
    u32 tableAt() const { return mainBytes() == 512 ? 0 : 1024; }
    u32 spareAt(u32 page) const { return mainBytes() + (page == 0 ? 0 : tableAt() / 512 * 16); }
};
void PrintTo(const LexGeo& g, std::ostream* os) { *os << g.name; }
const LexGeo kLexLarge{"large_x8", {LD, LD, 64, 2048, 64, 8, LR}};
const LexGeo kLexGeos[] = {kLexLarge,
                           {"large_x16", {LD, LD, 64, 1024, 32, 16, LR}},
                           {"small_x8", {LD, LD, 32, 512, 16, 8, LR}}};

Scenario lexScenario(const LexGeo& g, const std::array<std::vector<u32>, 4>& bad, u32 reserved = LR) {
    Scenario s;
    s.scheme = LEX;
    s.imageBlocks = LD;
    s.device = deviceOf(g.geo);
    s.deviceBadMax = LR;
    s.bad = bad;
    s.selected = {{0, 3}};
    s.image = [g](u32 blk, u32 page, u8* bytes) {
        defaultImagePage(g.geo, blk, page, bytes);
        if (blk == 0 && page == g.tablePage()) std::fill(bytes + g.tableAt(), bytes + g.tableAt() + 256, 0xFF);
    };
    s.settings = [reserved](sim::Host& h) {
        h.setValue("bad block detection", 2);
        h.setValue("Lex: Manufactory ID", 0x1EC);
        h.setValue("Lex: Device ID", 0xDA);
        h.setValue("Lex: Number of Reserved blocks", reserved);
    };
    return s;
}

// The sector's spare bytes: 0, the CRC's low byte three times, the ECC word
// three times, over the sector with each 32-bit word's bytes reversed.
std::array<u8, 16> lexCode(const u8* sector) {
    u8 d[512];
    for (u32 i = 0; i < 512; ++i) d[i] = sector[4 * (i / 4) + 3 - i % 4];
    u32 reg = 0xFFFF, x = 0, odd = 0, par = 0;
    for (u32 i = 0; i < 512; ++i) {
        reg ^= d[i];
        for (int k = 0; k < 8; ++k) reg = (reg & 1) ? (reg >> 1) ^ 0x8408 : reg >> 1;
        x ^= d[i];
        if (__builtin_popcount(d[i]) & 1) odd ^= i, par ^= 1;
    }
    auto c = [x](int k) { return (x >> k) & 1; };
    u32 ecc = 0;
    for (int k = 0; k < 9; ++k) ecc |= (((odd >> k) & 1) ^ par) << (19 + k) | ((odd >> k) & 1) << (3 + k);
    ecc |= (c(0) ^ c(1) ^ c(2) ^ c(3)) << 18 | (c(0) ^ c(1) ^ c(4) ^ c(5)) << 17 | (c(0) ^ c(2) ^ c(4) ^ c(6)) << 16;
    ecc |= (c(4) ^ c(5) ^ c(6) ^ c(7)) << 2 | (c(2) ^ c(3) ^ c(6) ^ c(7)) << 1 | (c(1) ^ c(3) ^ c(5) ^ c(7));
    std::array<u8, 16> s{};
    for (u32 k = 1; k < 4; ++k) s[k] = static_cast<u8>(reg);
    for (u32 k = 0; k < 3; ++k)
        for (u32 b = 0; b < 4; ++b) s[4 + 4 * k + b] = static_cast<u8>(ecc >> (8 * b));
    return s;
}

void putLe32(u8* at, u32 v) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<u8>(v >> (8 * k));
}

// The lane's replacements: the k-th smallest listed block gets 64 - k.
std::map<u32, u32> lexRepl(const std::vector<u32>& bad) {
    std::map<u32, u32> r;
    const std::vector<u32> s = sorted(bad);
    for (u32 k = 0; k < s.size(); ++k) r[s[k]] = LD - 1 - k;
    return r;
}
u32 lexFollow(const std::map<u32, u32>& r, u32 b) {
    while (r.count(b)) b = r.at(b);
    return b;
}

// Page 0 or the table page of block 0 as the lane's device must hold it.
std::vector<u8> lexPage(const EngineBench& e, const LexGeo& g, const std::vector<u32>& bad, u32 page) {
    std::vector<u8> p(g.geo.pageBytes());
    e.imagePage(0, page, p.data());
    const u32 sector = page == 0 ? 0 : g.tableAt();
    if (page == 0) {
        const u32 words = g.geo.mainWords * g.geo.pagesPerBlock;
        putLe32(&p[0x44], 0xDAEC);
        putLe32(&p[0x48], words);
        putLe32(&p[0x4C], words * LD);
        putLe32(&p[0x68], LR);
        putLe32(&p[0x6C], g.tablePage() * g.mainBytes() + g.tableAt());
        putLe32(&p[0x84], g.mainBytes());
    } else {
        const auto r = lexRepl(bad);
        u32 j = 0;
        for (u32 b : sorted(bad)) putLe32(&p[sector + 4 * j++], b << 16 | r.at(b));
    }
    const auto code = lexCode(&p[sector]);
    std::copy(code.begin(), code.end(), p.begin() + g.spareAt(page));
    return p;
}

void expectLex(const EngineBench& e, const LexGeo& g, int lane, const std::vector<u32>& skip = {}) {
    SCOPED_TRACE("lane " + std::to_string(lane) + " (socket " + std::to_string(4 - lane) + ")");
    const std::vector<u32>& bad = e.scenario.bad[lane];
    const auto r = lexRepl(bad);
    std::map<u32, u32> logOf;
    for (u32 l = 0; l < 4; ++l) logOf[lexFollow(r, l)] = l;
    std::vector<u8> want(g.geo.pageBytes());
    int faults = 0;
    for (u32 blk = 0; blk < LD && faults < 5; ++blk) {
        if (listed(skip, blk)) continue;
        if (listed(bad, blk)) {
            if (!e.untouched(lane, blk)) ADD_FAILURE() << "factory-bad block " << blk << " was written", ++faults;
            continue;
        }
        for (u32 pg = 0; pg < g.geo.pagesPerBlock; ++pg) {
            if (blk == 0 && (pg == 0 || pg == g.tablePage()))
                want = lexPage(e, g, bad, pg);
            else if (logOf.count(blk))
                e.imagePage(logOf.at(blk), pg, want.data());
            else
                want.assign(g.geo.pageBytes(), 0xFF);
            if (e.pageRead(lane, blk, pg) != want) ADD_FAILURE() << "block " << blk << " page " << pg, ++faults;
        }
    }
}

const std::array<std::vector<u32>, 4> LEX_BAD = {{{5}, {}, {2, 61}, {1, 3}}};
class LexmarkJob : public ::testing::TestWithParam<LexGeo> {};
}  // namespace

// The reference's check values.
TEST(LexmarkReference, SectorCodesOfErasedAndZeroSectors) {
    std::vector<u8> s(512, 0xFF);
    EXPECT_EQ(lexCode(s.data()), (std::array<u8, 16>{0, 0x96, 0x96, 0x96}));
    std::fill(s.begin(), s.end(), 0);
    EXPECT_EQ(lexCode(s.data()), (std::array<u8, 16>{0, 0x68, 0x68, 0x68}));
}

// Fresh devices: no table, the factory marks decide; each socket's header
// and table in block 0. A second job reads the tables back: a bad block
// whose factory mark is gone stays replaced.
TEST_P(LexmarkJob, EachSocketHoldsItsTableAndASecondJobReadsItBack) {
    const LexGeo& g = GetParam();
    EngineBench e(lexScenario(g, LEX_BAD));
    strictDevices(e);
    e.run(jobSteps());
    expectJobPassed(e);
    expectReports(e, {});
    for (int lane = 0; lane < 4; ++lane) expectLex(e, g, lane);
    EXPECT_EQ(logCount(e, "Lexmark RBA table: no valid table on Skt4 (erased at block 0 page " +
                              std::to_string(g.tablePage()) + ")\n"),
              1);

    const std::vector<u8> erased(g.geo.pageBytes(), 0xFF);
    for (u32 pg = 0; pg < 2; ++pg) e.lane(3).pageWriteRaw(3, pg, erased);
    e.host().eventLogClear();
    e.run(jobSteps());
    expectJobPassed(e);
    expectReports(e, {});
    EXPECT_FALSE(e.logged("no valid table"));
    for (int lane = 0; lane < 3; ++lane) expectLex(e, g, lane);
    expectLex(e, g, 3, {3});
    for (u32 pg = 0; pg < g.geo.pagesPerBlock; ++pg) EXPECT_FALSE(e.written(3, 3, pg)) << pg;
    expectNoViolations(e);
}

INSTANTIATE_TEST_SUITE_P(Geometries, LexmarkJob, ::testing::ValuesIn(kLexGeos),
                         [](const auto& tc) { return std::string(tc.param.name); });

namespace {
struct LexGarbage {
    const char* name;
    std::function<void(std::vector<u8>&, const LexGeo&)> spoil;  // the table page lane 1 holds
    bool recoded;                                                // the sector's code made to fit again
    const char* why;
};
void PrintTo(const LexGarbage& c, std::ostream* os) { *os << c.name; }
class LexmarkGarbage : public ::testing::TestWithParam<LexGarbage> {};
}  // namespace

// Garbage where lane 1's table lies: no table is taken from it and that
// socket fails alone; the others keep their tables and their flash.
TEST_P(LexmarkGarbage, NoTableIsTakenFromIt) {
    const LexGarbage& c = GetParam();
    const LexGeo& g = kLexLarge;
    EngineBench e(lexScenario(g, LEX_BAD));
    e.run(jobSteps());
    std::vector<u8> page = e.pageRead(1, 0, g.tablePage());
    c.spoil(page, g);
    if (c.recoded) {
        const auto code = lexCode(&page[g.tableAt()]);
        std::copy(code.begin(), code.end(), page.begin() + g.spareAt(g.tablePage()));
    }
    e.lane(1).pageWriteRaw(0, g.tablePage(), page);
    e.host().eventLogClear();
    e.run(jobSteps());
    expectJobPassed(e, 0x2);
    expectReports(e, {laneFailed(1)});
    EXPECT_EQ(logCount(e, "No valid replacement table on DUT3\n"), 1);
    EXPECT_EQ(logCount(e,
                       std::string("Lexmark RBA table: no valid table on Skt3 (") + c.why + " at block 0 page 63)\n"),
              1);
    for (int lane : {0, 2, 3}) expectLex(e, g, lane);
}

INSTANTIATE_TEST_SUITE_P(Cases, LexmarkGarbage,
                         ::testing::Values(LexGarbage{"random",
                                                      [](std::vector<u8>& p, const LexGeo&) {
                                                          for (std::size_t i = 0; i < p.size(); ++i)
                                                              p[i] = static_cast<u8>(i * 53 + 7);
                                                      },
                                                      false, "CRC or ECC mismatch"},
                                           // A sound page whose entry names a block far beyond the device.
                                           LexGarbage{"block_beyond_the_device",
                                                      [](std::vector<u8>& p, const LexGeo& g) {
                                                          putLe32(&p[g.tableAt()], 0x9C40u << 16 | 63);
                                                      },
                                                      true, "block 40000 beyond the device"},
                                           LexGarbage{"more_entries_than_the_reserve",
                                                      [](std::vector<u8>& p, const LexGeo& g) {
                                                          for (u32 j = 0; j < 5; ++j)
                                                              putLe32(&p[g.tableAt() + 4 * j],
                                                                      (10 + j) << 16 | (63 - j));
                                                      },
                                                      true, "count 5 above 4"}),
                         [](const auto& tc) { return std::string(tc.param.name); });

namespace {
class LexmarkSweep : public ::testing::TestWithParam<u32> {};
}

TEST_P(LexmarkSweep, TheSocketsTableFollowsIt) {
    const u32 pos = GetParam();
    std::array<std::vector<u32>, 4> bad = LEX_BAD;
    bad[2] = {pos};
    EngineBench e(lexScenario(kLexLarge, bad));
    e.run(jobSteps());
    expectSweep(e, pos, [&e](int lane) { expectLex(e, kLexLarge, lane); });
}

INSTANTIATE_TEST_SUITE_P(Positions, LexmarkSweep, ::testing::Values(0u, 1u, 3u, 4u, 59u, 60u, 63u));

// A reserve of two blocks: a socket with three bad blocks fails alone.
TEST(LexmarkLimit, ASocketOverTheReserveFailsAlone) {
    std::array<std::vector<u32>, 4> bad = LEX_BAD;
    bad[1] = {1, 2, 3};
    bad[2] = {2};
    bad[3] = {1};
    EngineBench e(lexScenario(kLexLarge, bad, 2));
    e.run(jobSteps());
    expectFailedAlone(e, 1, "Found too many bad blocks: 3, on DUT3, max allowed is 2 \n");
}
